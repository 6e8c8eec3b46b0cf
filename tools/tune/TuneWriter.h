#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes Ogg Vorbis tunes whose content the tests know: a sine tone per
// channel and short loud clicks at given times, so that what is heard at a
// moment can be told from the sound itself. No decoded sample of a tune
// reaches full scale.
namespace Tools::Tune {

struct CTuneRecipe {
    int rate = 44100;
    int channels = 2;
    double seconds = 1.0;
    // Tone of each channel in Hz (0: silent); channels beyond the list take
    // its last entry.
    std::vector<double> frequencies = {440.0, 660.0};
    double amplitude = 0.5;
    // Start times of clicks: 1 ms at the sample value 1 in every channel.
    std::vector<double> clicks;
    // Encoder quality from -0.1 (smallest) to 1.0 (best).
    float quality = 0.3f;
    int serial = 1;
};

// The sample value (-1 to 1) of a channel at a frame, before encoding.
double TuneSample(const CTuneRecipe& recipe, int channel, int64_t frame);

// The tune as the bytes of an Ogg Vorbis file; throws std::runtime_error
// when the encoder refuses the format. Lossy coding rings around a click's
// edges and adds noise to a tone, so that decoded samples can swing further
// than the samples written: a tune that would reach full scale is encoded
// again, all of it quieter by as much as it went over.
std::string EncodeTune(const CTuneRecipe& recipe);

// Writes the tune to a file; throws std::runtime_error when it cannot.
void WriteTune(const CTuneRecipe& recipe, const std::string& path);

}  // namespace Tools::Tune
