#include "Sound/KWMusic.h"

#include "Sound/CKWTuneDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "os/NamedObjects.h"
#include "os/SystemInfo.h"

namespace Kabelwurm::Sound {

namespace {

// The module's state: exists once.
struct CMusicState {
    bool initialised = false;
    bool playing = false;
    std::thread feeder;
    std::shared_ptr<plat::os::NamedMutex> mutex;
    std::shared_ptr<plat::os::NamedEvent> playerEvent;
    // Wakes the decoder thread to end it.
    std::shared_ptr<plat::os::NamedEvent> quit;
    IDirectSound8* sound = nullptr;
    IDirectSoundBuffer8* buffer = nullptr;
    WAVEFORMATEX format{};
    DWORD bufferBytes = 0;
    // Sample values of the music before the write mark, and the ring position
    // up to which the ring has been filled.
    int64_t counter = 0;
    DWORD writeMark = 0;
    CKWTuneDecoder decoder;
    // The open tune's bytes and its number among the tunes opened so far.
    const void* tune = nullptr;
    int tuneSize = 0;
    int tuneNumber = 0;
    std::vector<uint8_t> scratch;
};

CMusicState g_CMusic;

// Holds "QUENT_Mutex" for a scope.
class CMusicLock {
public:
    CMusicLock() { g_CMusic.mutex->Wait(plat::os::kInfinite); }
    ~CMusicLock() { g_CMusic.mutex->Release(); }
    CMusicLock(const CMusicLock&) = delete;
    CMusicLock& operator=(const CMusicLock&) = delete;
};

DWORD Distance(DWORD from, DWORD to) { return to >= from ? to - from : g_CMusic.bufferBytes - from + to; }

int Channels() { return g_CMusic.format.nChannels; }

void Fill(void* destination, int sampleCount) {
    g_CMusic.decoder.Decode(static_cast<int16_t*>(destination), sampleCount);
}

// Fills bytes of the ring from a position with the tune (or silence).
// The sound is decoded into the scratch block before the ring is locked, so
// that the sound's own thread never waits for the decoder. The block follows
// the size of the current buffer.
void FillRing(DWORD offset, DWORD bytes) {
    g_CMusic.scratch.resize(bytes);
    Fill(g_CMusic.scratch.data(), static_cast<int>(bytes / CKWTuneDecoder::kBytesPerSample));
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(g_CMusic.buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0))) return;
    std::memcpy(first, g_CMusic.scratch.data(), firstBytes);
    if (secondBytes != 0) std::memcpy(second, g_CMusic.scratch.data() + firstBytes, secondBytes);
    g_CMusic.buffer->Unlock(first, firstBytes, second, secondBytes);
}

int PositionLocked(int64_t& position) {
    DWORD play = 0;
    if (FAILED(g_CMusic.buffer->GetCurrentPosition(&play, nullptr))) return kMusicPositionFailed;
    position =
        std::max<int64_t>(0, Distance(g_CMusic.writeMark, play) / CKWTuneDecoder::kBytesPerSample + g_CMusic.counter);
    return kMusicOk;
}

// Decoder, ring, counter and write mark all move to the frame: the buffer
// stops, the whole ring is filled from there and plays again when the module
// plays, so that what is heard and the clock agree.
int SeekLocked(int64_t frame) {
    g_CMusic.buffer->Stop();
    DWORD play = 0;
    if (FAILED(g_CMusic.buffer->GetCurrentPosition(&play, nullptr))) return kMusicPositionFailed;
    g_CMusic.decoder.Seek(frame);
    g_CMusic.counter = frame * Channels();
    g_CMusic.writeMark = play;
    FillRing(play, g_CMusic.bufferBytes);
    if (g_CMusic.playing) g_CMusic.buffer->Play(0, 0, DSBPLAY_LOOPING);
    return kMusicOk;
}

void CloseLocked() {
    g_CMusic.decoder.Close();
    g_CMusic.tune = nullptr;
    g_CMusic.tuneSize = 0;
}

int MusicCreateBuffer(int rate, int channels, IDirectSoundBuffer8*& made, WAVEFORMATEX& format, DWORD& bytes) {
    const WORD align = static_cast<WORD>(CKWTuneDecoder::kBytesPerSample * channels);
    format = WAVEFORMATEX{WAVE_FORMAT_PCM, static_cast<WORD>(channels), static_cast<DWORD>(rate),
                          static_cast<DWORD>(align) * static_cast<DWORD>(rate), align, 16, 0};
    bytes = format.nAvgBytesPerSec;  // one second
    DSBUFFERDESC description{36,
                             DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS |
                                 DSBCAPS_GETCURRENTPOSITION2,
                             bytes,
                             0,
                             &format,
                             {}};
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(g_CMusic.sound->CreateSoundBuffer(&description, &buffer, nullptr))) return kMusicFailed;
    const HRESULT result = buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&made));
    buffer->Release();
    return SUCCEEDED(result) ? kMusicOk : kMusicFailed;
}

