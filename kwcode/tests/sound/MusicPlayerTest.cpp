#include <gtest/gtest.h>

#include <cmath>

#include "DiagnosticsCapture.h"
#include "MusicTestSupport.h"
#include "ThrownMessage.h"
#include "os/LastError.h"
#include "os/NamedObjects.h"

namespace {

using namespace Kabelwurm::Sound;
using Kabelwurm::Time::IKWTimeSource;
using Tools::Tune::CDecodedTune;
using Tools::Tune::CTuneRecipe;
using Tools::Tune::DecodeTune;
using Tools::Tune::EncodeTune;

CTuneRecipe Spec(int rate, int channels, double seconds) {
    CTuneRecipe recipe;
    recipe.rate = rate;
    recipe.channels = channels;
    recipe.seconds = seconds;
    recipe.clicks = {0.2, 1.0};
    return recipe;
}

struct CFormat {
    int rate;
    int channels;
};

class MusicFormats : public MusicTest, public ::testing::WithParamInterface<CFormat> {};

TEST_P(MusicFormats, PlaysTheTuneSampleExactlyAcrossPauseSeekStopAndItsEnd) {
    const CTuneRecipe recipe = Spec(GetParam().rate, GetParam().channels, 1.5);
    const CDecodedTune tune = DecodeTune(EncodeTune(recipe));
    m_pCPlayer->Open(AddTune("tune.ogg", recipe).c_str());
    EXPECT_EQ(MusicGetFormat().nSamplesPerSec, static_cast<DWORD>(recipe.rate));
    EXPECT_EQ(MusicGetFormat().nChannels, recipe.channels);

    m_pCPlayer->Start();
    EXPECT_EQ(FirstDifference(Play(0.3), Excerpt(tune, 0.0, 0.3)), -1);
    EXPECT_EQ(Time(), 300);

    m_pCPlayer->Pause();
    EXPECT_TRUE(Play(0.1).empty()) << "a paused player plays nothing";
    EXPECT_EQ(Time(), 300);
    m_pCPlayer->Start();
    EXPECT_EQ(FirstDifference(Play(0.2), Excerpt(tune, 0.3, 0.2)), -1) << "resumes where it paused";

    // A seek while playing, on past the end of the tune: silence, and the
    // clock runs on.
    m_pCPlayer->SetTime(1200);
    EXPECT_EQ(Time(), 1200);
    EXPECT_EQ(FirstDifference(Play(0.5), Excerpt(tune, 1.2, 0.5)), -1);
    EXPECT_EQ(Time(), 1700);

    // Back into the tune after it has ended.
    m_pCPlayer->SetTime(100);
    EXPECT_EQ(FirstDifference(Play(0.1), Excerpt(tune, 0.1, 0.1)), -1);

    // A seek while paused reads at once and plays from there.
    m_pCPlayer->Pause();
    m_pCPlayer->SetTime(800);
    EXPECT_EQ(Time(), 800);
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kPaused);
    m_pCPlayer->Start();
    EXPECT_EQ(FirstDifference(Play(0.1), Excerpt(tune, 0.8, 0.1)), -1);

    m_pCPlayer->Stop();
    EXPECT_EQ(Time(), 0);
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kStopped);
    m_pCPlayer->Start();
    EXPECT_EQ(FirstDifference(Play(0.1), Excerpt(tune, 0.0, 0.1)), -1);
}

INSTANTIATE_TEST_SUITE_P(Rates, MusicFormats,
                         ::testing::Values(CFormat{22050, 1}, CFormat{44100, 2}, CFormat{48000, 2}, CFormat{48000, 1}));

// A tune of another format while playing rebuilds the buffer: the clock runs
// on from where it was, the new tune plays from its start at the volume set
// before, and a larger buffer is refilled without overrunning anything.
TEST_F(MusicTest, TuneOfAnotherFormatWhilePlayingCarriesThePositionAndVolumeOver) {
    const CTuneRecipe first = Spec(22050, 1, 1.0);
    const CTuneRecipe second = Spec(48000, 2, 1.0);
    const CDecodedTune secondTune = DecodeTune(EncodeTune(second));
    m_pCPlayer->Open(AddTune("first.ogg", first).c_str());
    m_pCPlayer->Start();
    Play(0.2);
    // -20 dB: every value a tenth.
    ASSERT_EQ(MusicSetVolume(-2000), kMusicOk);
    m_pCPlayer->Open(AddTune("second.ogg", second).c_str());
    EXPECT_EQ(MusicGetVolume(), -2000);
    EXPECT_EQ(Time(), 200);
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kRunning);
    const auto tenth = [](std::vector<int16_t> values) {
        for (int16_t& value : values) value = static_cast<int16_t>(std::lround(value * std::pow(10.0, -1.0)));
        return values;
    };
    EXPECT_EQ(FirstDifference(Play(0.6), tenth(Excerpt(secondTune, 0.0, 0.6))), -1);
    EXPECT_EQ(Time(), 800);
    m_pCPlayer->SetTime(500);
    EXPECT_EQ(FirstDifference(Play(0.1), tenth(Excerpt(secondTune, 0.5, 0.1))), -1);
}

