#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"
#include "Engine.h"
#include "RecordingTestSupport.h"
#include "Sound/KWMusic.h"
#include "TextureManagerTestSupport.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "resources/TextureManager.h"

// The engine's frame end while recording, on the recording device with an
// encoder that keeps what it is given: the order of the steps, the sound
// slices, the demo clock, and the pixel conversion of the frame grab.

namespace {

// Keeps every call as an event and the sound as it came.
class KeptEncoder : public vorlak::VideoEncoder {
public:
    struct Kept {
        std::vector<std::string> events;
        std::vector<int> slices;  // sample frames of each WriteAudio with sound
        std::vector<int16_t> sound;
        // Rate and channels of each format given.
        std::vector<std::pair<DWORD, int>> formats;
        int frames = 0;
    };
    explicit KeptEncoder(Kept& kept) : m_kept(kept) {}
    ~KeptEncoder() override { m_kept.events.push_back("closed"); }

    void SetFrameSize(int width, int height) override {
        m_kept.events.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void WriteFrame(const void*) override {
        m_kept.events.push_back("frame");
        ++m_kept.frames;
    }
    bool SetAudioFormat(const WAVEFORMATEX& format) override {
        m_kept.events.push_back("format " + std::to_string(format.nSamplesPerSec) + "/" +
                                std::to_string(format.nChannels));
        m_kept.formats.push_back({DWORD{format.nSamplesPerSec}, int{format.nChannels}});
        m_format = format;
        return true;
    }
    void GetAudioFormat(WAVEFORMATEX& format) override { format = m_format; }
    void WriteAudio(const void* samples, int frames) override {
        m_kept.events.push_back("sound " + std::to_string(frames));
        if (frames == 0) return;
        m_kept.slices.push_back(frames);
        const auto* values = static_cast<const int16_t*>(samples);
        m_kept.sound.insert(m_kept.sound.end(), values, values + static_cast<size_t>(frames) * m_format.nChannels);
    }

private:
    Kept& m_kept;
    WAVEFORMATEX m_format{};
};

class EngineTest : public RecordedCoreTest {
protected:
    EngineTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    // Starts recording into the kept encoder with capture surfaces of the
    // format.
    void StartRecording(D3DFORMAT format) {
        ASSERT_TRUE(m_engine.CreateCaptureSurfaces(m_core->m_pDevice, format));
        m_engine.SetVideoEncoder(std::make_unique<KeptEncoder>(m_kept), 32, 24);
    }
    // Renders and ends frames; returns the demo clock after each.
    std::vector<int> Frames(int count) {
        std::vector<int> clock;
        for (int i = 0; i < count; ++i) {
            m_core->KWBeginRender(true);
            m_engine.EndFrame(nullptr);
            clock.push_back(RecordingMusic::Player()->GetTime().Get());
        }
        return clock;
    }

