/*
 * Encodes synthetic tunes to Ogg Vorbis in memory with libvorbisenc, feeding the values of
 * TuneSample in blocks to a CEncoder that wraps the encoder and Ogg stream state. CEncoder's calls
 * must come in order: construct it, Begin, then Buffer and Wrote for each block, Wrote(0), and
 * finally Finish. EncodeTune encodes the tune and decodes the result with LoudestSample. If the
 * loudest decoded sample reaches kClipping, it encodes again with a smaller gain, up to kPasses
 * times. WriteTune stores the final bytes in a file.
 */
#include "TuneWriter.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "TuneReader.h"

namespace Tools::Tune {

namespace {

// This is the number of frames handed to the encoder at a time; the last block of a tune may be
// shorter.
constexpr int kFramesPerBlock = 1024;

// A decoded sample this loud meets full scale, however a decoder rounds it
// to 16 bits. A tune that reaches it is encoded again, scaled so that its
// loudest sample comes to kAim; the second pass lands within a few hundredths
// of that, and kPasses bounds the passes all the same.
constexpr double kClipping = 0.99;
constexpr double kAim = 0.9;
constexpr int kPasses = 4;

// Owns the encoder's state from set-up to the end, whatever happens between.
class CEncoder {
public:
    // If the encoder refuses the format, only m_info has been set up, so only it is cleared before
    // the throw; the destructor does not run when a constructor throws.
    CEncoder(int channels, int rate, float quality) {
        vorbis_info_init(&m_info);
        if (vorbis_encode_init_vbr(&m_info, channels, rate, quality) != 0) {
            vorbis_info_clear(&m_info);
            throw std::runtime_error("the Vorbis encoder refuses " + std::to_string(channels) + " channels at " +
                                     std::to_string(rate) + " Hz");
        }
        vorbis_comment_init(&m_comment);
        vorbis_comment_add_tag(&m_comment, "ENCODER", "gropfel tunegen");
        vorbis_analysis_init(&m_dsp, &m_info);
        vorbis_block_init(&m_dsp, &m_block);
    }
    CEncoder(const CEncoder&) = delete;
    CEncoder& operator=(const CEncoder&) = delete;
    ~CEncoder() {
        ogg_stream_clear(&m_stream);
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }

    void Begin(int serial) {
        // m_stream is first set up here, so Begin must come before any Wrote or Finish.
        ogg_stream_init(&m_stream, serial);
        ogg_packet header, comments, codebooks;
        // The three header packets are produced before any audio. Flushing them puts them on their
        // own pages, so the audio starts on a fresh page as the Vorbis format requires.
        vorbis_analysis_headerout(&m_dsp, &m_comment, &header, &comments, &codebooks);
        ogg_stream_packetin(&m_stream, &header);
        ogg_stream_packetin(&m_stream, &comments);
        ogg_stream_packetin(&m_stream, &codebooks);
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0) Append(page);
    }

    float** Buffer(int frames) { return vorbis_analysis_buffer(&m_dsp, frames); }

    // Hands over the frames written into the buffer (0 ends the tune) and
    // collects the pages that are complete.
    void Wrote(int frames) {
        vorbis_analysis_wrote(&m_dsp, frames);
        // blockout returns 1 for as long as the encoder has a block ready for analysis.
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            vorbis_analysis(&m_block, nullptr);
            // The block passes through bitrate management, and the packets it releases are fed
            // into the Ogg stream.
            vorbis_bitrate_addblock(&m_block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet) != 0) {
                ogg_stream_packetin(&m_stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&m_stream, &page) != 0) Append(page);
            }
        }
    }

    std::string Finish() {
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0) Append(page);
        // The bytes are moved out, leaving m_bytes in a moved-from state.
        return std::move(m_bytes);
    }

private:
    void Append(const ogg_page& page) {
        m_bytes.append(reinterpret_cast<const char*>(page.header), page.header_len);
        m_bytes.append(reinterpret_cast<const char*>(page.body), page.body_len);
    }

    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    ogg_stream_state m_stream{};
    std::string m_bytes;
};

// The tune's samples times the gain, encoded.
std::string Encode(const CTuneRecipe& recipe, double gain) {
    CEncoder encoder(recipe.channels, recipe.rate, recipe.quality);
    encoder.Begin(recipe.serial);
    // The total is rounded to whole frames: 0.5 s at 44100 Hz gives 22050 frames, which is 21
    // blocks of 1024 and one of 546.
    const int64_t total = std::llround(recipe.seconds * recipe.rate);
    for (int64_t frame = 0; frame < total; frame += kFramesPerBlock) {
        const int frames = static_cast<int>(std::min<int64_t>(kFramesPerBlock, total - frame));
        float** buffer = encoder.Buffer(frames);
        for (int channel = 0; channel < recipe.channels; ++channel)
            for (int i = 0; i < frames; ++i)
                buffer[channel][i] = static_cast<float>(gain * TuneSample(recipe, channel, frame + i));
        encoder.Wrote(frames);
    }
    // A count of 0 marks the end of the tune, so the encoder releases its last packets.
    encoder.Wrote(0);
    return encoder.Finish();
}

}  // namespace

double TuneSample(const CTuneRecipe& recipe, int channel, int64_t frame) {
    const double seconds = static_cast<double>(frame) / recipe.rate;
    // A click lasts from its start for under 1 ms and overrides the tone in every channel. At 1000
    // Hz a click at 0.010 covers only frame 10.
    for (double click : recipe.clicks)
        if (seconds >= click && seconds < click + 0.001) return 1.0;
    if (recipe.frequencies.empty()) return 0.0;
    // A channel beyond the list takes its last frequency; a frequency of 0 gives sin(0) = 0, which
    // is silence.
    const size_t index = std::min(static_cast<size_t>(channel), recipe.frequencies.size() - 1);
    return recipe.amplitude * std::sin(2.0 * std::numbers::pi * recipe.frequencies[index] * seconds);
}

std::string EncodeTune(const CTuneRecipe& recipe) {
    if (recipe.seconds < 0.0) throw std::runtime_error("a tune cannot last a negative time");
    double gain = 1.0;
    // Each pass encodes the whole tune again from scratch.
    for (int pass = 0; pass < kPasses; ++pass) {
        std::string bytes = Encode(recipe, gain);
        const double loudest = LoudestSample(bytes);
        if (loudest < kClipping) return bytes;
        // If the loudest sample is 1.2, the gain becomes 0.75 so that the next pass aims at 0.9. A
        // first pass already below 0.99 returns at gain 1 unchanged.
        gain *= kAim / loudest;
    }
    throw std::runtime_error("the tune still reaches full scale after " + std::to_string(kPasses) + " encodings");
}

void WriteTune(const CTuneRecipe& recipe, const std::string& path) {
    const std::string bytes = EncodeTune(recipe);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failure to open or to write the file leaves the stream failed, and the flush result
    // reports it.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace Tools::Tune