TEST_F(MusicTest, SeeksLandOnWholeFramesAndClampToTheTune) {
    const CTuneRecipe recipe = Spec(44100, 2, 3.0);
    const CDecodedTune tune = DecodeTune(EncodeTune(recipe));
    m_pCPlayer->Open(AddTune("tune.ogg", recipe).c_str());
    struct Case {
        int seek;
        int time;
        double from;  // where the sound comes from; < 0 for silence
    } cases[] = {{2500, 2500, 2.5}, {-700, 0, 0.0}, {3000, 3000, -1}, {9000, 9000, -1}, {2999, 2999, 2.999}};
    for (const Case& c : cases) {
        m_pCPlayer->SetPos(c.seek);
        EXPECT_EQ(Time(), c.time) << c.seek;
        m_pCPlayer->Start();
        const std::vector<int16_t> heard = Play(0.05);
        const std::vector<int16_t> expected = c.from < 0 ? std::vector<int16_t>(heard.size(), 0)
                                                         : Excerpt(tune, c.from, 0.05);
        EXPECT_EQ(FirstDifference(heard, expected), -1) << c.seek;
        m_pCPlayer->Pause();
    }
    m_pCPlayer->SetPos(2500);
    int64_t position = 0;
    ASSERT_EQ(MusicGetPosition(position), kMusicOk);
    EXPECT_EQ(position, 220500);
}

// The whole buffer is refilled from the new place, so the sound stays right
// past the first buffer's worth, though the sound card fetches ahead.
TEST_F(MusicTest, SeekWhilePlayingKeepsSoundAndClockTogetherBeyondOneBuffer) {
    const CTuneRecipe recipe = Spec(44100, 2, 3.0);
    const CDecodedTune tune = DecodeTune(EncodeTune(recipe));
    m_pCPlayer->Open(AddTune("tune.ogg", recipe).c_str());
    m_pCPlayer->Start();
    Play(0.3);
    m_pCPlayer->SetTime(200);
    EXPECT_EQ(FirstDifference(Play(1.5), Excerpt(tune, 0.2, 1.5)), -1);
    EXPECT_EQ(Time(), 1700);
}

TEST_F(MusicTest, StoppedPlayerReadsZeroAndSetTimePausesItThere) {
    EXPECT_EQ(Time(), 0);
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kStopped);
    m_pCPlayer->Pause();
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kPaused);
    EXPECT_TRUE(Play(0.1).empty()) << "pausing a stopped player leaves the sound alone";
    m_pCPlayer->Stop();
    m_pCPlayer->SetTime(5000);
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kPaused);
    EXPECT_EQ(Time(), 5000);
    m_pCPlayer->Start();
    Play(0.1);
    EXPECT_EQ(Time(), 5100);
}

// A tune's comments and format are details for the debug log: opening one
// writes nothing on the terminal.
TEST_F(MusicTest, TheTunesDescriptionGoesToTheDebugLogOnly) {
    const std::string path = AddTune("described.ogg", Spec(22050, 1, 0.5));
    DiagnosticsCapture capture;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    m_pCPlayer->Open(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const char* line : {"ENCODER=gropfel tunegen\r\n", "Bitstream is 1 channel, 22050Hz\r\n",
                             "Decoded length: 11025 samples\r\n", "Encoded by: "})
        EXPECT_NE(capture.Debug().find(line), std::string::npos) << line << " in:\n" << capture.Debug();
}

