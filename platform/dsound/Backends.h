#pragma once

#include <cstdint>

#include "dsound/dsound.h"

// The three backends of the streaming buffer. Each makes a buffer of the
// checked format and size.
namespace plat::dsound {

IDirectSoundBuffer8* CreateNullBuffer(const WAVEFORMATEX& format, DWORD bytes);
IDirectSoundBuffer8* CreateManualBuffer(const WAVEFORMATEX& format, DWORD bytes);
// Opens its device when it first plays.
IDirectSoundBuffer8* CreateSdlBuffer(const WAVEFORMATEX& format, DWORD bytes);

// Starts and stops SDL's audio subsystem; false (with a log line) when it
// cannot start. ALSA's own messages go to the debug sink from the first
// start on.
bool StartSdlAudio();
void StopSdlAudio();

}  // namespace plat::dsound
