#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DiagnosticsCapture.h"
#include "PcmFormat.h"
#include "capture/AVIVideoEncoderVFW.h"
#include "os/LogSink.h"
#include "os/TestSupport.h"
#include "vfw/TestSupport.h"

// Recordings made through the video layer into a scratch folder and read
// back with its reader.

namespace {

using plat::os::testing::FileSizeLimit;
using plat::os::testing::RunCommand;
using plat::os::testing::ScopedEnvironment;
using plat::os::testing::TemporaryDirectory;
using plat::vfw::testing::AviContents;
using plat::vfw::testing::AviStream;
using plat::vfw::testing::HaveFfmpeg;
using plat::vfw::testing::ReadAvi;
using plat::vfw::testing::Signal;
using plat::vfw::testing::SoundOf;
using vorlak::AVIVideoEncoderVFW;

constexpr int kWidth = 16, kHeight = 8;

// Frame k of a known animation, 24-bit bottom-up rows.
std::vector<uint8_t> Picture(int k) {
    std::vector<uint8_t> pixels(kWidth * kHeight * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + k * 13);
    return pixels;
}

// The first sample frame of video frame k's sound at 60 frames per second.
uint32_t SliceStart(int k, uint32_t rate) { return static_cast<uint32_t>(uint64_t(k) * rate / 60); }

std::vector<uint8_t> Bytes(const WAVEFORMATEX& format) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&format);
    return {bytes, bytes + sizeof format};
}

void Discard(const char*) {}

// A scratch video folder; the video layer's own lines are kept off the
// test's output.
class AVIVideoEncoderTest : public ::testing::Test {
protected:
    AVIVideoEncoderTest() : m_previousSink(plat::os::SetLogSink(&Discard)) {}
    ~AVIVideoEncoderTest() override { plat::os::SetLogSink(m_previousSink); }

    std::string Path(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "bla.%02d.avi", number);
        return m_folder / name;
    }
    AviContents Read(int number) const {
        AviContents contents;
        EXPECT_EQ(ReadAvi(Path(number), contents), "") << Path(number);
        return contents;
    }

    TemporaryDirectory m_folder;
    ScopedEnvironment m_videoFolder{"GROPFEL_VIDEO_DIR", m_folder.Path().c_str()};
    plat::os::LogSink m_previousSink;
    DiagnosticsCapture m_log;
};

// Frames and sound as the engine gives them: the sound stream made before
// the first frame, then each frame's picture and its slice of sound.
TEST_F(AVIVideoEncoderTest, RecordsFramesAndSoundAsGiven) {
    constexpr int kFrames = 30;
    constexpr DWORD kRate = 44100;
    {
        AVIVideoEncoderVFW encoder(60.0f, kCompressorDib, 10000);
        encoder.SetFrameSize(kWidth, kHeight);
        ASSERT_TRUE(encoder.SetAudioFormat(Pcm(kRate, 2, 16)));
        WAVEFORMATEX format{};
        encoder.GetAudioFormat(format);
        EXPECT_EQ(Bytes(format), Bytes(WAVEFORMATEX{}));
        encoder.WriteAudio(nullptr, 0);
        encoder.GetAudioFormat(format);
        EXPECT_EQ(Bytes(format), Bytes(Pcm(kRate, 2, 16)));
        for (int k = 0; k < kFrames; ++k) {
            encoder.WriteFrame(Picture(k).data());
            const uint32_t first = SliceStart(k, kRate), count = SliceStart(k + 1, kRate) - first;
            encoder.WriteAudio(Signal(first, count).data(), static_cast<int>(count));
        }
    }
    EXPECT_EQ(m_log.Errors(), "");
    EXPECT_FALSE(std::ifstream(Path(2)).good());
    const AviContents avi = Read(1);
    EXPECT_EQ(avi.totalFrames, static_cast<uint32_t>(kFrames));
    EXPECT_EQ(avi.width, static_cast<uint32_t>(kWidth));
    EXPECT_EQ(avi.height, static_cast<uint32_t>(kHeight));
    ASSERT_EQ(avi.streams.size(), 2u);
    const AviStream& video = avi.streams[0];
    EXPECT_EQ(video.type, "vids");
    EXPECT_EQ(video.name, "Video");
    EXPECT_EQ(video.scale, 10000u);
    EXPECT_EQ(video.rate, 600000u);
    EXPECT_EQ(video.length, static_cast<uint32_t>(kFrames));
    EXPECT_EQ(std::vector<int16_t>(video.frame, video.frame + 4), (std::vector<int16_t>{0, 0, kWidth, kHeight}));
    ASSERT_EQ(video.chunks.size(), static_cast<size_t>(kFrames));
    for (int k = 0; k < kFrames; ++k) EXPECT_TRUE(video.chunks[k] == Picture(k)) << "frame " << k;
    const AviStream& sound = avi.streams[1];
    EXPECT_EQ(sound.type, "auds");
    EXPECT_EQ(sound.name, "Audio");
    EXPECT_EQ(sound.rate, kRate);
    EXPECT_EQ(sound.scale, 1u);
    EXPECT_EQ(sound.sampleSize, 4u);
    EXPECT_EQ(sound.format, Bytes(Pcm(kRate, 2, 16)));
    EXPECT_EQ(sound.length, SliceStart(kFrames, kRate));
    EXPECT_TRUE(SoundOf(sound) == Signal(0, SliceStart(kFrames, kRate)));
}

