#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "os/Isolated.h"

// Work run in a child process: answers come back whole, one child serves
// request after request, work takes memory up to its limit, and whatever way
// a child fails, the caller gets an outcome and the next request a new
// child.

namespace {

using plat::os::IsolatedOutcome;
using plat::os::IsolatedWorker;
using namespace std::chrono_literals;

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Maps size bytes and keeps them: a compiler cannot drop an allocation whose
// pointer it stores in a volatile.
void Take(uint64_t size) {
    static char* volatile taken;
    taken = new char[size];
    taken[size - 1] = 1;
}

TEST(IsolatedWorker, AnswersComeBackWholeFromOneChild) {
    // Answers carry the child's process id: the same one serves them all.
    IsolatedWorker worker([](const std::string& request) { return std::to_string(getpid()) + ":" + request; }, 10s,
                          kGiB);
    std::string child;
    // Larger than a socket holds: each side reads while the other writes.
    for (const size_t size : {size_t{0}, size_t{5}, size_t{3} << 20}) {
        std::string request(size, '\0');
        for (size_t i = 0; i < size; ++i) request[i] = static_cast<char>(i * 7);
        const auto result = worker.Run(request);
        ASSERT_EQ(result.outcome, IsolatedOutcome::Done) << size;
        const std::string pid = result.output.substr(0, result.output.find(':'));
        EXPECT_NE(pid, std::to_string(getpid()));
        if (child.empty()) child = pid;
        EXPECT_EQ(pid, child);
        EXPECT_TRUE(result.output.substr(pid.size() + 1) == request) << size;
    }
}

TEST(IsolatedWorker, WorkWithinItsMemoryIsAnswered) {
    IsolatedWorker worker(
        [](const std::string&) {
            Take(kGiB / 2);
            return std::string("taken");
        },
        10s, kGiB);
    const auto result = worker.Run("");
    EXPECT_EQ(result.outcome, IsolatedOutcome::Done);
    EXPECT_EQ(result.output, "taken");
}

struct FailureCase {
    const char* name;
    void (*fail)();
    IsolatedOutcome outcome;
};

const FailureCase kFailures[] = {
    {"NullDereference", [] { (void)*static_cast<volatile char*>(nullptr); }, IsolatedOutcome::Crashed},
    {"Abort", [] { abort(); }, IsolatedOutcome::Crashed},
    {"Exception", [] { throw std::runtime_error("no"); }, IsolatedOutcome::Crashed},
    {"ExitWithoutAnswer", [] { _exit(0); }, IsolatedOutcome::Crashed},
    {"EndlessLoop", [] { for (;;) std::this_thread::sleep_for(1s); }, IsolatedOutcome::TimedOut},
    {"MoreMemoryThanItsLimit", [] { Take(2 * kGiB); }, IsolatedOutcome::Crashed},
};

class IsolatedFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(IsolatedFailure, EndsInItsOutcomeAndTheNextRequestGetsANewChild) {
    const auto fail = GetParam().fail;
    // A child that fails in another way has all the time it takes, so that a
    // slow end (a sanitizer build's report of its memory) is not taken for
    // running late.
    const auto limit = GetParam().outcome == IsolatedOutcome::TimedOut ? 300ms : 30s;
    IsolatedWorker worker(
        [fail](const std::string& request) {
            if (request == "fail") fail();
            return std::to_string(getpid());
        },
        limit, kGiB);
    const std::string before = worker.Run("pid").output;
    const auto result = worker.Run("fail");
    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_TRUE(result.output.empty());
    const auto after = worker.Run("pid");
    EXPECT_EQ(after.outcome, IsolatedOutcome::Done);
    EXPECT_NE(after.output, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsolatedFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
