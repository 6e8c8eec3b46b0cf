#pragma once

#include <cstdint>

#include "ui/WinTypes.h"

// Converts 8- or 16-bit mono or stereo PCM at 4000 to 48000 Hz into 16-bit
// stereo at another such rate, sample by sample with a Catmull-Rom cubic
// through four neighbouring samples. The neighbours are kept between calls,
// so a signal given in slices converts as if given at once; the first three
// frames of a signal fill the neighbours (the sample before the first is
// extrapolated) and give no output of their own.
namespace vorlak {

class AudioResampler {
public:
    // Prepares a conversion and starts a new signal; false (and the previous
    // conversion stays) when either format is not one the converter takes.
    bool Setup(const WAVEFORMATEX& source, const WAVEFORMATEX& target);

    bool IsPassThrough() const { return m_passThrough; }
    bool IsSourceEightBit() const { return m_sourceEightBit; }
    // The most sample frames a call converting this many frames can give.
    int64_t OutputRoom(int frames) const;

    // Convert the frames of the source format into interleaved 16-bit stereo
    // frames at output; return how many were written. 8-bit samples are
    // unsigned around 128.
    int Convert8(const uint8_t* samples, int16_t* output, int frames);
    int Convert16(const int16_t* samples, int16_t* output, int frames);

private:
    // One channel's neighbours of the point being interpolated.
    struct History {
        float previous = 0, current = 0, next = 0, afterNext = 0;
    };

    template <class Sample>
    int Convert(const Sample* samples, int16_t* output, int frames);

    bool m_initialised = false;
    bool m_sourceEightBit = false;
    int32_t m_sourceChannels = 0;
    int32_t m_sourceRate = 0;
    int32_t m_targetRate = 0;
    bool m_passThrough = false;
    // The output's position between current and next, in units of
    // 1 / (source rate x target rate) seconds.
    int32_t m_phase = 0;
    int32_t m_phaseStep = 0;
    float m_inverseTargetRate = 0;
    int32_t m_primed = 0;
    History m_history[2];
};

}  // namespace vorlak