// The stream's rate is the frame rate in ten-thousandths, rounded.
TEST_F(AVIVideoEncoderTest, WritesTheFrameRate) {
    const struct {
        float framesPerSecond;
        uint32_t rate;
    } cases[] = {{60.0f, 600000}, {29.97f, 299700}, {25.0f, 250000}, {12.34567f, 123457}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framesPerSecond);
        {
            AVIVideoEncoderVFW encoder(c.framesPerSecond, 0, 10000);
            encoder.SetFrameSize(kWidth, kHeight);
            encoder.WriteFrame(Picture(0).data());
        }
        const AviContents avi = Read(1);
        ASSERT_EQ(avi.streams.size(), 1u);
        EXPECT_EQ(avi.streams[0].rate, c.rate);
        EXPECT_EQ(avi.streams[0].handler, "DIB ");
    }
}

// Sound that starts after some frames has silence in front of it for
// those frames, in the stream's rate, so that its time stays right.
TEST_F(AVIVideoEncoderTest, PutsSilenceInFrontOfLateSound) {
    const struct {
        int framesBefore;
        WAVEFORMATEX format;
        uint32_t silence;
    } cases[] = {{2, Pcm(44100, 2, 16), 1470}, {3, Pcm(22050, 2, 16), 1102}, {0, Pcm(48000, 2, 16), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framesBefore);
        const std::vector<int16_t> slice = Signal(1, 500);
        {
            AVIVideoEncoderVFW encoder(60.0f, kCompressorDib, 10000);
            encoder.SetFrameSize(kWidth, kHeight);
            for (int k = 0; k < c.framesBefore; ++k) encoder.WriteFrame(Picture(k).data());
            ASSERT_TRUE(encoder.SetAudioFormat(c.format));
            encoder.WriteAudio(slice.data(), 500);
        }
        const AviContents avi = Read(1);
        ASSERT_EQ(avi.streams.size(), 2u);
        EXPECT_EQ(avi.streams[1].rate, DWORD{c.format.nSamplesPerSec});
        EXPECT_EQ(avi.streams[1].length, c.silence + 500);
        std::vector<int16_t> expected(c.silence * 2, 0);
        expected.insert(expected.end(), slice.begin(), slice.end());
        EXPECT_TRUE(SoundOf(avi.streams[1]) == expected);
    }
}

// Sound of rate r at time t (seconds), an 8-bit or 16-bit level.
double Tone(double t, int channel) { return 12000.0 * std::sin(2 * M_PI * (220.0 + 110.0 * channel) * t); }

