/*
 * Adapts vorbisfile to a tune held in memory. Read, SeekSource and Tell are static callbacks
 * working on the Source passed as the datasource pointer, and Open registers them with
 * ov_open_callbacks. Decode pulls chunks of up to 4096 bytes from ov_read into m_cBuffer and
 * copies them out, carrying any unused rest to the next call in m_iPendingOffset and
 * m_iPendingBytes. m_bDecoding gates decoding: Open sets it, while the stream's end, Close or a
 * failed Seek clear it, and from then on Decode only zero-fills.
 */
#include "Sound/CKWTuneDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"

namespace Kabelwurm::Sound {

namespace {

// Decoder errors in a row after which a request ends in silence.
constexpr int kMaxDecodeErrors = 8;

}  // namespace

size_t CKWTuneDecoder::Read(void* destination, size_t size, size_t count, void* data) {
    auto* source = static_cast<Source*>(data);
    // Copies at most what is left. With 1000 bytes left, a request for 4096 copies 1000, and the
    // next call returns 0, which vorbisfile takes as the end of the data.
    const size_t n = std::min(size * count, static_cast<size_t>(source->size - source->position));
    std::memcpy(destination, source->data + source->position, n);
    source->position += static_cast<int64_t>(n);
    return n;
}

int CKWTuneDecoder::SeekSource(void* data, ogg_int64_t offset, int origin) {
    auto* source = static_cast<Source*>(data);
    int64_t position = 0;
    if (origin == SEEK_SET) position = offset;
    if (origin == SEEK_CUR) position = source->position + offset;
    // The end reference is the last byte, and the end itself is no position:
    // the decoder finds the last page all the same.
    if (origin == SEEK_END) position = source->size - 1 + offset;
    // With size 10, SEEK_END with offset 0 lands on 9; anything outside 0 to 9 returns -1, telling
    // vorbisfile the seek failed.
    if (position < 0 || position >= source->size) return -1;
    source->position = position;
    return 0;
}

long CKWTuneDecoder::Tell(void* data) { return static_cast<long>(static_cast<Source*>(data)->position); }

bool CKWTuneDecoder::Open(const void* data, int64_t size) {
    // A previous tune is cleared first, so a failed open leaves nothing open.
    Close();
    if (data == nullptr || size < 0) return false;
    m_CSource = Source{static_cast<const char*>(data), size, 0};
    // There is no close callback: the bytes belong to the caller, so there is nothing to close
    // here.
    const ov_callbacks callbacks{Read, SeekSource, nullptr, Tell};
    if (ov_open_callbacks(&m_CSource, &m_CFile, nullptr, 0, callbacks) != 0) {
        std::fputs("Input does not appear to be an Ogg bitstream.\n", stderr);
        return false;
    }
    // m_bOpen is set before the format check, so the Close below also clears the vorbis file.
    m_bOpen = true;
    const vorbis_info* info = ov_info(&m_CFile, -1);
    if (info->channels < 1 || info->channels > 8 || info->rate < 100 || info->rate > 65535) {
        std::fprintf(stderr, "Unsupported sound format: %d channels, %ldHz\n", info->channels, info->rate);
        Close();
        return false;
    }
    m_iRate = static_cast<int>(info->rate);
    m_iChannels = info->channels;
    m_bDecoding = true;
    return true;
}

void CKWTuneDecoder::Close() {
    if (m_bOpen) ov_clear(&m_CFile);
    m_bOpen = false;
    m_bDecoding = false;
    m_iPendingBytes = 0;
}

void CKWTuneDecoder::Describe() {
    if (!m_bOpen) return;
    const vorbis_comment* comments = ov_comment(&m_CFile, -1);
    Data::CKWString text;
    // A null comment block just skips the comment lines.
    for (int i = 0; comments != nullptr && i < comments->comments; ++i)
        text += Data::KWFormatString("%s\r\n", comments->user_comments[i]);
    text += Data::KWFormatString("Bitstream is %d channel, %dHz\r\n", m_iChannels, m_iRate);
    // ov_pcm_total returns a 64-bit value; going through std::to_string spares the format string
    // its width.
    text += Data::KWFormatString("Decoded length: %s samples\r\n", std::to_string(ov_pcm_total(&m_CFile, -1)).c_str());
    const char* vendor = comments != nullptr && comments->vendor != nullptr ? comments->vendor : "";
    text += Data::KWFormatString("Encoded by: %s\r\n", vendor);
    Common::KWWriteDebug(text.GetText(), static_cast<int>(text.GetLength()));
}

void CKWTuneDecoder::Seek(int64_t frame) {
    m_iPendingBytes = 0;
    if (!m_bOpen) return;
    // Decoding resumes only for a frame inside [0, total) whose ov_pcm_seek succeeds. With 441000
    // frames, Seek(441000) gives silence, while seeking back after the end restarts decoding.
    m_bDecoding = frame >= 0 && frame < ov_pcm_total(&m_CFile, -1) && ov_pcm_seek(&m_CFile, frame) == 0;
}

void CKWTuneDecoder::Decode(int16_t* destination, int sampleCount) {
    auto* out = reinterpret_cast<char*>(destination);
    // Negative counts become 0. The rest of the loop counts in bytes: 1024 sample values are 2048
    // bytes.
    size_t wanted = static_cast<size_t>(std::max(sampleCount, 0)) * kBytesPerSample;
    int errors = 0;
    while (wanted > 0 && m_bDecoding) {
        // The rest of the last chunk goes out first, so decoded bytes are never dropped between
        // calls.
        if (m_iPendingBytes > 0) {
            const size_t n = std::min(wanted, static_cast<size_t>(m_iPendingBytes));
            std::memcpy(out, m_cBuffer + m_iPendingOffset, n);
            out += n;
            wanted -= n;
            m_iPendingOffset += static_cast<int>(n);
            m_iPendingBytes -= static_cast<int>(n);
            continue;
        }
        int bitstream = 0;
        // The arguments ask for little-endian, 2-byte, signed samples, matching the int16_t
        // destination.
        const long got = ov_read(&m_CFile, m_cBuffer, kDecodeBufferBytes, 0, kBytesPerSample, 1, &bitstream);
        // Zero means the stream's end: only silence follows until a Seek succeeds.
        if (got == 0) {
            m_bDecoding = false;
            break;
        }
        if (got < 0) {
            std::fprintf(stderr, "Error in the stream: ret=0x%x", static_cast<unsigned>(got));
            // A hole is skipped; anything else, or errors without end, ends
            // this request in silence rather than looping here.
            if (got != OV_HOLE || ++errors >= kMaxDecodeErrors) break;
            continue;
        }
        // A good chunk ends the error run and becomes the pending rest, which the next pass of the
        // loop copies out.
        errors = 0;
        m_iPendingOffset = 0;
        m_iPendingBytes = static_cast<int>(got);
    }
    // Whatever the tune did not fill, whether after its end, an error or with no tune open, is
    // zeroed.
    std::memset(out, 0, wanted);
}

}  // namespace Kabelwurm::Sound