// A new buffer replaces the old one only once it exists. The position, the
// volume and playing carry over: the counter restarts from the current
// position and the new ring is filled before it plays.
int SetFormatLocked(int rate, int channels) {
    IDirectSoundBuffer8* made = nullptr;
    WAVEFORMATEX format{};
    DWORD bytes = 0;
    if (MusicCreateBuffer(rate, channels, made, format, bytes) != kMusicOk) return kMusicFailed;
    IDirectSoundBuffer8* old = g_CMusic.buffer;
    int64_t milliseconds = 0;
    if (old != nullptr) {
        int64_t position = 0;
        if (PositionLocked(position) == kMusicOk) milliseconds = MusicSamplesToMs(position);
        LONG volume = 0;
        old->GetVolume(&volume);
        made->SetVolume(volume);
        old->Release();
    }
    g_CMusic.buffer = made;
    g_CMusic.format = format;
    g_CMusic.bufferBytes = bytes;
    g_CMusic.writeMark = 0;
    if (old == nullptr) {
        // Before the first refill the position comes out negative and reads 0.
        g_CMusic.counter = -static_cast<int64_t>(bytes / CKWTuneDecoder::kBytesPerSample);
        return kMusicOk;
    }
    g_CMusic.counter = MusicMsToSamples(milliseconds);
    FillRing(0, bytes);
    if (g_CMusic.playing) made->Play(0, 0, DSBPLAY_LOOPING);
    return kMusicOk;
}

void MusicFeederThread() {
    plat::os::SetCurrentThreadPriority(1);
    for (;;) {
        DWORD period = 0;
        {
            CMusicLock hold;
            period = static_cast<DWORD>(uint64_t(g_CMusic.bufferBytes) * 1000 / g_CMusic.format.nAvgBytesPerSec / 4);
        }
        if (g_CMusic.quit->Wait(period) == plat::os::kWaitObject0) return;
        MusicRefill();
    }
}

}  // namespace

int MusicInit(HWND window) {
    if (g_CMusic.initialised) return kMusicAlreadyInitialised;
    if (FAILED(DirectSoundCreate8(nullptr, &g_CMusic.sound, nullptr))) return kMusicFailed;
    g_CMusic.sound->SetCooperativeLevel(window, DSSCL_EXCLUSIVE);
    g_CMusic.mutex = plat::os::CreateNamedMutex("QUENT_Mutex");
    g_CMusic.playerEvent = plat::os::CreateNamedEvent("QUENT_player_event", true, true);
    g_CMusic.quit = plat::os::CreateNamedEvent("", true, false);
    const int result = MusicSetFormat(44100, 2);
    if (result != kMusicOk) {
        g_CMusic.sound->Release();
        g_CMusic.sound = nullptr;
        g_CMusic.mutex.reset();
        g_CMusic.playerEvent.reset();
        g_CMusic.quit.reset();
        return result;
    }
    g_CMusic.initialised = true;
    return kMusicOk;
}

int MusicShutdown() {
    if (!g_CMusic.initialised) return kMusicNotInitialised;
    g_CMusic.quit->Set();
    MusicStop();
    if (g_CMusic.feeder.joinable()) g_CMusic.feeder.join();
    {
        CMusicLock hold;
        CloseLocked();
        g_CMusic.buffer->Release();
        g_CMusic.buffer = nullptr;
        g_CMusic.sound->Release();
        g_CMusic.sound = nullptr;
    }
    g_CMusic.mutex.reset();
    g_CMusic.playerEvent.reset();
    g_CMusic.quit.reset();
    g_CMusic.initialised = false;
    return kMusicOk;
}

int MusicOpenMemory(const void* data, int size) {
    if (!g_CMusic.initialised) return kMusicNotInitialised;
    if (data == nullptr || size < 0) return kMusicFailed;
    // The whole open holds the mutex: the decoder thread may be decoding the
    // old tune until the moment it is cleared.
    CMusicLock hold;
    CloseLocked();
    if (!g_CMusic.decoder.Open(data, size)) return kMusicFailed;
    g_CMusic.decoder.Describe();
    const int rate = g_CMusic.decoder.GetRate();
    const int channels = g_CMusic.decoder.GetChannels();
    if (static_cast<int>(g_CMusic.format.nSamplesPerSec) != rate || Channels() != channels) {
        const int result = SetFormatLocked(rate, channels);
        if (result != kMusicOk) {
            CloseLocked();
            return result;
        }
    }
    g_CMusic.tune = data;
    g_CMusic.tuneSize = size;
    ++g_CMusic.tuneNumber;
    return kMusicOk;
}