// One slice of the tone in a format, starting at sample frame first.
std::vector<uint8_t> ToneSlice(const WAVEFORMATEX& format, uint32_t first, uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = first; i < first + count; ++i)
        for (int c = 0; c < format.nChannels; ++c) {
            const double value = Tone(static_cast<double>(i) / format.nSamplesPerSec, c);
            if (format.wBitsPerSample == 8) {
                bytes.push_back(static_cast<uint8_t>(std::lround(value / 256) + 128));
            } else {
                const int16_t sample = static_cast<int16_t>(std::lround(value));
                const auto* raw = reinterpret_cast<const uint8_t*>(&sample);
                bytes.insert(bytes.end(), raw, raw + 2);
            }
        }
    return bytes;
}

// A tune of another rate or channel count given between slices is converted
// to the stream's rate: the recording keeps its length and its pitch; a mono
// tune sounds on both channels.
TEST_F(AVIVideoEncoderTest, ConvertsSoundWhoseFormatChangesBetweenSlices) {
    constexpr DWORD kStreamRate = 44100;
    constexpr int kFramesPerPart = 20;
    const WAVEFORMATEX parts[] = {Pcm(kStreamRate, 2, 16), Pcm(22050, 1, 16), Pcm(48000, 2, 8), Pcm(32000, 2, 16)};
    {
        AVIVideoEncoderVFW encoder(60.0f, kCompressorDib, 10000);
        encoder.SetFrameSize(kWidth, kHeight);
        ASSERT_TRUE(encoder.SetAudioFormat(parts[0]));
        encoder.WriteAudio(nullptr, 0);
        int k = 0;
        for (const WAVEFORMATEX& format : parts) {
            ASSERT_TRUE(encoder.SetAudioFormat(format));
            WAVEFORMATEX given{};
            encoder.GetAudioFormat(given);
            EXPECT_EQ(Bytes(given), Bytes(format));
            for (int end = k + kFramesPerPart; k < end; ++k) {
                encoder.WriteFrame(Picture(k).data());
                // Each part's tone starts at its own time 0.
                const uint32_t first = SliceStart(k % kFramesPerPart, format.nSamplesPerSec);
                const uint32_t count = SliceStart(k % kFramesPerPart + 1, format.nSamplesPerSec) - first;
                encoder.WriteAudio(ToneSlice(format, first, count).data(), static_cast<int>(count));
            }
        }
    }
    EXPECT_EQ(m_log.Errors(), "");
    const AviContents avi = Read(1);
    ASSERT_EQ(avi.streams.size(), 2u);
    EXPECT_EQ(avi.streams[1].format, Bytes(Pcm(kStreamRate, 2, 16)));
    const std::vector<int16_t> sound = SoundOf(avi.streams[1]);
    // A converted part gives one stream frame per 1 / 44100 s of its tone
    // but for the last three source frames, which the converter holds back
    // for its neighbours; a part in the stream's own format is copied.
    const uint32_t partFrames = SliceStart(kFramesPerPart, kStreamRate);
    uint32_t start = 0;
    for (const WAVEFORMATEX& format : parts) {
        const uint32_t rate = format.nSamplesPerSec, given = SliceStart(kFramesPerPart, rate);
        SCOPED_TRACE(rate);
        const uint32_t frames = rate == kStreamRate && format.nChannels == 2
                                    ? given
                                    : static_cast<uint32_t>(((given - 3) * uint64_t{kStreamRate} + rate - 1) / rate);
        EXPECT_LE(partFrames - frames, 7u);
        ASSERT_LE((start + frames) * 2, sound.size());
        const double tolerance = format.wBitsPerSample == 8 ? 200 : 40;
        for (uint32_t j = 0; j < frames; ++j)
            for (int c = 0; c < 2; ++c) {
                const double want = Tone(static_cast<double>(j) / kStreamRate, format.nChannels == 2 ? c : 0);
                ASSERT_NEAR(sound[(start + j) * 2 + c], want, tolerance) << "frame " << j << ", channel " << c;
            }
        start += frames;
    }
    EXPECT_EQ(start, sound.size() / 2);
}

