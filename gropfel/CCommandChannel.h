#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "Data/CKWMessage.h"

// Hands the messages the reader thread reads to the main thread, which
// executes them between frames, and hands their replies back. The reader
// waits for each message's replies before it reads the next, so commands run
// one at a time and replies keep their order.
class CCommandChannel {
public:
    // Reader side: queues the message and waits until it has been executed.
    // Returns the bytes of its replies; false when the channel was closed.
    bool Submit(const Kabelwurm::Data::CKWMessage& message, std::string& replies);

    // Main side: executes every queued message with the executor, which
    // writes the message's replies into the string it is given.
    template <class Executor>
    bool ExecutePending(Executor execute);

    // Waits up to the time for a queued message; true when one is there.
    bool WaitForMessage(int milliseconds);

    // Ends every wait; queued and later messages are never executed.
    void Close();

private:
    struct CPending {
        Kabelwurm::Data::CKWMessage message;
        std::string replies;
        bool taken = false;
        bool done = false;
    };

    std::mutex m_CLock;
    std::condition_variable m_CChanged;
    std::deque<CPending*> m_CQueue;
    bool m_bClosed = false;
};

template <class Executor>
bool CCommandChannel::ExecutePending(Executor execute) {
    bool any = false;
    for (;;) {
        CPending* pending;
        {
            std::lock_guard<std::mutex> lock(m_CLock);
            if (m_CQueue.empty() || m_bClosed) return any;
            pending = m_CQueue.front();
            pending->taken = true;
            m_CQueue.pop_front();
        }
        execute(pending->message, pending->replies);
        any = true;
        {
            std::lock_guard<std::mutex> lock(m_CLock);
            pending->done = true;
        }
        m_CChanged.notify_all();
    }
}
