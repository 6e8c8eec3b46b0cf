#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Help for tests of the layer and of the code above it: a scratch folder, and
// a way to make a file owner's own close fail.
namespace plat::os::testing {

// A fresh directory under the system's temporary folder (its canonical path),
// removed with everything in it when the object goes away.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    const std::string& Path() const { return m_path; }
    // The full path of a name inside the directory ('/' separated).
    std::string operator/(std::string_view relative) const;
    // Writes a file (and the directories it lies in); returns its full path.
    std::string AddFile(std::string_view relative, std::string_view content = {}) const;
    // Creates a directory (and its parents); returns its full path.
    std::string AddDirectory(std::string_view relative) const;
    // The content of a file, empty when it cannot be read.
    std::string ReadFile(std::string_view relative) const;

private:
    std::string m_path;
};

// The descriptors the process has open, in ascending order.
std::vector<int> OpenDescriptors();

// Closes a descriptor behind the back of the object that owns it.
bool CloseDescriptor(int descriptor);

// A program started by a test, ended (killed if need be) when the object goes.
class ChildProcess {
public:
    // Starts the program with the arguments in the folder, with the
    // environment variables set (name, value) on top of the test's own and
    // its standard error written to the file when one is named.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                 const std::vector<std::pair<std::string, std::string>>& environment,
                 const std::string& errorFile = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool IsStarted() const { return m_pid > 0; }
    // The exit status, or -1 when the program has not ended within the time
    // (it is then killed), or 128 + the signal that ended it.
    int Wait(int milliseconds);

private:
    int m_pid = -1;
};

// A TCP port on 127.0.0.1 held for a program the test starts: the object
// keeps it bound (not listening) with SO_REUSEADDR, so that no other test's
// port or connection is given it meanwhile, while a server that binds it with
// SO_REUSEADDR can listen on it. A port merely free a moment ago can go to
// two players at once when tests run in parallel.
class ReservedLoopbackPort {
public:
    ReservedLoopbackPort();
    ReservedLoopbackPort(const ReservedLoopbackPort&) = delete;
    ReservedLoopbackPort& operator=(const ReservedLoopbackPort&) = delete;
    ~ReservedLoopbackPort();

    // 0 when no port could be had.
    int Port() const { return m_port; }

private:
    int m_handle = -1;
    int m_port = 0;
};

// Sets (or, for null, removes) an environment variable for the life of the
// object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// While an object of this class lives, every clock of os/Clock.h reads its
// time, which moves only when the test says so.
class FakeClock {
public:
    explicit FakeClock(int64_t startNanoseconds = 1000000000);
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    ~FakeClock();

    void AdvanceNanoseconds(int64_t nanoseconds) { m_nanoseconds += nanoseconds; }
    void AdvanceMilliseconds(int64_t milliseconds) { AdvanceNanoseconds(milliseconds * 1000000); }

private:
    std::atomic<int64_t> m_nanoseconds;
};

// A named pipe (FIFO) made at the path for a test of what opens it. Unless
// the object goes first, the pipe is opened for writing after the time and
// closed again: an open that waits for a writer then ends, reading nothing,
// and the test fails instead of hanging.
class NamedPipe {
public:
    explicit NamedPipe(std::string path, int milliseconds = 10000);
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;
    ~NamedPipe();

    // Whether the pipe was made.
    bool IsMade() const { return m_made; }

private:
    std::string m_path;
    bool m_made = false;
    std::promise<void> m_done;
    std::thread m_guard;
};

// Runs a command through the shell; its standard output, and whether it
// ended well.
bool RunCommand(const std::string& command, std::string& output);

// Holds the files the process writes below a size, as a full disk would,
// while it lives (or until lifted): writes past it fail instead of raising
// a signal. Set and Lift tell whether the limit could be changed.
class FileSizeLimit {
public:
    FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit();

    bool Set(uint64_t bytes);
    bool Lift();

private:
    void (*m_handler)(int);
    uint64_t m_previousSoft = 0;
    uint64_t m_hard = 0;
    bool m_known = false;
};

}  // namespace plat::os::testing
