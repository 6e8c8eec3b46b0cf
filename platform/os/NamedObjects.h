#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Named events and mutexes, shared by name within the process (threads find
// one another's objects through the name). An object lives while someone
// holds it.
namespace plat::os {

enum WaitResult : uint32_t { kWaitObject0 = 0, kWaitTimeout = 0x102 };
constexpr uint32_t kInfinite = 0xFFFFFFFF;

// A mutex owned by one thread at a time, which may take it again recursively.
class NamedMutex {
public:
    // Waits up to the timeout in milliseconds (kInfinite: no limit).
    WaitResult Wait(uint32_t milliseconds);
    // Only the owning thread may release; false otherwise.
    bool Release();

private:
    std::mutex m_CLock;
    std::condition_variable m_CFree;
    std::thread::id m_COwner;
    int m_iDepth = 0;
};

// An event: set wakes the waiters; an auto-reset event lets one waiter
// through and clears itself.
class NamedEvent {
public:
    NamedEvent(bool manualReset, bool initialState) : m_bManualReset(manualReset), m_bSignalled(initialState) {}

    void Set();
    void Reset();
    WaitResult Wait(uint32_t milliseconds);

private:
    std::mutex m_CLock;
    std::condition_variable m_CSignal;
    bool m_bManualReset;
    bool m_bSignalled;
};

// Creates the object or, when one of that name exists, opens it and sets the
// last error to "already exists". An empty name makes an object of its own.
std::shared_ptr<NamedMutex> CreateNamedMutex(const std::string& name);
std::shared_ptr<NamedEvent> CreateNamedEvent(const std::string& name, bool manualReset, bool initialState);
// The existing event of that name; null and "file not found" when there is none.
std::shared_ptr<NamedEvent> OpenNamedEvent(const std::string& name);

}  // namespace plat::os
