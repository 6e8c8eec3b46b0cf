/*
 * Two process-wide registries map names to weak pointers, so an object shared by name lives only
 * while some caller holds its shared pointer. Creating and opening report through the thread's
 * last error. The mutex and event are built on a standard mutex and condition variable, and both
 * wait through WaitFor.
 */
#include "os/NamedObjects.h"

#include <chrono>
#include <map>

#include "os/LastError.h"

namespace plat::os {
namespace {

// Objects by name; entries expire when the last holder lets go.
template <class T>
class CRegistry {
public:
    template <class Make>
    std::shared_ptr<T> CreateOrOpen(const std::string& name, Make make) {
        SetLastError(0);
        // An empty name is never stored, so each such call makes a distinct object, with the last
        // error left at 0.
        if (name.empty()) return make();
        std::lock_guard<std::mutex> lock(m_CLock);
        // operator[] inserts an empty weak pointer for a new name, and an expired entry locks to
        // null, so both cases make a new object and overwrite the entry; expired entries stay in
        // the map until their name is used again.
        if (std::shared_ptr<T> existing = m_CObjects[name].lock()) {
            SetLastError(kErrorAlreadyExists);
            return existing;
        }
        std::shared_ptr<T> created = make();
        m_CObjects[name] = created;
        return created;
    }

    std::shared_ptr<T> Open(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_CLock);
        auto entry = m_CObjects.find(name);
        std::shared_ptr<T> existing = entry != m_CObjects.end() ? entry->second.lock() : nullptr;
        // An unknown name and a name whose object has expired both report file not found.
        if (!existing) SetLastError(kErrorFileNotFound);
        return existing;
    }

private:
    std::mutex m_CLock;
    std::map<std::string, std::weak_ptr<T>> m_CObjects;
};

CRegistry<NamedMutex>& Mutexes() {
    static CRegistry<NamedMutex> s_CRegistry;
    return s_CRegistry;
}

CRegistry<NamedEvent>& Events() {
    static CRegistry<NamedEvent> s_CRegistry;
    return s_CRegistry;
}

// Waits on the condition until the predicate holds or the time is up.
template <class Predicate>
bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, uint32_t milliseconds,
             Predicate ready) {
    // kInfinite is taken as no limit rather than as a duration in milliseconds.
    if (milliseconds == kInfinite) {
        condition.wait(lock, ready);
        return true;
    }
    return condition.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

}  // namespace

WaitResult NamedMutex::Wait(uint32_t milliseconds) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_CLock);
    // The predicate lets the owner in again while the depth is above 0, which gives recursion; a
    // timed-out wait leaves owner and depth untouched.
    if (!WaitFor(m_CFree, lock, milliseconds, [&] { return m_iDepth == 0 || m_COwner == self; }))
        return kWaitTimeout;
    m_COwner = self;
    ++m_iDepth;
    return kWaitObject0;
}

bool NamedMutex::Release() {
    std::lock_guard<std::mutex> lock(m_CLock);
    if (m_iDepth == 0 || m_COwner != std::this_thread::get_id()) {
        SetLastError(kErrorNotOwner);
        return false;
    }
    // Only the release that brings the depth to 0 frees the mutex; one waiter is woken, since only
    // one can take it.
    if (--m_iDepth == 0) {
        m_COwner = std::thread::id();
        m_CFree.notify_one();
    }
    return true;
}

void NamedEvent::Set() {
    std::lock_guard<std::mutex> lock(m_CLock);
    m_bSignalled = true;
    // A manual-reset event stays signalled, so every waiter may pass; an auto-reset one is cleared
    // by the first waiter that passes, so waking one is enough.
    if (m_bManualReset)
        m_CSignal.notify_all();
    else
        m_CSignal.notify_one();
}

void NamedEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_CLock);
    m_bSignalled = false;
}

WaitResult NamedEvent::Wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_CLock);
    if (!WaitFor(m_CSignal, lock, milliseconds, [&] { return m_bSignalled; })) return kWaitTimeout;
    // The waiter that passes clears an auto-reset event, so a later waiter blocks until the next
    // Set.
    if (!m_bManualReset) m_bSignalled = false;
    return kWaitObject0;
}

std::shared_ptr<NamedMutex> CreateNamedMutex(const std::string& name) {
    return Mutexes().CreateOrOpen(name, [] { return std::make_shared<NamedMutex>(); });
}

std::shared_ptr<NamedEvent> CreateNamedEvent(const std::string& name, bool manualReset, bool initialState) {
    // When the name exists, manualReset and initialState are ignored and the existing event keeps
    // its own mode and state.
    return Events().CreateOrOpen(name, [&] { return std::make_shared<NamedEvent>(manualReset, initialState); });
}

std::shared_ptr<NamedEvent> OpenNamedEvent(const std::string& name) { return Events().Open(name); }

}  // namespace plat::os
