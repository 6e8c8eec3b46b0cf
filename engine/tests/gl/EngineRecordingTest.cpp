#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../RecordingTestSupport.h"
#include "Engine.h"
#include "GlCoreTestSupport.h"
#include "vfw/TestSupport.h"

// Recordings made by the engine on the real device: the pictures drawn and
// the sound of the tune, read back from the AVI file by our own reader and
// by ffprobe and ffmpeg.

namespace {

using plat::os::testing::RunCommand;
using plat::vfw::testing::AviContents;
using plat::vfw::testing::HaveFfmpeg;
using plat::vfw::testing::ReadAvi;
using plat::vfw::testing::SoundOf;

// The colours of frame k: the letterbox bars and the picture inside them.
D3DCOLOR BarColour(int k) { return D3DCOLOR_XRGB(k * 8, 255 - k * 8, (k * 37) % 256); }
D3DCOLOR PictureColour(int k) { return D3DCOLOR_XRGB((k * 91) % 256, k * 4, 200); }

class EngineRecordingTest : public GlCoreTest {
protected:
    EngineRecordingTest() : GlCoreTest(vorlak::Core::Instance()) {}

    // Records frames of the known animation at the size; the engine is gone
    // (and the file closed) afterwards.
    void Record(UINT width, UINT height, int frames, D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE) {
        ChooseSettings(width, height, multiSample);
        auto engine = std::make_unique<vorlak::Engine>();
        ASSERT_EQ(engine->Init(m_window, m_settings, true), S_OK);
        ASSERT_TRUE(engine->IsRecording());
        for (int k = 0; k < frames; ++k) {
            m_core->m_dwClearColor = BarColour(k);
            m_core->KWBeginRender(true);
            m_core->m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, PictureColour(k), 1.0f, 0);
            ASSERT_EQ(engine->EndFrame(nullptr), S_OK);
        }
        m_viewport = {static_cast<LONG>(m_core->m_uiViewportX), static_cast<LONG>(m_core->m_uiViewportY),
                      static_cast<LONG>(m_core->m_uiViewportX + m_core->m_uiViewportWidth),
                      static_cast<LONG>(m_core->m_uiViewportY + m_core->m_uiViewportHeight)};
    }
    // The colour of pixel (x, y), row 0 on top, in frame k.
    D3DCOLOR Expected(int k, LONG x, LONG y) const {
        const bool inside = x >= m_viewport.left && x < m_viewport.right && y >= m_viewport.top && y < m_viewport.bottom;
        return inside ? PictureColour(k) : BarColour(k);
    }
    std::string File() const { return m_music.Folder() / "bla.01.avi"; }
    // How many pixels of the recorded pictures differ from what was drawn;
    // the first few are reported.
    int WrongPixels(const plat::vfw::testing::AviStream& video, UINT width, UINT height) const {
        int wrong = 0;
        for (size_t k = 0; k < video.chunks.size(); ++k) {
            const std::vector<uint8_t>& picture = video.chunks[k];
            if (picture.size() != size_t{width} * height * 3) return -1;
            for (LONG y = 0; y < static_cast<LONG>(height); ++y)
                for (LONG x = 0; x < static_cast<LONG>(width); ++x) {
                    // Bottom row first, blue, green, red.
                    const uint8_t* p = &picture[(static_cast<size_t>(height - 1 - y) * width + x) * 3];
                    const D3DCOLOR colour = D3DCOLOR_XRGB(p[2], p[1], p[0]);
                    const D3DCOLOR expected = Expected(static_cast<int>(k), x, y);
                    if (colour != expected && ++wrong <= 3)
                        ADD_FAILURE() << "frame " << k << " pixel " << x << "," << y << ": " << std::hex << colour
                                      << " instead of " << expected;
                }
        }
        return wrong;
    }

    RecordingMusic m_music;
    RECT m_viewport{};
};

