#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "os/LogSink.h"
#include "os/TestSupport.h"
#include "vfw/TestSupport.h"
#include "vfw/vfw.h"

using plat::os::testing::FileSizeLimit;
using plat::os::testing::RunCommand;
using plat::os::testing::ScopedEnvironment;
using plat::os::testing::TemporaryDirectory;
using plat::vfw::testing::AviContents;
using plat::vfw::testing::AviStream;
using plat::vfw::testing::HaveFfmpeg;
using plat::vfw::testing::ReadAvi;
using plat::vfw::testing::Signal;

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

// The sample frames of sound that belong to video frame k at 60 per second.
uint32_t SoundStart(int k) { return static_cast<uint32_t>(uint64_t{static_cast<uint64_t>(k)} * kRate / 60); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

    HRESULT WriteFrame(int k) {
        std::vector<uint8_t> pixels = Picture(m_width, m_height, k);
        LONG stored = 0;
        const HRESULT result = AVIStreamWrite(m_compressed, m_frames, 1, pixels.data(),
                                              static_cast<LONG>(pixels.size()), 0, nullptr, &stored);
        if (result == AVIERR_OK) ++m_frames;
        m_stored += stored;
        return result;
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

    HRESULT WriteSound(std::vector<int16_t> samples) {
        const auto count = static_cast<uint32_t>(samples.size() / 2);
        LONG stored = 0;
        const HRESULT result = AVIStreamWrite(m_sound, static_cast<LONG>(m_soundFrames), static_cast<LONG>(count),
                                              samples.data(), static_cast<LONG>(count * 4), 0, nullptr, &stored);
        if (result == AVIERR_OK) m_soundFrames += count;
        m_stored += stored;
        return result;
    }

    // Frames [first, end) of the animation with their slices of the signal;
    // the sound stream is created at frame soundFrom, with silence for the
    // frames of this file before it. Stops at the first failure.
    HRESULT Record(int first, int end, int soundFrom) {
        for (int k = first; k < end; ++k) {
            if (HRESULT result = WriteFrame(k); result != AVIERR_OK) return result;
            if (k < soundFrom) continue;
            if (m_sound == nullptr) {
                AddSound();
                const uint32_t before = SoundStart(m_frames - 1);
                if (before > 0)
                    if (HRESULT result = WriteSound(std::vector<int16_t>(before * 2, 0)); result != AVIERR_OK)
                        return result;
            }
            if (HRESULT result = WriteSound(Signal(SoundStart(k), SoundStart(k + 1) - SoundStart(k)));
                result != AVIERR_OK)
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
    int64_t m_stored = 0;  // the bytes the writes say they stored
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

void PrintTo(const CodecCase& codec, std::ostream* out) { *out << codec.name; }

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
    int64_t reportedBytes = 0;
    {
        LogCapture log;
        Recording recording("c:\\tmp\\bla.01.avi", codec.compressor, kWidth, kHeight);
        ASSERT_EQ(recording.Record(0, kFrames, kSoundFrom), AVIERR_OK);
        recording.Close();
        reportedBytes = recording.m_stored;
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
    size_t largestChunk = 0, storedBytes = 0;
    for (const auto& chunk : video.chunks) largestChunk = std::max(largestChunk, chunk.size());
    for (const AviStream& stream : avi.streams)
        for (const auto& chunk : stream.chunks) storedBytes += chunk.size();
    // What the writes reported stored is what the file holds.
    EXPECT_EQ(reportedBytes, static_cast<int64_t>(storedBytes));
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

std::string Concatenated(const std::vector<std::vector<uint8_t>>& chunks) {
    std::string bytes;
    for (const auto& chunk : chunks) bytes.append(chunk.begin(), chunk.end());
    return bytes;
}

template <class T>
std::string AsBytes(const std::vector<T>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// A caller that starts the next file "<base>.NN.avi" once the writes of the
// current one report a threshold of stored bytes, as the recorder does: every
// frame and every sample lands in exactly one file, in order, and what the
// writes reported is what the files hold.
TEST(SplitRecordingTest, NumberedFilesTogetherHoldEverything) {
    TemporaryDirectory folder;
    ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", folder.Path().c_str());
    constexpr int kWidth = 16, kHeight = 8, kFrames = 20;
    constexpr int64_t kThreshold = 10000;  // a few frames with their sound
    std::vector<int64_t> reported;
    int number = 1;
    char name[260];
    std::snprintf(name, sizeof name, "%s.%02d.avi", "c:\\tmp\\take", number);
    auto recording = std::make_unique<Recording>(name, kCompressorDib, kWidth, kHeight);
    for (int k = 0; k < kFrames; ++k) {
        if (recording->m_stored >= kThreshold) {
            reported.push_back(recording->m_stored);
            recording.reset();
            std::snprintf(name, sizeof name, "%s.%02d.avi", "c:\\tmp\\take", ++number);
            recording = std::make_unique<Recording>(name, kCompressorDib, kWidth, kHeight);
        }
        ASSERT_EQ(recording->Record(k, k + 1, 0), AVIERR_OK) << "frame " << k;
    }
    reported.push_back(recording->m_stored);
    recording.reset();
    ASSERT_GE(number, 3);

    std::string pictures, sound;
    for (int file = 1; file <= number; ++file) {
        std::snprintf(name, sizeof name, "take.%02d.avi", file);
        AviContents avi;
        ASSERT_EQ(ReadAvi(folder / name, avi), "") << name;
        ASSERT_EQ(avi.streams.size(), 2u) << name;
        const std::string filePictures = Concatenated(avi.streams[0].chunks);
        const std::string fileSound = Concatenated(avi.streams[1].chunks);
        EXPECT_EQ(static_cast<int64_t>(filePictures.size() + fileSound.size()), reported[file - 1]) << name;
        EXPECT_EQ(avi.totalFrames, avi.streams[0].chunks.size()) << name;
        pictures += filePictures;
        sound += fileSound;
    }
    std::snprintf(name, sizeof name, "take.%02d.avi", number + 1);
    EXPECT_TRUE(ReadBytes(folder / name).empty());
    std::string expectedPictures;
    for (int k = 0; k < kFrames; ++k) expectedPictures += AsBytes(Picture(kWidth, kHeight, k));
    EXPECT_TRUE(pictures == expectedPictures);
    EXPECT_TRUE(sound == AsBytes(Signal(0, SoundStart(kFrames))));
}

struct ChooserCase {
    const char* codec;    // GROPFEL_VIDEO_CODEC, null for unset
    const char* quality;  // GROPFEL_VIDEO_QUALITY, null for unset
    FOURCC handler;
    LONG lQ;
    size_t logLines;
};

// The compressor "dialog" chooses by the environment; values it does not
// know give the defaults and say so.
TEST(CompressorChooserTest, ChoosesByTheEnvironment) {
    const ChooserCase cases[] = {
        {nullptr, nullptr, kCompressorDib, 10000, 0}, {"dib", "0", kCompressorDib, 0, 0},
        {"mjpeg", "5000", kCompressorMjpeg, 5000, 0}, {"FFV1", "10000", kCompressorFfv1, 10000, 0},
        {"h264", nullptr, kCompressorDib, 10000, 1},  {"ffv1", "10001", kCompressorFfv1, 10000, 1},
        {"", "75%", kCompressorDib, 10000, 1},        {"mjpeg ", "-1", kCompressorDib, 10000, 2},
    };
    for (const ChooserCase& c : cases) {
        SCOPED_TRACE(std::string(c.codec ? c.codec : "(unset)") + " / " + (c.quality ? c.quality : "(unset)"));
        ScopedEnvironment codec("GROPFEL_VIDEO_CODEC", c.codec);
        ScopedEnvironment quality("GROPFEL_VIDEO_QUALITY", c.quality);
        LogCapture log;
        COMPVARS choice{};
        choice.cbSize = 64;
        choice.dwFlags = ICMF_COMPVARS_VALID;
        ASSERT_EQ(ICCompressorChoose(nullptr, 0, nullptr, nullptr, &choice, nullptr), TRUE);
        EXPECT_EQ(choice.fccType, ICTYPE_VIDEO);
        EXPECT_EQ(choice.fccHandler, c.handler);
        EXPECT_EQ(choice.lQ, c.lQ);
        EXPECT_EQ(g_logLines.size(), c.logLines);
        ICCompressorFree(&choice);
    }
    EXPECT_EQ(ICCompressorChoose(nullptr, 0, nullptr, nullptr, nullptr, nullptr), FALSE);
}

struct OpenCase {
    const char* what;
    const char* folder;  // inside the test's folder
    const char* name;
    UINT mode;
    HRESULT expected;
    const char* logged;  // the start of the one log line
};

// A folder that cannot take the file, a name that names no file and a mode
// other than writing fail with a code and one line naming the file.
TEST(AviFailureTest, OpeningWhereNoFileCanBeMadeIsReported) {
    TemporaryDirectory scratch;
    scratch.AddFile("plain", "not a folder");
    scratch.AddDirectory("taken/bla.01.avi");
    const OpenCase cases[] = {
        {"missing folder", "missing", "c:\\tmp\\bla.01.avi", OF_WRITE | OF_CREATE, AVIERR_FILEOPEN,
         "[vfw] opening the folder failed for file '"},
        {"a file as the folder", "plain", "bla.01.avi", OF_WRITE | OF_CREATE, AVIERR_FILEOPEN,
         "[vfw] opening the folder failed for file '"},
        {"a folder at the name", "taken", "bla.01.avi", OF_WRITE | OF_CREATE, AVIERR_FILEOPEN,
         "[vfw] creating failed for file '"},
        {"a name without a file", "", "c:\\tmp\\", OF_WRITE | OF_CREATE, AVIERR_BADPARAM,
         "[vfw] opening failed for file '"},
        {"reading", "", "bla.01.avi", 0, AVIERR_BADFLAGS, "[vfw] opening failed for file '"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / c.folder;
        ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", folder.c_str());
        LogCapture log;
        PAVIFILE file = reinterpret_cast<PAVIFILE>(&scratch);
        EXPECT_EQ(AVIFileOpenA(&file, c.name, c.mode, nullptr), c.expected);
        EXPECT_EQ(file, nullptr);
        ASSERT_EQ(g_logLines.size(), 1u);
        EXPECT_EQ(g_logLines[0].rfind(std::string(c.logged) + folder + "/", 0), 0u) << g_logLines[0];
    }
}

// Only the last part of the name counts, and a link standing at it is
// replaced, never written through: nothing is written outside the folder.
TEST(AviFileTest, WritesOnlyInsideTheVideoFolder) {
    TemporaryDirectory scratch;
    const std::string outside = scratch.AddFile("outside.avi", "keep me");
    const std::string folder = scratch.AddDirectory("videos");
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/bla.01.avi").c_str()), 0);
    ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", folder.c_str());
    {
        Recording recording("..\\..\\bla.01.avi", kCompressorDib, 8, 4);
        ASSERT_EQ(recording.Record(0, 3, 0), AVIERR_OK);
    }
    EXPECT_EQ(scratch.ReadFile("outside.avi"), "keep me");
    AviContents avi;
    EXPECT_EQ(ReadAvi(folder + "/bla.01.avi", avi), "");
    EXPECT_EQ(avi.totalFrames, 3u);
}

// The path named for a file is the one it is written to, absolute whatever
// the folder's setting.
TEST(AviFileTest, NamesThePathAFileIsWrittenTo) {
    const std::string current = std::filesystem::current_path().string();
    TemporaryDirectory scratch;
    const struct {
        const char* folder;  // null: unset
        const char* name;
        std::string path;
    } cases[] = {
        {scratch.Path().c_str(), "..\\..\\bla.01.avi", scratch / "bla.01.avi"},
        {scratch.Path().c_str(), "c:\\tmp/bla.02.avi", scratch / "bla.02.avi"},
        {"", "bla.01.avi", current + "/bla.01.avi"},
        {nullptr, "bla.01.avi", current + "/bla.01.avi"},
        {"videos/./takes", "bla.03.avi", current + "/videos/takes/bla.03.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", c.folder);
        EXPECT_EQ(AVIFilePath(c.name), c.path);
    }
    ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", scratch.Path().c_str());
    {
        Recording recording(cases[0].name, kCompressorDib, 8, 4);
        ASSERT_EQ(recording.Record(0, 1, 0), AVIERR_OK);
    }
    AviContents avi;
    EXPECT_EQ(ReadAvi(cases[0].path, avi), "");
}

// The failing write and everything after it report the failure, the log
// names the file, and the file keeps the frames written before it.
TEST(AviFailureTest, AFailedWriteIsReportedAndTheFramesBeforeItStayReadable) {
    TemporaryDirectory folder;
    ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", folder.Path().c_str());
    constexpr int kWidth = 64, kHeight = 32;
    constexpr int64_t kChunkBytes = 8 + kWidth * kHeight * 3;
    LogCapture log;
    {
        FileSizeLimit limit;
        Recording recording("bla.01.avi", kCompressorDib, kWidth, kHeight);
        // Room for the header area, two frames and a few bytes of the third.
        EXPECT_TRUE(limit.Set(8204 + 2 * kChunkBytes + 20));
        EXPECT_EQ(recording.WriteFrame(0), AVIERR_OK);
        EXPECT_EQ(recording.WriteFrame(1), AVIERR_OK);
        EXPECT_EQ(recording.WriteFrame(2), AVIERR_FILEWRITE);
        // Room again: the file stays failed rather than going on after a
        // torn chunk.
        EXPECT_TRUE(limit.Lift());
        EXPECT_EQ(recording.WriteFrame(3), AVIERR_FILEWRITE);
        EXPECT_TRUE(limit.Set(8204 + 2 * kChunkBytes + 20));
        EXPECT_EQ(recording.m_stored, 2 * (kChunkBytes - 8));
        recording.Close();
    }

    const std::string path = folder / "bla.01.avi";
    ASSERT_EQ(g_logLines.size(), 2u);
    EXPECT_EQ(g_logLines[0].rfind("[vfw] writing failed for file '" + path + "': ", 0), 0u) << g_logLines[0];
    EXPECT_EQ(g_logLines[1].rfind("[vfw] writing the index failed for file '" + path + "': ", 0), 0u)
        << g_logLines[1];
    AviContents avi;
    ASSERT_EQ(ReadAvi(path, avi), "");
    EXPECT_FALSE(avi.indexed);
    ASSERT_EQ(avi.streams[0].chunks.size(), 2u);
    EXPECT_TRUE(avi.streams[0].chunks[1] == Picture(kWidth, kHeight, 1));
}

// A file that has no room for its headers is not opened, with one line.
TEST(AviFailureTest, AFileWithoutRoomIsNotOpened) {
    TemporaryDirectory folder;
    ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", folder.Path().c_str());
    LogCapture log;
    PAVIFILE file = nullptr;
    {
        FileSizeLimit limit;
        EXPECT_TRUE(limit.Set(100));
        EXPECT_EQ(AVIFileOpenA(&file, "bla.01.avi", OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEWRITE);
    }
    EXPECT_EQ(file, nullptr);
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_EQ(g_logLines[0].rfind("[vfw] writing the headers failed for file '" + (folder / "bla.01.avi") + "': ", 0),
              0u)
        << g_logLines[0];
}

struct MisuseCase {
    const char* what;
    HRESULT (*call)(PAVIFILE file);
    HRESULT expected;
};

PAVISTREAM AddStream(PAVIFILE file, FOURCC type) {
    AVISTREAMINFOA info{};
    info.fccType = type;
    info.dwScale = 1;
    info.dwRate = type == streamtypeVIDEO ? 60 : kRate;
    PAVISTREAM stream = nullptr;
    EXPECT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
    return stream;
}

// A compressed stream over a new video stream, its picture format set when
// bits is nonzero.
PAVISTREAM AddPictures(PAVIFILE file, WORD bits) {
    PAVISTREAM video = AddStream(file, streamtypeVIDEO);
    AVICOMPRESSOPTIONS options{};
    PAVISTREAM compressed = nullptr;
    EXPECT_EQ(AVIMakeCompressedStream(&compressed, video, &options, nullptr), AVIERR_OK);
    AVIStreamRelease(video);
    BITMAPINFOHEADER picture{40, 4, 2, 1, bits, BI_RGB, 24, 0, 0, 0, 0};
    if (bits != 0) {
        EXPECT_EQ(AVIStreamSetFormat(compressed, 0, &picture, sizeof picture), AVIERR_OK);
    }
    return compressed;
}

HRESULT Released(PAVISTREAM stream, HRESULT result) {
    AVIStreamRelease(stream);
    return result;
}

// Calls that break the rules of the streams fail with their code and one
// log line, and leave the file whole.
TEST(AviFailureTest, MisusedStreamsAreRefused) {
    static uint8_t data[64] = {};
    const MisuseCase cases[] = {
        {"a picture before the format",
         [](PAVIFILE file) {
             PAVISTREAM pictures = AddPictures(file, 0);
             return Released(pictures, AVIStreamWrite(pictures, 0, 1, data, 24, 0, nullptr, nullptr));
         },
         AVIERR_BADFORMAT},
        {"32-bit pictures",
         [](PAVIFILE file) {
             PAVISTREAM pictures = AddPictures(file, 0);
             BITMAPINFOHEADER picture{40, 4, 2, 1, 32, BI_RGB, 32, 0, 0, 0, 0};
             return Released(pictures, AVIStreamSetFormat(pictures, 0, &picture, sizeof picture));
         },
         AVIERR_BADFORMAT},
        {"part of a picture",
         [](PAVIFILE file) {
             PAVISTREAM pictures = AddPictures(file, 24);
             return Released(pictures, AVIStreamWrite(pictures, 0, 1, data, 23, 0, nullptr, nullptr));
         },
         AVIERR_BADSIZE},
        {"a picture past the end",
         [](PAVIFILE file) {
             PAVISTREAM pictures = AddPictures(file, 24);
             return Released(pictures, AVIStreamWrite(pictures, 1, 1, data, 24, 0, nullptr, nullptr));
         },
         AVIERR_BADPARAM},
        {"a second picture format",
         [](PAVIFILE file) {
             PAVISTREAM pictures = AddPictures(file, 24);
             EXPECT_EQ(AVIStreamWrite(pictures, 0, 1, data, 24, 0, nullptr, nullptr), AVIERR_OK);
             BITMAPINFOHEADER larger{40, 8, 2, 1, 24, BI_RGB, 48, 0, 0, 0, 0};
             const HRESULT result = AVIStreamSetFormat(pictures, 0, &larger, sizeof larger);
             // The pictures keep the first size.
             LONG stored = 0;
             EXPECT_EQ(AVIStreamWrite(pictures, 1, 1, data, 24, 0, nullptr, &stored), AVIERR_OK);
             EXPECT_EQ(stored, 24);
             return Released(pictures, result);
         },
         AVIERR_UNSUPPORTED},
        {"a sound format after the sound",
         [](PAVIFILE file) {
             PAVISTREAM sound = AddStream(file, streamtypeAUDIO);
             WAVEFORMATEX format = kStereo;
             EXPECT_EQ(AVIStreamSetFormat(sound, 0, &format, sizeof format), AVIERR_OK);
             EXPECT_EQ(AVIStreamWrite(sound, 0, 2, data, 8, 0, nullptr, nullptr), AVIERR_OK);
             return Released(sound, AVIStreamSetFormat(sound, 0, &format, sizeof format));
         },
         AVIERR_UNSUPPORTED},
        {"an unknown compressor",
         [](PAVIFILE file) {
             PAVISTREAM video = AddStream(file, streamtypeVIDEO);
             AVICOMPRESSOPTIONS options{};
             options.fccHandler = mmioFOURCC('X', 'V', 'I', 'D');
             PAVISTREAM compressed = nullptr;
             const HRESULT result = AVIMakeCompressedStream(&compressed, video, &options, nullptr);
             EXPECT_EQ(compressed, nullptr);
             return Released(video, result);
         },
         AVIERR_NOCOMPRESSOR},
        {"floating-point sound",
         [](PAVIFILE file) {
             PAVISTREAM sound = AddStream(file, streamtypeAUDIO);
             WAVEFORMATEX format{3, 2, kRate, kRate * 8, 8, 32, 0};
             return Released(sound, AVIStreamSetFormat(sound, 0, &format, sizeof format));
         },
         AVIERR_BADFORMAT},
        {"part of a sample frame",
         [](PAVIFILE file) {
             PAVISTREAM sound = AddStream(file, streamtypeAUDIO);
             WAVEFORMATEX format = kStereo;
             EXPECT_EQ(AVIStreamSetFormat(sound, 0, &format, sizeof format), AVIERR_OK);
             return Released(sound, AVIStreamWrite(sound, 0, 2, data, 6, 0, nullptr, nullptr));
         },
         AVIERR_BADSIZE},
        {"a chunk that would take the file past 2 GiB",
         [](PAVIFILE file) {
             // Refused before a byte of it is read.
             PAVISTREAM video = AddStream(file, streamtypeVIDEO);
             BITMAPINFOHEADER picture{40, 4, 2, 1, 24, BI_RGB, 24, 0, 0, 0, 0};
             EXPECT_EQ(AVIStreamSetFormat(video, 0, &picture, sizeof picture), AVIERR_OK);
             const HRESULT result = AVIStreamWrite(video, 0, 1, data, 0x7FFFE000, 0, nullptr, nullptr);
             // The file has not failed: smaller chunks still go in.
             EXPECT_EQ(AVIStreamWrite(video, 0, 1, data, 24, 0, nullptr, nullptr), AVIERR_OK);
             return Released(video, result);
         },
         AVIERR_FILEWRITE},
        {"a fifth stream",
         [](PAVIFILE file) {
             for (int i = 0; i < 4; ++i) AVIStreamRelease(AddStream(file, streamtypeAUDIO));
             AVISTREAMINFOA info{};
             info.fccType = streamtypeAUDIO;
             info.dwScale = 1;
             info.dwRate = kRate;
             PAVISTREAM stream = nullptr;
             return AVIFileCreateStreamA(file, &stream, &info);
         },
         AVIERR_UNSUPPORTED},
    };
    TemporaryDirectory folder;
    ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", folder.Path().c_str());
    for (const MisuseCase& c : cases) {
        SCOPED_TRACE(c.what);
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpenA(&file, "misuse.avi", OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
        LogCapture log;
        EXPECT_EQ(c.call(file), c.expected);
        EXPECT_EQ(g_logLines.size(), 1u);
        EXPECT_EQ(AVIFileRelease(file), 0u);
        EXPECT_EQ(g_logLines.size(), 1u);
        AviContents avi;
        EXPECT_EQ(ReadAvi(folder / "misuse.avi", avi), "");
    }
}

}  // namespace
