#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ThrownMessage.h"
#include "particles/Particle.h"

// A particle's ageing and movement, and the pool that hands out its slots
// without allocating.

namespace {

using vorlak::OverArray;
using vorlak::Particle;

TEST(ParticleUpdate, AgesMovesAndDiesByItsLife) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float life, age, step;
        bool alive;
    };
    const Case cases[] = {
        {"young", 10.0f, 1.0f, 0.5f, true},
        {"at its life", 10.0f, 9.5f, 0.5f, true},
        {"past its life", 10.0f, 9.75f, 0.5f, false},
        {"a step back below age 0", 10.0f, 0.25f, -0.5f, false},
        {"a step back to age 0", 10.0f, 0.5f, -0.5f, true},
        {"a negative life", -1.0f, 0.0f, 0.0f, false},
        {"a life that is no number", nan, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Particle particle;
        particle.m_fLife = c.life;
        particle.m_fAge = c.age;
        particle.m_CPosition = {1.0f, 2.0f, 3.0f};
        particle.m_CVelocity = {2.0f, -4.0f, 0.5f};
        particle.m_fSpeedFactor = 0.5f;
        EXPECT_EQ(particle.Update(c.step), c.alive);
        if (!c.alive) continue;
        EXPECT_FLOAT_EQ(particle.m_fAge, c.age + c.step);
        EXPECT_FLOAT_EQ(particle.m_CPosition.x, 1.0f + 2.0f * 0.5f * c.step);
        EXPECT_FLOAT_EQ(particle.m_CPosition.y, 2.0f - 4.0f * 0.5f * c.step);
        EXPECT_FLOAT_EQ(particle.m_CPosition.z, 3.0f + 0.5f * 0.5f * c.step);
    }
}

// A new particle takes the first free slot from where the last one was
// taken, wrapping round; a full pool gives none; a dead one frees its slot.
TEST(ParticlePool, HandsOutFreeSlotsFromTheLastOneTaken) {
    OverArray pool;
    pool.AllocateParticles(4);
    std::vector<Particle*> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(pool.Allocate());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(taken[i], &pool[i]);
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetLiveCount(), 4);

    pool[1].m_fAge = 7.0f;
    pool.Delete(1);
    pool.Delete(1);
    pool.Delete(2);
    EXPECT_EQ(pool.GetLiveCount(), 2);
    // The search starts at slot 3, the last taken, and wraps to 1.
    Particle* next = pool.Allocate();
    EXPECT_EQ(next, &pool[1]);
    EXPECT_EQ(next->m_fAge, 0.0f) << "a fresh record";
    EXPECT_EQ(next->m_CColor.a, 1.0f);
    EXPECT_EQ(pool.Allocate(), &pool[2]);
    EXPECT_TRUE(pool.IsFull());

    EXPECT_EQ(ThrownMessage([&] { pool.Delete(4); }), "OverArray::Delete: Value out of range!");
    EXPECT_EQ(pool.GetLiveCount(), 4);

    // Made anew, every particle is gone and slot 0 is the first taken.
    pool.AllocateParticles(3);
    EXPECT_EQ(pool.GetLiveCount(), 0);
    EXPECT_FALSE(pool.IsUsed(0));
    EXPECT_EQ(pool.Allocate(), &pool[0]);

    pool.AllocateParticles(0);
    EXPECT_TRUE(pool.IsFull());
    EXPECT_EQ(pool.Allocate(), nullptr);
}

}  // namespace
