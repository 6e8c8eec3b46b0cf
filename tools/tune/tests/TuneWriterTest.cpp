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
    CTuneSpec spec;
    spec.rate = GetParam().rate;
    spec.channels = GetParam().channels;
    spec.seconds = 0.5;
    spec.frequencies = {300.0, 500.0};
    spec.clicks = {0.3};
    const CDecodedTune tune = DecodeTune(EncodeTune(spec));

    ASSERT_EQ(tune.rate, spec.rate);
    ASSERT_EQ(tune.channels, spec.channels);
    EXPECT_EQ(tune.Frames(), spec.rate / 2);
    const int64_t tenth = spec.rate / 10;
    for (int channel = 0; channel < spec.channels; ++channel) {
        // 0.1 s to 0.2 s of the tone: two sign changes per period.
        const double expected = 2 * 0.1 * spec.frequencies[channel];
        EXPECT_NEAR(ZeroCrossings(tune, channel, tenth, 2 * tenth), expected, 2) << "channel " << channel;
        EXPECT_NEAR(FirstClick(tune, channel), 3 * tenth, spec.rate / 1000) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TuneFormat,
                         ::testing::Values(CFormatCase{22050, 1}, CFormatCase{22050, 2}, CFormatCase{44100, 1},
                                           CFormatCase{44100, 2}, CFormatCase{48000, 1}, CFormatCase{48000, 2}));

TEST(TuneWriter, SamplesBeforeEncodingFollowToneAndClicks) {
    CTuneSpec spec;
    spec.rate = 1000;
    spec.frequencies = {250.0};
    spec.amplitude = 0.5;
    spec.clicks = {0.010};
    EXPECT_NEAR(TuneSample(spec, 0, 1), 0.5, 1e-9);  // a quarter period of 250 Hz at 1 kHz
    EXPECT_NEAR(TuneSample(spec, 1, 3), -0.5, 1e-9);  // channels past the list take its last tone
    EXPECT_EQ(TuneSample(spec, 0, 10), 1.0);
    EXPECT_NE(TuneSample(spec, 0, 11), 1.0);
}

TEST(TuneWriter, RefusesFormatsTheEncoderCannotTake) {
    CTuneSpec spec;
    spec.channels = 0;
    EXPECT_THROW(EncodeTune(spec), std::runtime_error);
    spec.channels = 2;
    spec.seconds = -1.0;
    EXPECT_THROW(EncodeTune(spec), std::runtime_error);
}

TEST(TuneReader, RefusesBytesThatAreNoTune) {
    EXPECT_THROW(DecodeTune(std::string(5000, 'x')), std::runtime_error);
    EXPECT_THROW(DecodeTune(std::string()), std::runtime_error);
}

}  // namespace
