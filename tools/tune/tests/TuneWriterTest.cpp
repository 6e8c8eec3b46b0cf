#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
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

// The first frame from which a channel stays louder than a tone of the
// default amplitude for half a millisecond: where a click starts.
int64_t FirstClick(const CDecodedTune& tune, int channel) {
    const int64_t run = tune.rate / 2000;
    for (int64_t frame = 0; frame + run < tune.Frames(); ++frame) {
        int64_t loud = 0;
        while (loud < run && tune.samples[(frame + loud) * tune.channels + channel] > 20000) ++loud;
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

// Tunes whose decoded samples would swing past full scale: clicks (written
// at 1) ring in the lossy coding, and a loud tone takes on its noise. The
// tune is encoded quieter just as far as it needs: no decoded sample is at
// either end of the 16-bit range, and the loudest is still near full scale.
struct CLoudCase {
    const char* name;
    int rate;
    double tone;
    double amplitude;
    bool clicks;
    float quality;
};

void PrintTo(const CLoudCase& loud, std::ostream* out) { *out << loud.name; }

class LoudTune : public ::testing::TestWithParam<CLoudCase> {};

TEST_P(LoudTune, HasNoClippedSample) {
    const CLoudCase& loud = GetParam();
    CTuneRecipe recipe;
    recipe.rate = loud.rate;
    recipe.seconds = 2.0;
    recipe.frequencies = {loud.tone, loud.tone * 1.5};
    recipe.amplitude = loud.amplitude;
    if (loud.clicks) recipe.clicks = {0.0, 0.5, 1.0, 1.5};
    recipe.quality = loud.quality;
    const CDecodedTune tune = DecodeTune(EncodeTune(recipe));

    ASSERT_EQ(tune.Frames(), 2 * recipe.rate);
    EXPECT_EQ(tune.ClippedSamples(), 0);
    EXPECT_GE(tune.Loudest(), 26000);
}

INSTANTIATE_TEST_SUITE_P(Tunes, LoudTune,
                         ::testing::Values(CLoudCase{"ClicksOnAFifth", 44100, 220.0, 0.5, true, 0.2f},
                                           CLoudCase{"ClicksOnTheDefaultTones", 44100, 440.0, 0.5, true, 0.3f},
                                           CLoudCase{"ClicksOnHighTonesCoarselyCoded", 22050, 5000.0, 0.5, true, -0.1f},
                                           CLoudCase{"AFullScaleTone", 48000, 1000.0, 1.0, false, 0.3f}),
                         [](const ::testing::TestParamInfo<CLoudCase>& info) { return info.param.name; });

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
    EXPECT_THROW(LoudestSample(std::string(5000, 'x')), std::runtime_error);
}

}  // namespace