// The first sound given sets the stream's rate; the stream is always 16-bit
// stereo, so sound of fewer bits or channels is converted from the start.
// A rate the converter cannot take gives a 44100 Hz stream of silence.
TEST_F(AVIVideoEncoderTest, MakesAStereoStreamAtTheFirstSoundsRate) {
    const struct {
        WAVEFORMATEX format;
        DWORD streamRate;
        bool converted;
    } cases[] = {{Pcm(22050, 1, 16), 22050, true}, {Pcm(11025, 2, 8), 11025, true}, {Pcm(96000, 2, 16), 44100, false}};
    for (const auto& c : cases) {
        const DWORD rate = c.format.nSamplesPerSec;
        SCOPED_TRACE(rate);
        const uint32_t given = SliceStart(10, rate);
        {
            AVIVideoEncoderVFW encoder(60.0f, kCompressorDib, 10000);
            EXPECT_EQ(encoder.SetAudioFormat(c.format), c.converted);
            encoder.WriteAudio(ToneSlice(c.format, 0, given).data(), static_cast<int>(given));
        }
        const AviContents avi = Read(1);
        ASSERT_EQ(avi.streams.size(), 2u);
        EXPECT_EQ(avi.streams[1].format, Bytes(Pcm(c.streamRate, 2, 16)));
        const std::vector<int16_t> sound = SoundOf(avi.streams[1]);
        // Three source frames stay with the converter.
        EXPECT_EQ(sound.size() / 2, c.converted ? given - 3 : SliceStart(10, c.streamRate));
        const double tolerance = c.format.wBitsPerSample == 8 ? 200 : 1;
        for (size_t j = 0; j < sound.size() / 2; ++j)
            for (int channel = 0; channel < 2; ++channel) {
                const int toneChannel = c.format.nChannels == 2 ? channel : 0;
                const double want = c.converted ? Tone(static_cast<double>(j) / rate, toneChannel) : 0;
                ASSERT_NEAR(sound[j * 2 + channel], want, tolerance) << "frame " << j << ", channel " << channel;
            }
    }
}

// Sound in a format the converter does not take keeps its place as
// silence of the same duration at the stream's rate.
TEST_F(AVIVideoEncoderTest, RecordsSilenceForARefusedFormat) {
    WAVEFORMATEX wide = Pcm(44100, 2, 24);
    const struct {
        const char* what;
        WAVEFORMATEX format;
        int frames;
        uint32_t silence;
    } cases[] = {{"24-bit", wide, 735, 735}, {"three channels", Pcm(44100, 3, 16), 800, 800},
                 {"96 kHz", Pcm(96000, 2, 16), 1600, 735}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int16_t> before = Signal(0, 100), after = Signal(7, 100);
        std::vector<uint8_t> refused(static_cast<size_t>(c.frames) * c.format.nBlockAlign, 0x55);
        {
            AVIVideoEncoderVFW encoder(60.0f, kCompressorDib, 10000);
            ASSERT_TRUE(encoder.SetAudioFormat(Pcm(44100, 2, 16)));
            encoder.WriteAudio(before.data(), 100);
            EXPECT_FALSE(encoder.SetAudioFormat(c.format));
            encoder.WriteAudio(refused.data(), c.frames);
            ASSERT_TRUE(encoder.SetAudioFormat(Pcm(44100, 2, 16)));
            encoder.WriteAudio(after.data(), 100);
        }
        const AviContents avi = Read(1);
        ASSERT_EQ(avi.streams.size(), 2u);
        std::vector<int16_t> expected = before;
        expected.resize(expected.size() + c.silence * 2, 0);
        expected.insert(expected.end(), after.begin(), after.end());
        EXPECT_TRUE(SoundOf(avi.streams[1]) == expected);
        EXPECT_EQ(avi.streams[1].length, 200 + c.silence);
    }
}