int MusicClose() {
    if (!g_CMusic.initialised) return kMusicNotInitialised;
    CMusicLock hold;
    CloseLocked();
    return kMusicOk;
}

int MusicStart() {
    if (!g_CMusic.initialised) return kMusicNotInitialised;
    CMusicLock hold;
    if (g_CMusic.playing) return kMusicAlreadyPlaying;
    g_CMusic.playing = true;
    if (g_CMusic.feeder.joinable()) {
        // Resumes where the buffer stopped: the ring still holds what follows.
        g_CMusic.buffer->Play(0, 0, DSBPLAY_LOOPING);
        return kMusicOk;
    }
    int64_t position = 0;
    PositionLocked(position);
    SeekLocked(position / Channels());
    try {
        g_CMusic.feeder = std::thread(MusicFeederThread);
    } catch (const std::system_error&) {
        g_CMusic.playing = false;
        g_CMusic.buffer->Stop();
        return kMusicFailed;
    }
    return kMusicOk;
}

int MusicStop() {
    if (!g_CMusic.initialised) return kMusicNotInitialised;
    CMusicLock hold;
    if (!g_CMusic.playing) return kMusicNotPlaying;
    g_CMusic.playing = false;
    g_CMusic.buffer->Stop();
    return kMusicOk;
}

int MusicSeek(int milliseconds) {
    if (!g_CMusic.initialised) return kMusicNotInitialised;
    CMusicLock hold;
    return SeekLocked(MusicMsToSamples(std::max(milliseconds, 0)) / Channels());
}

int MusicGetPosition(int64_t& position) {
    if (!g_CMusic.initialised) return kMusicNotInitialised;
    // Cursor, write mark and counter are read together: the decoder thread
    // moves the last two at once.
    CMusicLock hold;
    return PositionLocked(position);
}

int MusicSetFormat(int rate, int channels) {
    if (!g_CMusic.mutex) return kMusicNotInitialised;
    CMusicLock hold;
    return SetFormatLocked(rate, channels);
}

void MusicFill(void* destination, int sampleCount) {
    if (!g_CMusic.initialised) {
        std::memset(destination, 0, static_cast<size_t>(std::max(sampleCount, 0)) * CKWTuneDecoder::kBytesPerSample);
        return;
    }
    CMusicLock hold;
    Fill(destination, sampleCount);
}

int MusicGetTune(const void*& data, int& size) {
    if (!g_CMusic.initialised) return 0;
    CMusicLock hold;
    data = g_CMusic.tune;
    size = g_CMusic.tuneSize;
    return g_CMusic.tune == nullptr ? 0 : g_CMusic.tuneNumber;
}

WAVEFORMATEX MusicGetFormat() {
    if (!g_CMusic.initialised) return g_CMusic.format;
    CMusicLock hold;
    return g_CMusic.format;
}

int MusicSetVolume(int volume) {
    if (!g_CMusic.initialised) return kMusicFailed;
    CMusicLock hold;
    return SUCCEEDED(g_CMusic.buffer->SetVolume(volume)) ? kMusicOk : kMusicFailed;
}

int MusicGetVolume() {
    if (!g_CMusic.initialised) return -1;
    CMusicLock hold;
    LONG volume = -1;
    g_CMusic.buffer->GetVolume(&volume);
    return volume;
}

int64_t MusicMsToSamples(int64_t milliseconds) {
    // Whole frames, so that the counter never stands between two channels.
    const int64_t rate = g_CMusic.format.nSamplesPerSec;
    return (milliseconds * rate + 500) / 1000 * Channels();
}

int64_t MusicSamplesToMs(int64_t samples) {
    const int64_t perSecond = static_cast<int64_t>(Channels()) * g_CMusic.format.nSamplesPerSec;
    return perSecond == 0 ? 0 : (samples * 1000 + perSecond / 2) / perSecond;
}

void MusicRefill() {
    if (!g_CMusic.initialised) return;
    CMusicLock hold;
    if (!g_CMusic.playing) return;
    DWORD play = 0;
    if (FAILED(g_CMusic.buffer->GetCurrentPosition(&play, nullptr))) return;
    const DWORD free = Distance(g_CMusic.writeMark, play);
    if (free == 0) return;
    FillRing(g_CMusic.writeMark, free);
    g_CMusic.counter += free / CKWTuneDecoder::kBytesPerSample;
    g_CMusic.writeMark = play;
}

}  // namespace Kabelwurm::Sound
