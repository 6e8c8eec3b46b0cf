/*
 * Decodes Ogg Vorbis bytes held in a string through libvorbisfile's callback interface, so no file
 * is needed. CSource holds a pointer to the string and a read position; Read, Seek and Tell move
 * that position as the library asks. COpenTune binds these callbacks to an OggVorbis_File and
 * clears it when it is destroyed. The string must outlive the COpenTune, which keeps only a
 * pointer to it. DecodeTune collects interleaved 16-bit samples, while LoudestSample scans the
 * float output before any rounding.
 */
#include "TuneReader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Tools::Tune {

namespace {

struct CSource {
    const std::string* bytes;
    size_t position;
};

size_t Read(void* destination, size_t size, size_t count, void* data) {
    auto* source = static_cast<CSource*>(data);
    // The read is clamped to the bytes that are left, so a read at the end returns 0, which the
    // library takes as the end of the data.
    const size_t n = std::min(size * count, source->bytes->size() - source->position);
    std::memcpy(destination, source->bytes->data() + source->position, n);
    source->position += n;
    // The result counts whole items: size 1 and count 4096 with 100 bytes left give 100. A size of
    // 0 returns 0 rather than dividing.
    return size == 0 ? 0 : n / size;
}

int Seek(void* data, ogg_int64_t offset, int whence) {
    auto* source = static_cast<CSource*>(data);
    const ogg_int64_t base = whence == SEEK_SET ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(source->position)
                                                  : static_cast<ogg_int64_t>(source->bytes->size());
    const ogg_int64_t target = base + offset;
    // A target before the start or past the end is refused with -1; a seek exactly to the end is
    // allowed.
    if (target < 0 || target > static_cast<ogg_int64_t>(source->bytes->size())) return -1;
    source->position = static_cast<size_t>(target);
    return 0;
}

long Tell(void* data) { return static_cast<long>(static_cast<CSource*>(data)->position); }

// A tune opened for decoding from memory, closed whatever happens.
class COpenTune {
public:
    explicit COpenTune(const std::string& bytes) : m_source{&bytes, 0} {
        // There is no close callback, because the decoder does not own the bytes.
        const ov_callbacks callbacks{Read, Seek, nullptr, Tell};
        if (ov_open_callbacks(&m_source, &m_file, nullptr, 0, callbacks) != 0)
            throw std::runtime_error("not an Ogg Vorbis tune");
    }
    COpenTune(const COpenTune&) = delete;
    COpenTune& operator=(const COpenTune&) = delete;
    ~COpenTune() { ov_clear(&m_file); }

    OggVorbis_File* File() { return &m_file; }

private:
    CSource m_source;
    OggVorbis_File m_file{};
};

}  // namespace

int64_t CDecodedTune::ClippedSamples() const {
    return std::count_if(samples.begin(), samples.end(),
                         [](int16_t sample) { return sample == INT16_MAX || sample == INT16_MIN; });
}

int CDecodedTune::Loudest() const {
    int loudest = 0;
    for (const int16_t sample : samples) loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    return loudest;
}

CDecodedTune DecodeTune(const std::string& bytes) {
    COpenTune open(bytes);
    CDecodedTune tune;
    // -1 asks for the info of the current logical bitstream.
    const vorbis_info* info = ov_info(open.File(), -1);
    tune.rate = static_cast<int>(info->rate);
    tune.channels = info->channels;
    char chunk[4096];
    int bitstream = 0;
    for (;;) {
        // The arguments ask for little-endian (0), 2-byte words, signed (1) samples; got counts
        // bytes, not samples.
        const long got = ov_read(open.File(), chunk, sizeof chunk, 0, 2, 1, &bitstream);
        // OV_HOLE marks a gap in the data and decoding goes on past it. 0 ends the loop at the end
        // of the tune, and other negative codes also end it, returning what was decoded so far.
        if (got == OV_HOLE) continue;
        if (got <= 0) break;
        const size_t old = tune.samples.size();
        // Two bytes make one sample: 4096 bytes become 2048 values.
        tune.samples.resize(old + static_cast<size_t>(got) / 2);
        std::memcpy(tune.samples.data() + old, chunk, static_cast<size_t>(got));
    }
    return tune;
}

double LoudestSample(const std::string& bytes) {
    COpenTune open(bytes);
    const int channels = ov_info(open.File(), -1)->channels;
    double loudest = 0.0;
    float** pcm = nullptr;
    int bitstream = 0;
    for (;;) {
        // Here got counts frames per channel, up to 4096, and pcm[channel][i] holds the samples
        // unclipped.
        const long got = ov_read_float(open.File(), &pcm, 4096, &bitstream);
        if (got == OV_HOLE) continue;
        if (got <= 0) break;
        // The maximum magnitude is taken across all channels, so it can exceed 1 where the decoded
        // sound goes past full scale.
        for (int channel = 0; channel < channels; ++channel)
            for (long i = 0; i < got; ++i) loudest = std::max(loudest, std::fabs(static_cast<double>(pcm[channel][i])));
    }
    return loudest;
}

}  // namespace Tools::Tune
