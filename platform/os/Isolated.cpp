#include "os/Isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace plat::os {
namespace {

// Answers past this size come from a child that lost its mind.
constexpr uint64_t kLargestAnswer = uint64_t{1} << 30;

// Blocking transfers in the child: false when the other end is gone.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Each message is its length, then its bytes.
bool SendMessage(int fd, const std::string& message) {
    const uint64_t size = message.size();
    return SendAll(fd, reinterpret_cast<const char*>(&size), sizeof size) && SendAll(fd, message.data(), message.size());
}

// The bytes of the calling process's address space, from the first number
// of /proc/self/statm (in pages); 0 when it cannot be read. Read with plain
// system calls, as it runs in a child just forked.
uint64_t AddressSpace() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    uint64_t pages = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + (text[i] - '0');
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Limits the child's address space to what it holds plus memory bytes. The
// limit is relative, since the program may hold much address space it never
// touches (a sanitizer build reserves terabytes for its shadow memory).
void LimitMemory(uint64_t memory) {
    const uint64_t held = AddressSpace();
    if (held == 0) return;
    const rlimit limit{held + memory, held + memory};
    setrlimit(RLIMIT_AS, &limit);
}

// The child serves until its end of the socket closes, which it does when
// the worker goes or the program ends however it ends.
[[noreturn]] void Serve(const IsolatedWorker::Work& work, uint64_t memory, int fd) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (const int fatal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(fatal, &fallback, nullptr);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    LimitMemory(memory);
    for (;;) {
        uint64_t size = 0;
        if (!ReceiveAll(fd, reinterpret_cast<char*>(&size), sizeof size)) _exit(0);
        std::string request(size, '\0');
        if (!ReceiveAll(fd, request.data(), request.size())) _exit(0);
        std::string answer;
        try {
            answer = work(request);
        } catch (...) {
            _exit(1);
        }
        if (!SendMessage(fd, answer)) _exit(0);
    }
}

// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{fd, events, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

enum class Transfer { Done, Gone, Late };

// Transfers on the parent's non-blocking end, within the deadline.
Transfer Send(int fd, const char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        if (!WaitFor(fd, POLLOUT, deadline)) return Transfer::Late;
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return Transfer::Gone;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return Transfer::Done;
}

Transfer Receive(int fd, char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        if (!WaitFor(fd, POLLIN, deadline)) return Transfer::Late;
        const ssize_t got = recv(fd, data, size, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return Transfer::Gone;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return Transfer::Done;
}

}  // namespace

IsolatedWorker::IsolatedWorker(Work work, std::chrono::milliseconds limit, uint64_t memory)
    : m_work(std::move(work)), m_limit(limit), m_memory(memory) {}

IsolatedWorker::~IsolatedWorker() {
    Stop();
}

bool IsolatedWorker::Start() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        close(ends[0]);
        Serve(m_work, m_memory, ends[1]);
    }
    close(ends[1]);
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    m_socket = ends[0];
    return true;
}

void IsolatedWorker::Stop() {
    if (m_pid < 0) return;
    close(m_socket);
    kill(m_pid, SIGKILL);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_socket = -1;
}

IsolatedResult IsolatedWorker::Run(const std::string& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    IsolatedResult result;
    if (m_pid < 0 && !Start()) return result;
    const auto deadline = std::chrono::steady_clock::now() + m_limit;
    const uint64_t requestSize = request.size();
    uint64_t answerSize = 0;
    Transfer transfer = Send(m_socket, reinterpret_cast<const char*>(&requestSize), sizeof requestSize, deadline);
    if (transfer == Transfer::Done) transfer = Send(m_socket, request.data(), request.size(), deadline);
    if (transfer == Transfer::Done)
        transfer = Receive(m_socket, reinterpret_cast<char*>(&answerSize), sizeof answerSize, deadline);
    if (transfer == Transfer::Done && answerSize > kLargestAnswer) transfer = Transfer::Gone;
    if (transfer == Transfer::Done) {
        result.output.resize(answerSize);
        transfer = Receive(m_socket, result.output.data(), result.output.size(), deadline);
    }
    if (transfer == Transfer::Done) {
        result.outcome = IsolatedOutcome::Done;
        return result;
    }
    // A child that is gone or late serves no more: the next request gets a
    // new one.
    Stop();
    result.output.clear();
    result.outcome = transfer == Transfer::Late ? IsolatedOutcome::TimedOut : IsolatedOutcome::Crashed;
    return result;
}

}  // namespace plat::os
