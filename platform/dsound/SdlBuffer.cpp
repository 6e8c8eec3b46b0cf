#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "dsound/Backends.h"
#include "dsound/SoundBuffer.h"
#include "os/Clock.h"
#include "os/LogSink.h"

namespace plat::dsound {

namespace {

// ALSA's own messages (a machine without a sound card has a dozen of them
// for every device SDL tries), as ALSA would print them, in the debug log:
// the player's one line says what follows for the sound.
void RouteAlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string message = std::string("ALSA lib ") + file + ":" + std::to_string(line) + ":(" + function + ") " + text;
    if (error != 0) message += std::string(": ") + snd_strerror(error);
    os::WriteDebugLine(message);
}

// Plays the ring on SDL's audio device. The device opens when the buffer
// first plays (a run that plays no tune touches no sound device), and then
// fetches from the ring at F while the buffer plays (silence otherwise).
// Bytes fetched in one callback are heard over the time until the next, so
// the play cursor is the total fetched less one callback's worth plus the
// time since the last callback at the byte rate: smooth between callbacks,
// never past what was fetched and never moving back. Where no device opens,
// the buffer plays silently on the clock, after one log line.
class SdlBuffer : public SoundBuffer {
public:
    SdlBuffer(const WAVEFORMATEX& format, DWORD bytes) : SoundBuffer(format, bytes) {}
    ~SdlBuffer() override {
        // Waits for a running callback; no lock of ours may be held here.
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        if (m_bStarted) StopSdlAudio();
    }

    // The device is opened before the ring's lock is taken: its callback
    // takes that lock.
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        std::call_once(m_opening, [this] { Open(); });
        return SoundBuffer::Play(reserved, priority, flags);
    }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int length) {
        static_cast<SdlBuffer*>(self)->Fetch(stream, static_cast<DWORD>(length));
    }

    void Fetch(Uint8* stream, DWORD length) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_playing) {
            std::fill(stream, stream + length, 0);
            return;
        }
        m_fetch = CopyOut(m_fetch, stream, length);
        m_fetched += length;
        m_lastFetch = os::PerformanceCounter();
        m_lastLength = length;
    }

    // Playing (again) fetches from the play cursor: bytes fetched but not
    // heard before a stop are dropped.
    void StartPlaying() override {
        if (m_device == 0) return StartClock();
        m_start = m_play;
        m_fetch = m_play;
        m_fetched = 0;
        m_heard = 0;
        m_lastLength = 0;
    }

    void AdvancePlayCursor() override {
        if (m_device == 0) return AdvanceClock();
        if (m_fetched == 0) return;
        const int64_t elapsed = os::PerformanceCounter() - m_lastFetch;
        const long double since = static_cast<long double>(elapsed) / os::PerformanceFrequency();
        const uint64_t estimate = m_fetched - m_lastLength + static_cast<uint64_t>(since * m_format.nAvgBytesPerSec);
        m_heard = std::clamp<uint64_t>(AlignDown(estimate), m_heard, m_fetched);
        m_play = static_cast<DWORD>((m_start + m_heard) % m_ring.size());
    }

    DWORD Lead() const override { return m_device == 0 ? ClockLead() : static_cast<DWORD>(m_fetched - m_heard); }

    void Open() {
        m_bStarted = StartSdlAudio();
        if (!m_bStarted) return;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(m_format.nSamplesPerSec);
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(m_format.nChannels);
        want.samples = 512;
        want.callback = &SdlBuffer::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            os::WriteLogLine(std::string("sound: no audio device (") + SDL_GetError() + "), playing silently");
            return;
        }
        SDL_PauseAudioDevice(m_device, 0);
    }

    std::once_flag m_opening;
    bool m_bStarted = false;
    SDL_AudioDeviceID m_device = 0;
    // Ring position where playing started, next byte to fetch, bytes fetched
    // and heard since then, counter time and size of the last fetch.
    DWORD m_start = 0;
    DWORD m_fetch = 0;
    uint64_t m_fetched = 0;
    uint64_t m_heard = 0;
    int64_t m_lastFetch = 0;
    DWORD m_lastLength = 0;
};

}  // namespace

IDirectSoundBuffer8* CreateSdlBuffer(const WAVEFORMATEX& format, DWORD bytes) { return new SdlBuffer(format, bytes); }

bool StartSdlAudio() {
    static std::once_flag s_routing;
    std::call_once(s_routing, [] { snd_lib_error_set_handler(&RouteAlsaMessage); });
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    os::WriteLogLine(std::string("sound: SDL audio cannot start (") + SDL_GetError() + "), playing silently");
    return false;
}

void StopSdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

}  // namespace plat::dsound
