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
    // Returns the bytes of its replies; false when the channel was closed
    // before the message was executed. After true, the reader calls Delivered
    // once it has sent the replies (or given up on them).
    bool Submit(const Kabelwurm::Data::CKWMessage& message, std::string& replies);
    void Delivered();

    // Main side: executes every queued message with the executor, which
    // writes the message's replies into the string it is given. A message
    // counts as executed however the executor leaves, an exception included,
    // so its reader never waits in vain.
    template <class Executor>
    bool ExecutePending(Executor execute);

    // Waits up to the time for a queued message; true when one is there.
    bool WaitForMessage(int milliseconds);

    // Ends every wait; queued and later messages are never executed. Then
    // waits up to the time for the reader to deliver the replies of the
    // messages executed before, so that they reach the editor before its
    // connection is shut.
    void Close(int deliveryMilliseconds);

private:
    struct CPending {
        Kabelwurm::Data::CKWMessage message;
        std::string replies;
        bool taken = false;
        bool done = false;
    };

    // Marks a taken message executed, whatever way its execution ended.
    class CCompletion {
    public:
        CCompletion(CCommandChannel& channel, CPending& pending) : m_rChannel(channel), m_rPending(pending) {}
        ~CCompletion() { m_rChannel.Complete(m_rPending); }
        CCompletion(const CCompletion&) = delete;
        CCompletion& operator=(const CCompletion&) = delete;

    private:
        CCommandChannel& m_rChannel;
        CPending& m_rPending;
    };

    // The next queued message, marked taken; null when there is none or the
    // channel is closed.
    CPending* Take();
    void Complete(CPending& pending);

    std::mutex m_CLock;
    std::condition_variable m_CChanged;
    std::deque<CPending*> m_CQueue;
    // Messages executed whose replies the reader has not yet delivered.
    unsigned int m_uUndelivered = 0;
    bool m_bClosed = false;
};

template <class Executor>
bool CCommandChannel::ExecutePending(Executor execute) {
    bool any = false;
    while (CPending* pending = Take()) {
        CCompletion completion(*this, *pending);
        execute(pending->message, pending->replies);
        any = true;
    }
    return any;
}
