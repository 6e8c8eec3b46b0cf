#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "MusicTestSupport.h"

namespace {

using namespace Kabelwurm::Sound;
using plat::os::testing::ScopedEnvironment;
using plat::os::testing::TemporaryDirectory;

// Real playback through SDL's "disk" driver, which plays in real time into a
// file: the clock read every millisecond is smooth, and a second of what was
// played is the tune itself, from wherever in the file it starts.
TEST(SdlMusic, PlaysTheTuneInRealTimeWithASmoothClock) {
    TemporaryDirectory folder;
    const std::string output = folder / "played.raw";
    ScopedEnvironment audio("GROPFEL_AUDIO", "sdl");
    ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    ScopedEnvironment file("SDL_DISKAUDIOFILE", output.c_str());
    Tools::Tune::CTuneRecipe recipe;
    recipe.seconds = 3.0;
    recipe.clicks = {0.5, 1.5};
    const std::string tunePath = folder.AddFile("tune.ogg", Tools::Tune::EncodeTune(recipe));
    const Tools::Tune::CDecodedTune tune = Tools::Tune::DecodeTune(Tools::Tune::EncodeTune(recipe));

    Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                              Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
    CKWMusicPlayer* player = CKWMusicPlayer::Instance();
    player->Init(nullptr);
    player->Open(tunePath.c_str());
    player->Start();
    // A reading may come late when the machine is busy: a step is measured
    // against the real time between the two readings.
    int last = player->GetTime().Get();
    auto lastRead = std::chrono::steady_clock::now();
    const auto start = lastRead;
    int64_t largestLead = 0;
    while (lastRead - start < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int now = player->GetTime().Get();
        const auto read = std::chrono::steady_clock::now();
        EXPECT_GE(now, last) << "the clock went back";
        const int64_t real = std::chrono::duration_cast<std::chrono::milliseconds>(read - lastRead).count();
        largestLead = std::max<int64_t>(largestLead, now - last - real);
        last = now;
        lastRead = read;
    }
    EXPECT_LE(largestLead, 5) << "the clock jumped ahead of real time";
    EXPECT_GT(last, 1500);
    EXPECT_LT(last, 2500);
    player->ShutDown();
    player->Stop();
    player->CloseTune();

    std::ifstream in(output, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    const auto firstSound = [](const std::vector<int16_t>& values) {
        return std::find_if(values.begin(), values.end(), [](int16_t v) { return v != 0; }) - values.begin();
    };
    const int64_t offset = firstSound(played) - firstSound(tune.samples);
    ASSERT_GE(offset, 0);
    ASSERT_GE(static_cast<int64_t>(played.size()), offset + 2 * 44100) << "less than a second was played";
    const std::vector<int16_t> second(played.begin() + offset, played.begin() + offset + 2 * 44100);
    EXPECT_EQ(FirstDifference(second, Excerpt(tune, 0.0, 1.0)), -1);
}

}  // namespace
