#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Work on untrusted input done by a library we cannot make safe ourselves:
// it runs in a child process, so a crash or an endless loop in that library
// costs the answer, never the program.
namespace plat::os {

enum class IsolatedOutcome {
    Done,      // the work returned; the answer is its output
    Crashed,   // the child died, ran out of its memory or ended before it
               // handed over its answer
    TimedOut,  // the child ran past the limit and was killed
};

struct IsolatedResult {
    IsolatedOutcome outcome = IsolatedOutcome::Crashed;
    std::string output;
};

// A child process that answers requests with one function, one request at
// a time. The child is forked at the first request and serves the ones
// after it too; one that crashes or runs past the limit is gone, and the
// next request forks a new one. The child may take memory up to a limit
// beyond what it holds when it is forked (its address space: memory it
// maps, whether it touches it or not); an allocation past it fails in the
// child, which ends it. The child has the default action for fatal
// signals and its standard error on /dev/null, ends with _exit when this
// object goes (or the program does), and flushes, reports and cleans up
// nothing of the program's. work must only use what is safe after a fork
// (no lock another thread may hold).
class IsolatedWorker {
public:
    using Work = std::function<std::string(const std::string& request)>;

    // limit: the time one request may take; memory: the bytes a child may
    // map beyond those it was forked with.
    IsolatedWorker(Work work, std::chrono::milliseconds limit, uint64_t memory);
    ~IsolatedWorker();
    IsolatedWorker(const IsolatedWorker&) = delete;
    IsolatedWorker& operator=(const IsolatedWorker&) = delete;

    // The child's answer to request; safe to call from several threads.
    IsolatedResult Run(const std::string& request);

private:
    bool Start();
    void Stop();

    Work m_work;
    std::chrono::milliseconds m_limit;
    uint64_t m_memory;
    std::mutex m_mutex;
    int m_pid = -1;
    int m_socket = -1;
};

}  // namespace plat::os
