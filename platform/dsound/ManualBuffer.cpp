/*
 * Manual backend: each new buffer registers itself as the one AdvanceManual drives. Its play
 * cursor moves only by the frames a caller asks for, and those frames are copied out at the
 * buffer's volume. The global lead is sampled once, when a buffer is made.
 */
#include <mutex>

#include "dsound/Backends.h"
#include "dsound/SoundBuffer.h"
#include "dsound/ManualBackend.h"

namespace plat::dsound {

namespace {

class ManualBuffer;

// The newest live manual buffer, which the test controls, and the lead of
// the next one.
std::mutex g_registryLock;
ManualBuffer* g_pNewest = nullptr;
uint32_t g_lead = 0;

class ManualBuffer : public SoundBuffer {
public:
    ManualBuffer(const WAVEFORMATEX& format, DWORD bytes) : SoundBuffer(format, bytes) {
        std::lock_guard<std::mutex> hold(g_registryLock);
        // The lead wraps to the ring and drops partial frames: a lead of 5000 on a 4096-byte ring
        // with 4-byte frames gives 904.
        m_lead = AlignDown(g_lead % bytes);
        g_pNewest = this;
    }
    ~ManualBuffer() override {
        std::lock_guard<std::mutex> hold(g_registryLock);
        // Only the registered buffer clears the registry. Once it is destroyed, AdvanceManual
        // returns nothing even while older buffers still live.
        if (g_pNewest == this) g_pNewest = nullptr;
    }

    std::vector<uint8_t> Advance(uint32_t bytes) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_playing) return {};
        std::vector<uint8_t> heard(AlignDown(bytes));
        m_play = CopyOut(m_play, heard.data(), static_cast<DWORD>(heard.size()));
        return heard;
    }

private:
    DWORD Lead() const override { return m_lead; }

    DWORD m_lead = 0;
};

}  // namespace

IDirectSoundBuffer8* CreateManualBuffer(const WAVEFORMATEX& format, DWORD bytes) {
    return new ManualBuffer(format, bytes);
}

std::vector<uint8_t> AdvanceManual(uint32_t bytes) {
    // The registry stays locked so the buffer cannot go away meanwhile.
    std::lock_guard<std::mutex> hold(g_registryLock);
    return g_pNewest == nullptr ? std::vector<uint8_t>() : g_pNewest->Advance(bytes);
}

void SetManualLead(uint32_t bytes) {
    std::lock_guard<std::mutex> hold(g_registryLock);
    g_lead = bytes;
}

}  // namespace plat::dsound
