#pragma once

#include <chrono>
#include <functional>
#include <string>

// Work on untrusted input done by a library we cannot make safe ourselves:
// it runs in a child process forked for it, so a crash or an endless loop in
// that library costs the answer, never the program.
namespace plat::os {

enum class IsolatedOutcome {
    Done,      // the work returned; the answer is its output
    Crashed,   // the child died or ended before it handed over its answer
    TimedOut,  // the child ran past the limit and was killed
};

struct IsolatedResult {
    IsolatedOutcome outcome = IsolatedOutcome::Crashed;
    std::string output;
};

// Runs work in a forked child and returns what it returned. The child has
// the default action for fatal signals and its standard error on /dev/null,
// and ends with _exit: it flushes, reports and cleans up nothing of the
// parent's. work must only use what is safe after a fork (no lock another
// thread may hold). The parent waits at most limit for the answer.
IsolatedResult RunIsolated(const std::function<std::string()>& work, std::chrono::milliseconds limit);

}  // namespace plat::os
