#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scene/PositionWriter.h"

// The position files our writer makes: the points of its shapes and the
// bytes of its records.

namespace {

using namespace Tools::Scene;

float Length(const CVec3& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

TEST(PositionWriter, SpheresLieOnTheirRadiusPoleToPole) {
    const CPositionSet sphere = SpherePoints(2.0f, 3, 8);
    ASSERT_EQ(sphere.size(), 3u * 8u + 2u);
    for (const CVec3& p : sphere) EXPECT_NEAR(Length(p), 2.0f, 1e-5f);
    EXPECT_EQ(sphere.front(), (CVec3{0.0f, 2.0f, 0.0f}));
    EXPECT_EQ(sphere.back(), (CVec3{0.0f, -2.0f, 0.0f}));
}

TEST(PositionWriter, GridsAreCentredInTheXYPlane) {
    const CPositionSet grid = GridPoints(3, 2, 2.0f);
    const CPositionSet expected = {{-2, 1, 0}, {0, 1, 0}, {2, 1, 0}, {-2, -1, 0}, {0, -1, 0}, {2, -1, 0}};
    EXPECT_EQ(grid, expected);
}

// "I" is a top and bottom bar of three dots and a stem of five between:
// eleven dots and ten points between neighbours; a character without a
// glyph leaves its gap.
TEST(PositionWriter, WordsAreDotsOfTheirLettersWithPointsBetween) {
    const CPositionSet i = WordPoints("I", 7.0f);
    EXPECT_EQ(i.size(), 11u + 10u);
    for (const CVec3& p : i) {
        EXPECT_GE(p[1], -3.0f);
        EXPECT_LE(p[1], 3.0f);
        EXPECT_EQ(p[2], 0.0f);
    }
    const CPositionSet spaced = WordPoints("I I", 7.0f);
    EXPECT_EQ(spaced.size(), 2 * i.size());
    EXPECT_EQ(WordPoints("i", 7.0f), i);
    EXPECT_TRUE(WordPoints("#", 7.0f).empty());
}

// A record is its count, little-endian, then three floats a point; a file
// is its records one after the other.
TEST(PositionWriter, RecordsAreACountAndThePoints) {
    const std::string record = EncodePositionRecord(-2, {{1.0f, 2.0f, 3.0f}});
    ASSERT_EQ(record.size(), 16u);
    EXPECT_EQ(record.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    float z = 0.0f;
    std::memcpy(&z, record.data() + 12, 4);
    EXPECT_EQ(z, 3.0f);
    const std::string file = EncodePositionFile({{{1, 2, 3}}, {}});
    EXPECT_EQ(file, EncodePositionRecord(1, {{1, 2, 3}}) + EncodePositionRecord(0, {}));
}

}  // namespace
