#include "Sound/KWMusic.h"

#include <vorbis/vorbisfile.h>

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

using FillRoutine = void (*)(uint8_t* destination, int sampleCount);

constexpr int kBytesPerSample = 2;
constexpr int kDecodeBufferBytes = 4096;
// Decoder errors in a row after which a request ends in silence.
constexpr int kMaxDecodeErrors = 8;

void MusicSilence(uint8_t* destination, int sampleCount);
void MusicDecode(uint8_t* destination, int sampleCount);

// The tune's bytes as the decoder reads them.
struct CMemorySource {
    const char* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

// The module's state: exists once.
struct CMusicState {
    bool initialised = false;
    bool playing = false;
    bool open = false;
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
    // What is left of the last decoded chunk, at its offset in the decode buffer.
    int pendingOffset = 0;
    int pendingBytes = 0;
    CMemorySource source;
    FillRoutine fill = MusicSilence;
    char decodeBuffer[kDecodeBufferBytes] = {};
    std::vector<uint8_t> scratch;
    OggVorbis_File decoder{};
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

void MusicSilence(uint8_t* destination, int sampleCount) {
    std::memset(destination, 0, static_cast<size_t>(sampleCount) * kBytesPerSample);
}

void MusicDecode(uint8_t* destination, int sampleCount) {
    size_t wanted = static_cast<size_t>(sampleCount) * kBytesPerSample;
    int errors = 0;
    while (wanted > 0) {
        if (g_CMusic.pendingBytes > 0) {
            const size_t n = std::min(wanted, static_cast<size_t>(g_CMusic.pendingBytes));
            std::memcpy(destination, g_CMusic.decodeBuffer + g_CMusic.pendingOffset, n);
            destination += n;
            wanted -= n;
            g_CMusic.pendingOffset += static_cast<int>(n);
            g_CMusic.pendingBytes -= static_cast<int>(n);
            continue;
        }
        int bitstream = 0;
        const long got = ov_read(&g_CMusic.decoder, g_CMusic.decodeBuffer, kDecodeBufferBytes, 0, kBytesPerSample, 1,
                                 &bitstream);
        if (got == 0) {
            // The end of the tune: silence from here on.
            g_CMusic.fill = MusicSilence;
            break;
        }
        if (got < 0) {
            std::fprintf(stderr, "Error in the stream: ret=0x%x", static_cast<unsigned>(got));
            // A hole is skipped; anything else, or errors without end, would
            // keep the decoder thread in here holding the mutex.
            if (got != OV_HOLE || ++errors >= kMaxDecodeErrors) break;
            continue;
        }
        errors = 0;
        g_CMusic.pendingOffset = 0;
        g_CMusic.pendingBytes = static_cast<int>(got);
    }
    std::memset(destination, 0, wanted);
}

size_t MusicMemRead(void* destination, size_t size, size_t count, void* data) {
    auto* source = static_cast<CMemorySource*>(data);
    const size_t n = std::min(size * count, static_cast<size_t>(source->size - source->position));
    std::memcpy(destination, source->data + source->position, n);
    source->position += static_cast<int64_t>(n);
    return n;
}

int MusicMemSeek(void* data, ogg_int64_t offset, int origin) {
    auto* source = static_cast<CMemorySource*>(data);
    int64_t position = 0;
    if (origin == SEEK_SET) position = offset;
    if (origin == SEEK_CUR) position = source->position + offset;
    // The end reference is the last byte, and the end itself is no position:
    // the decoder finds the last page all the same.
    if (origin == SEEK_END) position = source->size - 1 + offset;
    if (position < 0 || position >= source->size) return -1;
    source->position = position;
    return 0;
}

int MusicMemClose(void*) { return 0; }

long MusicMemTell(void* data) { return static_cast<long>(static_cast<CMemorySource*>(data)->position); }

// Fills bytes of the ring from a position with the current fill routine.
// The sound is decoded into the scratch block before the ring is locked, so
// that the sound's own thread never waits for the decoder. The block follows
// the size of the current buffer.
void FillRing(DWORD offset, DWORD bytes) {
    g_CMusic.scratch.resize(bytes);
    g_CMusic.fill(g_CMusic.scratch.data(), static_cast<int>(bytes / kBytesPerSample));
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
    position = std::max<int64_t>(0, Distance(g_CMusic.writeMark, play) / kBytesPerSample + g_CMusic.counter);
    return kMusicOk;
}

// Decoder, ring, counter and write mark all move to the frame: the buffer
// stops, the whole ring is filled from there and plays again when the module
// plays, so that what is heard and the clock agree.
int SeekLocked(int64_t frame) {
    g_CMusic.buffer->Stop();
    DWORD play = 0;
    if (FAILED(g_CMusic.buffer->GetCurrentPosition(&play, nullptr))) return kMusicPositionFailed;
    g_CMusic.pendingBytes = 0;
    if (g_CMusic.open) {
        const bool inside = frame < ov_pcm_total(&g_CMusic.decoder, -1);
        g_CMusic.fill = inside && ov_pcm_seek(&g_CMusic.decoder, frame) == 0 ? MusicDecode : MusicSilence;
    }
    g_CMusic.counter = frame * Channels();
    g_CMusic.writeMark = play;
    FillRing(play, g_CMusic.bufferBytes);
    if (g_CMusic.playing) g_CMusic.buffer->Play(0, 0, DSBPLAY_LOOPING);
    return kMusicOk;
}

void CloseLocked() {
    if (g_CMusic.open) ov_clear(&g_CMusic.decoder);
    g_CMusic.open = false;
    g_CMusic.fill = MusicSilence;
    g_CMusic.pendingBytes = 0;
}

int MusicCreateBuffer(int rate, int channels, IDirectSoundBuffer8*& made, WAVEFORMATEX& format, DWORD& bytes) {
    const WORD align = static_cast<WORD>(kBytesPerSample * channels);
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
        g_CMusic.counter = -static_cast<int64_t>(bytes / kBytesPerSample);
        return kMusicOk;
    }
    g_CMusic.counter = MusicMsToSamples(milliseconds);
    FillRing(0, bytes);
    if (g_CMusic.playing) made->Play(0, 0, DSBPLAY_LOOPING);
    return kMusicOk;
}

void DescribeTune() {
    const vorbis_comment* comments = ov_comment(&g_CMusic.decoder, -1);
    const vorbis_info* info = ov_info(&g_CMusic.decoder, -1);
    for (int i = 0; comments != nullptr && i < comments->comments; ++i)
        std::fprintf(stderr, "%s\n", comments->user_comments[i]);
    std::fprintf(stderr, "\nBitstream is %d channel, %ldHz\n", info->channels, info->rate);
    std::fprintf(stderr, "\nDecoded length: %ld samples\n", static_cast<long>(ov_pcm_total(&g_CMusic.decoder, -1)));
    const char* vendor = comments != nullptr && comments->vendor != nullptr ? comments->vendor : "";
    std::fprintf(stderr, "Encoded by: %s\n\n", vendor);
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
    g_CMusic.source = CMemorySource{static_cast<const char*>(data), size, 0};
    const ov_callbacks callbacks{MusicMemRead, MusicMemSeek, MusicMemClose, MusicMemTell};
    if (ov_open_callbacks(&g_CMusic.source, &g_CMusic.decoder, nullptr, 0, callbacks) != 0) {
        std::fputs("Input does not appear to be an Ogg bitstream.\n", stderr);
        return kMusicFailed;
    }
    g_CMusic.open = true;
    const vorbis_info* info = ov_info(&g_CMusic.decoder, -1);
    if (info->channels < 1 || info->channels > 8 || info->rate < 100 || info->rate > 65535) {
        std::fprintf(stderr, "Unsupported sound format: %d channels, %ldHz\n", info->channels, info->rate);
        CloseLocked();
        return kMusicFailed;
    }
    DescribeTune();
    g_CMusic.fill = MusicDecode;
    if (static_cast<long>(g_CMusic.format.nSamplesPerSec) != info->rate || Channels() != info->channels) {
        const int result = SetFormatLocked(static_cast<int>(info->rate), info->channels);
        if (result != kMusicOk) {
            CloseLocked();
            return result;
        }
    }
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
    if (!g_CMusic.initialised) return MusicSilence(static_cast<uint8_t*>(destination), sampleCount);
    CMusicLock hold;
    g_CMusic.fill(static_cast<uint8_t*>(destination), sampleCount);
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
    g_CMusic.counter += free / kBytesPerSample;
    g_CMusic.writeMark = play;
}

}  // namespace Kabelwurm::Sound