    RecordingMusic m_music;
    // Outlives the engine, whose encoder writes into it to the end.
    KeptEncoder::Kept m_kept;
    vorlak::Engine m_engine;
};

// Frame k shows the time k x 1000 / 60 and records the tune's sample frames
// floor(k x rate / 60) to floor((k + 1) x rate / 60): at 22050 Hz slices of
// 367 and 368 frames in turn, contiguous, the first one from frame 0 on.
TEST_F(EngineTest, RecordsEachFrameWithItsSliceOfTheTuneAndStepsTheDemoClock) {
    Tools::Tune::CTuneRecipe recipe;
    recipe.rate = 22050;
    recipe.channels = 1;
    recipe.clicks = {0.05};
    const Tools::Tune::CDecodedTune tune = m_music.Open("mono.ogg", recipe);
    StartRecording(m_core->m_CPresentParameters.BackBufferFormat);

    EXPECT_EQ(Frames(7), (std::vector<int>{16, 33, 50, 66, 83, 100, 116}));
    // The stream exists before the first picture: nothing goes in front of
    // the first frame's sound.
    ASSERT_GE(m_kept.events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(m_kept.events.begin(), m_kept.events.begin() + 5),
              (std::vector<std::string>{"size 32x24", "format 22050/1", "sound 0", "frame", "sound 367"}));
    EXPECT_EQ(m_kept.frames, 7);
    EXPECT_EQ(m_kept.slices, (std::vector<int>{367, 368, 367, 368, 367, 368, 367}));
    const std::vector<int16_t> expected(tune.samples.begin(), tune.samples.begin() + 7 * 22050 / 60);
    EXPECT_EQ(m_kept.sound, expected);
    EXPECT_EQ(m_engine.GetCapturedFrames(), 7u);
}

// A tune opened while recording is followed from the next frame on, at the
// demo's time, with the encoder told its format first; without a tune the
// frames get silence of the module's format.
TEST_F(EngineTest, FollowsATuneOpenedWhileRecording) {
    const WAVEFORMATEX silence = Kabelwurm::Sound::MusicGetFormat();
    StartRecording(m_core->m_CPresentParameters.BackBufferFormat);
    Frames(10);
    ASSERT_EQ(m_kept.formats.size(), 1u);
    EXPECT_EQ(m_kept.formats[0].first, DWORD{silence.nSamplesPerSec});
    EXPECT_EQ(m_kept.sound, std::vector<int16_t>(10 * silence.nSamplesPerSec / 60 * silence.nChannels, 0));

    Tools::Tune::CTuneRecipe recipe;
    recipe.rate = 48000;
    recipe.channels = 2;
    const Tools::Tune::CDecodedTune tune = m_music.Open("stereo.ogg", recipe);
    m_kept.sound.clear();
    Frames(3);
    ASSERT_EQ(m_kept.formats.size(), 2u);
    EXPECT_EQ(m_kept.formats[1], (std::pair<DWORD, int>{48000, 2}));
    // Frames 10 to 12 of the demo: the tune from 10 x 800 on.
    const std::vector<int16_t> expected(tune.samples.begin() + 10 * 800 * 2, tune.samples.begin() + 13 * 800 * 2);
    EXPECT_EQ(m_kept.sound, expected);
}

// A frame whose back buffer cannot be read (here the capture surface has
// another format, which the device refuses to copy into) still gets a
// picture, the last one, so the sound stays with the pictures; one error
// line says so.
TEST_F(EngineTest, RecordsTheLastPictureAgainWhenTheBackBufferCannotBeRead) {
    StartRecording(D3DFMT_R5G6B5);
    Frames(3);
    EXPECT_EQ(m_kept.frames, 3);
    EXPECT_EQ(m_kept.slices.size(), 3u);
    const std::string& errors = m_log.Errors();
    const std::string line = "the last picture is recorded again";
    ASSERT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(errors.find(line), errors.rfind(line));
}

// Without recording the frame end only presents: no clock step.
TEST_F(EngineTest, FramesWithoutRecordingLeaveTheClock) {
    EXPECT_EQ(Frames(3), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(m_engine.IsRecording());
}

// A stopped recording is finished at once; later frames only present.
TEST_F(EngineTest, AStoppedRecordingIsClosedAndLaterFramesLeaveTheClock) {
    StartRecording(m_core->m_CPresentParameters.BackBufferFormat);
    EXPECT_EQ(Frames(2), (std::vector<int>{16, 33}));
    m_engine.StopRecording();
    EXPECT_FALSE(m_engine.IsRecording());
    ASSERT_FALSE(m_kept.events.empty());
    EXPECT_EQ(m_kept.events.back(), "closed");
    EXPECT_EQ(Frames(2), (std::vector<int>{33, 33}));
    EXPECT_EQ(m_kept.frames, 2);
    EXPECT_TRUE(m_engine.GetRecordingFiles().empty());
}

// The frames a demo of a length gives: those whose time, as the recording
// sets the clock, lies before its end.
TEST(EngineCaptureCount, CountsTheFramesRecordedBeforeATime) {
    const struct {
        int end;
        uint64_t frames;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {34, 3}, {1000, 60}, {24000, 1440}};
    for (const auto& c : cases) EXPECT_EQ(vorlak::Engine::CaptureFramesBefore(c.end), c.frames) << c.end;
    // The clock after k frames is k x 1000 / 60 ms, truncated.
    uint64_t before = 0;
    for (int end = 0; end <= 2000; ++end) {
        while (static_cast<int>(static_cast<double>(before) * 1000.0 / vorlak::Engine::kCaptureRate) < end) ++before;
        ASSERT_EQ(vorlak::Engine::CaptureFramesBefore(end), before) << end;
    }
}

// Each format's pixels of 0xRRGGBB-like values come out as blue, green, red
// bytes, the bottom row first, whatever the pitch.
TEST(CopyRowsTo24Test, ConvertsEveryBackBufferFormatBottomRowFirst) {
    struct Case {
        D3DFORMAT format;
        int bytes;
        // Two pixels (top row, bottom row) in the surface's format.
        uint32_t top, bottom;
        uint8_t topBgr[3], bottomBgr[3];
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 4, 0x80112233, 0xFFA0B0C0, {0x33, 0x22, 0x11}, {0xC0, 0xB0, 0xA0}},
        {D3DFMT_X8R8G8B8, 4, 0x00FF0001, 0x12345678, {0x01, 0x00, 0xFF}, {0x78, 0x56, 0x34}},
        // Red 1023, green 0, blue 512 (of 1023).
        {D3DFMT_A2R10G10B10, 4, 0xC0000000u | 1023u << 20 | 512u, 0x000FFC00, {128, 0, 255}, {0, 255, 0}},
        // Red 31, green 63, blue 0; then red 0, green 32, blue 16.
        {D3DFMT_R5G6B5, 2, 0xFFE0, 32u << 5 | 16u, {0, 255, 255}, {132, 130, 0}},
        {D3DFMT_X1R5G5B5, 2, 0x7C00, 0x001F, {0, 0, 255}, {255, 0, 0}},
        {D3DFMT_A1R5G5B5, 2, 0x8000u | 16u << 10, 0x03E0, {0, 0, 132}, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const int width = 3, height = 2, pitch = width * c.bytes + 6;
        std::vector<uint8_t> surface(static_cast<size_t>(pitch) * height, 0xEE);
        for (int x = 0; x < width; ++x) {
            std::memcpy(&surface[static_cast<size_t>(x) * c.bytes], &c.top, static_cast<size_t>(c.bytes));
            std::memcpy(&surface[static_cast<size_t>(pitch + x * c.bytes)], &c.bottom, static_cast<size_t>(c.bytes));
        }
        std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3 + 1, 0x55);
        ASSERT_TRUE(vorlak::CopyRowsTo24(c.format, picture.data(), surface.data(), width, height, pitch));
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_EQ(picture[static_cast<size_t>(x * 3 + channel)], c.bottomBgr[channel]) << x;
                EXPECT_EQ(picture[static_cast<size_t>(width * 3 + x * 3 + channel)], c.topBgr[channel]) << x;
            }
        EXPECT_EQ(picture.back(), 0x55) << "written past the picture";
    }
    std::vector<uint8_t> nothing(16);
    EXPECT_FALSE(vorlak::CopyRowsTo24(D3DFMT_DXT1, nothing.data(), nothing.data(), 1, 1, 4));
}

class EngineStartTest : public RecordedCoreTest {
protected:
    EngineStartTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void TearDown() override {
        vorlak::ShaderManager::Instance()->DestroyAll();
        RemoveAllTextures();
        RecordedCoreTest::TearDown();
    }
};

// The engine makes the material and shader managers with the device and
// empties them when it ends; an engine started again has them again.
TEST_F(EngineStartTest, TheEngineMakesAndEmptiesTheManagers) {
    vorlak::MaterialManagerSingleton* materials = vorlak::MaterialManagerSingleton::Instance();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        // The Core as the player has it before the engine starts.
        Enumerate({plat::d3d9::recording::DefaultAdapter()});
        {
            vorlak::Engine engine;
            ASSERT_EQ(engine.Init(nullptr, m_settings, false), S_OK);
            EXPECT_EQ(vorlak::ShaderManager::Instance()->GetShaders()->Size(), 36u);
            EXPECT_NE(vorlak::TextureManager::Instance()->Get("VorLakNormalizationCuBemap"), nullptr);
            ASSERT_TRUE(materials->CreateMaterial("engine material"));
            auto* material = dynamic_cast<vorlak::Material*>(materials->Get("engine material"));
            ASSERT_NE(material, nullptr);
            material->SetPass(0, new vorlak::ShaderStage());
        }
        EXPECT_EQ(vorlak::ShaderManager::Instance()->GetShaders()->Size(), 0u);
        EXPECT_EQ(materials->Get("engine material"), nullptr);
        materials->Remove("engine material");
        EXPECT_EQ(m_core->m_pDevice, nullptr);
    }
}

}  // namespace
