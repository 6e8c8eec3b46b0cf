/*
 * Gives tests the resources they hold for their length: a scratch folder, a child program, a
 * loopback port, an environment variable, a fake clock, a guarded named pipe and a file size
 * limit. It also has free functions that list or close descriptors and run shell commands. Each
 * class takes its resource or setting in the constructor and gives it back in the destructor, so
 * an assertion that leaves the scope early still restores it. Several objects that change the same
 * process-wide setting restore it correctly only when they end in the reverse order of their
 * creation.
 */
#include "os/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

#include "os/Clock.h"

extern char** environ;

namespace plat::os::testing {

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp replaces the six X's in place. That needs writable storage, and afterwards pattern
    // holds the name that was made.
    std::string pattern = (std::filesystem::temp_directory_path() / "gropfel-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a directory in " + pattern);
    // Resolves any symbolic links in the temporary folder's path, so Path() is canonical.
    m_path = std::filesystem::canonical(pattern).string();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing. A removal that fails leaves the
    // files where they are.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TemporaryDirectory::operator/(std::string_view relative) const {
    // Plain joining with no normalizing: "a/../b" passes through as it is, and a leading '/' in
    // relative gives a doubled slash.
    return m_path + '/' + std::string(relative);
}

std::string TemporaryDirectory::AddFile(std::string_view relative, std::string_view content) const {
    const std::filesystem::path path = *this / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is flushed before
    // the path is returned. If the open fails, nothing is written and nothing is reported.
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return path.string();
}

std::string TemporaryDirectory::AddDirectory(std::string_view relative) const {
    const std::string path = *this / relative;
    std::filesystem::create_directories(path);
    return path;
}

std::string TemporaryDirectory::ReadFile(std::string_view relative) const {
    std::ifstream file(*this / relative, std::ios::binary);
    // For a missing file the stream fails and both iterators are equal at once, so the result is
    // empty.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<int> OpenDescriptors() {
    std::vector<int> descriptors;
    // The closedir deleter closes the listing on every return path.
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir("/proc/self/fd"), &closedir);
    if (!directory) return descriptors;
    // The listing's own descriptor is not one of the process's files.
    const int own = dirfd(directory.get());
    while (const dirent* entry = readdir(directory.get())) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        // Keeps only names that parse fully as numbers. For "." or "..", strtol stops at the first
        // character, so end equals d_name and the entry is skipped.
        if (*end == '\0' && end != entry->d_name && descriptor != own) descriptors.push_back(static_cast<int>(descriptor));
    }
    // readdir gives no set order. Sorting lets callers compare two lists with set_difference.
    std::ranges::sort(descriptors);
    return descriptors;
}

bool CloseDescriptor(int descriptor) { return close(descriptor) == 0; }

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& errorFile) {
    // A variable given replaces the test's own of the name: the program would
    // read the first of two.
    auto given = [&](std::string_view entry) {
        return std::any_of(environment.begin(), environment.end(), [&](const auto& variable) {
            // A name matches only when '=' follows it: a given PATH drops "PATH=..." but keeps
            // "PATHX=...".
            return entry.size() > variable.first.size() && entry.substr(0, variable.first.size()) == variable.first &&
                   entry[variable.first.size()] == '=';
        });
    };
    // Every string and pointer array is built before fork, so the child only makes system calls
    // before execve.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!given(*entry)) variables.emplace_back(*entry);
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp points into the strings of variables, so variables must not grow after this loop.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The child changes into the folder before it runs the program. It dies
    // with the test: a test killed or crashed part way must not leave a
    // player behind that records an hour-long timeline onto the disk.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The getppid check covers a parent that died between fork and prctl: the death signal
        // would then never come, so the child exits with 126 instead.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!errorFile.empty()) {
            const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (error < 0 || dup2(error, 2) < 0) _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve returned, that is, when the program could not be run.
        _exit(127);
    }
    // If fork failed, pid is -1, so IsStarted is false and Wait returns -1.
    m_pid = pid;
}

ChildProcess::~ChildProcess() {
    // With 0 ms there is no grace: a child still running at the first poll is killed and reaped.
    if (m_pid > 0) Wait(0);
}

int ChildProcess::Wait(int milliseconds) {
    if (m_pid <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int status = 0;
    for (;;) {
        // Polls every 10 ms with WNOHANG instead of blocking, so the deadline can be kept.
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (std::chrono::steady_clock::now() >= end) {
            kill(m_pid, SIGKILL);
            // Reaps the killed child so that no zombie is left.
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
    // A normal exit(3) gives 3, and a death by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ReservedLoopbackPort::ReservedLoopbackPort() : m_handle(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname then reads back the one it chose.
    // If any step in the chain fails, m_port stays 0.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_handle >= 0 && setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(m_handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

ReservedLoopbackPort::~ReservedLoopbackPort() {
    if (m_handle >= 0) close(m_handle);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    // The old value is copied before setenv, because setenv can invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // A variable that was absent before is removed again, not set to an empty value.
    if (m_old) {
        setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

// Hands the clock the address of the atomic counter, so Advance calls are seen at once. The
// destructor hands it null.
FakeClock::FakeClock(int64_t startNanoseconds) : m_nanoseconds(startNanoseconds) { OverrideClock(&m_nanoseconds); }

FakeClock::~FakeClock() { OverrideClock(nullptr); }

NamedPipe::NamedPipe(std::string path, int milliseconds) : m_path(std::move(path)) {
    // mkfifo fails when the path already exists. No thread is then started, and the destructor
    // leaves the path alone.
    m_made = mkfifo(m_path.c_str(), 0600) == 0;
    if (!m_made) return;
    m_guard = std::thread([this, milliseconds, done = m_done.get_future()] {
        // The future is taken in the constructor. The destructor's set_value ends this wait early,
        // so the join does not sit out the timeout.
        if (done.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready) return;
        // Succeeds only while a reader has it open or waits in its open.
        const int writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // Closing the only writer gives a reader that is waiting end of file.
        if (writer >= 0) close(writer);
    });
}

NamedPipe::~NamedPipe() {
    if (!m_made) return;
    m_done.set_value();
    m_guard.join();
    // The unlink comes after the join, so the guard's open never meets a path that was removed
    // under it.
    unlink(m_path.c_str());
}

bool RunCommand(const std::string& command, std::string& output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    // pclose gives the shell's wait status, which is 0 only when the command exited with code 0.
    return pclose(pipe) == 0;
}

// Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process. The
// destructor puts the earlier handler back.
FileSizeLimit::FileSizeLimit() : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
    rlimit limit{};
    m_known = getrlimit(RLIMIT_FSIZE, &limit) == 0;
    // If getrlimit failed, the stored values are meaningless, but m_known is false, so Set
    // refuses.
    m_previousSoft = limit.rlim_cur;
    m_hard = limit.rlim_max;
}

FileSizeLimit::~FileSizeLimit() {
    Lift();
    std::signal(SIGXFSZ, m_handler);
}

bool FileSizeLimit::Set(uint64_t bytes) {
    // Only the soft limit moves, and the hard limit is kept. A value above the hard limit fails in
    // setrlimit.
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(m_hard)};
    return m_known && setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Goes back to the soft limit read at construction, not to unlimited.
bool FileSizeLimit::Lift() { return Set(m_previousSoft); }

}  // namespace plat::os::testing
