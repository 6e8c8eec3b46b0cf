#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DemoSys/CKWComplex.h"
#include "DemoSys/CKWTimeLine.h"
#include "MusicTestSupport.h"

namespace {

using namespace Kabelwurm::Sound;
using Kabelwurm::DemoSys::CKWComplex;
using Kabelwurm::DemoSys::CKWTimeLine;
using Kabelwurm::Time::CKWGenInterval;
using Tools::Tune::CTuneRecipe;
using Tools::Tune::DecodeTune;
using Tools::Tune::EncodeTune;

// Tunes of both formats, and a file that is none, are opened while the
// sound plays and the decoder refills from another thread: the decoder is
// never used while it changes, and in the end the last tune plays exactly.
TEST_F(MusicTest, TunesOpenWhileTheDecoderRefills) {
    CTuneRecipe stereo;
    stereo.seconds = 2.0;
    CTuneRecipe mono = stereo;
    mono.rate = 22050;
    mono.channels = 1;
    const std::string paths[] = {AddTune("stereo.ogg", stereo), AddTune("mono.ogg", mono),
                                 m_CFolder.AddFile("none.ogg", std::string(3000, 'O'))};
    m_pCPlayer->Open(paths[0].c_str());
    m_pCPlayer->Start();
    std::atomic<bool> done{false};
    std::thread sound([&] {
        while (!done) {
            plat::dsound::AdvanceManual(4000);
            MusicRefill();
        }
    });
    for (int round = 0; round < 30; ++round) {
        try {
            m_pCPlayer->Open(paths[round % 3].c_str());
        } catch (const Kabelwurm::Data::CKWException&) {
            EXPECT_EQ(round % 3, 2);
        }
        int64_t position = 0;
        EXPECT_EQ(MusicGetPosition(position), kMusicOk);
    }
    done = true;
    sound.join();
    m_pCPlayer->Open(paths[0].c_str());
    m_pCPlayer->SetTime(1000);
    EXPECT_EQ(FirstDifference(Play(0.5), Excerpt(DecodeTune(EncodeTune(stereo)), 1.0, 0.5)), -1);
}

// The clock read while another thread plays and refills never goes back.
TEST_F(MusicTest, ClockReadWhileTheSoundPlaysNeverGoesBack) {
    m_pCPlayer->Start();
    std::atomic<bool> done{false};
    std::thread sound([&] {
        for (int step = 0; step < 400; ++step) {
            plat::dsound::AdvanceManual(1764);
            if (step % 10 == 0) MusicRefill();
        }
        done = true;
    });
    int last = 0;
    while (!done) {
        const int now = Time();
        ASSERT_GE(now, last);
        last = now;
    }
    sound.join();
    EXPECT_EQ(Time(), 4000);
}

// A timeline evaluated at the clock's time runs the entry of the music's
// position through pause, seek and stop.
TEST_F(MusicTest, TimelineFollowsTheMusic) {
    CKWComplex intro, middle;
    CKWTimeLine timeline(m_pCPlayer);
    timeline.InsertItem(0, CKWGenInterval<int>(0, 1000), &intro);
    timeline.InsertItem(0, CKWGenInterval<int>(1000, 3000), &middle);
    auto running = [&]() -> CKWComplex* {
        CKWTimeLine::Slot::_sEntry* entry = timeline.GetSlot(0).FindEntry(m_pCPlayer->GetTime());
        return entry == nullptr ? nullptr : entry->complex;
    };
    m_pCPlayer->Start();
    Play(0.9);
    EXPECT_EQ(running(), &intro);
    Play(0.1);
    EXPECT_EQ(running(), &middle);
    m_pCPlayer->Pause();
    Play(0.5);
    EXPECT_EQ(running(), &middle);
    m_pCPlayer->SetTime(2999);
    EXPECT_EQ(running(), &middle);
    m_pCPlayer->Start();
    Play(0.001);
    EXPECT_EQ(running(), nullptr);
    m_pCPlayer->SetTime(500);
    EXPECT_EQ(running(), &intro);
    Play(0.6);
    EXPECT_EQ(running(), &middle);
    m_pCPlayer->Stop();
    EXPECT_EQ(running(), &intro);
}

}  // namespace
