#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/Heap.h"
#include "os/Isolated.h"
#include "os/SystemInfo.h"

// The real-time heap policy, each case in a child process of its own (the
// policy holds for the rest of a process), in a heap that gives memory back
// to the system whenever it can (as GLIBC_TUNABLES=
// glibc.malloc.trim_threshold=0 makes it) and maps every block of 64 KiB or
// more on its own: a block of the size the GL driver takes for a draw,
// allocated, written and freed a thousand times, faults in the pages of two
// blocks at most with the policy, and those of every block without it.

namespace {

using namespace std::chrono_literals;

constexpr size_t kBlock = 192 * 1024;
constexpr int kRounds = 1000;
constexpr uint64_t kPagesOfABlock = kBlock / 4096;

// The page faults of the rounds, as text.
std::string PageFaultsOfTheRounds(bool policy) {
    mallopt(M_TRIM_THRESHOLD, 0);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    if (policy && !plat::os::UseRealTimeHeap()) return "the policy was refused";
    const uint64_t before = plat::os::PageFaultCount();
    for (int round = 0; round < kRounds; ++round) {
        char* volatile block = static_cast<char*>(std::malloc(kBlock));
        std::memset(block, round, kBlock);
        std::free(block);
    }
    return std::to_string(plat::os::PageFaultCount() - before);
}

TEST(Heap, TheRealTimePolicyKeepsFreedBlocksInTheProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator keeps its own heap";
#endif
    const struct {
        bool policy;
        uint64_t fewest, most;
    } cases[] = {
        {true, 0, 2 * kPagesOfABlock},
        {false, kRounds * kPagesOfABlock, UINT64_MAX},
    };
    for (const auto& c : cases) {
        plat::os::IsolatedWorker child([&](const std::string&) { return PageFaultsOfTheRounds(c.policy); }, 30s,
                                       uint64_t{1} << 30);
        const plat::os::IsolatedResult result = child.Run("");
        ASSERT_EQ(result.outcome, plat::os::IsolatedOutcome::Done) << "policy " << c.policy;
        char* end = nullptr;
        const uint64_t faults = std::strtoull(result.output.c_str(), &end, 10);
        ASSERT_TRUE(!result.output.empty() && *end == '\0') << result.output;
        EXPECT_GE(faults, c.fewest) << "policy " << c.policy;
        EXPECT_LE(faults, c.most) << "policy " << c.policy;
    }
}

}  // namespace
