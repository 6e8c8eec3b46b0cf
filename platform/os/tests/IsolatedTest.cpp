#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "os/Isolated.h"

// Work run in a child process: its answer comes back whole, and whatever
// way the child fails, the caller gets an outcome and goes on.

namespace {

using plat::os::IsolatedOutcome;
using plat::os::RunIsolated;
using namespace std::chrono_literals;

TEST(Isolated, AnswersComeBackWholeWhateverTheirSize) {
    // Larger than a pipe holds: the parent reads while the child writes.
    for (const size_t size : {size_t{0}, size_t{5}, size_t{1} << 20}) {
        std::string expected(size, '\0');
        for (size_t i = 0; i < size; ++i) expected[i] = static_cast<char>(i * 7);
        const auto result = RunIsolated([&] { return expected; }, 10s);
        EXPECT_EQ(result.outcome, IsolatedOutcome::Done) << size;
        EXPECT_EQ(result.output, expected) << size;
    }
}

struct FailureCase {
    const char* name;
    std::string (*work)();
    IsolatedOutcome outcome;
};

const FailureCase kFailures[] = {
    {"NullDereference", [] { return std::string(1, *static_cast<volatile char*>(nullptr)); },
     IsolatedOutcome::Crashed},
    {"Abort", [] { abort(); return std::string(); }, IsolatedOutcome::Crashed},
    {"Exception", []() -> std::string { throw std::runtime_error("no"); }, IsolatedOutcome::Crashed},
    {"ExitWithoutAnswer", [] { _exit(0); return std::string(); }, IsolatedOutcome::Crashed},
    {"EndlessLoop", [] { for (;;) std::this_thread::sleep_for(1s); return std::string(); },
     IsolatedOutcome::TimedOut},
};

class IsolatedFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(IsolatedFailure, EndsInItsOutcomeWithoutAnAnswer) {
    const auto result = RunIsolated(GetParam().work, 300ms);
    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_TRUE(result.output.empty());
    // The caller lives on and can run the next piece of work.
    EXPECT_EQ(RunIsolated([] { return std::string("next"); }, 10s).output, "next");
}

INSTANTIATE_TEST_SUITE_P(Cases, IsolatedFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
