/*
 * Tests vorlak::Color, which converts float channels to a packed 32-bit value in alpha, red,
 * green, blue byte order and to its decimal text. The tests also cover reading such a text,
 * channel arithmetic, equality with a packed clone, Assign, and the handling of names on copies.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Data/CKWObject.h"
#include "Data/Color.h"
#include "DiagnosticsCapture.h"

using vorlak::Color;
using namespace Kabelwurm::Data;

namespace {

void ExpectChannels(const Color& color, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(color.r, r);
    EXPECT_FLOAT_EQ(color.g, g);
    EXPECT_FLOAT_EQ(color.b, b);
    EXPECT_FLOAT_EQ(color.a, a);
}

TEST(Color, PackedTexts) {
    struct Case {
        float r, g, b, a;
        const char* text;
        unsigned int packed;
    } cases[] = {
        {1, 0.5f, 0, 1, "4294934272", 0xFFFF7F00u},
        {1, 1, 1, 1, "4294967295", 0xFFFFFFFFu},
        {0, 0, 0, 0, "0", 0},
        // Channels above 1: the text is scaled down, the packed value spills
        // into the neighbouring bits (red 510 sets a bit of alpha).
        {2, 1, 0, 1, "2147450624", 0xFF000000u | (510u << 16) | 0xFF00u},
        {0.25f, 0, 0, 4, "4279173120", (1020u << 24) | (63u << 16)},
    };
    for (const Case& c : cases) {
        const Color color(c.r, c.g, c.b, c.a);
        EXPECT_STREQ(color.ToString(), c.text);
        EXPECT_EQ(color.Pack(), c.packed) << c.text;
    }
}

TEST(Color, ReadingATextSetsTheChannels) {
    Color color(0, 0, 0, 0);
    color.FromString("4294934272");
    // Reading the text divides each byte by 255, so green becomes 127 / 255 = 0.498039216.
    ExpectChannels(color, 1, 0.498039216f, 0, 1);
    EXPECT_EQ(color.GetValue(), 4294934272u);

    // A text that is not a number sets all four channels to 0.
    color.FromString("abc");
    ExpectChannels(color, 0, 0, 0, 0);
}

TEST(Color, ArithmeticChangesChannelsButNotTheStoredValue) {
    Color color(0.25f, 0, 0, 1);
    const unsigned int packed = color.GetValue();
    color += Color(0.5f, 0, 0, 0);
    EXPECT_FLOAT_EQ(color.r, 0.75f);
    CKWAny any = color.ToAny();
    EXPECT_EQ(*any_cast<unsigned int>(&any), packed);
    EXPECT_STREQ(color.ToString(), "4290707456");  // 0xFFBF0000: red 0.75 * 255 truncated to 191

    // Scaling does not clamp, so blue and alpha reach 2.
    ExpectChannels(Color(0.5f, 0.25f, 1, 1) * 2.0f, 1, 0.5f, 2, 2);
    ExpectChannels(Color(0.5f, 0.25f, 1, 1) + Color(0.25f, 0.25f, 0, 0), 0.75f, 0.5f, 1, 1);
    // Multiplication is channel by channel.
    ExpectChannels(Color(0.5f, 0.25f, 1, 1) * Color(0.5f, 2, 0, 1), 0.25f, 0.5f, 0, 1);

    Color mixed(0, 0, 0, 0);
    mixed.Lerp(Color(0, 0, 0, 0), Color(1, 1, 1, 1), 0.25f);
    ExpectChannels(mixed, 0.25f, 0.25f, 0.25f, 0.25f);
    // A factor above 1 extrapolates past the second colour.
    mixed.Lerp(Color(0, 0, 0, 0), Color(1, 1, 1, 1), 1.5f);
    ExpectChannels(mixed, 1.5f, 1.5f, 1.5f, 1.5f);

    mixed.SetColorValue(D3DCOLORVALUE{0.1f, 0.2f, 0.3f, 0.4f});
    ExpectChannels(mixed, 0.1f, 0.2f, 0.3f, 0.4f);
}

TEST(Color, EqualityComparesChannels) {
    Color red(1, 0, 0, 1), magenta(1, 0, 1, 1), otherRed(1, 0, 0, 1);
    otherRed.SetName("tint");
    EXPECT_FALSE(red.Equals(magenta));
    EXPECT_TRUE(red.Equals(otherRed));

    // A clone is a plain packed value; it still compares as the colour it holds.
    std::unique_ptr<IObject> clone(red.Clone());
    // A clone is a plain packed-value object, not a Color. 4294901760 is 0xFFFF0000, opaque red.
    EXPECT_STREQ(clone->GetType()->GetName(), "class Kabelwurm::Data::CKWObject<unsigned int,class vorlak::Color>");
    EXPECT_STREQ(clone->ToString(), "4294901760");
    EXPECT_TRUE(red.Equals(*clone));
    // An object of another type never equals a colour.
    EXPECT_FALSE(red.Equals(CKWObject<float, float>(1.0f)));
}

TEST(Color, AssignTakesPackedValuesOnly) {
    DiagnosticsCapture capture;
    Color color(0, 0, 0, 0);
    std::unique_ptr<IObject> clone(Color(1, 0.5f, 0, 1).Clone());
    color.Assign(*clone);
    // Assigning from the packed clone restores the channels through the byte values, so green is
    // 127 / 255.
    ExpectChannels(color, 1, 0.498039216f, 0, 1);

    color += Color(0, 0.25f, 0, 0);
    color.Assign(CKWObject<float, float>(3.0f));  // refused: the channels stay
    // Green 0.498039216 + 0.25 stays, because a float object is refused.
    ExpectChannels(color, 1, 0.748039216f, 0, 1);
}

TEST(Color, CopiesKeepTheirOwnName) {
    Color source(0.5f, 0.5f, 0.5f, 1);
    source.SetName("source");
    Color target(0, 0, 0, 0);
    target.SetName("target");
    // Assignment copies the channels but keeps the target's name, while copy construction leaves
    // the name null.
    target = source;
    EXPECT_STREQ(target.GetName(), "target");
    ExpectChannels(target, 0.5f, 0.5f, 0.5f, 1);
    const Color copy(source);
    EXPECT_EQ(copy.GetName(), nullptr);
    EXPECT_EQ(copy.GetValue(), source.GetValue());
}

}  // namespace
