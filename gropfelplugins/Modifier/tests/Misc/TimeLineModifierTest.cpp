#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "DemoSys/CKWComplex.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "DiagnosticsCapture.h"
#include "Modifier/Misc/CTimeLineModifier.h"
#include "PlayerHostTestSupport.h"
#include "ThrownMessage.h"
#include "resources/RenderTarget.h"

// The timeline modifier: the time it plays its nested timeline at in each
// play type, its place in the player's timelines, its render target and a
// timeline that holds the modifier itself.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWComplex;
using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::CKWTimeLine;
using Kabelwurm::Time::CKWGenInterval;
using Kabelwurm::Time::CKWGenTimeValue;

void Set(CTimeLineModifier* modifier, const char* name, const std::string& text) {
    modifier->GetParamByName(name)->SetFromText(text.c_str());
}

// A timeline modifier hosted by a player with one timeline; its nested
// timeline runs a recorder over all times from -10 on.
class TimeLineModifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_player.timelines.PushBack(&m_CMain);
        m_modifier = new CTimeLineModifier(&m_factory);
        m_modifier->SetHost(&m_player);
        m_recorder = new UpdateRecorder(&m_recorderFactory);
        m_CNested.AddVertex(m_recorder);
        m_CNested.Sort();
        m_modifier->GetTimeLine().InsertItem(0, CKWGenInterval<int>(-10, INT_MAX), &m_CNested);
    }
    void TearDown() override {
        m_modifier->Release();
        m_CNested.DestroyEntities();
    }

    DiagnosticsCapture m_CLog;
    CKWEntitityFactory<CTimeLineModifier> m_factory;
    CKWEntitityFactory<UpdateRecorder> m_recorderFactory;
    CKWTimeLine m_CMain{nullptr};
    TestPlayer m_player;
    CKWComplex m_CNested;
    CTimeLineModifier* m_modifier = nullptr;
    UpdateRecorder* m_recorder = nullptr;
};

struct PlayCase {
    const char* type;
    int start, end;
    CKWGenInterval<int> interval;
    int time;
    // The times the nested timeline ran at: none when nothing was played.
    std::vector<int> played;
    bool answer;
};

TEST_F(TimeLineModifierTest, PlaysTheNestedTimelineAtTheTimeOfItsPlayType) {
    const CKWGenInterval<int> tenSeconds(0, 10000);
    const std::vector<PlayCase> cases = {
        {"Loop", 1000, 3000, tenSeconds, 0, {1000}, false},
        {"Loop", 1000, 3000, tenSeconds, 2500, {1500}, false},
        {"Loop", 1000, 3000, tenSeconds, 3999, {2999}, false},
        // The local time counts from the start of the complex's interval.
        {"Loop", 1000, 3000, CKWGenInterval<int>(5000, 9000), 6000, {2000}, false},
        {"RevLoop", 0, 100, tenSeconds, 0, {99}, false},
        {"RevLoop", 0, 100, tenSeconds, 150, {49}, false},
        {"RevLoop", 1000, 3000, tenSeconds, 2500, {2499}, false},
        {"PingPong", 0, 100, tenSeconds, 50, {50}, false},
        {"PingPong", 0, 100, tenSeconds, 150, {49}, false},
        {"PingPong", 0, 100, tenSeconds, 199, {0}, false},
        {"PingPong", 0, 100, tenSeconds, 250, {50}, false},
        {"PingPong", 1000, 3000, tenSeconds, 2700, {2299}, false},
        {"Once", 0, 100, tenSeconds, 99, {99}, false},
        {"Once", 200, 300, CKWGenInterval<int>(1000, 2000), 1050, {250}, false},
        // Once over: nothing is played, and the answer says so.
        {"Once", 0, 100, tenSeconds, 100, {}, true},
        {"Once", 200, 300, CKWGenInterval<int>(1000, 2000), 1100, {}, true},
        {"Stretch", 0, 1000, CKWGenInterval<int>(0, 2001), 0, {0}, false},
        {"Stretch", 0, 1000, CKWGenInterval<int>(0, 2001), 1000, {500}, false},
        {"Stretch", 0, 1000, CKWGenInterval<int>(0, 2001), 2000, {999}, false},
        {"Stretch", 500, 1000, CKWGenInterval<int>(3000, 5001), 4000, {750}, false},
        // Over 1 ms the quotient is not a finite number: time 0.
        {"Stretch", 0, 1000, CKWGenInterval<int>(4000, 4001), 4000, {0}, false},
        // An end at or before the start plays at 0 in the other types.
        {"Loop", 100, 100, tenSeconds, 50, {0}, false},
        {"Once", 300, 100, tenSeconds, 5000, {0}, false},
        {"PingPong", 300, 100, tenSeconds, 5000, {0}, false},
        // Far times are taken apart at once, not lap by lap.
        {"Loop", 0, 1, CKWGenInterval<int>(0, INT_MAX), INT_MAX - 1, {0}, false},
        {"PingPong", 0, 2, CKWGenInterval<int>(0, INT_MAX), INT_MAX - 1, {1}, false},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.start) + ".." + std::to_string(c.end) + " at " +
                     std::to_string(c.time) + " in " + std::to_string(c.interval.GetStart()) + ".." +
                     std::to_string(c.interval.GetEnd()));
        Set(m_modifier, "Play-Type", c.type);
        Set(m_modifier, "Starting Time", std::to_string(c.start));
        Set(m_modifier, "End Time", std::to_string(c.end));
        m_recorder->times.clear();
        m_modifier->SetContext(&c.interval);
        EXPECT_EQ(m_modifier->Update(CKWGenTimeValue<int>(c.time)), c.answer);
        EXPECT_EQ(m_recorder->times, c.played);
    }
}

