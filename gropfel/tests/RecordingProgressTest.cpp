#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CRecordingProgress.h"

namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

// A line after the first frame, then one each time a second has passed
// since the last line, whatever the frames between; the share of the
// timeline's frames while the recording lies within them.
TEST(RecordingProgress, WritesAfterTheFirstFrameAndThenAboutOnceASecond) {
    struct Step {
        int at;  // ms after the start
        uint64_t written;
        uint64_t total;
        const char* file;
        const char* line;  // null: none
    };
    const Step steps[] = {
        {0, 1, 1440, "/v/bla.01.avi", "Recording frame 1 of 1440 (0%) to /v/bla.01.avi"},
        {400, 20, 1440, "/v/bla.01.avi", nullptr},
        {999, 49, 1440, "/v/bla.01.avi", nullptr},
        {1000, 50, 1440, "/v/bla.01.avi", "Recording frame 50 of 1440 (3%) to /v/bla.01.avi"},
        {1999, 99, 1440, "/v/bla.01.avi", nullptr},
        // A slow frame: the next line is a second after the last one.
        {3500, 100, 1440, "/v/bla.02.avi", "Recording frame 100 of 1440 (6%) to /v/bla.02.avi"},
        {4400, 140, 1440, "/v/bla.02.avi", nullptr},
        {4500, 1440, 1440, "/v/bla.02.avi", "Recording frame 1440 of 1440 (100%) to /v/bla.02.avi"},
        // Looping past the timeline's frames; a timeline without frames.
        {5500, 1441, 1440, "/v/bla.02.avi", "Recording frame 1441 to /v/bla.02.avi"},
        {6500, 7, 0, "", "Recording frame 7"},
    };
    Lines lines;
    CRecordingProgress progress([&](const std::string& line) { lines.push_back(line); });
    const auto start = CRecordingProgress::Clock::now();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        lines.clear();
        progress.Frame(step.written, step.total, step.file, start + milliseconds(step.at));
        EXPECT_EQ(lines, step.line != nullptr ? Lines{step.line} : Lines{});
    }
}

// The end names every file with its size.
TEST(RecordingProgress, EndsWithEveryFileAndItsSize) {
    const struct {
        uint64_t written;
        std::vector<CRecordingProgress::FileSize> files;
        Lines lines;
    } cases[] = {
        {60, {{"/v/bla.01.avi", 123456}}, {"Recorded 60 frames to 1 file:", "  /v/bla.01.avi: 123456 bytes (0.1 MiB)"}},
        {9000,
         {{"/v/bla.01.avi", 1887436800}, {"/v/bla.02.avi", 52428800}, {"/v/bla.03.avi", -1}},
         {"Recorded 9000 frames to 3 files:", "  /v/bla.01.avi: 1887436800 bytes (1800.0 MiB)",
          "  /v/bla.02.avi: 52428800 bytes (50.0 MiB)", "  /v/bla.03.avi: missing"}},
        {0, {}, {"Recorded 0 frames; no file was written."}},
    };
    for (const auto& c : cases) {
        Lines lines;
        CRecordingProgress progress([&](const std::string& line) { lines.push_back(line); });
        progress.Finish(c.written, c.files);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
