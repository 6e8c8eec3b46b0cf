#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Data/CKWMessage.h"

// Hands the messages the reader thread reads to the main thread, which
// executes them between frames, and hands their replies back. The messages
// arrive in batches, every message one received block completes, so that a
// burst of an argument or two and its command costs one hand-off. The reader
// waits for a batch's replies before it reads on, so commands run one at a
// time and replies keep their order.
class CCommandChannel {
public:
    using CBatch = std::vector<Kabelwurm::Data::CKWMessage>;

    // Reader side: queues the batch and waits until it has been executed.
    // Returns the bytes of its replies; false when the channel was closed
    // before the batch was executed. After true, the reader calls Delivered
    // once it has sent the replies (or given up on them).
    bool Submit(CBatch messages, std::string& replies);
    void Delivered();

    // Main side: executes every queued batch with the executor, which runs
    // its messages in order and writes their replies into the string it is
    // given. A batch counts as executed however the executor leaves, an
    // exception included, so its reader never waits in vain.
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
        CBatch messages;
        std::string replies;
        bool taken = false;
        bool done = false;
    };

    // Marks a taken batch executed, whatever way its execution ended.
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

    // The next queued batch, marked taken; null when there is none or the
    // channel is closed.
    CPending* Take();
    void Complete(CPending& pending);

    std::mutex m_CLock;
    std::condition_variable m_CChanged;
    std::deque<CPending*> m_CQueue;
    // Batches executed whose replies the reader has not yet delivered.
    unsigned int m_uUndelivered = 0;
    bool m_bClosed = false;
};

template <class Executor>
bool CCommandChannel::ExecutePending(Executor execute) {
    bool any = false;
    while (CPending* pending = Take()) {
        CCompletion completion(*this, *pending);
        execute(pending->messages, pending->replies);
        any = true;
    }
    return any;
}