// With a lowered split size the recording goes on in numbered files, each
// with its sound stream; together they hold every frame and sample in order.
TEST_F(AVIVideoEncoderTest, SplitsIntoNumberedFilesKeepingEverything) {
    constexpr int kFrames = 20;
    constexpr DWORD kRate = 22050;
    constexpr int64_t kSplit = 6000;
    {
        AVIVideoEncoderVFW encoder(60.0f, kCompressorDib, 10000, kSplit);
        encoder.SetFrameSize(kWidth, kHeight);
        ASSERT_TRUE(encoder.SetAudioFormat(Pcm(kRate, 2, 16)));
        encoder.WriteAudio(nullptr, 0);
        for (int k = 0; k < kFrames; ++k) {
            encoder.WriteFrame(Picture(k).data());
            const uint32_t first = SliceStart(k, kRate), count = SliceStart(k + 1, kRate) - first;
            encoder.WriteAudio(Signal(first, count).data(), static_cast<int>(count));
        }
        // Every file by its path, in order.
        EXPECT_EQ(encoder.Files(), (std::vector<std::string>{Path(1), Path(2), Path(3), Path(4), Path(5)}));
    }
    EXPECT_EQ(m_log.Errors(), "");
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<int16_t> sound;
    int files = 0;
    for (int number = 1; std::ifstream(Path(number)).good(); ++number) {
        SCOPED_TRACE(number);
        ++files;
        const AviContents avi = Read(number);
        ASSERT_EQ(avi.streams.size(), 2u);
        EXPECT_EQ(avi.streams[0].rate, 600000u);
        EXPECT_EQ(avi.streams[1].format, Bytes(Pcm(kRate, 2, 16)));
        EXPECT_GT(avi.streams[0].chunks.size(), 0u);
        pictures.insert(pictures.end(), avi.streams[0].chunks.begin(), avi.streams[0].chunks.end());
        const std::vector<int16_t> part = SoundOf(avi.streams[1]);
        sound.insert(sound.end(), part.begin(), part.end());
    }
    // A frame and its sound take 1854 bytes: four of them pass the split
    // size, so the next frame starts a new file.
    EXPECT_EQ(files, 5);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    for (int k = 0; k < kFrames; ++k) EXPECT_TRUE(pictures[k] == Picture(k)) << "frame " << k;
    EXPECT_TRUE(sound == Signal(0, SliceStart(kFrames, kRate)));
}

