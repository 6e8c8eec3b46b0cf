/*
 * Formats the recording's progress lines and sends each through Write. Frame throttles itself with
 * m_bReported and m_CLastLine, and Finish writes a summary followed by one line per file.
 */
#include "CRecordingProgress.h"

#include <cstdio>

namespace {

constexpr auto kInterval = std::chrono::seconds(1);

}  // namespace

CRecordingProgress::CRecordingProgress(LineSink sink) : m_CSink(std::move(sink)) {}

// An empty std::function tests false, so the default-constructed sink sends lines to standard
// error, flushed so each shows at once.
void CRecordingProgress::Write(const std::string& line) {
    if (m_CSink) {
        m_CSink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void CRecordingProgress::Frame(uint64_t written, uint64_t total, const std::string& file, Clock::time_point now) {
    // The first call always reports, and later calls only once a full interval has passed. For
    // example, with calls at 0 s, 0.4 s and 1.0 s, lines are written at 0 s and 1.0 s.
    if (m_bReported && now - m_CLastLine < kInterval) return;
    m_bReported = true;
    m_CLastLine = now;
    std::string line = "Recording frame " + std::to_string(written);
    // A looping demo records beyond its timeline's frames.
    if (total != 0 && written <= total)
        line += " of " + std::to_string(total) + " (" + std::to_string(written * 100 / total) + "%)";
    if (!file.empty()) line += " to " + file;
    Write(line);
}

void CRecordingProgress::Finish(uint64_t written, const std::vector<FileSize>& files) {
    if (files.empty()) {
        Write("Recorded " + std::to_string(written) + " frames; no file was written.");
        return;
    }
    Write("Recorded " + std::to_string(written) + " frames to " + std::to_string(files.size()) +
          (files.size() == 1 ? " file:" : " files:"));
    for (const FileSize& file : files) {
        if (file.second < 0) {
            Write("  " + file.first + ": missing");
            continue;
        }
        char megabytes[32];
        // Example: 3145728 bytes shows as "3.0" MiB, beside the exact byte count.
        std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(file.second) / (1024.0 * 1024.0));
        Write("  " + file.first + ": " + std::to_string(file.second) + " bytes (" + megabytes + " MiB)");
    }
}
