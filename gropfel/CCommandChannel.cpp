#include "CCommandChannel.h"

#include <chrono>

bool CCommandChannel::Submit(CBatch messages, std::string& replies) {
    CPending pending{std::move(messages), {}, false, false};
    std::unique_lock<std::mutex> lock(m_CLock);
    if (m_bClosed) return false;
    m_CQueue.push_back(&pending);
    m_CChanged.notify_all();
    // A batch the main thread has taken is waited for even when the channel
    // closes meanwhile: it is being executed with this record.
    m_CChanged.wait(lock, [&] { return pending.done || (m_bClosed && !pending.taken); });
    if (!pending.done) {
        for (auto it = m_CQueue.begin(); it != m_CQueue.end(); ++it) {
            if (*it == &pending) {
                m_CQueue.erase(it);
                break;
            }
        }
        return false;
    }
    replies = std::move(pending.replies);
    return true;
}

// Only a closing channel waits for deliveries: waking the main thread for
// every reply would cost it a needless switch per command.
void CCommandChannel::Delivered() {
    bool closing = false;
    {
        std::lock_guard<std::mutex> lock(m_CLock);
        --m_uUndelivered;
        closing = m_bClosed;
    }
    if (closing) m_CChanged.notify_all();
}

CCommandChannel::CPending* CCommandChannel::Take() {
    std::lock_guard<std::mutex> lock(m_CLock);
    if (m_CQueue.empty() || m_bClosed) return nullptr;
    CPending* pending = m_CQueue.front();
    pending->taken = true;
    m_CQueue.pop_front();
    return pending;
}

void CCommandChannel::Complete(CPending& pending) {
    {
        std::lock_guard<std::mutex> lock(m_CLock);
        pending.done = true;
        ++m_uUndelivered;
    }
    m_CChanged.notify_all();
}

bool CCommandChannel::WaitForMessage(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_CLock);
    return m_CChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return !m_CQueue.empty() || m_bClosed; }) &&
           !m_bClosed;
}

void CCommandChannel::Close(int deliveryMilliseconds) {
    std::unique_lock<std::mutex> lock(m_CLock);
    m_bClosed = true;
    m_CChanged.notify_all();
    m_CChanged.wait_for(lock, std::chrono::milliseconds(deliveryMilliseconds), [&] { return m_uUndelivered == 0; });
}
