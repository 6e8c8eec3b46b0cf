/*
 * Sets up the device through Core, the texture, material and shader managers and the font, and can
 * record what is presented. When recording is on, EndFrame presents and then runs CaptureFrame,
 * CaptureAudio and AdvanceCaptureClock in that order. The back buffer is copied into a
 * system-memory surface, converted to 24-bit rows and written to the video encoder. The slice of
 * the decoded tune that belongs to that frame follows it. The music player's position is then set
 * to the next frame's time, so the music runs on the recording clock rather than on real time.
 * m_uCaptureFrame counts the recorded frames and m_iDecoderFrame remembers where the decoder
 * stopped, so consecutive slices need no seek.
 */
#include "Engine.h"

#include <algorithm>
#include <cstdio>

#include "Data/CKWException.h"
#include "Sound/CKWMusicPlayer.h"
#include "Sound/KWMusic.h"
#include "capture/AVIVideoEncoderVFW.h"
#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/TextureManager.h"
#include "text/Font.h"
#include "vfw/vfw.h"

namespace vorlak {

namespace {

// One channel of a packed pixel scaled from its bit count to 8 bits.
uint8_t Channel(uint32_t pixel, int shift, int bits) {
    // Adding half the maximum rounds to the nearest 8-bit value: a 5-bit 31 gives (7905 + 15) / 31
    // = 255, and 16 gives 4095 / 31 = 132.
    const uint32_t maximum = (1u << bits) - 1;
    return static_cast<uint8_t>((((pixel >> shift) & maximum) * 255 + maximum / 2) / maximum);
}

}  // namespace

// Writes bottom-up rows of blue, green and red, three bytes a pixel, so the last source row comes
// first; output needs width × height × 3 bytes. Pitch may exceed the row's bytes. Unknown formats
// return false and write nothing.
bool CopyRowsTo24(D3DFORMAT format, uint8_t* output, const uint8_t* source, int width, int height, int pitch) {
    // Shifts and widths of red, green and blue in the pixel.
    struct Layout {
        D3DFORMAT format;
        int bytes;
        int red, redBits, green, greenBits, blue, blueBits;
    };
    // Each entry gives the shift and bit count of a channel, e.g. R5G6B5 has red at bit 11 with 5
    // bits and green at bit 5 with 6.
    static constexpr Layout kLayouts[] = {
        {D3DFMT_A8R8G8B8, 4, 16, 8, 8, 8, 0, 8},      {D3DFMT_X8R8G8B8, 4, 16, 8, 8, 8, 0, 8},
        {D3DFMT_A2R10G10B10, 4, 20, 10, 10, 10, 0, 10}, {D3DFMT_R5G6B5, 2, 11, 5, 5, 6, 0, 5},
        {D3DFMT_X1R5G5B5, 2, 10, 5, 5, 5, 0, 5},      {D3DFMT_A1R5G5B5, 2, 10, 5, 5, 5, 0, 5},
    };
    const Layout* layout = nullptr;
    for (const Layout& candidate : kLayouts)
        if (candidate.format == format) layout = &candidate;
    if (layout == nullptr) return false;
    for (int r = 0; r < height; ++r) {
        const uint8_t* in = source + static_cast<size_t>(height - 1 - r) * pitch;
        uint8_t* out = output + static_cast<size_t>(r) * width * 3;
        // Only the 8-bit 4-byte formats take this shortcut; A2R10G10B10 has 10-bit blue and goes
        // through Channel.
        if (layout->bytes == 4 && layout->blueBits == 8) {
            // Blue, green and red are the first three bytes already.
            for (int x = 0; x < width; ++x, in += 4, out += 3) std::copy(in, in + 3, out);
            continue;
        }
        for (int x = 0; x < width; ++x, in += layout->bytes, out += 3) {
            uint32_t pixel = 0;
            // The bytes are little-endian, so they are gathered from the last to the first into
            // one value.
            for (int b = layout->bytes - 1; b >= 0; --b) pixel = pixel << 8 | in[b];
            out[0] = Channel(pixel, layout->blue, layout->blueBits);
            out[1] = Channel(pixel, layout->green, layout->greenBits);
            out[2] = Channel(pixel, layout->red, layout->redBits);
        }
    }
    return true;
}

Engine::Engine() = default;

Engine::~Engine() {
    // The font gives its atlas back to the texture manager first.
    m_pFont.reset();
    // The encoder closes its file.
    m_pVideoEncoder.reset();
    m_pCaptureSurface.reset();
    m_pCaptureTexture.reset();
    // The managers stay (the program's modules hold on to their instances)
    // but give their device resources back before the device goes:
    // materials before the textures their passes name.
    MaterialManagerSingleton::Instance()->DestroyAll();
    ShaderManager::Instance()->DestroyAll();
    TextureManager::Instance()->DestroyAll();
    // The device goes last, after every manager has given back what it made on it.
    Core::Instance()->Shutdown();
}

HRESULT Engine::Init(HWND deviceWindow, const DisplaySettings& settings, bool recordVideo) {
    Core* core = Core::Instance();
    // On failure the core is shut down again and no manager or font is made.
    if (FAILED(core->CreateDevice(deviceWindow, settings))) {
        core->Shutdown();
        return E_FAIL;
    }
    TextureManager::Instance();
    MaterialManagerSingleton::Instance();
    ShaderManager::Instance();
    if (recordVideo) {
        COMPVARS choice{};
        choice.cbSize = 64;
        choice.dwFlags = ICMF_COMPVARS_VALID;
        choice.fccType = mmioFOURCC('v', 'i', 'd', 'c');
        // Recording starts only if a compressor is picked in the dialog; cancelling it records
        // nothing and reports nothing.
        if (ICCompressorChoose(deviceWindow, 0, nullptr, nullptr, &choice, nullptr)) {
            const D3DPRESENT_PARAMETERS parameters = FillPresentParameters(settings, deviceWindow);
            // The capture texture takes the back buffer's format, since GetRenderTargetData copies
            // between surfaces of one format.
            if (CreateCaptureSurfaces(core->m_pDevice, parameters.BackBufferFormat))
                SetVideoEncoder(std::make_unique<AVIVideoEncoderVFW>(static_cast<float>(kCaptureRate),
                                                                     choice.fccHandler, choice.lQ),
                                static_cast<int>(parameters.BackBufferWidth),
                                static_cast<int>(parameters.BackBufferHeight));
            else
                ErrorLine("[vorlak]: The back buffer cannot be copied for recording; nothing is recorded.");
            ICCompressorFree(&choice);
        }
    }
    CreateFont(settings);
    ShaderManager::Instance()->CreateAllShaders();
    // 0 is S_OK.
    return 0;
}

void Engine::CreateFont(const DisplaySettings& settings) {
    const UINT modeHeight =
        settings.IsWindowed ? settings.Windowed_DisplayMode.Height : settings.Fullscreen_DisplayMode.Height;
    auto font = std::make_unique<Font2D>();
    try {
        // The glyph height is a sixtieth of the mode's height, e.g. 1080 rows give 18.
        font->Create("Arial", static_cast<int>(modeHeight / 60), 0, 1.0f);
        m_pFont = std::move(font);
    } catch (const Kabelwurm::Data::CKWException& failure) {
        // m_pFont stays empty, and the frame rate and status text are then not drawn.
        ErrorLine(CKWString("[vorlak]: The engine's font could not be made: ") + CKWString(failure.GetMessage()));
    }
}

void Engine::SetVideoEncoder(std::unique_ptr<VideoEncoder> encoder, int width, int height) {
    m_pVideoEncoder = std::move(encoder);
    m_uCaptureWidth = static_cast<uint16_t>(width);
    m_uCaptureHeight = static_cast<uint16_t>(height);
    m_pVideoEncoder->SetFrameSize(width, height);
    // Room for 4 bytes a pixel, more than the 3 bytes of CopyRowsTo24's rows; a failed first grab
    // records this zeroed picture.
    m_CPixels.assign(static_cast<size_t>(width) * height * 4, 0);
    // The sound stream is made before the first frame, so that nothing is
    // put in front of the first frame's sound.
    FollowTune();
    m_CEncoderFormat = CaptureFormat();
    m_pVideoEncoder->SetAudioFormat(m_CEncoderFormat);
    // No sample frames: this only opens the sound stream with the format just set.
    m_pVideoEncoder->WriteAudio(m_CSound.data(), 0);
}

std::vector<std::string> Engine::GetRecordingFiles() const {
    return m_pVideoEncoder ? m_pVideoEncoder->Files() : std::vector<std::string>{};
}

void Engine::StopRecording() { m_pVideoEncoder.reset(); }

// Frame k is recorded at floor(k x 1000 / rate) ms, which lies before a whole
// time t exactly when k x 1000 / rate < t.
uint64_t Engine::CaptureFramesBefore(int milliseconds) {
    if (milliseconds <= 0) return 0;
    // Rounds up: at a rate of 60, 1000 ms give 60 frames and 17 ms give (1020 + 999) / 1000 = 2,
    // frames 0 and 1 (at 0 and 16 ms).
    return (static_cast<uint64_t>(milliseconds) * kCaptureRate + 999) / 1000;
}

bool Engine::CreateCaptureSurfaces(IDirect3DDevice9* device, D3DFORMAT format) {
    const D3DPRESENT_PARAMETERS& parameters = Core::Instance()->m_CPresentParameters;
    IDirect3DTexture9* texture = nullptr;
    // One level in system memory, the same size as the back buffer, so the GPU can copy the whole
    // back buffer into it.
    if (FAILED(device->CreateTexture(parameters.BackBufferWidth, parameters.BackBufferHeight, 1, 0, format,
                                     D3DPOOL_SYSTEMMEM, &texture, nullptr)))
        return false;
    m_pCaptureTexture.reset(texture);
    IDirect3DSurface9* surface = nullptr;
    // The texture stays held but the surface stays empty, so CaptureFrame then records nothing.
    if (FAILED(texture->GetSurfaceLevel(0, &surface))) return false;
    m_pCaptureSurface.reset(surface);
    return true;
}

HRESULT Engine::EndFrame(HWND overrideWindow) {
    Core* core = Core::Instance();
    if (m_bShowFrameRate && m_pFont) {
        char text[512];
        std::snprintf(text, sizeof text, "%s %1.3f", "Fps: ", static_cast<double>(m_CFrameTimer.GetFramesPerSecond()));
        // Drawn before EndRender, so the rate is part of the presented and recorded picture.
        m_pFont->DrawText(5.0f, 5.0f, Color(1.0f, 1.0f, 1.0f, 1.0f), text, 9);
    }
    core->EndRender(overrideWindow, true);
    // Taken before the capture, so a failed recording does not change what the frame returns.
    const HRESULT result = core->m_hrLastResult;
    if (m_bShowFrameRate) m_CFrameTimer.Tick();
    if (m_pVideoEncoder) {
        CaptureFrame(core->m_pDevice);
        CaptureAudio();
        AdvanceCaptureClock();
    }
    return result;
}

void Engine::DrawStatusText(const char* text, int x, const Color& colour) {
    if (m_pFont) m_pFont->DrawText(static_cast<float>(x), 20.0f, colour, text, 8);
    char line[600];
    std::snprintf(line, sizeof line, "[vorlak][status] x=%d: %s\r\n", x, text);
    DebugText(line);
}

bool Engine::CaptureFrame(IDirect3DDevice9* device) {
    if (!m_pCaptureSurface) return false;
    const bool grabbed = GrabBackBuffer(device);
    // Reported once only, however many frames fail.
    if (!grabbed && !m_bGrabFailureReported) {
        ErrorLine("[vorlak]: The back buffer could not be read for recording; the last picture is recorded again.");
        m_bGrabFailureReported = true;
    }
    // A picture for every frame, so that the sound stays with the pictures.
    m_pVideoEncoder->WriteFrame(m_CPixels.data());
    return grabbed;
}

bool Engine::GrabBackBuffer(IDirect3DDevice9* device) {
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || backBuffer == nullptr)
        return false;
    // Releases the back buffer on each return below.
    const ComHolder<IDirect3DSurface9> hold(backBuffer);
    D3DLOCKED_RECT locked{};
    D3DSURFACE_DESC desc{};
    if (FAILED(device->GetRenderTargetData(backBuffer, m_pCaptureSurface.get())) ||
        FAILED(m_pCaptureSurface->GetDesc(&desc)) ||
        FAILED(m_pCaptureSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return false;
    const bool copied = CopyRowsTo24(desc.Format, m_CPixels.data(), static_cast<const uint8_t*>(locked.pBits),
                                     m_uCaptureWidth, m_uCaptureHeight, locked.Pitch);
    // Unlocked only after the copy, which reads the locked bits directly.
    m_pCaptureSurface->UnlockRect();
    return copied;
}

void Engine::FollowTune() {
    const void* data = nullptr;
    int size = 0;
    const int tune = Kabelwurm::Sound::MusicGetTune(data, size);
    // Nothing changes while the same tune plays; the decoder is reopened only when the player's
    // tune changes.
    if (tune == m_iCaptureTune) return;
    m_iCaptureTune = tune;
    m_CCaptureDecoder.Close();
    // Tune 0 leaves the decoder closed, and CaptureFormat then falls back to the music player's
    // format.
    if (tune != 0) m_CCaptureDecoder.Open(data, size);
    m_iDecoderFrame = 0;
}

WAVEFORMATEX Engine::CaptureFormat() const {
    if (!m_CCaptureDecoder.IsOpen()) return Kabelwurm::Sound::MusicGetFormat();
    const auto channels = static_cast<WORD>(m_CCaptureDecoder.GetChannels());
    const auto rate = static_cast<DWORD>(m_CCaptureDecoder.GetRate());
    const auto align = static_cast<WORD>(2 * channels);
    // Always 16-bit PCM: stereo at 44100 Hz gives a block of 4 bytes and 176400 bytes a second.
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, 16, 0};
}

void Engine::CaptureAudio() {
    FollowTune();
    const WAVEFORMATEX format = CaptureFormat();
    // Without a usable format this frame gets no sound.
    if (format.nChannels == 0 || format.nSamplesPerSec == 0) return;
    if (format.nSamplesPerSec != m_CEncoderFormat.nSamplesPerSec || format.nChannels != m_CEncoderFormat.nChannels) {
        m_CEncoderFormat = format;
        // The encoder learns each change of rate or channels before the samples in the new format.
        m_pVideoEncoder->SetAudioFormat(format);
    }
    const uint64_t rate = format.nSamplesPerSec;
    // Frame k owns sample frames [k × rate / capture rate, (k + 1) × rate / capture rate): at
    // 44100 Hz and 60 pictures a second each gets 735, and the integer bounds keep uneven rates
    // from drifting.
    const auto first = static_cast<int64_t>(m_uCaptureFrame * rate / kCaptureRate);
    const auto end = static_cast<int64_t>((m_uCaptureFrame + 1) * rate / kCaptureRate);
    const auto frames = static_cast<int>(end - first);
    m_CSound.resize(static_cast<size_t>(frames) * format.nChannels);
    // A seek is needed only when the previous slice did not end where this one starts, e.g. after
    // FollowTune reset the decoder to 0.
    if (first != m_iDecoderFrame) m_CCaptureDecoder.Seek(first);
    m_iDecoderFrame = end;
    // The count is in samples, sample frames times channels, which is the size of m_CSound.
    m_CCaptureDecoder.Decode(m_CSound.data(), static_cast<int>(m_CSound.size()));
    m_pVideoEncoder->WriteAudio(m_CSound.data(), frames);
}

void Engine::AdvanceCaptureClock() {
    ++m_uCaptureFrame;
    const double milliseconds = static_cast<double>(m_uCaptureFrame) * 1000.0 / kCaptureRate;
    // The next frame's time, cut to whole milliseconds: at 60 a second frame 1 sets 16 ms, so the
    // music is where the next picture is recorded.
    Kabelwurm::Sound::CKWMusicPlayer::Instance()->SetPos(static_cast<int>(milliseconds));
}

}  // namespace vorlak
