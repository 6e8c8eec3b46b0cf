#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The sign of life of a recording nobody watches: a line after its first
// frame and then about once a second, with the frames written of the frames
// the timeline gives and the file being written, and at the end every file
// with its size. The lines go to standard error unless a sink is given.
class CRecordingProgress {
public:
    using Clock = std::chrono::steady_clock;
    using LineSink = std::function<void(const std::string& line)>;
    // A file of the recording and its size in bytes (-1 when unknown).
    using FileSize = std::pair<std::string, int64_t>;

    explicit CRecordingProgress(LineSink sink = {});

    // After a recorded frame: the frames written so far, those the timeline
    // gives (0 when not known), and the file being written.
    void Frame(uint64_t written, uint64_t total, const std::string& file, Clock::time_point now);
    // Once the files are finished.
    void Finish(uint64_t written, const std::vector<FileSize>& files);

private:
    void Write(const std::string& line);

    LineSink m_CSink;
    bool m_bReported = false;
    Clock::time_point m_CLastLine;
};
