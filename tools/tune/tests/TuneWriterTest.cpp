#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "tune/TuneReader.h"
#include "tune/TuneWriter.h"

using namespace Tools::Tune;

namespace {

// Sign changes of one channel over [first, last) frames.
int ZeroCrossings(const CDecodedTune& tune, int channel, int64_t first, int64_t last) {
    int crossings = 0;
    for (int64_t frame = first + 1; frame < last; ++frame) {
        const int a = tune.samples[(frame - 1) * tune.channels + channel];
        const int b = tune.samples[frame * tune.channels + channel];
        if ((a < 0) != (b < 0)) ++crossings;
    }
    return crossings;
}

// The first frame from which a channel stays near full scale for half a
// millisecond: where a click starts.
int64_t FirstClick(const CDecodedTune& tune, int channel) {
    const int64_t run = tune.rate / 2000;
    for (int64_t frame = 0; frame + run < tune.Frames(); ++frame) {
        int64_t loud = 0;
        while (loud < run && tune.samples[(frame + loud) * tune.channels + channel] > 26000) ++loud;
        if (loud == run) return frame;
    }
    return -1;
}

struct CFormatCase {
    int rate;
    int channels;
};

class TuneFormat : public ::testing::TestWithParam<CFormatCase> {};

TEST_P(TuneFormat, DecodesToTheRequestedLengthToneAndClick) {
    CTuneRecipe recipe;
    recipe.rate = GetParam().rate;
    recipe.channels = GetParam().channels;
    recipe.seconds = 0.5;
    recipe.frequencies = {300.0, 500.0};
    recipe.clicks = {0.3};
    const CDecodedTune tune = DecodeTune(EncodeTune(recipe));

    ASSERT_EQ(tune.rate, recipe.rate);
    ASSERT_EQ(tune.channels, recipe.channels);
    EXPECT_EQ(tune.Frames(), recipe.rate / 2);
    const int64_t tenth = recipe.rate / 10;
    for (int channel = 0; channel < recipe.channels; ++channel) {
        // 0.1 s to 0.2 s of the tone: two sign changes per period.
        const double expected = 2 * 0.1 * recipe.frequencies[channel];
        EXPECT_NEAR(ZeroCrossings(tune, channel, tenth, 2 * tenth), expected, 2) << "channel " << channel;
        EXPECT_NEAR(FirstClick(tune, channel), 3 * tenth, recipe.rate / 1000) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TuneFormat,
                         ::testing::Values(CFormatCase{22050, 1}, CFormatCase{22050, 2}, CFormatCase{44100, 1},
                                           CFormatCase{44100, 2}, CFormatCase{48000, 1}, CFormatCase{48000, 2}));

TEST(TuneWriter, SamplesBeforeEncodingFollowToneAndClicks) {
    CTuneRecipe recipe;
    recipe.rate = 1000;
    recipe.frequencies = {250.0};
    recipe.amplitude = 0.5;
    recipe.clicks = {0.010};
    EXPECT_NEAR(TuneSample(recipe, 0, 1), 0.5, 1e-9);  // a quarter period of 250 Hz at 1 kHz
    EXPECT_NEAR(TuneSample(recipe, 1, 3), -0.5, 1e-9);  // channels past the list take its last tone
    EXPECT_EQ(TuneSample(recipe, 0, 10), 1.0);
    EXPECT_NE(TuneSample(recipe, 0, 11), 1.0);
}

TEST(TuneWriter, RefusesFormatsTheEncoderCannotTake) {
    CTuneRecipe recipe;
    recipe.channels = 0;
    EXPECT_THROW(EncodeTune(recipe), std::runtime_error);
    recipe.channels = 2;
    recipe.seconds = -1.0;
    EXPECT_THROW(EncodeTune(recipe), std::runtime_error);
}

TEST(TuneReader, RefusesBytesThatAreNoTune) {
    EXPECT_THROW(DecodeTune(std::string(5000, 'x')), std::runtime_error);
    EXPECT_THROW(DecodeTune(std::string()), std::runtime_error);
}

}  // namespace