// The nested complex runs with its own entry's interval, not the
// modifier's.
TEST_F(TimeLineModifierTest, TheNestedComplexRunsInItsOwnEntry) {
    const CKWGenInterval<int> interval(0, 10000);
    m_modifier->SetContext(&interval);
    m_modifier->Update(CKWGenTimeValue<int>(10));
    ASSERT_EQ(m_recorder->contexts.size(), 1u);
    EXPECT_EQ(m_recorder->contexts[0]->GetStart(), -10);
    EXPECT_EQ(m_recorder->contexts[0]->GetEnd(), INT_MAX);
}

TEST(TimeLineModifier, JoinsThePlayersTimelinesUntilItIsDestroyed) {
    DiagnosticsCapture log;
    CKWEntitityFactory<CTimeLineModifier> factory;
    CKWTimeLine main(nullptr);
    main.SetLength(7000);
    TestPlayer player;
    player.timelines.PushBack(&main);
    auto* modifier = new CTimeLineModifier(&factory);
    modifier->SetHost(&player);
    ASSERT_EQ(player.timelines.Size(), 2u);
    EXPECT_EQ(player.timelines[1], &modifier->GetTimeLine());
    EXPECT_EQ(modifier->GetTimeLine().GetStart(), 0);
    EXPECT_EQ(modifier->GetTimeLine().GetLength(), 7000);
    EXPECT_NE(modifier->GetRenderTarget(), nullptr);
    CKWTimeLine* nested = &modifier->GetTimeLine();
    modifier->Release();
    EXPECT_EQ(player.removed, std::vector<CKWTimeLine*>{nested});
    EXPECT_EQ(player.timelines.Size(), 1u);
}

// A player without timelines refuses it: it stays out of the list and
// without a render target. A probe made to list the kind claims neither.
TEST(TimeLineModifier, OneRefusedOrMadeAsAProbeLeavesThePlayersTimelinesAlone) {
    DiagnosticsCapture log;
    CKWEntitityFactory<CTimeLineModifier> factory;
    TestPlayer empty;
    auto* refused = new CTimeLineModifier(&factory);
    EXPECT_EQ(ThrownMessage([&] { refused->SetHost(&empty); }), "Index out of bounds");
    EXPECT_EQ(refused->GetRenderTarget(), nullptr);
    EXPECT_EQ(empty.timelines.Size(), 0u);
    refused->Release();
    EXPECT_TRUE(empty.removed.empty());

    CKWTimeLine main(nullptr);
    TestPlayer player;
    player.timelines.PushBack(&main);
    CTimeLineModifier* probe = nullptr;
    {
        const Kabelwurm::DemoSys::CKWProbeScope probing;
        probe = static_cast<CTimeLineModifier*>(factory.Create());
    }
    probe->SetHost(&player);
    EXPECT_EQ(player.timelines.Size(), 1u);
    EXPECT_EQ(probe->GetRenderTarget(), nullptr);
    probe->Release();
    EXPECT_TRUE(player.removed.empty());
}

