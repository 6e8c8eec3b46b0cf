#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "capture/AudioResampler.h"
#include "capture/VideoEncoder.h"
#include "core/EngineLog.h"
#include "vfw/vfw.h"

namespace vorlak {

// Records into numbered AVI files, "bla.01.avi", "bla.02.avi" ... in the
// video folder: the pictures compressed with the chosen compressor, the
// sound as 16-bit stereo PCM. A new file is started before a frame once the
// current one holds the split size (below 2 GiB by default), so that every
// file stays readable by 32-bit AVI readers.
//
// The sound stream is made at the first WriteAudio (one without frames
// makes just the stream), at the rate of the sound given then, with silence
// for the frames already recorded. Sound in another
// format is converted to the stream's; sound in a format the converter does
// not take is recorded as silence of the same length.
//
// A failing file operation writes one line to the error log and stderr and
// closes the file; nothing more is recorded after it. Every operation takes
// the encoder's lock.
class AVIVideoEncoderVFW final : public VideoEncoder {
public:
    static constexpr int64_t kSplitBytes = 0x70800000;

    AVIVideoEncoderVFW(float framesPerSecond, FOURCC compressor, int32_t quality, int64_t splitBytes = kSplitBytes);
    ~AVIVideoEncoderVFW() override;
    AVIVideoEncoderVFW(const AVIVideoEncoderVFW&) = delete;
    AVIVideoEncoderVFW& operator=(const AVIVideoEncoderVFW&) = delete;

    void SetFrameSize(int width, int height) override;
    void WriteFrame(const void* pixels) override;
    bool SetAudioFormat(const WAVEFORMATEX& format) override;
    void GetAudioFormat(WAVEFORMATEX& format) override;
    void WriteAudio(const void* samples, int frames) override;
    std::vector<std::string> Files() const override;

private:
    void OpenFile();
    void CloseFile();
    void SetVideoFormat();
    void CreateAudioStream(const WAVEFORMATEX& format);
    // Appends 16-bit stereo frames to the sound stream.
    void WriteStreamFrames(const void* frames, int count);
    void WriteSilence(int64_t frames);
    // True when the call failed: the failure is logged and the file closed.
    bool Failed(HRESULT result, const char* operation);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_videoFramesWritten = 0;
    int32_t m_soundFramesWritten = 0;
    float m_framesPerSecond;

    mutable std::recursive_mutex m_lock;
    ComHolder<IAVIFile> m_file;
    ComHolder<IAVIStream> m_video;
    ComHolder<IAVIStream> m_compressed;
    ComHolder<IAVIStream> m_sound;
    WAVEFORMATEX m_sourceFormat{};
    std::string m_baseName;
    std::string m_fileName;
    // Every file opened, as a path.
    std::vector<std::string> m_files;
    int32_t m_fileNumber = 1;
    FOURCC m_compressor;
    int32_t m_quality;
    int64_t m_splitBytes;
    int64_t m_bytesWritten = 0;
    bool m_converterReady = false;
    AudioResampler m_resampler;
    WAVEFORMATEX m_streamFormat{};
    std::vector<int16_t> m_conversion;
    bool m_videoFormatSet = false;
};

}  // namespace vorlak
