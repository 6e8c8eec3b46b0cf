#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "D3DTest.h"
#include "os/TestSupport.h"

// The sanitizer build's check for leaks at exit runs in the GL test programs
// and the players: Mesa's own allocations are suppressed by name, and a
// block of ours is still found.

namespace {

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class LeakCheck : public GlDeviceTest {};

// Run only as the child of the test below: it draws on llvmpipe, then loses
// the only pointer to a block of its own (held by a thread that is gone by
// the check).
TEST_F(LeakCheck, DISABLED_LosesOneBlockAfterDrawing) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::thread([] {
        int* volatile block = new int[64];
        block[0] = 1;
    }).join();
}

TEST(LeakCheckAtExit, FindsABlockOfOursBesideTheDriversOwn) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
    const plat::os::testing::TemporaryDirectory folder;
    plat::os::testing::ChildProcess child(
        std::filesystem::read_symlink("/proc/self/exe"),
        {"--gtest_filter=LeakCheck.DISABLED_LosesOneBlockAfterDrawing", "--gtest_also_run_disabled_tests"},
        folder.Path(), {}, folder / "stderr.txt");
    const int status = child.Wait(120000);
    const std::string errors = folder.ReadFile("stderr.txt");
    EXPECT_NE(status, 0) << errors;
    EXPECT_EQ(Count(errors, "ERROR: LeakSanitizer: detected memory leaks"), 1) << errors;
    EXPECT_EQ(Count(errors, "Direct leak of 256 byte(s) in 1 object(s)"), 1) << errors;
    EXPECT_EQ(Count(errors, "leak of"), 1) << errors;
    EXPECT_EQ(Count(errors, "Tracer caught signal"), 0) << errors;
}

}  // namespace