// A complex holding the modifier placed on the modifier's own timeline: the
// modifier reached again plays nothing, so the frame ends.
TEST(TimeLineModifier, ATimelineThatHoldsItsOwnModifierIsPlayedOnce) {
    DiagnosticsCapture log;
    CKWEntitityFactory<CTimeLineModifier> factory;
    CKWEntitityFactory<UpdateRecorder> recorderFactory;
    CKWTimeLine main(nullptr);
    TestPlayer player;
    player.timelines.PushBack(&main);
    auto* modifier = new CTimeLineModifier(&factory);
    modifier->SetHost(&player);
    auto* recorder = new UpdateRecorder(&recorderFactory);
    CKWComplex complex;
    complex.AddVertex(modifier);
    complex.AddVertex(recorder);
    complex.Sort();
    modifier->GetTimeLine().InsertItem(0, CKWGenInterval<int>(0, 10000), &complex);
    Set(modifier, "Play-Type", "Loop");

    const CKWGenInterval<int> outer(0, 10000);
    complex.Update(CKWGenTimeValue<int>(700), &outer, false);
    // Once from the outer run, once from the nested one.
    EXPECT_EQ(recorder->times, (std::vector<int>{700, 700}));
    complex.DestroyEntities();
    EXPECT_EQ(player.timelines.Size(), 1u);
}

// On the recording device: the render target the modifier makes, its size
// by "Size", and the drawing of the nested timeline into it.
class TimeLineModifierTarget : public RecordedCoreTest {
protected:
    TimeLineModifierTarget() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        RecordedCoreTest::SetUp();
        m_player.timelines.PushBack(&m_CMain);
        m_modifier = new CTimeLineModifier(&m_factory);
        m_modifier->SetHost(&m_player);
        m_recorder = new UpdateRecorder(&m_recorderFactory);
        m_CNested.AddVertex(m_recorder);
        m_CNested.Sort();
        m_modifier->GetTimeLine().InsertItem(0, CKWGenInterval<int>(0, 10000), &m_CNested);
        m_modifier->SetContext(&m_CInterval);
    }
    void TearDown() override {
        m_modifier->Release();
        m_CNested.DestroyEntities();
        RecordedCoreTest::TearDown();
    }

    CKWEntitityFactory<CTimeLineModifier> m_factory;
    CKWEntitityFactory<UpdateRecorder> m_recorderFactory;
    CKWTimeLine m_CMain{nullptr};
    TestPlayer m_player;
    CKWComplex m_CNested;
    const CKWGenInterval<int> m_CInterval{0, 10000};
    CTimeLineModifier* m_modifier = nullptr;
    UpdateRecorder* m_recorder = nullptr;
};

TEST_F(TimeLineModifierTarget, MakesAPublicTargetOf32By32) {
    vorlak::RenderTarget* target = m_modifier->GetRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetName(), CKWString("<TIMELINE_RT> "));
    EXPECT_GE(target->GetSlot(), 0);
    EXPECT_EQ(target->GetWidth(), 32u);
    EXPECT_EQ(target->GetHeight(), 32u);
    EXPECT_TRUE(target->HasDepthBuffer());
    EXPECT_EQ(vorlak::PublicRenderTargets::Instance()->FindByName("<TIMELINE_RT> "), target);
}

TEST_F(TimeLineModifierTarget, ANewSizeMakesTheTargetAnew) {
    struct SizeCase {
        const char* size;
        uint32_t width, height;
    };
    const std::vector<SizeCase> cases = {
        {"1024x1024", 1024, 1024},
        {"8x8", 8, 8},
        {"Screenresolution", m_core->m_uiBackBufferWidth, m_core->m_uiBackBufferHeight},
        {"256x256", 256, 256},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        Set(m_modifier, "Size", c.size);
        vorlak::RenderTarget* target = m_modifier->GetRenderTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetWidth(), c.width);
        EXPECT_EQ(target->GetHeight(), c.height);
        EXPECT_GE(target->GetSlot(), 0);
        EXPECT_EQ(target->GetName(), CKWString("<TIMELINE_RT> "));
        EXPECT_EQ(vorlak::PublicRenderTargets::Instance()->FindByName("<TIMELINE_RT> "), target);
    }
}

// With "Render To Texture" the nested timeline draws into the target, and
// the target drawn into before is current again afterwards; without it, the
// nested timeline draws where everything else does.
TEST_F(TimeLineModifierTarget, RenderToTextureDrawsTheNestedTimelineIntoTheTarget) {
    m_core->SetRenderTarget(m_core->m_pBackBuffer, false);
    m_modifier->Update(CKWGenTimeValue<int>(100));
    Set(m_modifier, "Render To Texture", "true");
    m_modifier->Update(CKWGenTimeValue<int>(200));
    const auto slot = static_cast<size_t>(m_modifier->GetRenderTarget()->GetSlot());
    EXPECT_EQ(m_recorder->targets,
              (std::vector<vorlak::RenderTargetSlot*>{m_core->m_pBackBuffer, m_core->m_CRenderTargets[slot].get()}));
    EXPECT_EQ(m_core->m_pCurrentRenderTarget, m_core->m_pBackBuffer);
    EXPECT_EQ(vorlak::RenderTargetStack.Size(), 0u);
}

}  // namespace
