/*
 * Implements DirectSoundCreate8 and the device object it returns. The device checks each buffer
 * request and passes it to the backend chosen from GROPFEL_AUDIO when the device was created. Only
 * whole-frame 16-bit PCM buffers are accepted, and the backend decides how the buffer is heard.
 */
#include <cstdlib>
#include <string>

#include "dsound/Backends.h"
#include "ui/RefCounted.h"
#include "dsound/dsound.h"
#include "os/LogSink.h"

namespace {

using namespace plat::dsound;

enum class Backend { kSdl, kNull, kManual };

// Read once per device, so changing the variable affects only devices created afterwards. If it is
// unset or "sdl", SDL is picked; any unrecognised value is logged and falls back to silence.
Backend ChosenBackend() {
    const char* name = std::getenv("GROPFEL_AUDIO");
    if (name == nullptr || std::string(name) == "sdl") return Backend::kSdl;
    if (std::string(name) == "null") return Backend::kNull;
    if (std::string(name) == "manual") return Backend::kManual;
    plat::os::WriteLogLine(std::string("sound: unknown GROPFEL_AUDIO '") + name + "', playing silently");
    return Backend::kNull;
}

// Accepts only consistent 16-bit PCM: for example, stereo at 44100 Hz needs nBlockAlign 4 and
// nAvgBytesPerSec 176400.
bool IsPlayable(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16 && format.nChannels >= 1 &&
           format.nChannels <= 8 && format.nSamplesPerSec >= 100 && format.nSamplesPerSec <= 65535 &&
           format.nBlockAlign == 2 * format.nChannels &&
           format.nAvgBytesPerSec == format.nBlockAlign * format.nSamplesPerSec;
}

class DirectSound final : public plat::ui::RefCounted<IDirectSound8> {
public:
    explicit DirectSound(Backend backend) : m_backend(backend) {}
    // *buffer is cleared before any check, so every failure leaves it null. The size must be
    // nonzero, a whole number of frames and within the limit.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown*) override {
        if (buffer == nullptr) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (description == nullptr || description->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
        const WAVEFORMATEX& format = *description->lpwfxFormat;
        if (!IsPlayable(format)) return DSERR_BADFORMAT;
        const DWORD bytes = description->dwBufferBytes;
        if (bytes == 0 || bytes % format.nBlockAlign != 0 || bytes > kMaxBufferBytes) return DSERR_INVALIDPARAM;
        IDirectSoundBuffer8* made = nullptr;
        if (m_backend == Backend::kSdl) made = CreateSdlBuffer(format, bytes);
        if (m_backend == Backend::kManual) made = CreateManualBuffer(format, bytes);
        if (m_backend == Backend::kNull) made = CreateNullBuffer(format, bytes);
        *buffer = made;
        return S_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD) override { return S_OK; }

private:
    // DirectSound's own limit on a buffer's size.
    static constexpr DWORD kMaxBufferBytes = 0x0FFFFFFF;

    // Private, so outside code can neither delete the device directly nor create one on the stack.
    ~DirectSound() override = default;

    Backend m_backend;
};

}  // namespace

HRESULT DirectSoundCreate8(const GUID*, IDirectSound8** out, IUnknown*) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = new DirectSound(ChosenBackend());
    return S_OK;
}
