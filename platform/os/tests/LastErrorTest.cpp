/*
 * Tests the error layer that maps errno values to Windows-style codes. Setting a code from an
 * errno returns that code and makes it the thread's last error. SystemMessage then writes the
 * errno's strerror sentence followed by "\r\n", and returns false for codes with no text. A last
 * thread checks that the executable path ends in this test program's name.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "os/LastError.h"
#include "os/Module.h"

namespace {

TEST(LastError, ErrnoValuesMapToWindowsCodesWithTheirSentences) {
    struct Case {
        int err;
        uint32_t code;
    } cases[] = {
        {ENOENT, plat::os::kErrorFileNotFound},   {ENOTDIR, plat::os::kErrorPathNotFound},
        {EACCES, plat::os::kErrorAccessDenied},   {EEXIST, plat::os::kErrorFileExists},
        {ENOSPC, plat::os::kErrorDiskFull},       {EINVAL, plat::os::kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        // The returned code and the stored last error must agree, so callers may use either one.
        EXPECT_EQ(plat::os::SetLastErrorFromErrno(c.err), c.code);
        EXPECT_EQ(plat::os::LastError(), c.code);
        char text[256];
        ASSERT_TRUE(plat::os::SystemMessage(c.code, text, sizeof text));
        // For example, ENOENT gives strerror(ENOENT) with "\r\n" appended.
        EXPECT_EQ(std::string(text), std::string(strerror(c.err)) + "\r\n");
    }
}

TEST(LastError, CodesWithoutATextReportNone) {
    char text[8] = "x";
    EXPECT_FALSE(plat::os::SystemMessage(0, text, sizeof text));
    EXPECT_FALSE(plat::os::SystemMessage(12345, text, sizeof text));
    // An errno without a Windows counterpart keeps its own text.
    const uint32_t code = plat::os::SetLastErrorFromErrno(ELOOP);
    char longer[256];
    ASSERT_TRUE(plat::os::SystemMessage(code, longer, sizeof longer));
    EXPECT_EQ(std::string(longer), std::string(strerror(ELOOP)) + "\r\n");
}

TEST(LastError, IsKeptPerThread) {
    plat::os::SetLastError(plat::os::kErrorDiskFull);
    uint32_t seen = 1;
    // seen starts at 1, so the check only passes if the new thread really read 0 and not the 1
    // left in place.
    std::thread([&] { seen = plat::os::LastError(); }).join();
    EXPECT_EQ(seen, 0u);
    // The other thread's read leaves this thread's value untouched.
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorDiskFull);
}

TEST(Module, ExecutablePathNamesThisTestProgram) {
    const std::string path = plat::os::ExecutablePath();
    // Only the text after the last '/' is compared, so the test does not depend on where the
    // program is installed.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_os_tests");
}

}  // namespace
