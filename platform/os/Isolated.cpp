#include "os/Isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace plat::os {
namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

[[noreturn]] void RunChild(const std::function<std::string()>& work, int out) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (const int fatal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(fatal, &fallback, nullptr);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    std::string answer;
    try {
        answer = work();
    } catch (...) {
        _exit(1);
    }
    // The answer's length first, so a child that dies while writing is told
    // apart from one that wrote everything.
    const uint64_t size = answer.size();
    const bool sent = WriteAll(out, reinterpret_cast<const char*>(&size), sizeof size) &&
                      WriteAll(out, answer.data(), answer.size());
    _exit(sent ? 0 : 1);
}

}  // namespace

IsolatedResult RunIsolated(const std::function<std::string()>& work, std::chrono::milliseconds limit) {
    IsolatedResult result;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return result;
    }
    if (pid == 0) {
        close(pipeEnds[0]);
        RunChild(work, pipeEnds[1]);
    }
    close(pipeEnds[1]);

    // Read until the child closes its end (it ends) or the time is up.
    std::string received;
    const auto end = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[65536];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        result.outcome = IsolatedOutcome::TimedOut;
        return result;
    }
    uint64_t size = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.size() < sizeof size) return result;
    std::memcpy(&size, received.data(), sizeof size);
    if (received.size() - sizeof size != size) return result;
    result.outcome = IsolatedOutcome::Done;
    result.output = received.substr(sizeof size);
    return result;
}

}  // namespace plat::os
