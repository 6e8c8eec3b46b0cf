#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "ui/RefCounted.h"
#include "dsound/dsound.h"

namespace plat::dsound {

// The ring and cursors every backend shares. A backend tells where its play
// cursor stands and how far its write cursor leads; everything else,
// including the checks of every call, lives here, so all backends answer
// alike.
class SoundBuffer : public ui::RefCounted<IDirectSoundBuffer8> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override;

protected:
    SoundBuffer(const WAVEFORMATEX& format, DWORD bytes);

    // The hooks below run with the ring's lock held.
    // Brings the play cursor up to date while playing.
    virtual void AdvancePlayCursor() {}
    // Playing starts (or restarts after SetCurrentPosition) at m_play.
    virtual void StartPlaying() {}
    // How far the write cursor runs ahead of the play cursor while playing.
    virtual DWORD Lead() const = 0;

    // Copies bytes of the ring from a position into out, scaled by the
    // volume, wrapping at the ring's end; returns the position after them.
    DWORD CopyOut(DWORD from, uint8_t* out, DWORD bytes) const;
    DWORD AlignDown(uint64_t bytes) const { return static_cast<DWORD>(bytes - bytes % m_format.nBlockAlign); }

    // The silent buffer's cursor: it runs on the performance counter at the
    // format's byte rate from where playing last started, ten milliseconds
    // (as a sound card might fetch ahead) behind the write cursor.
    void StartClock();
    void AdvanceClock();
    DWORD ClockLead() const { return AlignDown(m_format.nAvgBytesPerSec / 100); }

    std::mutex m_lock;
    std::vector<uint8_t> m_ring;
    WAVEFORMATEX m_format;
    DWORD m_play = 0;
    bool m_playing = false;

private:
    // Set from Lock to Unlock, so that an Unlock without a Lock is refused.
    std::atomic<bool> m_locked{false};
    LONG m_volume = 0;
    double m_gain = 1.0;
    int64_t m_startCounter = 0;
    DWORD m_startPosition = 0;
};

}  // namespace plat::dsound
