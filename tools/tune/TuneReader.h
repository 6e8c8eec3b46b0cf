#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decodes a whole Ogg Vorbis tune with libvorbisfile, straight from memory:
// the reference that the tests hold the player's sound against.
namespace Tools::Tune {

struct CDecodedTune {
    int rate = 0;
    int channels = 0;
    // Interleaved 16-bit sample values, as the decoder hands them out.
    std::vector<int16_t> samples;
    int64_t Frames() const { return channels == 0 ? 0 : static_cast<int64_t>(samples.size()) / channels; }
    // The samples at either end of the 16-bit range, where the decoder
    // clips what reaches beyond full scale.
    int64_t ClippedSamples() const;
    // The largest magnitude of a sample, 32768 at most.
    int Loudest() const;
};

// Throws std::runtime_error when the bytes are no Ogg Vorbis tune.
CDecodedTune DecodeTune(const std::string& bytes);

// The largest magnitude of a decoded sample before it is rounded to 16 bits
// (1 is full scale): what reaches beyond full scale is clipped. Throws
// std::runtime_error when the bytes are no Ogg Vorbis tune.
double LoudestSample(const std::string& bytes);

}  // namespace Tools::Tune
