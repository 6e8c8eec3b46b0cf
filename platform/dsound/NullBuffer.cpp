#include "dsound/Backends.h"
#include "dsound/SoundBuffer.h"

namespace plat::dsound {

namespace {

// Plays nothing: the play cursor runs on the clock.
class NullBuffer : public SoundBuffer {
public:
    NullBuffer(const WAVEFORMATEX& format, DWORD bytes) : SoundBuffer(format, bytes) {}

private:
    void StartPlaying() override { StartClock(); }
    void AdvancePlayCursor() override { AdvanceClock(); }
    DWORD Lead() const override { return ClockLead(); }
};

}  // namespace

IDirectSoundBuffer8* CreateNullBuffer(const WAVEFORMATEX& format, DWORD bytes) { return new NullBuffer(format, bytes); }

}  // namespace plat::dsound