TEST_F(MusicTest, BadTunesGiveAClearErrorAndSilence) {
    const CTuneRecipe recipe = Spec(44100, 2, 3.0);
    const std::string bytes = EncodeTune(recipe);
    m_pCPlayer->Open(AddTune("good.ogg", recipe).c_str());

    const std::string noise = [] {
        std::string text(20000, '\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7919 % 251);
        return text;
    }();
    // Tunes whose format no sound buffer takes.
    const auto tuneOf = [](int rate, int channels) {
        CTuneRecipe odd = Spec(rate, channels, 0.2);
        odd.clicks.clear();
        return EncodeTune(odd);
    };
    struct Case {
        const char* name;
        std::string content;
    } refused[] = {{"noise.ogg", noise},
                   {"empty.ogg", ""},
                   {"headers.ogg", bytes.substr(0, 60)},
                   {"96kHz.ogg", tuneOf(96000, 1)},
                   {"80Hz.ogg", tuneOf(80, 1)},
                   {"nine.ogg", tuneOf(44100, 9)}};
    for (const Case& c : refused) {
        const std::string path = m_CFolder.AddFile(c.name, c.content);
        EXPECT_EQ(ThrownMessage([&] { m_pCPlayer->Open(path.c_str()); }),
                  "Init failed: Error 0xffffffff file: '" + path + "'");
    }
    m_pCPlayer->Start();
    EXPECT_EQ(FirstDifference(Play(0.2), std::vector<int16_t>(0.2 * 44100 * 2, 0)), -1)
        << "a failed open leaves no tune playing";
    EXPECT_EQ(Time(), 200);

    // A cut-off tune plays what it holds, then silence.
    const std::string cut = bytes.substr(0, bytes.size() * 3 / 4);
    m_pCPlayer->Open(m_CFolder.AddFile("cut.ogg", cut).c_str());
    m_pCPlayer->SetTime(0);
    const CDecodedTune cutTune = DecodeTune(cut);
    ASSERT_GT(cutTune.Frames(), 0);
    ASSERT_LT(cutTune.Frames(), 2 * 44100);
    EXPECT_EQ(FirstDifference(Play(2.0), Excerpt(cutTune, 0.0, 2.0)), -1);

    // Damage in the middle neither crashes nor hangs; what the decoder makes
    // of the start plays.
    std::string damaged = bytes;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 300; ++i) damaged[i] = static_cast<char>(i * 31);
    m_pCPlayer->Open(m_CFolder.AddFile("damaged.ogg", damaged).c_str());
    m_pCPlayer->SetTime(0);
    const std::vector<int16_t> heard = Play(3.2);
    ASSERT_EQ(heard.size(), static_cast<size_t>(3.2 * 44100 * 2));
    EXPECT_EQ(FirstDifference(std::vector<int16_t>(heard.begin(), heard.begin() + 44100),
                              Excerpt(DecodeTune(damaged), 0.0, 0.5)),
              -1);
    EXPECT_EQ(Time(), 3200);
}

TEST_F(MusicTest, FailedPositionQueryKeepsTheLastTimeAndIsLoggedOnce) {
    m_pCPlayer->Start();
    Play(0.3);
    EXPECT_EQ(Time(), 300);
    m_pCPlayer->Pause();
    m_pCPlayer->ShutDown();
    DiagnosticsCapture capture;
    EXPECT_EQ(Time(), 300);
    EXPECT_EQ(Time(), 300);
    EXPECT_EQ(capture.Errors(), "Music position query failed: Error 0x1\r\n");
}

// Closing the tune stops the decoder before its bytes go: what was decoded
// still plays, then silence, and the clock runs on.
TEST_F(MusicTest, ClosedTunePlaysSilenceAndTheClockRunsOn) {
    const CTuneRecipe recipe = Spec(44100, 2, 3.0);
    m_pCPlayer->Open(AddTune("tune.ogg", recipe).c_str());
    m_pCPlayer->Start();
    Play(0.2);
    m_pCPlayer->CloseTune();
    Play(1.0);
    EXPECT_EQ(FirstDifference(Play(0.5), std::vector<int16_t>(0.5 * 44100 * 2, 0)), -1);
    m_pCPlayer->SetTime(100);
    EXPECT_EQ(FirstDifference(Play(0.5), std::vector<int16_t>(0.5 * 44100 * 2, 0)), -1);
    EXPECT_EQ(Time(), 600);
}

}  // namespace

namespace {

// The player's main loop finds the music by its event; others can share its
// lock by name. Both go with the module.
TEST_F(MusicTest, ModuleOwnsItsNamedEventAndLockWhileInitialised) {
    EXPECT_NE(plat::os::OpenNamedEvent("QUENT_player_event"), nullptr);
    auto lock = plat::os::CreateNamedMutex("QUENT_Mutex");
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorAlreadyExists);
    lock.reset();
    m_pCPlayer->ShutDown();
    EXPECT_EQ(plat::os::OpenNamedEvent("QUENT_player_event"), nullptr);
    EXPECT_EQ(m_pCPlayer->GetLastResult(), Kabelwurm::Sound::kMusicOk);
}

}  // namespace
