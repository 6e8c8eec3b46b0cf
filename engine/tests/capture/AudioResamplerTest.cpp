/*
 * Checks AudioResampler, which converts captured PCM into 16-bit stereo for the sound stream.
 * Setup validates a source and target WAVEFORMATEX pair, and IsPassThrough reports whether the two
 * are identical. Convert8 or Convert16 take whole source frames and return the number of stereo
 * frames written, and OutputRoom(frames) sizes the caller's buffer in frames. An output frame is
 * produced only once the source frame three past its current frame has arrived, so frames are held
 * back across calls. The tests cover acceptance, state kept through a refused Setup, hand-worked
 * values, and a double-precision reference fed in random slices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "PcmFormat.h"
#include "capture/AudioResampler.h"

// The conversion of the recorded sound to the sound stream's format.

namespace {

using vorlak::AudioResampler;

// Copies a format and overwrites its tag, block align and extra-byte count, so a table row can
// describe a malformed variant of a valid format. For 16-bit stereo the consistent block align is
// 2 channels × 2 bytes = 4, so 2 breaks it, while 4 with cbSize 2 breaks only the extra bytes.
WAVEFORMATEX With(WAVEFORMATEX format, WORD tag, WORD blockAlign, WORD cbSize) {
    format.wFormatTag = tag;
    format.nBlockAlign = blockAlign;
    format.cbSize = cbSize;
    return format;
}

// The rows mark the edges of what Setup accepts: PCM at 8 or 16 bits, one or two channels, 4000 to
// 48000 Hz, a matching block align and no extra bytes. The target must be 16-bit stereo at no more
// than 48000 Hz. Only a source equal to the target is a pass-through.
TEST(AudioResamplerTest, TakesOnlyPcmItCanConvert) {
    const WAVEFORMATEX stereo44 = Pcm(44100, 2, 16);
    struct Case {
        const char* what;
        WAVEFORMATEX source, target;
        bool accepted, passThrough;
    } const cases[] = {
        {"16-bit stereo at the same rate", stereo44, stereo44, true, true},
        {"16-bit stereo at another rate", Pcm(48000, 2, 16), stereo44, true, false},
        {"16-bit mono", Pcm(44100, 1, 16), stereo44, true, false},
        {"8-bit stereo", Pcm(44100, 2, 8), stereo44, true, false},
        {"8-bit mono, lowest rates", Pcm(4000, 1, 8), Pcm(4000, 2, 16), true, false},
        {"highest rates", Pcm(48000, 2, 16), Pcm(48000, 2, 16), true, true},
        {"source rate too low", Pcm(3999, 2, 16), stereo44, false, false},
        {"source rate too high", Pcm(48001, 2, 16), stereo44, false, false},
        {"target rate too high", stereo44, Pcm(96000, 2, 16), false, false},
        {"24-bit source", Pcm(44100, 2, 24), stereo44, false, false},
        {"three channels", Pcm(44100, 3, 16), stereo44, false, false},
        {"wrong block align", With(stereo44, WAVE_FORMAT_PCM, 2, 0), stereo44, false, false},
        {"extra format bytes", With(stereo44, WAVE_FORMAT_PCM, 4, 2), stereo44, false, false},
        {"not PCM", With(stereo44, 3, 4, 0), stereo44, false, false},
        {"mono target", stereo44, Pcm(44100, 1, 16), false, false},
        {"8-bit target", stereo44, Pcm(44100, 2, 8), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh resampler per row, so each refusal is judged from the default state rather than
        // from the previous row's conversion.
        AudioResampler resampler;
        EXPECT_EQ(resampler.Setup(c.source, c.target), c.accepted);
        EXPECT_EQ(resampler.IsPassThrough(), c.passThrough);
    }
}

// A refused format leaves the conversion that was set up, with its history.
TEST(AudioResamplerTest, ARefusedFormatKeepsTheConversion) {
    // At 22050 to 44100, output j sits at source position j/2. Four frames release outputs 0 and 1
    // only, because output 2 (current frame 1) waits for frame 4. After the refused Setup, frames
    // 4 and 5 release outputs 2 to 5 at positions 1, 1.5, 2 and 2.5, giving 1000, 1500, 2000 and
    // 2500 in both channels.
    const std::vector<int16_t> ramp = {0, 1000, 2000, 3000, 4000, 5000};
    AudioResampler resampler;
    ASSERT_TRUE(resampler.Setup(Pcm(22050, 1, 16), Pcm(44100, 2, 16)));
    int16_t output[32] = {};
    EXPECT_EQ(resampler.Convert16(ramp.data(), output, 4), 2);
    EXPECT_FALSE(resampler.Setup(Pcm(44100, 2, 24), Pcm(44100, 2, 16)));
    // The refused 24-bit source must not have replaced the stored 16-bit source description.
    EXPECT_FALSE(resampler.IsSourceEightBit());
    ASSERT_EQ(resampler.Convert16(ramp.data() + 4, output, 2), 4);
    EXPECT_EQ(std::vector<int16_t>(output, output + 8),
              (std::vector<int16_t>{1000, 1000, 1500, 1500, 2000, 2000, 2500, 2500}));
}

// Values worked out by hand from the cubic: a ramp stays a ramp (the sample
// before the first is extrapolated along it), a lone peak overshoots its
// neighbours by the cubic's shape, and 8-bit samples centre on 128.
TEST(AudioResamplerTest, GivesWorkedValues) {
    // Only one of bytes or samples is filled per row, and the empty one decides between Convert8
    // and Convert16. For the stereo peak, output 1 has t = 0.5 and p0..p3 = 0, 0, 0, 1000: 0.25 ×
    // (−500) + 0.125 × 500 = −62.5, truncated to −62. Output 3, with 0, 0, 1000, 0, gives 250 +
    // 500 − 187.5 = 562.5, truncated to 562.
    struct Case {
        const char* what;
        WAVEFORMATEX source;
        DWORD targetRate;
        std::vector<uint8_t> bytes;    // 8-bit sources
        std::vector<int16_t> samples;  // 16-bit sources
        std::vector<int16_t> expected;
    } const cases[] = {
        {"mono ramp doubled", Pcm(22050, 1, 16), 44100, {}, {0, 1000, 2000, 3000, 4000, 5000},
         {0, 0, 500, 500, 1000, 1000, 1500, 1500, 2000, 2000, 2500, 2500}},
        {"stereo peak doubled", Pcm(22050, 2, 16), 44100, {}, {0, 0, 0, 0, 1000, -1000, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, -62, 62, 0, 0, 562, -562, 1000, -1000, 562, -562, 0, 0, -62, 62}},
        {"equal rates hold three frames back", Pcm(44100, 1, 16), 44100, {}, {7, -7, 300, 5, 6},
         {7, 7, -7, -7}},
        {"8-bit mono", Pcm(8000, 1, 8), 8000, {128, 255, 0, 128, 128, 128}, {},
         {0, 0, 32512, 32512, -32768, -32768}},
        {"halved rate skips every second frame", Pcm(48000, 1, 16), 24000, {}, {10, 20, 30, 40, 50, 60, 70, 80},
         {10, 10, 30, 30, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioResampler resampler;
        ASSERT_TRUE(resampler.Setup(c.source, Pcm(c.targetRate, 2, 16)));
        // The frame count is the element count divided by channels, taken from whichever input the
        // row filled.
        const int frames = static_cast<int>(c.bytes.empty() ? c.samples.size() / c.source.nChannels
                                                            : c.bytes.size() / c.source.nChannels);
        // OutputRoom counts stereo frames, so each frame needs two int16 values.
        std::vector<int16_t> output(static_cast<size_t>(resampler.OutputRoom(frames)) * 2);
        const int written = c.bytes.empty() ? resampler.Convert16(c.samples.data(), output.data(), frames)
                                            : resampler.Convert8(c.bytes.data(), output.data(), frames);
        // Trims to what was written; clamping at zero keeps a negative count from becoming a huge
        // size_t.
        output.resize(static_cast<size_t>(std::max(written, 0)) * 2);
        EXPECT_EQ(output, c.expected);
    }
}

// The cubic as the mathematics gives it, in double, for a whole signal:
// output j lies at source position j x source / target; current is the frame
// below it; the frame before the first is 2 x first - second. An output is
// given once the frame three after its current is there.
std::vector<std::vector<double>> Reference(const std::vector<std::vector<double>>& channels, int sourceRate,
                                           int targetRate) {
    // Output j's current frame is k = floor(j × source / target), and t is the integer remainder
    // divided by target, which keeps t exact. For 44100 to 48000, output 1 has k = 0 and t =
    // 0.91875. The cubic is in Catmull–Rom form.
    std::vector<std::vector<double>> result(channels.size());
    for (size_t c = 0; c < channels.size(); ++c) {
        const std::vector<double>& x = channels[c];
        // Only index −1 reaches the first branch, since k ≥ 0. It extends the line through the
        // first two frames, so a ramp starting 0, 1000 gives −1000 there.
        const auto at = [&](int64_t i) { return i < 0 ? 2 * x[0] - x[1] : x[static_cast<size_t>(i)]; };
        for (int64_t j = 0;; ++j) {
            const int64_t k = j * sourceRate / targetRate;
            // Output j exists only once frame k + 3 is present, which fixes the total output count
            // the test expects.
            if (k + 3 >= static_cast<int64_t>(x.size())) break;
            const double t = static_cast<double>(j * sourceRate - k * targetRate) / targetRate;
            const double p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
            const double value = p1 + t * (p2 - p0) / 2 + t * t * (p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) +
                                 t * t * t * (1.5 * (p1 - p2) + 0.5 * (p3 - p0));
            // Truncating before clamping matches the worked values, where −62.5 became −62, not
            // −63.
            result[c].push_back(std::clamp(std::trunc(value), -32768.0, 32767.0));
        }
    }
    return result;
}

// Every kind of source at rates across the range, given in slices of random
// length (single frames among them, so that the priming spans calls), gives
// the reference's frames to within the rounding of float arithmetic.
TEST(AudioResamplerTest, MatchesTheCubicReferenceAcrossSlices) {
    // The pairs reach both ends of the 4000–48000 range in each direction, plus a 2:1 step,
    // non-integer ratios both ways and an equal rate.
    const int rates[][2] = {{4000, 48000}, {48000, 4000}, {22050, 44100}, {44100, 48000},
                            {48000, 44100}, {11025, 8000}, {32000, 32000}};
    // A fixed seed keeps the noise and slice lengths identical on every run.
    std::mt19937 random(17);
    // Set once any expected value reaches the int16 limit, showing the clamp was exercised
    // somewhere.
    bool clamped = false;
    for (const WORD bits : {WORD{8}, WORD{16}})
        for (const WORD channels : {WORD{1}, WORD{2}})
            for (const auto& rate : rates) {
                SCOPED_TRACE(::testing::Message() << bits << "-bit, " << channels << " channel(s), " << rate[0]
                                                  << " to " << rate[1]);
                // A full-scale chord with noise, so that the cubic overshoots
                // and must be held to the 16-bit range.
                constexpr int kFrames = 3000;
                std::vector<std::vector<double>> input(channels);
                std::vector<uint8_t> bytes;
                std::vector<int16_t> samples;
                for (int i = 0; i < kFrames; ++i)
                    for (int c = 0; c < channels; ++c) {
                        // Peaks can reach 0.8 + 0.3 + 0.1 = 1.2, so the clamp at full scale is
                        // hit. The second channel's faster sine keeps the two stereo channels
                        // distinct.
                        const double wave = 0.8 * std::sin(i * (0.05 + 0.5 * c)) + 0.3 * std::sin(i * 1.3) +
                                            std::uniform_real_distribution<double>(-0.1, 0.1)(random);
                        const int value = static_cast<int>(std::clamp(wave, -1.0, 1.0) * 32767);
                        if (bits == 8) {
                            // value / 256 truncates toward zero, so ±32767 becomes ±127 and the
                            // byte stays within 1 to 255. The reference gets the rescaled byte, so
                            // it sees the same 8-bit precision as the resampler.
                            bytes.push_back(static_cast<uint8_t>(value / 256 + 128));
                            input[c].push_back((bytes.back() - 128) * 256.0);
                        } else {
                            samples.push_back(static_cast<int16_t>(value));
                            input[c].push_back(value);
                        }
                    }
                const std::vector<std::vector<double>> expected = Reference(input, rate[0], rate[1]);

                AudioResampler resampler;
                ASSERT_TRUE(resampler.Setup(Pcm(static_cast<DWORD>(rate[0]), channels, bits),
                                            Pcm(static_cast<DWORD>(rate[1]), 2, 16)));
                std::vector<int16_t> output;
                for (int done = 0; done < kFrames;) {
                    // The first two slices are single frames, so the frames the cubic waits on
                    // arrive over several calls. Later slices run 1 to 97 frames, capped at what
                    // remains.
                    const int slice = done < 2 ? 1 : std::min(kFrames - done, static_cast<int>(random() % 97) + 1);
                    std::vector<int16_t> piece(static_cast<size_t>(resampler.OutputRoom(slice)) * 2);
                    const size_t offset = static_cast<size_t>(done) * channels;
                    const int written = bits == 8 ? resampler.Convert8(bytes.data() + offset, piece.data(), slice)
                                                  : resampler.Convert16(samples.data() + offset, piece.data(), slice);
                    // The resampler must never write past the room it reported.
                    ASSERT_LE(written, resampler.OutputRoom(slice));
                    output.insert(output.end(), piece.begin(), piece.begin() + written * 2);
                    done += slice;
                }

                // Equal counts show that held-back frames are released exactly as the reference's
                // stopping rule predicts, across every slice boundary.
                ASSERT_EQ(output.size(), expected[0].size() * 2);
                for (size_t j = 0; j < expected[0].size(); ++j)
                    for (int c = 0; c < 2; ++c) {
                        // A mono source is expected in both output channels.
                        const double want = expected[channels == 2 ? c : 0][j];
                        // A tolerance of 1 allows float rounding to push a truncation across an
                        // integer.
                        ASSERT_NEAR(output[j * 2 + c], want, 1.0) << "output frame " << j << ", channel " << c;
                        clamped = clamped || std::abs(want) >= 32767;
                    }
            }
    EXPECT_TRUE(clamped) << "no case reached the limits of the 16-bit range";
}

}  // namespace
