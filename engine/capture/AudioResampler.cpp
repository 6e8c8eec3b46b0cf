/*
 * Runs the conversion the header describes. Setup checks both formats and starts a new signal.
 * Convert8 and Convert16 share one template: it first fills each channel's four-sample history,
 * then steps an integer phase. While the phase is below the target rate, it outputs a sample at t
 * = phase / target rate and adds the source rate to the phase. Otherwise it subtracts the target
 * rate and shifts the next input frame into the history. Because the phase is an integer, the
 * conversion does not drift however long the signal runs.
 */
#include "capture/AudioResampler.h"

namespace vorlak {
namespace {

constexpr DWORD kLowestRate = 4000;
constexpr DWORD kHighestRate = 48000;

bool IsPcm(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && format.cbSize == 0 && format.nSamplesPerSec >= kLowestRate &&
           format.nSamplesPerSec <= kHighestRate;
}

// An unsigned 8-bit sample is centred on 128 and scaled to the 16-bit range: 0 gives -32768, 128
// gives 0 and 255 gives 32512.
float SampleValue(uint8_t sample) { return static_cast<float>((sample - 128) * 256); }
float SampleValue(int16_t sample) { return sample; }

// The Catmull-Rom cubic through p0..p3 at t in [0, 1) between p1 and p2,
// truncated toward zero and held to the 16-bit range.
int16_t Interpolate(float p0, float p1, float p2, float p3, float t) {
    const float value = p1 + t * (p2 - p0) * 0.5f + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) +
                        t * t * t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0));
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    return static_cast<int16_t>(value);
}

}  // namespace

bool AudioResampler::Setup(const WAVEFORMATEX& source, const WAVEFORMATEX& target) {
    // The block size must match the sample size and channel count, for example 4 bytes for 16-bit
    // stereo and 1 byte for 8-bit mono.
    const bool sourceFits = IsPcm(source) && (source.wBitsPerSample == 8 || source.wBitsPerSample == 16) &&
                            (source.nChannels == 1 || source.nChannels == 2) &&
                            source.nBlockAlign == source.wBitsPerSample * source.nChannels / 8;
    const bool targetFits =
        IsPcm(target) && target.wBitsPerSample == 16 && target.nChannels == 2 && target.nBlockAlign == 4;
    // The function returns before any member is changed, so a rejected format leaves the earlier
    // conversion in place.
    if (!sourceFits || !targetFits) return false;
    m_initialised = true;
    m_sourceEightBit = source.wBitsPerSample == 8;
    m_sourceChannels = source.nChannels;
    m_sourceRate = static_cast<int32_t>(source.nSamplesPerSec);
    m_targetRate = static_cast<int32_t>(target.nSamplesPerSec);
    m_passThrough = !m_sourceEightBit && m_sourceChannels == 2 && m_sourceRate == m_targetRate;
    m_phase = 0;
    // Each output adds the source rate to the phase, and each input taken in removes the target
    // rate, so outputs and inputs come in the ratio of the target rate to the source rate.
    m_phaseStep = m_sourceRate;
    m_inverseTargetRate = 1.0f / static_cast<float>(m_targetRate);
    m_primed = 0;
    return true;
}

int64_t AudioResampler::OutputRoom(int frames) const {
    // An output is given while the phase is below the target rate and each
    // input takes the target rate off it, so n inputs give fewer than
    // n x target / source + 1 outputs.
    if (!m_initialised || frames <= 0) return 0;
    // For example, 1000 frames from 22050 Hz to 44100 Hz give room for 2000 + 2 frames; the extra
    // 2 covers the rounding of the integer division.
    return int64_t{frames} * m_targetRate / m_sourceRate + 2;
}

int AudioResampler::Convert8(const uint8_t* samples, int16_t* output, int frames) {
    return Convert(samples, output, frames);
}

int AudioResampler::Convert16(const int16_t* samples, int16_t* output, int frames) {
    return Convert(samples, output, frames);
}

template <class Sample>
int AudioResampler::Convert(const Sample* samples, int16_t* output, int frames) {
    if (!m_initialised || samples == nullptr || output == nullptr) return 0;
    // A mono source feeds both channels from its one sample.
    const int rightOffset = m_sourceChannels == 2 ? 1 : 0;
    int frame = 0;
    // m_primed survives between calls, so the priming can be spread over several slices.
    for (; m_primed < 3 && frame < frames; ++frame, ++m_primed)
        for (int channel = 0; channel < 2; ++channel) {
            History& history = m_history[channel];
            const float value = SampleValue(samples[frame * m_sourceChannels + channel * rightOffset]);
            if (m_primed == 0) {
                history.current = value;
            } else if (m_primed == 1) {
                history.next = value;
                // The sample before the first is extrapolated in a straight line: with current 10
                // and next 20, previous becomes 0.
                history.previous = 2.0f * history.current - history.next;
            } else {
                history.afterNext = value;
            }
        }
    int written = 0;
    while (frame < frames) {
        // For example, from 22050 Hz to 44100 Hz: at phase 0 it outputs at t = 0, at phase 22050
        // at t = 0.5, and at phase 44100 it takes in a frame and returns to phase 0. That gives
        // two outputs for each input.
        if (m_phase < m_targetRate) {
            const float t = static_cast<float>(m_phase) * m_inverseTargetRate;
            for (int channel = 0; channel < 2; ++channel) {
                const History& h = m_history[channel];
                output[written * 2 + channel] = Interpolate(h.previous, h.current, h.next, h.afterNext, t);
            }
            ++written;
            m_phase += m_phaseStep;
        } else {
            m_phase -= m_targetRate;
            for (int channel = 0; channel < 2; ++channel) {
                History& h = m_history[channel];
                h.previous = h.current;
                h.current = h.next;
                h.next = h.afterNext;
                h.afterNext = SampleValue(samples[frame * m_sourceChannels + channel * rightOffset]);
            }
            ++frame;
        }
    }
    // The loop ends once every input frame has been taken in; the leftover phase carries over to
    // the next call.
    return written;
}

}  // namespace vorlak
