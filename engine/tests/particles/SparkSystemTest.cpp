#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ParticleTestSupport.h"
#include "particles/PSysSpark.h"

// Sparks: bursts at one point of the spawn box each, their particles flying
// off inside an upward cone whose directions come from the system's own
// generator, three steps a particle.

namespace {

using vorlak::Color;
using vorlak::Particle;
using vorlak::PSysSpark;
using vorlak::RandomRange;
using vorlak::Vector;

using SparkSystemTest = ParticleTest;

// The direction of a spark from three steps of the generator: an angle
// around y, an angle from y up to a quarter turn, and a vertical share.
D3DXVECTOR3 SparkDirection(uint32_t& state) {
    const double pi = 3.1415927f;
    const float u1 = vorlak::RandomStep(state);
    const float u2 = vorlak::RandomStep(state);
    const auto theta = static_cast<float>(u1 * pi * 2.0);
    const auto phi = static_cast<float>(u2 * pi * 0.25);
    const float u3 = vorlak::RandomStep(state);
    return {std::sin(phi) * std::cos(theta), u3 * std::cos(phi) * 1.5f, std::sin(phi) * std::sin(theta)};
}

// Two bursts of ten: each burst at one point of the box, its particles with
// the colours and lives of the ranges and the directions of the cone, the
// direction generator thirty steps on per burst.
TEST_F(SparkSystemTest, BurstsAtOnePointWithDirectionsInsideTheCone) {
    PSysSpark sparks;
    EXPECT_EQ(sparks.m_fParticleSize, 0.5f);
    sparks.SetPositionRandom(Vector(5.0f, 1.0f, 5.0f));
    sparks.SetPosition(Vector(-5.0f, -1.0f, -5.0f));
    sparks.m_CStartColor = RandomRange<Color>(Color(1, 0.5f, 0, 1), Color(1, 1, 0, 1));
    sparks.m_CLife = RandomRange<float>(0.3f, 1.3f);
    sparks.m_fEmissionRate = 2.0f;
    sparks.m_bSelfEmission = true;
    sparks.Update(1.0f);

    RandomRange<Vector> box(Vector(-10, -2, -10), Vector(0, 0, 0));
    RandomRange<Color> colours = sparks.m_CStartColor;
    colours.m_uState = vorlak::kRandomSeed;
    RandomRange<float> life(0.3f, 1.3f);
    uint32_t directions = vorlak::kRandomSeed;
    const std::vector<Particle> live = LiveParticles(sparks);
    ASSERT_EQ(live.size(), 20u);
    for (size_t burst = 0; burst < 2; ++burst) {
        const Vector at = box.Next();
        for (size_t i = burst * 10; i < burst * 10 + 10; ++i) {
            SCOPED_TRACE(i);
            const Color colour = colours.Next();
            EXPECT_EQ(live[i].m_CColor.g, colour.g);
            EXPECT_EQ(live[i].m_fLife, life.Next());
            EXPECT_EQ(live[i].m_fSize, 0.5f);
            EXPECT_EQ(live[i].m_CPosition, at.GetValue());
            const D3DXVECTOR3 v = SparkDirection(directions);
            EXPECT_EQ(live[i].m_CVelocity, v);
            EXPECT_LE(v.x * v.x + v.z * v.z, 0.5f + 1e-6f) << "inside the quarter-turn cone";
            EXPECT_GE(v.y, 0.0f);
        }
    }
    EXPECT_EQ(sparks.m_uDirectionState, directions);
}

// A burst that finds fewer free slots emits as many as fit; with
// self-emission off the system only ages and frees its particles.
TEST_F(SparkSystemTest, EmitsWhatFitsAndWithoutSelfEmissionOnlyAges) {
    PSysSpark sparks;
    sparks.SetCapacity(15);
    sparks.m_fEmissionRate = 2.0f;
    sparks.m_CLife = RandomRange<float>(1.0f, 1.0f);
    sparks.m_bSelfEmission = true;
    sparks.Update(1.0f);
    EXPECT_EQ(sparks.m_CParticles.GetLiveCount(), 15);
    sparks.m_bSelfEmission = false;
    sparks.Update(1.5f);
    EXPECT_EQ(sparks.m_CParticles.GetLiveCount(), 15);
    sparks.Update(2.5f);
    EXPECT_EQ(sparks.m_CParticles.GetLiveCount(), 0);
}

// Below a turned and moved parent only the parent's origin moves the
// bursts; the cone stays upright in world axes.
TEST_F(SparkSystemTest, OnlyTheParentsOriginMovesTheBursts) {
    Placed parent;
    parent.SetScene(m_pScene.get());
    parent.m_CWorld._11 = 0.0f, parent.m_CWorld._13 = -1.0f, parent.m_CWorld._31 = 1.0f, parent.m_CWorld._33 = 0.0f;
    parent.m_CWorld._41 = 3.0f, parent.m_CWorld._42 = 4.0f, parent.m_CWorld._43 = 5.0f;
    PSysSpark sparks;
    sparks.SetParent(&parent);
    sparks.SetPosition(Vector(1.0f, 0.0f, 0.0f));
    sparks.m_fEmissionRate = 1.0f;
    sparks.m_bSelfEmission = true;
    sparks.Update(1.0f);
    uint32_t directions = vorlak::kRandomSeed;
    for (const Particle& particle : LiveParticles(sparks)) {
        EXPECT_EQ(particle.m_CPosition, D3DXVECTOR3(4.0f, 4.0f, 5.0f));
        EXPECT_EQ(particle.m_CVelocity, SparkDirection(directions));
    }
    sparks.SetParent(nullptr);
    parent.SetScene(nullptr);
}

}  // namespace
