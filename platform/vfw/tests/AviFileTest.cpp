#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/LogSink.h"
#include "os/TestSupport.h"
#include "vfw/TestSupport.h"
#include "vfw/vfw.h"

using plat::os::testing::ScopedEnvironment;
using plat::os::testing::TemporaryDirectory;
using plat::vfw::testing::AviContents;
using plat::vfw::testing::AviStream;
using plat::vfw::testing::ReadAvi;

namespace {

std::vector<std::string> g_logLines;
void CollectLine(const char* line) { g_logLines.emplace_back(line); }

// Collects the layer's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        g_logLines.clear();
        m_previous = plat::os::SetLogSink(&CollectLine);
    }
    ~LogCapture() { plat::os::SetLogSink(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

private:
    plat::os::LogSink m_previous = nullptr;
};

constexpr DWORD kRate = 44100;
constexpr WAVEFORMATEX kStereo{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};

// Frame k of a known animation: smooth gradients (so that a lossy
// compressor keeps them close) that differ per channel, row and column, and
// move with k. Rows bottom-up, packed.
std::vector<uint8_t> Picture(int width, int height, int k) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const int y = height - 1 - row;  // from the top
            uint8_t* pixel = &pixels[(static_cast<size_t>(row) * width + x) * 3];
            pixel[0] = static_cast<uint8_t>(x * 200 / width + k);
            pixel[1] = static_cast<uint8_t>(y * 200 / height + 2 * k);
            pixel[2] = static_cast<uint8_t>(40 + 5 * k);
        }
    return pixels;
}

// Sample frames [first, first + count) of a known stereo signal.
std::vector<int16_t> Signal(uint32_t first, uint32_t count) {
    std::vector<int16_t> samples;
    for (uint32_t i = first; i < first + count; ++i) {
        samples.push_back(static_cast<int16_t>(i * 37));
        samples.push_back(static_cast<int16_t>(~(i * 11)));
    }
    return samples;
}