// Each failing file operation gives one line on the error log and on
// stderr naming the operation and the file; the recording then stops
// without further lines, and the frames before it stay readable.
TEST_F(AVIVideoEncoderTest, ReportsAFailureOnceAndStops) {
    // The file's header area, a frame's chunk and a sound slice's chunk.
    constexpr uint64_t kHeaderBytes = 8204, kFrameChunk = 8 + kWidth * kHeight * 3, kSliceChunk = 8 + 367 * 4;
    const struct {
        const char* what;
        const char* plainFile;  // a file standing where a folder is needed
        const char* folder;     // a folder standing where a file is needed
        uint64_t fileLimit;     // the bytes the file may take, as on a full disk; 0 for no limit
        FOURCC compressor;
        int height;
        const char* line;
        int framesKept;  // in bla.01.avi, -1 when there is no such file
        size_t files;    // the files named as begun
    } cases[] = {
        {"no video folder", "videos", nullptr, 0, kCompressorDib, kHeight,
         "AVIFileOpen failed for file 'bla.01.avi'", -1, 0},
        {"an unknown compressor", nullptr, nullptr, 0, mmioFOURCC('X', 'V', 'I', 'D'), kHeight,
         "AVIMakeCompressedStream failed for file 'bla.01.avi'", 0, 1},
        {"a picture without rows", nullptr, nullptr, 0, kCompressorDib, -kHeight,
         "AVIStreamSetFormat failed for file 'bla.01.avi'", 0, 1},
        {"a full disk", nullptr, nullptr, kHeaderBytes + 2 * kFrameChunk + kSliceChunk + 20, kCompressorDib, kHeight,
         "AVIStreamWrite failed for file 'bla.01.avi'", 2, 1},
        {"no room for the next file", nullptr, "videos/bla.02.avi", 0, kCompressorDib, kHeight,
         "AVIFileOpen failed for file 'bla.02.avi'", 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory scratch;
        if (c.plainFile) scratch.AddFile(c.plainFile, "not a folder");
        if (c.plainFile == nullptr) scratch.AddDirectory("videos");
        if (c.folder) scratch.AddDirectory(c.folder);
        const std::string folder = scratch / "videos";
        ScopedEnvironment videoFolder("GROPFEL_VIDEO_DIR", folder.c_str());
        DiagnosticsCapture log;
        ::testing::internal::CaptureStderr();
        {
            FileSizeLimit limit;
            if (c.fileLimit != 0) {
                EXPECT_TRUE(limit.Set(c.fileLimit));
            }
            AVIVideoEncoderVFW encoder(60.0f, c.compressor, 10000, 6000);
            encoder.SetFrameSize(kWidth, c.height);
            EXPECT_TRUE(encoder.SetAudioFormat(Pcm(22050, 2, 16)));
            encoder.WriteAudio(nullptr, 0);
            const std::vector<int16_t> slice = Signal(0, 367);
            for (int k = 0; k < 10; ++k) {
                encoder.WriteFrame(Picture(k).data());
                encoder.WriteAudio(slice.data(), 367);
            }
            EXPECT_EQ(encoder.Files(), std::vector<std::string>(c.files, folder + "/bla.01.avi"));
        }
        const std::string errors = ::testing::internal::GetCapturedStderr();
        const std::string line = std::string("[vorlak][avi]: ") + c.line + ".";
        EXPECT_EQ(log.Errors(), line + "\r\n");
        EXPECT_EQ(errors, line + "\n");
        AviContents avi;
        const std::string first = folder + "/bla.01.avi";
        if (c.framesKept < 0) {
            EXPECT_FALSE(std::ifstream(first).good());
        } else {
            ASSERT_EQ(ReadAvi(first, avi), "");
            EXPECT_EQ(avi.totalFrames, static_cast<uint32_t>(c.framesKept));
        }
    }
}

// A recording with compressed pictures and converted sound as ffprobe and
// ffmpeg see it: the counts, rates and sizes, and every sample.
TEST_F(AVIVideoEncoderTest, RecordsFilesThatFfmpegReads) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is missing: scripts/install-deps.sh installs them";
    constexpr int kFrames = 30;
    {
        AVIVideoEncoderVFW encoder(60.0f, kCompressorMjpeg, 9000);
        encoder.SetFrameSize(kWidth, kHeight);
        ASSERT_TRUE(encoder.SetAudioFormat(Pcm(44100, 2, 16)));
        encoder.WriteAudio(nullptr, 0);
        for (int k = 0; k < kFrames; ++k) {
            if (k == kFrames / 2) {
                ASSERT_TRUE(encoder.SetAudioFormat(Pcm(22050, 1, 16)));
            }
            const WAVEFORMATEX& format = k < kFrames / 2 ? Pcm(44100, 2, 16) : Pcm(22050, 1, 16);
            encoder.WriteFrame(Picture(k).data());
            const uint32_t first = SliceStart(k, format.nSamplesPerSec);
            const uint32_t count = SliceStart(k + 1, format.nSamplesPerSec) - first;
            encoder.WriteAudio(ToneSlice(format, first, count).data(), static_cast<int>(count));
        }
    }
    const AviContents avi = Read(1);
    ASSERT_EQ(avi.streams.size(), 2u);

    std::string probe;
    ASSERT_TRUE(RunCommand("ffprobe -v error -count_frames -show_entries "
                           "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,"
                           "channels -of default=noprint_wrappers=1 '" +
                               Path(1) + "'",
                           probe));
    // The sound's length is checked on its decoded samples below.
    const std::string expected =
        "codec_name=mjpeg\ncodec_type=video\nwidth=16\nheight=8\nr_frame_rate=60/1\nnb_read_frames=30\n"
        "codec_name=pcm_s16le\ncodec_type=audio\nsample_rate=44100\nchannels=2\n";
    EXPECT_EQ(probe.substr(0, expected.size()), expected) << probe;
    const std::string samples = m_folder / "samples.raw";
    std::string ignored;
    ASSERT_TRUE(RunCommand("ffmpeg -v error -i '" + Path(1) + "' -map 0:a -f s16le '" + samples + "'", ignored));
    const std::string decoded = m_folder.ReadFile("samples.raw");
    const std::vector<int16_t> sound = SoundOf(avi.streams[1]);
    ASSERT_EQ(decoded.size(), sound.size() * 2);
    EXPECT_EQ(std::memcmp(decoded.data(), sound.data(), decoded.size()), 0);
}

}  // namespace
