#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>

namespace Kabelwurm::Sound {

// Decodes an Ogg Vorbis tune held in memory into 16-bit sample values, from
// any sample frame on. The caller keeps the bytes alive while the tune is
// open. After the tune's end, and while no tune is open, it gives silence.
class CKWTuneDecoder {
public:
    // Bytes of one decoded sample value.
    static constexpr int kBytesPerSample = 2;

    CKWTuneDecoder() = default;
    CKWTuneDecoder(const CKWTuneDecoder&) = delete;
    CKWTuneDecoder& operator=(const CKWTuneDecoder&) = delete;
    ~CKWTuneDecoder() { Close(); }

    // False, with a line on stderr, for bytes that are no Ogg Vorbis stream
    // or a format outside 1 to 8 channels and 100 to 65535 Hz.
    bool Open(const void* data, int64_t size);
    void Close();
    bool IsOpen() const { return m_bOpen; }
    int GetRate() const { return m_iRate; }
    int GetChannels() const { return m_iChannels; }
    // Writes the tune's comments, format, length and encoder to the debug
    // log: they are details for the curious, not news for every run.
    void Describe();
    // Goes to a sample frame; at or past the end (or when the stream cannot
    // seek) what follows is silence.
    void Seek(int64_t frame);
    // The next sample values (a whole number of frames is the caller's
    // business): the tune, then silence.
    void Decode(int16_t* destination, int sampleCount);

private:
    // The tune's bytes as the decoder reads them.
    struct Source {
        const char* data = nullptr;
        int64_t size = 0;
        int64_t position = 0;
    };
    static size_t Read(void* destination, size_t size, size_t count, void* source);
    static int SeekSource(void* source, ogg_int64_t offset, int origin);
    static long Tell(void* source);

    static constexpr int kDecodeBufferBytes = 4096;

    Source m_CSource;
    OggVorbis_File m_CFile{};
    bool m_bOpen = false;
    // False after the tune's end or a failed seek: only silence follows.
    bool m_bDecoding = false;
    int m_iRate = 0;
    int m_iChannels = 0;
    // What is left of the last decoded chunk, at its offset in the buffer.
    int m_iPendingOffset = 0;
    int m_iPendingBytes = 0;
    char m_cBuffer[kDecodeBufferBytes] = {};
};

}  // namespace Kabelwurm::Sound
