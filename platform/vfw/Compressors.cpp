/*
 * Makes the video compressors that turn one picture into one frame of an AVI stream. The input is
 * bottom-up BGR rows, each width * 3 bytes with no padding. MakeCompressor picks by handler code
 * either DibCompressor, which copies rows into DIB padding, or CodecCompressor, which converts
 * with libswscale and encodes with libavcodec. Start must run first: it fills the stream format, a
 * BITMAPINFOHEADER followed by any encoder extra data, and sets up the state that Compress reuses
 * for every picture.
 */
#include "vfw/Compressors.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace plat::vfw {
namespace {

BITMAPINFOHEADER PictureHeader(LONG width, LONG height, DWORD compression, DWORD imageBytes) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // positive: rows bottom-up
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = compression;
    header.biSizeImage = imageBytes;
    return header;
}

// Replaces the whole format with the raw header bytes.
void PutHeader(const BITMAPINFOHEADER& header, std::vector<uint8_t>& format) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    format.assign(bytes, bytes + sizeof header);
}

// Uncompressed rows as a DIB stores them: each padded to a multiple of four
// bytes, bottom row first.
class DibCompressor : public Compressor {
public:
    bool Start(LONG width, LONG height, std::vector<uint8_t>& format, std::string&) override {
        // A width of 3 gives 9-byte rows stored as 12, since DIB rows are padded to multiples of
        // four bytes.
        m_rowBytes = static_cast<size_t>(width) * 3;
        m_storedRowBytes = (m_rowBytes + 3) & ~size_t{3};
        m_height = static_cast<size_t>(height);
        PutHeader(PictureHeader(width, height, BI_RGB, static_cast<DWORD>(m_storedRowBytes * m_height)), format);
        return true;
    }

    bool Compress(const uint8_t* picture, std::vector<uint8_t>& frame, std::string&) override {
        // Zero-filled so the pad bytes of each row are 0. The rows keep their order because the
        // input is already bottom-up.
        frame.assign(m_storedRowBytes * m_height, 0);
        for (size_t row = 0; row < m_height; ++row)
            std::memcpy(&frame[row * m_storedRowBytes], picture + row * m_rowBytes, m_rowBytes);
        return true;
    }

private:
    size_t m_rowBytes = 0;
    size_t m_storedRowBytes = 0;
    size_t m_height = 0;
};

std::string AvError(const char* what, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return std::string(what) + ": " + text;
}

// The libav free functions take the pointer's address, so these adapt them for unique_ptr.
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// An intra-only encoder of libavcodec, fed through libswscale, which turns
// the bottom-up picture upright into the encoder's pixel format.
class CodecCompressor : public Compressor {
public:
    CodecCompressor(AVCodecID codec, AVPixelFormat pixels, FOURCC code, DWORD quality)
        : m_codec(codec), m_pixels(pixels), m_code(code), m_quality(quality) {}

