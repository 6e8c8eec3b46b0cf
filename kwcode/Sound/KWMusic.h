#pragma once

#include <cstdint>

#include "dsound/dsound.h"

// The music module: plays one Ogg Vorbis tune from a block of memory through
// one streaming sound buffer of one second. A decoder thread refills what has
// been played every quarter of the buffer; the playing position, counted in
// decoded 16-bit sample values, is the demo clock. One module per process;
// the named mutex "QUENT_Mutex" guards the buffer, the decoder and the
// counters against the decoder thread.
namespace Kabelwurm::Sound {

// Result codes of the control functions.
enum {
    kMusicOk = 0,
    kMusicFailed = -1,
    kMusicNotInitialised = 1,
    kMusicAlreadyPlaying = 2,
    kMusicPositionFailed = 3,
    kMusicAlreadyInitialised = 4,
    kMusicNotPlaying = 5,
};

// Creates the sound, the mutex, the event "QUENT_player_event" and a 44100 Hz
// stereo buffer. The window is not needed by the sound and may be null.
int MusicInit(HWND window);
// Ends the decoder thread and releases everything.
int MusicShutdown();
// Opens a tune held in memory, which the caller keeps alive until the tune is
// closed or replaced. A tune of another format rebuilds the buffer.
int MusicOpenMemory(const void* data, int size);
// Closes the tune: silence plays from the next refill on and the clock runs on.
int MusicClose();
// Starts playing (the first start creates the decoder thread) or resumes.
int MusicStart();
// Stops the buffer; the decoder thread stays.
int MusicStop();
// Jumps to a time: the whole buffer is refilled from there and plays at once
// when the module is playing. A negative time is 0; a time at or past the end
// of the tune plays silence.
int MusicSeek(int milliseconds);
// The playing position in sample values (never negative); the result code
// tells whether it could be read.
int MusicGetPosition(int64_t& position);
// Rebuilds the buffer for another format; the position carries over.
int MusicSetFormat(int rate, int channels);
// Hands out the next sample values of the tune (or silence), as playback
// would; for recording while playback is not started.
void MusicFill(void* destination, int sampleCount);
WAVEFORMATEX MusicGetFormat();
// The open tune's bytes, for a decoder of the caller's own; returns the
// tune's number among the tunes opened since the start (a new tune, a new
// number), 0 while no tune is open.
int MusicGetTune(const void*& data, int& size);
// Hundredths of a decibel, -10000 (silent) to 0 (as decoded); -1 without a buffer.
int MusicSetVolume(int volume);
int MusicGetVolume();
int64_t MusicMsToSamples(int64_t milliseconds);
int64_t MusicSamplesToMs(int64_t samples);
// One refill step of the decoder thread: decodes what has been played since
// the last step into the buffer.
void MusicRefill();

}  // namespace Kabelwurm::Sound