// 30 frames and a second of a 44100 Hz stereo tune, uncompressed: every
// picture as drawn, the sound sample for sample, and ffprobe and ffmpeg
// agree.
TEST_F(EngineRecordingTest, RecordsThePicturesAsDrawnAndTheTunesSound) {
    Tools::Tune::CTuneRecipe recipe;
    recipe.clicks = {0.1, 0.3};
    const Tools::Tune::CDecodedTune tune = m_music.Open("tune.ogg", recipe);
    constexpr UINT kWidth = 96, kHeight = 72;
    constexpr int kFrames = 30;
    Record(kWidth, kHeight, kFrames);
    ASSERT_GT(m_viewport.top + m_viewport.left, 0) << "the test wants letterbox bars";

    AviContents avi;
    ASSERT_EQ(ReadAvi(File(), avi), "");
    ASSERT_EQ(avi.streams.size(), 2u);
    const auto& video = avi.streams[0];
    EXPECT_EQ(video.type, "vids");
    EXPECT_EQ(video.length, static_cast<uint32_t>(kFrames));
    EXPECT_DOUBLE_EQ(static_cast<double>(video.rate) / video.scale, 60.0);
    EXPECT_EQ(avi.width, kWidth);
    EXPECT_EQ(avi.height, kHeight);
    ASSERT_EQ(video.chunks.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(WrongPixels(video, kWidth, kHeight), 0);

    const auto& audio = avi.streams[1];
    EXPECT_EQ(audio.type, "auds");
    WAVEFORMATEX format{};
    ASSERT_GE(audio.format.size(), 16u);
    std::memcpy(&format, audio.format.data(), 16);
    EXPECT_EQ(WORD{format.wFormatTag}, WAVE_FORMAT_PCM);
    EXPECT_EQ(WORD{format.nChannels}, 2);
    EXPECT_EQ(DWORD{format.nSamplesPerSec}, 44100u);
    EXPECT_EQ(WORD{format.wBitsPerSample}, 16);
    EXPECT_EQ(audio.length, static_cast<uint32_t>(kFrames * 735));
    EXPECT_EQ(SoundOf(audio), StereoExcerpt(tune, 0, kFrames * 735));

    if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is missing: scripts/install-deps.sh installs them";
    std::string probe;
    ASSERT_TRUE(RunCommand("ffprobe -v error -count_frames -show_entries "
                           "stream=codec_type,width,height,r_frame_rate,nb_read_frames,sample_rate,channels "
                           "-of default=noprint_wrappers=1 '" + File() + "'",
                           probe));
    // Sound packets: one chunk a frame.
    EXPECT_EQ(probe,
              "codec_type=video\nwidth=96\nheight=72\nr_frame_rate=60/1\nnb_read_frames=30\n"
              "codec_type=audio\nsample_rate=44100\nchannels=2\nr_frame_rate=0/0\nnb_read_frames=30\n");
    const std::string frames = m_music.Folder() / "frames.raw";
    std::string ignored;
    ASSERT_TRUE(RunCommand("ffmpeg -v error -i '" + File() + "' -map 0:v -f rawvideo -pix_fmt rgb24 '" + frames + "'",
                           ignored));
    const std::string decoded = m_music.Folder().ReadFile("frames.raw");
    ASSERT_EQ(decoded.size(), size_t{kWidth} * kHeight * 3 * kFrames);
    // ffmpeg's frames are top row first; frame 17's middle row and corners.
    const int k = 17;
    for (LONG y : {LONG{0}, LONG{kHeight / 2}, LONG{kHeight - 1}})
        for (LONG x : {LONG{0}, LONG{kWidth / 2}, LONG{kWidth - 1}}) {
            const auto* p = reinterpret_cast<const uint8_t*>(
                &decoded[((static_cast<size_t>(k) * kHeight + y) * kWidth + x) * 3]);
            EXPECT_EQ(D3DCOLOR_XRGB(p[0], p[1], p[2]), Expected(k, x, y)) << x << "," << y;
        }
}

// A multisampled back buffer is resolved for the grab: the pictures are
// what was drawn.
TEST_F(EngineRecordingTest, RecordsAMultisampledBackBuffer) {
    Record(64, 40, 5, D3DMULTISAMPLE_4_SAMPLES);
    ASSERT_NE(m_core->m_CPresentParameters.MultiSampleType, D3DMULTISAMPLE_NONE) << "no multisampling chosen";
    AviContents avi;
    ASSERT_EQ(ReadAvi(File(), avi), "");
    ASSERT_EQ(avi.streams[0].chunks.size(), 5u);
    EXPECT_EQ(WrongPixels(avi.streams[0], 64, 40), 0);
}

// Ten seconds of frames: the sound of every moment lies at its time in the
// recording, whatever the tune's format: a click at t starts at sample
// t x rate (within one frame), nothing left out, nothing twice.
TEST_F(EngineRecordingTest, KeepsTheSoundWithThePicturesOver600Frames) {
    struct Case {
        int rate, channels;
    };
    for (const Case c : {Case{44100, 2}, Case{22050, 1}}) {
        SCOPED_TRACE(c.rate);
        Tools::Tune::CTuneRecipe recipe;
        recipe.rate = c.rate;
        recipe.channels = c.channels;
        recipe.seconds = 10.5;
        recipe.frequencies = {0.0};
        recipe.clicks = {1.0, 4.25, 9.5};
        const Tools::Tune::CDecodedTune tune = m_music.Open("clicks.ogg", recipe);
        Record(32, 20, 600);
        AviContents avi;
        ASSERT_EQ(ReadAvi(File(), avi), "");
        ASSERT_EQ(avi.streams.size(), 2u);
        EXPECT_EQ(avi.streams[0].length, 600u);
        const std::vector<int16_t> sound = SoundOf(avi.streams[1]);
        // The stream is stereo at the tune's rate, the tune's own sound; a
        // mono tune goes through the converter, which holds its last three
        // frames back for neighbours that never come.
        const int64_t held = c.channels == 1 ? 3 : 0;
        ASSERT_EQ(sound.size(), static_cast<size_t>(10 * c.rate - held) * 2);
        EXPECT_TRUE(sound == StereoExcerpt(tune, 0, 10 * c.rate - held));
        for (double click : recipe.clicks) {
            const auto at = static_cast<int64_t>(click * c.rate);
            int64_t onset = -1;
            for (int64_t frame = at - c.rate / 30; frame < at + c.rate / 30 && onset < 0; ++frame)
                if (std::abs(sound[static_cast<size_t>(frame) * 2]) > 16000) onset = frame;
            EXPECT_LE(std::llabs(onset - at), c.rate / 60) << "click at " << click << " s recorded at " << onset;
        }
        EXPECT_EQ(RecordingMusic::Player()->GetTime().Get(), 10000);
        TearDown();
        SetUp();
    }
}

}  // namespace