    bool Start(LONG width, LONG height, std::vector<uint8_t>& format, std::string& cause) override {
        // Of the libraries' own messages (which go to stderr) only errors are
        // kept, as detail beside the layer's line; their warnings are noise.
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec* encoder = avcodec_find_encoder(m_codec);
        if (encoder == nullptr) {
            cause = "the encoder is missing from libavcodec";
            return false;
        }
        m_context.reset(avcodec_alloc_context3(encoder));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_context || !m_frame || !m_packet) {
            cause = "out of memory";
            return false;
        }
        m_context->width = width;
        m_context->height = height;
        m_context->pix_fmt = m_pixels;
        m_context->time_base = AVRational{1, 60};
        // gop_size 0 makes every frame an intra frame, and without B-frames each frame's packet
        // comes out at once. Compress relies on this by taking exactly one packet per picture.
        m_context->gop_size = 0;
        m_context->max_b_frames = 0;
        // One thread: a threaded encoder holds frames back.
        m_context->thread_count = 1;
        if (m_codec == AV_CODEC_ID_MJPEG) {
            // Quality 10000 is the finest quantiser (1), 0 the coarsest (31).
            m_context->flags |= AV_CODEC_FLAG_QSCALE;
            // Quality 10000 gives 1 + 0 = 1, 5000 gives 1 + 150000 / 10000 = 16 and 0 gives 31;
            // FF_QP2LAMBDA scales that into the encoder's units.
            m_context->global_quality = FF_QP2LAMBDA * static_cast<int>(1 + (10000 - m_quality) * 30 / 10000);
            // Full range, matching the YUVJ420P pixels that MakeCompressor picks for MJPEG.
            m_context->color_range = AVCOL_RANGE_JPEG;
        }
        int result = avcodec_open2(m_context.get(), encoder, nullptr);
        if (result < 0) {
            cause = AvError("opening the encoder", result);
            return false;
        }
        m_frame->format = m_pixels;
        m_frame->width = width;
        m_frame->height = height;
        // Buffers for the converted picture, reused by every Compress.
        result = av_frame_get_buffer(m_frame.get(), 0);
        if (result < 0) {
            cause = AvError("allocating a frame", result);
            return false;
        }
        m_scaler.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, m_pixels,
                                      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
        if (!m_scaler) {
            cause = "libswscale cannot convert to the encoder's pixels";
            return false;
        }
        m_rowBytes = static_cast<int>(width) * 3;
        m_height = static_cast<int>(height);
        // biSizeImage here is the size of the raw picture, without row padding.
        PutHeader(PictureHeader(width, height, m_code, static_cast<DWORD>(m_rowBytes) * m_height), format);
        // Any configuration the encoder puts in extradata follows the header in the format.
        format.insert(format.end(), m_context->extradata, m_context->extradata + m_context->extradata_size);
        return true;
    }

    bool Compress(const uint8_t* picture, std::vector<uint8_t>& frame, std::string& cause) override {
        // The encoder may still reference the frame's buffers, so they are made writable before
        // the next conversion into them.
        int result = av_frame_make_writable(m_frame.get());
        if (result < 0) {
            cause = AvError("preparing a frame", result);
            return false;
        }
        // Read from the top row (stored last) upwards.
        const uint8_t* rows[1] = {picture + static_cast<size_t>(m_height - 1) * m_rowBytes};
        // A negative stride walks upward. With height 2 and 9-byte rows, scaling reads picture + 9
        // first and picture + 0 second, giving an upright frame.
        const int strides[1] = {-m_rowBytes};
        sws_scale(m_scaler.get(), rows, strides, 0, m_height, m_frame->data, m_frame->linesize);
        // One tick of the 1/60 time base per picture: 0, 1, 2 and so on.
        m_frame->pts = m_nextTime++;
        result = avcodec_send_frame(m_context.get(), m_frame.get());
        // Exactly one packet is taken per picture, so any negative result from either call,
        // including a request for more input, ends the call with a cause.
        if (result >= 0) result = avcodec_receive_packet(m_context.get(), m_packet.get());
        if (result < 0) {
            cause = AvError("encoding", result);
            return false;
        }
        frame.assign(m_packet->data, m_packet->data + m_packet->size);
        // The packet is copied out and released so the next receive starts from an empty packet.
        av_packet_unref(m_packet.get());
        return true;
    }

private:
    AVCodecID m_codec;
    AVPixelFormat m_pixels;
    FOURCC m_code;
    DWORD m_quality;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> m_context;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet;
    std::unique_ptr<SwsContext, ScalerDeleter> m_scaler;
    int m_rowBytes = 0;
    int m_height = 0;
    int64_t m_nextTime = 0;
};

}  // namespace

std::unique_ptr<Compressor> MakeCompressor(FOURCC handler, DWORD quality) {
    // Clamped so that the MJPEG mapping stays within 1 to 31.
    quality = std::min<DWORD>(quality, 10000);
    switch (handler) {
        // 0 and kCompressorDib both mean uncompressed rows; an unknown code gives nullptr.
        case 0:
        case kCompressorDib:
            return std::make_unique<DibCompressor>();
        case kCompressorMjpeg:
            // MJPEG gets full-range 4:2:0 YUV, while FFV1 takes BGR with an unused fourth byte.
            return std::make_unique<CodecCompressor>(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, kCompressorMjpeg,
                                                     quality);
        case kCompressorFfv1:
            return std::make_unique<CodecCompressor>(AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, kCompressorFfv1, quality);
        default:
            return nullptr;
    }
}

}  // namespace plat::vfw
