#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "Data/KWTruncate.h"
#include "ParticleTestSupport.h"
#include "particles/PSysSmoke.h"
#include "scene/PositionWriter.h"

// The smoke on the recording device: its position files (made by our
// writer, some cut short or lying about their counts), the selection of a
// set, the puffs emitted at twice the demo time, steered, risen and
// removed, and their draw.

namespace {

using Kabelwurm::Data::CKWString;
using Tools::Scene::CPositionSet;
using Tools::Scene::EncodePositionFile;
using Tools::Scene::EncodePositionRecord;
using vorlak::PSysSmoke;
using vorlak::SmokeEmitter;
using vorlak::SmokeParticle;

class SmokeSystemTest : public ParticleTest {
protected:
    void TearDown() override {
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(
            nullptr, Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
        ParticleTest::TearDown();
    }
    // Serves the files (name, bytes) from an archive in memory.
    void Serve(const std::vector<std::pair<std::string, std::string>>& files) { ServeFromArchive(files, m_archive); }

    std::vector<uint8_t> m_archive;
};

const CPositionSet kTriangle = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
const CPositionSet kPoint = {{100, 50, 0}};

std::vector<D3DXVECTOR3> Points(const CPositionSet& set) {
    std::vector<D3DXVECTOR3> points;
    for (const auto& p : set) points.push_back({p[0], p[1], p[2]});
    return points;
}

SmokeParticle Puff(D3DXVECTOR3 position, float age, D3DXVECTOR3 target) {
    SmokeParticle puff{};
    puff.position = position;
    puff.age = age;
    puff.target = target;
    puff.brightness = 1.0f;
    return puff;
}

// A file of two records, 3 points then 1: two sets; an index beyond them
// selects the last, one below 0 the first; a count of 0 or less gives an
// empty set.
TEST_F(SmokeSystemTest, ReadsOneSetPerRecordAndSelectsWithinThem) {
    Serve({{"shapes.VPOS", EncodePositionFile({kTriangle, kPoint})},
           {"empty sets.VPOS", EncodePositionRecord(0, {}) + EncodePositionRecord(-5, {})}});
    PSysSmoke smoke;
    ASSERT_TRUE(smoke.LoadVposDesc("shapes.VPOS"));
    ASSERT_EQ(smoke.m_CPositionSets.size(), 2u);
    EXPECT_EQ(smoke.m_CPositionSets[0], Points(kTriangle));
    EXPECT_EQ(smoke.m_CPositionSets[1], Points(kPoint));
    EXPECT_EQ(smoke.m_CEmitter.m_CTargets, Points(kTriangle));
    smoke.SelectTarget(5);
    EXPECT_EQ(smoke.m_iSelectedSet, 1);
    EXPECT_EQ(smoke.m_CEmitter.m_CTargets, Points(kPoint));
    smoke.SelectTarget(-1);
    EXPECT_EQ(smoke.m_iSelectedSet, 0);
    EXPECT_EQ(smoke.m_CEmitter.m_CTargets, Points(kTriangle));

    ASSERT_TRUE(smoke.LoadVposDesc("empty sets.VPOS"));
    ASSERT_EQ(smoke.m_CPositionSets.size(), 2u);
    EXPECT_TRUE(smoke.m_CPositionSets[0].empty());
    EXPECT_TRUE(smoke.m_CPositionSets[1].empty());
}

// A record holding fewer points than it counts, or a count cut short, ends
// the reading: the complete sets before it are kept, one error line names
// the file, and a count of two billion costs no more than the bytes there
// are. A file that is not there keeps the sets loaded before.
TEST_F(SmokeSystemTest, ACutOrLyingFileKeepsItsCompleteSets) {
    const std::string whole = EncodePositionFile({kTriangle, kPoint});
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut in its points", whole + EncodePositionRecord(5, kTriangle)},
        {"cut in its count", whole + EncodePositionRecord(7, {}).substr(0, 2)},
        {"a count beyond the file", whole + EncodePositionRecord(0x7FFFFFFF, kTriangle)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve({{"cut.VPOS", c.bytes}});
        PSysSmoke smoke;
        DiagnosticsCapture log;
        EXPECT_TRUE(smoke.LoadVposDesc("cut.VPOS"));
        ASSERT_EQ(smoke.m_CPositionSets.size(), 2u);
        EXPECT_EQ(smoke.m_CPositionSets[1], Points(kPoint));
        EXPECT_THAT(log.Errors(), testing::HasSubstr("'cut.VPOS'"));
        EXPECT_EQ(std::count(log.Errors().begin(), log.Errors().end(), '\n'), 1) << log.Errors();
    }

    PSysSmoke smoke;
    Serve({{"shapes.VPOS", whole}});
    ASSERT_TRUE(smoke.LoadVposDesc("shapes.VPOS"));
    EXPECT_FALSE(smoke.LoadVposDesc("missing.VPOS"));
    EXPECT_EQ(smoke.m_CPositionSets.size(), 2u);
}

// Without sets nothing is emitted or moved; puffs emitted before an empty
// file keep their places.
TEST_F(SmokeSystemTest, WithoutSetsNothingMoves) {
    Serve({{"shapes.VPOS", EncodePositionFile({kPoint})}, {"empty.VPOS", ""}});
    PSysSmoke smoke;
    smoke.Update(1.0f);
    EXPECT_TRUE(smoke.m_CEmitter.m_CPuffs.empty());
    ASSERT_TRUE(smoke.LoadVposDesc("shapes.VPOS"));
    smoke.Update(0.5f);
    const auto puffs = smoke.m_CEmitter.m_CPuffs;
    ASSERT_FALSE(puffs.empty());
    ASSERT_TRUE(smoke.LoadVposDesc("empty.VPOS"));
    EXPECT_TRUE(smoke.m_CPositionSets.empty());
    smoke.Update(2.0f);
    ASSERT_EQ(smoke.m_CEmitter.m_CPuffs.size(), puffs.size());
    EXPECT_EQ(smoke.m_CEmitter.m_CPuffs[0].position, puffs[0].position);
}

// The smoke's clock runs at twice the demo time: at 0.5 s its first update
// steps from 0.99 to 1.0, 0.00999999, and emits 9 puffs (not 10), each at
// the origin with a target within 7.5 of the set's point in each axis,
// taken through the transform; a smoke started afresh has the same puffs.
TEST_F(SmokeSystemTest, EmitsAThousandPuffsPerSecondOfItsClock) {
    Serve({{"point.VPOS", EncodePositionFile({kPoint})}});
    const auto run = [&] {
        auto smoke = std::make_unique<PSysSmoke>();
        smoke->LoadVposDesc("point.VPOS");
        vorlak::Matrix moved;
        moved._41 = 1000.0f;
        smoke->SetTransform(moved);
        smoke->Update(0.5f);
        return smoke;
    };
    auto smoke = run();
    EXPECT_EQ(smoke->m_fLastUpdateTime, 1.0f);
    EXPECT_EQ(smoke->m_CEmitter.m_fStep, 1.0f - 0.99f);
    const std::vector<SmokeParticle>& puffs = smoke->m_CEmitter.m_CPuffs;
    ASSERT_EQ(puffs.size(), 9u);
    for (const SmokeParticle& puff : puffs) {
        EXPECT_EQ(puff.position, D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(puff.age, 0.0f);
        EXPECT_LE(std::fabs(puff.target.x - 1100.0f), 7.5f);
        EXPECT_LE(std::fabs(puff.target.y - 50.0f), 7.5f);
        EXPECT_LE(std::fabs(puff.target.z), 7.5f);
        EXPECT_GE(puff.brightness, 0.8f);
        EXPECT_LE(puff.brightness, 1.0f);
        EXPECT_GE(puff.phase, 0.0f);
        EXPECT_LE(puff.phase, 3.1415f);
    }
    auto again = run();
    ASSERT_EQ(again->m_CEmitter.m_CPuffs.size(), puffs.size());
    for (size_t i = 0; i < puffs.size(); ++i) {
        EXPECT_EQ(again->m_CEmitter.m_CPuffs[i].target, puffs[i].target);
        EXPECT_EQ(again->m_CEmitter.m_CPuffs[i].phase, puffs[i].phase);
    }
}

// A puff steers straight at its target at speed 100 for its first six
// seconds, then rises at 100 drifting back to z = 0; above y = 500 it dies
// in that update, as it does past eight seconds or below age 0.
TEST_F(SmokeSystemTest, PuffsSteerThenRiseAndDie) {
    SmokeEmitter emitter;
    emitter.m_fTurbulence = 0.0f;
    emitter.m_CTargets = {{0, 0, 0}};
    emitter.m_CPuffs = {Puff({3, 4, 0}, 5.5f, {0, 0, 0}), Puff({1, 2, 3}, 6.0f, {0, 0, 0}),
                        Puff({0, 499.95f, 0}, 7.0f, {0, 0, 0}), Puff({0, 0, 0}, 7.9995f, {0, 0, 0})};
    emitter.m_fLastTime = 1.0f;
    emitter.Update(1.001f);
    const float step = 1.001f - 1.0f;
    ASSERT_EQ(emitter.m_CPuffs.size(), 3u) << "two died, one new";
    const SmokeParticle& steering = emitter.m_CPuffs[0];
    EXPECT_EQ(steering.velocity.x, -3.0f * (1.0f / 5.0f) * 100.0f);
    EXPECT_EQ(steering.velocity.y, -4.0f * (1.0f / 5.0f) * 100.0f);
    EXPECT_EQ(steering.position.x, 3.0f + steering.velocity.x * step);
    const SmokeParticle& rising = emitter.m_CPuffs[1];
    EXPECT_EQ(rising.velocity, D3DXVECTOR3(0.0f, 100.0f, -3.0f));
    EXPECT_EQ(rising.position, D3DXVECTOR3(1.0f, 2.0f + 100.0f * step, 3.0f - 3.0f * step));
    EXPECT_EQ(rising.age, 6.0f + step);
    EXPECT_EQ(emitter.m_CPuffs[2].age, 0.0f) << "the new puff";

    // The time running back emits nothing; the new puff, younger than 0
    // now, dies.
    emitter.Update(0.5f);
    ASSERT_EQ(emitter.m_CPuffs.size(), 2u);
    EXPECT_FLOAT_EQ(emitter.m_CPuffs[0].age, 5.0f);
}

// A step longer than a puff's life emits no more puffs than that life holds
// (8,000): the time jumping forward costs no more than a steady stream.
TEST_F(SmokeSystemTest, ALongStepEmitsNoMoreThanAPuffsLifeHolds) {
    SmokeEmitter emitter;
    emitter.m_CTargets = {{0, 0, 0}};
    emitter.m_fLastTime = 0.0f;
    emitter.Update(3600.0f);
    EXPECT_EQ(emitter.m_CPuffs.size(), 8000u);
    emitter.Update(1e30f);
    EXPECT_EQ(emitter.m_CPuffs.size(), 8000u) << "the others died of age";
}

// Drawn through the camera of the parent's scene (nothing without a parent
// or its scene): as many puffs as the buffer holds, grey by their
// brightness (spilling above 1) with an alpha by age and distance from
// z = 0; with the targets shown, the set's points first, blue, through the
// smoke's transform.
TEST_F(SmokeSystemTest, DrawsThePuffsGreyFadingByAgeAndDepth) {
    Serve({{"shape.VPOS", EncodePositionFile({kTriangle})}});
    PSysSmoke smoke;
    smoke.SetCapacity(3);
    ASSERT_TRUE(smoke.LoadVposDesc("shape.VPOS"));
    SmokeParticle spilling = Puff({1, 2, 30}, 2.0f, {});
    spilling.brightness = 1.2f;
    smoke.m_CEmitter.m_CPuffs = {Puff({0, 0, 0}, 0.0f, {}), Puff({0, 0, 0}, 8.0f, {}), spilling, Puff({}, 1, {})};

    m_recorder->Clear();
    Frame([&] { smoke.Render(0.0f); });
    EXPECT_TRUE(m_recorder->CallsOf("DrawPrimitive").empty()) << "no parent";
    Placed parent;
    smoke.SetParent(&parent);
    Frame([&] { smoke.Render(0.0f); });
    EXPECT_TRUE(m_recorder->CallsOf("DrawPrimitive").empty()) << "a parent without a scene";
    parent.SetScene(m_pScene.get());
    smoke.SetParent(&parent);
    vorlak::Matrix moved;
    moved._42 = 5.0f;
    smoke.SetTransform(moved);
    smoke.SetRenderTargets(true);
    m_recorder->Clear();
    Frame([&] { smoke.Render(0.0f); });

    const auto draws = PointDraws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 3u);
    const auto pack = [](float grey, float alpha) {
        using Kabelwurm::Data::KWTruncateLow32;
        const uint32_t g = KWTruncateLow32(grey * 255.0);
        return KWTruncateLow32(alpha * 255.0) << 24 | g << 16 | g << 8 | g;
    };
    EXPECT_EQ(draws[0][0].colour, pack(1.0f, 0.33f));
    EXPECT_EQ(draws[0][0].colour >> 24, 84u);
    EXPECT_EQ(draws[0][1].colour >> 24, 7u) << "0.03 at age 8";
    EXPECT_EQ(draws[0][2].colour, pack(1.2f, ((8.0f - 2.0f) * 0.125f + 0.1f) * (30.0f / 60.0f) * 0.3f));
    EXPECT_EQ(draws[0][2].z, 30.0f);

    const auto targets = m_recorder->CallsOf("DrawPrimitiveUP");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].Text(), "DrawPrimitiveUP(1,3,16)");
    std::vector<vorlak::PointVertex> points(3);
    std::memcpy(points.data(), targets[0].data.data(), 3 * sizeof(vorlak::PointVertex));
    EXPECT_EQ(points[1].x, 10.0f);
    EXPECT_EQ(points[2].y, 10.0f);
    EXPECT_EQ(points[2].colour, 0xFF0000FFu);
    EXPECT_EQ(targets[0].draw->renderStates.at(D3DRS_POINTSIZE), std::bit_cast<DWORD>(10.0f));
    EXPECT_THAT(Calls({"SetTransform"}), testing::Contains("SetTransform(256,1,0,0,0,0,1,0,0,0,0,1,0,0,5,0,1)"));
    smoke.SetParent(nullptr);
    parent.SetScene(nullptr);
}

}  // namespace
