#include "dsound/Backends.h"
#include "dsound/SoundBuffer.h"
#include "os/Clock.h"

namespace plat::dsound {

namespace {

// Plays nothing: the play cursor runs on the performance counter at the
// format's byte rate, from where playing last started.
class NullBuffer : public SoundBuffer {
public:
    NullBuffer(const WAVEFORMATEX& format, DWORD bytes) : SoundBuffer(format, bytes) {}

private:
    void StartPlaying() override {
        m_startCounter = os::PerformanceCounter();
        m_startPosition = m_play;
    }
    void AdvancePlayCursor() override {
        const int64_t elapsed = os::PerformanceCounter() - m_startCounter;
        const long double seconds = static_cast<long double>(elapsed) / os::PerformanceFrequency();
        const uint64_t played = AlignDown(static_cast<uint64_t>(seconds * m_format.nAvgBytesPerSec));
        m_play = static_cast<DWORD>((m_startPosition + played) % m_ring.size());
    }
    // Ten milliseconds, as a sound card might fetch ahead.
    DWORD Lead() const override { return AlignDown(m_format.nAvgBytesPerSec / 100); }

    int64_t m_startCounter = 0;
    DWORD m_startPosition = 0;
};

}  // namespace

IDirectSoundBuffer8* CreateNullBuffer(const WAVEFORMATEX& format, DWORD bytes) { return new NullBuffer(format, bytes); }

}  // namespace plat::dsound
