#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Data/Color.h"
#include "core/Vector.h"
#include "particles/Plane.h"
#include "particles/RandomRange.h"

// The particle systems' generator, its ranges of floats, vectors and colours,
// and their planes.

namespace {

using vorlak::Color;
using vorlak::RandomRange;
using vorlak::Vector;

constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();

// From the seed the generator goes through known states, each giving the
// state times 2^-32 as a float; the largest states give exactly 1.
TEST(RandomGenerator, StepsThroughKnownStatesFromTheSeed) {
    uint32_t state = vorlak::kRandomSeed;
    EXPECT_EQ(state, 93186752u);
    const uint32_t states[] = {0x18FEE420u, 0xB0FE1C30u, 0xFCA1F348u};
    const float values[] = {0.0976393f, 0.6913774f, 0.9868461f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(vorlak::RandomStep(state), values[i], 1e-7f) << i;
        EXPECT_EQ(state, states[i]) << i;
    }

    struct Case {
        uint32_t before, after;
        bool one;
    };
    const Case edges[] = {{0xB3789D6Au, 0xFFFFFFFFu, true},
                          {0xFBA12B77u, 0xFFFFFF80u, true},
                          {0x6FC7526Au, 0xFFFFFF7Fu, false}};
    for (const Case& c : edges) {
        state = c.before;
        const float u = vorlak::RandomStep(state);
        EXPECT_EQ(state, c.after);
        EXPECT_EQ(u == 1.0f, c.one) << std::hexfloat << u;
        EXPECT_LE(u, 1.0f);
    }
}

// Float ranges: the same bounds return the bound without a step; otherwise
// one step per sample, a + u × (b − a) in float, reversed bounds included.
TEST(RandomRangeFloat, SamplesFollowTheGeneratorAndEqualBoundsTakeNoStep) {
    struct Case {
        float minimum, maximum;
        float expected[3];
        uint32_t state;  // after three samples
    };
    const Case cases[] = {
        {0.0f, 10.0f, {0.976393f, 6.913774f, 9.868461f}, 0xFCA1F348u},
        {10.0f, 0.0f, {9.023607f, 3.086226f, 0.131539f}, 0xFCA1F348u},
        {-1.0f, 1.0f, {-0.8047214f, 0.3827548f, 0.9736923f}, 0xFCA1F348u},
        {10.0f, 10.0f, {10.0f, 10.0f, 10.0f}, vorlak::kRandomSeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + " to " + std::to_string(c.maximum));
        RandomRange<float> range(c.minimum, c.maximum);
        EXPECT_EQ(range.m_uState, vorlak::kRandomSeed);
        for (float expected : c.expected) EXPECT_NEAR(range.Next(), expected, 2e-6f);
        EXPECT_EQ(range.m_uState, c.state);
    }

    uint32_t state = vorlak::kRandomSeed;
    EXPECT_NEAR(RandomRange<float>::Next(state, 0.0f, 10.0f), 0.976393f, 1e-6f);
    EXPECT_EQ(state, 0x18FEE420u);
}

// Every sample lies between the bounds, both included, whatever rounding
// does to the last bit, and bounds further apart than the largest float
// still give values between them; a NaN bound gives NaN and moves the state.
TEST(RandomRangeFloat, SamplesStayWithinTheirBounds) {
    struct Case {
        float minimum, maximum;
    };
    const Case cases[] = {{0.0f, 10.0f},   {10.0f, 0.0f}, {0.3f, 0.1f},  {-1e-30f, 1e-30f}, {-kMax, kMax},
                          {kMax, -kMax},   {-kMax, 0.0f}, {1e38f, 3e38f}, {-kInf, 5.0f},    {-5.0f, kInf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + " to " + std::to_string(c.maximum));
        const float low = std::fmin(c.minimum, c.maximum), high = std::fmax(c.minimum, c.maximum);
        RandomRange<float> range(c.minimum, c.maximum);
        for (int i = 0; i < 2000; ++i) {
            const float value = range.Next();
            ASSERT_TRUE(value >= low && value <= high) << i << ": " << value;
        }
        // The state before the generator's largest value: u is exactly 1.
        range.m_uState = 0xB3789D6Au;
        const float last = range.Next();
        EXPECT_TRUE(last >= low && last <= high) << std::hexfloat << last;
        if (std::isfinite(c.minimum) && std::isfinite(c.maximum)) {
            EXPECT_EQ(last, c.maximum);
        }
    }

    for (const Case& c : {Case{std::nanf(""), 1.0f}, Case{0.0f, std::nanf("")}}) {
        RandomRange<float> range(c.minimum, c.maximum);
        EXPECT_TRUE(std::isnan(range.Next()));
        EXPECT_EQ(range.m_uState, 0x18FEE420u);
    }
}

// A copy continues from the same state; a range built anew starts again.
TEST(RandomRangeFloat, ACopyContinuesTheSequenceAndARebuiltRangeStartsAgain) {
    RandomRange<float> range(0.0f, 10.0f);
    range.Next();
    RandomRange<float> copy = range;
    EXPECT_EQ(copy.Next(), range.Next());
    EXPECT_EQ(copy.m_uState, 0xB0FE1C30u);
    range = RandomRange<float>(0.0f, 10.0f);
    EXPECT_EQ(range.m_uState, vorlak::kRandomSeed);
    EXPECT_NEAR(range.Next(), 0.976393f, 1e-6f);
}

// Vectors sample z, then y, then x; a component with equal bounds takes no
// step, and equal vectors none at all.
TEST(RandomRangeVector, SamplesZThenYThenXAndSkipsEqualComponents) {
    RandomRange<Vector> range(Vector(0.0f, 0.0f, 0.0f), Vector(10.0f, 20.0f, 30.0f));
    Vector v = range.Next();
    EXPECT_NEAR(v.Z(), 30.0f * 0.0976393f, 1e-5f);
    EXPECT_NEAR(v.Y(), 20.0f * 0.6913774f, 1e-5f);
    EXPECT_NEAR(v.X(), 10.0f * 0.9868461f, 1e-5f);
    EXPECT_EQ(range.m_uState, 0xFCA1F348u);

    RandomRange<Vector> onlyY(Vector(1.0f, 0.0f, 3.0f), Vector(1.0f, 10.0f, 3.0f));
    const uint32_t states[] = {0x18FEE420u, 0xB0FE1C30u, 0xFCA1F348u};
    for (uint32_t state : states) {
        v = onlyY.Next();
        EXPECT_EQ(onlyY.m_uState, state);
        EXPECT_EQ(v.X(), 1.0f);
        EXPECT_EQ(v.Z(), 3.0f);
        EXPECT_TRUE(v.Y() >= 0.0f && v.Y() <= 10.0f);
    }

    RandomRange<Vector> same(Vector(1.0f, 2.0f, 3.0f), Vector(1.0f, 2.0f, 3.0f));
    v = same.Next();
    EXPECT_EQ(same.m_uState, vorlak::kRandomSeed);
    EXPECT_EQ(std::string(v.ToString()), "1. 2. 3.");
}

// Colours sample alpha, blue, green, then red, and pack the sampled floats.
TEST(RandomRangeColor, SamplesAlphaBlueGreenRedAndPacksTheResult) {
    RandomRange<Color> range(Color(0.0f, 0.0f, 0.0f, 0.0f), Color(1.0f, 1.0f, 1.0f, 1.0f));
    const Color c = range.Next();
    EXPECT_NEAR(c.a, 0.0976393f, 1e-6f);
    EXPECT_NEAR(c.b, 0.6913774f, 1e-6f);
    EXPECT_NEAR(c.g, 0.9868461f, 1e-6f);
    EXPECT_NEAR(c.r, 0.8221403f, 1e-6f);
    EXPECT_EQ(c.GetValue(), c.Pack());
    EXPECT_EQ(range.m_uState, 0xD277CA6Cu);

    RandomRange<Color> onlyGreen(Color(0.5f, 0.0f, 0.25f, 1.0f), Color(0.5f, 1.0f, 0.25f, 1.0f));
    const Color green = onlyGreen.Next();
    EXPECT_EQ(onlyGreen.m_uState, 0x18FEE420u);
    EXPECT_NEAR(green.g, 0.0976393f, 1e-6f);
    EXPECT_EQ(green.r, 0.5f);
    EXPECT_EQ(green.b, 0.25f);
    EXPECT_EQ(green.a, 1.0f);

    RandomRange<Color> same(Color(0.5f, 0.5f, 0.5f, 0.5f), Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(same.Next().GetValue(), Color(0.5f, 0.5f, 0.5f, 0.5f).GetValue());
    EXPECT_EQ(same.m_uState, vorlak::kRandomSeed);
}

// A plane's distance is the length of its point; a point whose squares
// overflow a float still has its finite length. A collision plane at a
// height lies along y.
TEST(Planes, TakeTheirDistanceFromThePointAndCollisionPlanesLieAlongY) {
    const vorlak::Plane none;
    EXPECT_EQ(std::string(none.m_CPoint.ToString()), "0. 0. 0.");
    EXPECT_EQ(std::string(none.m_CNormal.ToString()), "0. 0. 0.");
    EXPECT_EQ(none.m_fDistance, 0.0f);

    struct Case {
        Vector point;
        float distance;
    };
    const Case cases[] = {{Vector(3.0f, 4.0f, 0.0f), 5.0f},
                          {Vector(-2.0f, 3.0f, -6.0f), 7.0f},
                          {Vector(3e20f, 4e20f, 0.0f), 5e20f},
                          {Vector(3e30f, 0.0f, -4e30f), 5e30f},
                          {Vector(kInf, 0.0f, 0.0f), kInf}};
    for (const Case& c : cases) {
        const vorlak::Plane plane(c.point, Vector(0.0f, 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(plane.m_fDistance, c.distance) << c.point.ToString();
        EXPECT_EQ(std::string(plane.m_CPoint.ToString()), c.point.ToString());
        EXPECT_EQ(plane.m_CNormal.Z(), 1.0f);
    }

    const vorlak::CollisionPlane ground(-2.5f);
    EXPECT_EQ(std::string(ground.m_CPoint.ToString()), "0. -2.5 0.");
    EXPECT_EQ(std::string(ground.m_CNormal.ToString()), "0. 1. 0.");
    EXPECT_EQ(ground.m_fDistance, 0.0f);
    EXPECT_EQ(ground.m_iKind, 1);
    EXPECT_EQ(ground.m_fHeight, -2.5f);
    const vorlak::CollisionPlane copy = ground;
    EXPECT_EQ(copy.m_fHeight, -2.5f);
    EXPECT_EQ(copy.m_CPoint.Y(), -2.5f);
    EXPECT_EQ(copy.m_iKind, vorlak::CollisionPlane::kAxisY);
}

}  // namespace
