#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Data/Color.h"
#include "Sound/CKWTuneDecoder.h"
#include "Time/CKWTimer.h"
#include "capture/VideoEncoder.h"
#include "core/EngineLog.h"
#include "d3d9/d3d9.h"

namespace vorlak {

struct DisplaySettings;
class Font2D;

// Converts rows of a locked 32-, 30- or 16-bit surface into a 24-bit picture
// of blue, green, red bytes, rows packed at width x 3 and the bottom row
// first, as the video encoder takes it. False for a format it cannot read.
bool CopyRowsTo24(D3DFORMAT format, uint8_t* output, const uint8_t* source, int width, int height, int pitch);

// The engine as the player sees it: start-up makes the device and the
// resource managers and, when a recording was asked for, the video encoder;
// each frame ends here, with its picture and its slice of the music recorded.
//
// A recording is exact whatever the machine's speed: frame k shows the demo
// at k x 1000 / 60 ms (the music's position, which is the demo clock, is set
// to it after every frame) and its sound is the tune's sample frames
// floor(k x rate / 60) up to floor((k + 1) x rate / 60), decoded by the
// engine's own decoder from the tune's bytes, so that sound for time t lies
// at sample t x rate of the recording.
class Engine {
public:
    static constexpr uint32_t kCaptureRate = 60;

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Closes the recording, empties the material, shader and texture
    // managers and shuts the device down.
    ~Engine();

    // 0, or E_FAIL when the device could not be made (the Core is shut down
    // then). A recording that cannot start is reported and the engine runs
    // without it.
    HRESULT Init(HWND deviceWindow, const DisplaySettings& settings, bool recordVideo);
    // Ends the scene and presents; when recording, records the frame and its
    // sound and steps the demo clock by one frame. The result of the present.
    HRESULT EndFrame(HWND overrideWindow);
    // The player's status line (loading, time) at y = 20 with the engine's
    // font, linearly filtered; the line also goes to the debug log.
    void DrawStatusText(const char* text, int x, const Color& colour);
    // The font of the status and frame-rate lines: "Arial" at a sixtieth of
    // the display mode's height in points; null before Init or when the
    // face could not be made.
    Font2D* GetFont() const { return m_pFont.get(); }
    bool IsRecording() const { return m_pVideoEncoder != nullptr; }
    // Frames recorded so far.
    uint64_t GetCapturedFrames() const { return m_uCaptureFrame; }
    // The files of the recording begun so far, in order, as paths.
    std::vector<std::string> GetRecordingFiles() const;
    // Finishes the recording's files; nothing more is recorded.
    void StopRecording();
    // How many frames a recording holds of a demo that ends at the time (in
    // ms): those recorded at the times before it.
    static uint64_t CaptureFramesBefore(int milliseconds);

    // Set by the player before every frame: the frame rate is measured and
    // shown at the top left only then.
    bool m_bShowFrameRate = false;

    // The steps of a recorded frame, in the order EndFrame takes them. The
    // frame grab is true when the back buffer could be read; otherwise the
    // last picture is recorded again.
    bool CaptureFrame(IDirect3DDevice9* device);
    void CaptureAudio();
    void AdvanceCaptureClock();
    bool CreateCaptureSurfaces(IDirect3DDevice9* device, D3DFORMAT format);

    // The recorder; a test may hand in its own before the first frame.
    void SetVideoEncoder(std::unique_ptr<VideoEncoder> encoder, int width, int height);

private:
    // The font of the status lines; a face that cannot be made is logged
    // and leaves the engine without one.
    void CreateFont(const DisplaySettings& settings);
    // Reads the back buffer into the pixel buffer.
    bool GrabBackBuffer(IDirect3DDevice9* device);
    // The tune the capture decodes follows the music module's tune.
    void FollowTune();
    // The format of the sound the capture hands out now.
    WAVEFORMATEX CaptureFormat() const;

    Kabelwurm::Time::CKWTimer m_CFrameTimer;
    std::unique_ptr<Font2D> m_pFont;
    std::unique_ptr<VideoEncoder> m_pVideoEncoder;
    ComHolder<IDirect3DTexture9> m_pCaptureTexture;
    ComHolder<IDirect3DSurface9> m_pCaptureSurface;
    uint16_t m_uCaptureWidth = 0;
    uint16_t m_uCaptureHeight = 0;
    std::vector<uint8_t> m_CPixels;
    // The frame being recorded, counted from 0.
    uint64_t m_uCaptureFrame = 0;
    Kabelwurm::Sound::CKWTuneDecoder m_CCaptureDecoder;
    int m_iCaptureTune = 0;
    // The sample frame the capture's decoder stands at.
    int64_t m_iDecoderFrame = 0;
    bool m_bGrabFailureReported = false;
    WAVEFORMATEX m_CEncoderFormat{};
    std::vector<int16_t> m_CSound;
};

}  // namespace vorlak