// The sample frames of sound that belong to video frame k at 60 per second.
uint32_t SoundStart(int k) { return static_cast<uint32_t>(uint64_t{static_cast<uint64_t>(k)} * kRate / 60); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a command through the shell; its standard output, and whether it
// ended well.
bool RunCommand(const std::string& command, std::string& output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    return pclose(pipe) == 0;
}

bool HaveFfmpeg() {
    std::string ignored;
    return RunCommand("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1", ignored);
}

// One file recorded through the functions as the engine calls them: a video
// stream made compressed, its picture format set before the first frame, and
// a sound stream created late, after `soundFrom` frames, with silence for
// the frames before it so that sound time t stays at sample t x rate.
class Recording {
public:
    Recording(const char* name, FOURCC compressor, int width, int height)
        : m_width(width), m_height(height) {
        AVIFileInit();
        EXPECT_EQ(AVIFileOpenA(&m_file, name, OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
        if (m_file == nullptr) return;
        AVISTREAMINFOA video{};
        video.fccType = streamtypeVIDEO;
        video.dwScale = 10000;
        video.dwRate = 600000;  // 60 frames per second
        std::strcpy(video.szName, "Video");  // no rectangle or buffer size yet: the size comes later
        EXPECT_EQ(AVIFileCreateStreamA(m_file, &m_video, &video), AVIERR_OK);
        AVICOMPRESSOPTIONS options{};
        options.fccType = streamtypeVIDEO;
        options.fccHandler = compressor;
        options.dwQuality = 10000;
        EXPECT_EQ(AVIMakeCompressedStream(&m_compressed, m_video, &options, nullptr), AVIERR_OK);
        BITMAPINFOHEADER picture{40, width, height, 1, 24, BI_RGB, static_cast<DWORD>(width * height * 3), 0, 0, 0, 0};
        EXPECT_EQ(AVIStreamSetFormat(m_compressed, 0, &picture, sizeof picture), AVIERR_OK);
    }
    ~Recording() { Close(); }

    // Returns what the frame write returned; bytes stored go to stored.
    HRESULT WriteFrame(int k, LONG* stored = nullptr) {
        std::vector<uint8_t> pixels = Picture(m_width, m_height, k);
        return AVIStreamWrite(m_compressed, m_frames++, 1, pixels.data(), static_cast<LONG>(pixels.size()), 0,
                              nullptr, stored);
    }

    void AddSound() {
        AVISTREAMINFOA sound{};
        sound.fccType = streamtypeAUDIO;
        sound.dwScale = 1;
        sound.dwRate = kRate;
        sound.dwSuggestedBufferSize = kStereo.nAvgBytesPerSec;
        sound.dwSampleSize = kStereo.nBlockAlign;
        std::strcpy(sound.szName, "Audio");
        ASSERT_EQ(AVIFileCreateStreamA(m_file, &m_sound, &sound), AVIERR_OK);
        WAVEFORMATEX format = kStereo;
        ASSERT_EQ(AVIStreamSetFormat(m_sound, 0, &format, sizeof format), AVIERR_OK);
    }

    // The signal's samples [first, first + count).
    HRESULT WriteSound(uint32_t first, uint32_t count, LONG* stored = nullptr) {
        std::vector<int16_t> samples = Signal(first, count);
        const HRESULT result = AVIStreamWrite(m_sound, m_soundFrames, static_cast<LONG>(count), samples.data(),
                                              static_cast<LONG>(count * 4), 0, nullptr, stored);
        if (result == AVIERR_OK) m_soundFrames += count;
        return result;
    }

    // Frames [first, end) with their sound; the sound stream is created at
    // frame soundFrom. Stops at the first failure and returns it.
    HRESULT Record(int first, int end, int soundFrom) {
        for (int k = first; k < end; ++k) {
            if (HRESULT result = WriteFrame(k); result != AVIERR_OK) return result;
            if (k < soundFrom) continue;
            if (m_sound == nullptr) {
                AddSound();
                const std::vector<int16_t> silence(SoundStart(k) * 2, 0);
                if (HRESULT result = AVIStreamWrite(m_sound, 0, static_cast<LONG>(SoundStart(k)),
                                                    const_cast<int16_t*>(silence.data()),
                                                    static_cast<LONG>(silence.size() * 2), 0, nullptr, nullptr);
                    result != AVIERR_OK)
                    return result;
                m_soundFrames = SoundStart(k);
            }
            if (HRESULT result = WriteSound(SoundStart(k), SoundStart(k + 1) - SoundStart(k)); result != AVIERR_OK)
                return result;
        }
        return AVIERR_OK;
    }

    void Close() {
        // The engine's order: sound, compressed, video, file.
        AVIStreamRelease(m_sound);
        AVIStreamRelease(m_compressed);
        AVIStreamRelease(m_video);
        AVIFileRelease(m_file);
        m_sound = m_compressed = m_video = nullptr;
        m_file = nullptr;
        AVIFileExit();
    }

    PAVIFILE m_file = nullptr;
    PAVISTREAM m_video = nullptr;
    PAVISTREAM m_compressed = nullptr;
    PAVISTREAM m_sound = nullptr;
    int m_width;
    int m_height;
    LONG m_frames = 0;
    uint32_t m_soundFrames = 0;
};

// The sound of the first frames that had none is silence.
std::vector<int16_t> ExpectedSound(int frames, int soundFrom) {
    std::vector<int16_t> sound(SoundStart(soundFrom) * 2, 0);
    const std::vector<int16_t> rest = Signal(SoundStart(soundFrom), SoundStart(frames) - SoundStart(soundFrom));
    sound.insert(sound.end(), rest.begin(), rest.end());
    return sound;
}

struct CodecCase {
    const char* name;
    FOURCC compressor;
    const char* handler;   // in the stream header
    const char* chunkId;   // of the video chunks
    const char* decoder;   // as ffprobe names it
    int largestError;      // per colour value after decoding
};

class RecordingTest : public testing::TestWithParam<CodecCase> {};

// A recording of a known animation and signal, with a late sound stream,
// read back by our reader and by ffprobe and ffmpeg: counts, rates, sizes,
// formats and the decoded pixels and samples. The odd picture size makes
// DIB rows need padding.
TEST_P(RecordingTest, FilesHoldTheFramesAndTheSoundAsWritten) {
    const CodecCase& codec = GetParam();
    TemporaryDirectory folder;
    ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", folder.Path().c_str());
    constexpr int kWidth = 37, kHeight = 22, kFrames = 12, kSoundFrom = 2;
    {
        LogCapture log;
        Recording recording("c:\\tmp\\bla.01.avi", codec.compressor, kWidth, kHeight);
        ASSERT_EQ(recording.Record(0, kFrames, kSoundFrom), AVIERR_OK);
        recording.Close();
        EXPECT_TRUE(g_logLines.empty()) << g_logLines.front();
    }
    const std::string path = folder / "bla.01.avi";

    AviContents avi;
    ASSERT_EQ(ReadAvi(path, avi), "");
    EXPECT_TRUE(avi.indexed);
    EXPECT_EQ(avi.totalFrames, static_cast<uint32_t>(kFrames));
    EXPECT_EQ(avi.microSecondsPerFrame, 16667u);
    EXPECT_EQ(avi.width, static_cast<uint32_t>(kWidth));
    EXPECT_EQ(avi.height, static_cast<uint32_t>(kHeight));
    ASSERT_EQ(avi.streams.size(), 2u);
    const AviStream& video = avi.streams[0];
    EXPECT_EQ(video.type, "vids");
    EXPECT_EQ(video.handler, codec.handler);
    EXPECT_EQ(video.scale, 10000u);
    EXPECT_EQ(video.rate, 600000u);
    EXPECT_EQ(video.length, static_cast<uint32_t>(kFrames));
    EXPECT_EQ(video.name, "Video");
    const int16_t frame[4] = {0, 0, kWidth, kHeight};
    EXPECT_TRUE(std::equal(frame, frame + 4, video.frame));
    size_t largestChunk = 0;
    for (const auto& chunk : video.chunks) largestChunk = std::max(largestChunk, chunk.size());
    EXPECT_EQ(video.suggestedBufferSize, largestChunk);
    const AviStream& sound = avi.streams[1];
    EXPECT_EQ(sound.type, "auds");
    EXPECT_EQ(sound.rate, kRate);
    EXPECT_EQ(sound.sampleSize, 4u);
    EXPECT_EQ(sound.length, SoundStart(kFrames));
    ASSERT_EQ(sound.format.size(), sizeof(WAVEFORMATEX));
    EXPECT_EQ(std::memcmp(sound.format.data(), &kStereo, sizeof kStereo), 0);
    // The late sound stream's silence comes in the first sound chunk, after
    // the frames it stands for.
    ASSERT_GE(avi.chunkIds.size(), 4u);
    EXPECT_EQ(avi.chunkIds[0], codec.chunkId);
    EXPECT_EQ(avi.chunkIds[1], codec.chunkId);
    EXPECT_EQ(avi.chunkIds[2], codec.chunkId);
    EXPECT_EQ(avi.chunkIds[3], "01wb");

    std::vector<uint8_t> stored;
    for (const auto& chunk : sound.chunks) stored.insert(stored.end(), chunk.begin(), chunk.end());
    const std::vector<int16_t> expectedSound = ExpectedSound(kFrames, kSoundFrom);
    ASSERT_EQ(stored.size(), expectedSound.size() * 2);
    EXPECT_EQ(std::memcmp(stored.data(), expectedSound.data(), stored.size()), 0);
    if (codec.compressor == kCompressorDib) {
        // Rows of 37 x 3 = 111 bytes are stored padded to 112.
        const std::vector<uint8_t> picture = Picture(kWidth, kHeight, 5);
        ASSERT_EQ(video.chunks[5].size(), 112u * kHeight);
        for (int row = 0; row < kHeight; ++row)
            EXPECT_EQ(std::memcmp(&video.chunks[5][row * 112], &picture[row * 111], 111), 0) << "row " << row;
    }

    if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is missing: scripts/install-deps.sh installs them";
    std::string probe;
    ASSERT_TRUE(RunCommand("ffprobe -v error -count_frames -show_entries "
                    "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels,"
                    "sample_fmt -of default=noprint_wrappers=1 '" +
                        path + "'",
                    probe));
    const std::string expectedProbe =
        std::string("codec_name=") + codec.decoder + "\ncodec_type=video\nwidth=37\nheight=22\n" +
        "r_frame_rate=60/1\nnb_read_frames=12\ncodec_name=pcm_s16le\ncodec_type=audio\n" +
        "sample_fmt=s16\nsample_rate=44100\nchannels=2\nr_frame_rate=0/0\n";
    // The sound's length is checked on its decoded samples below.
    EXPECT_EQ(probe.substr(0, expectedProbe.size()), expectedProbe) << probe;

    // Decoded by ffmpeg: upright rows of blue, green, red, and the samples.
    std::string ignored;
    const std::string pictures = folder / "pictures.raw";
    const std::string samples = folder / "samples.raw";
    ASSERT_TRUE(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -f rawvideo -pix_fmt bgr24 '" + pictures +
                        "' -map 0:a -f s16le '" + samples + "'",
                    ignored));
    const std::vector<uint8_t> decoded = ReadBytes(pictures);
    const size_t pictureBytes = size_t{kWidth} * kHeight * 3;
    ASSERT_EQ(decoded.size(), pictureBytes * kFrames);
    int largestError = 0;
    double totalError = 0;
    for (int k = 0; k < kFrames; ++k) {
        const std::vector<uint8_t> picture = Picture(kWidth, kHeight, k);
        for (int y = 0; y < kHeight; ++y)
            for (size_t x = 0; x < size_t{kWidth} * 3; ++x) {
                const int original = picture[(kHeight - 1 - y) * size_t{kWidth} * 3 + x];
                const int seen = decoded[k * pictureBytes + y * size_t{kWidth} * 3 + x];
                largestError = std::max(largestError, std::abs(original - seen));
                totalError += std::abs(original - seen);
            }
    }
    EXPECT_LE(largestError, codec.largestError);
    EXPECT_LE(totalError / static_cast<double>(decoded.size()), codec.largestError / 4.0);
    EXPECT_EQ(ReadBytes(samples), stored);
}

INSTANTIATE_TEST_SUITE_P(Compressors, RecordingTest,
                         testing::Values(CodecCase{"Dib", kCompressorDib, "DIB ", "00db", "rawvideo", 0},
                                         CodecCase{"Ffv1", kCompressorFfv1, "FFV1", "00dc", "ffv1", 0},
                                         CodecCase{"Mjpeg", kCompressorMjpeg, "MJPG", "00dc", "mjpeg", 16}),
                         [](const testing::TestParamInfo<CodecCase>& info) { return info.param.name; });

}  // namespace
