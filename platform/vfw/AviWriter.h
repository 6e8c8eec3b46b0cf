#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/File.h"
#include "vfw/vfw.h"

namespace plat::vfw {

// Logs "[vfw] <operation> failed for file '<path>': <cause>".
void LogFailure(const std::string& operation, const std::string& path, const std::string& cause);

// Writes one AVI 1.0 file: RIFF('AVI ' LIST('hdrl' avih LIST('strl' strh
// strf strn)...) JUNK LIST('movi' chunks...) idx1). The chunks go straight
// to the file behind a reserved header area; the index and the headers are
// written by Finish, when every count is known. Failures are logged (one
// line with the file and the cause) and returned as AVIERR_ codes.
class AviWriter {
public:
    static constexpr size_t kMaxStreams = 4;
    static constexpr size_t kMaxFormatBytes = 1024;

    AviWriter() = default;
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Makes the file (emptying one that stands there) in the folder, which
    // must exist; the name is a single part without any folder.
    HRESULT Create(const std::string& folder, const std::string& name);

    // Adds a stream and gives its number. Refused when the file has its
    // maximum, when the type is neither video nor sound or the rate is 0.
    HRESULT AddStream(const AVISTREAMINFOA& info, int& stream);
    // Only before the stream's first sample; checks the format by the
    // stream's type (a BITMAPINFOHEADER, a PCM WAVEFORMATEX).
    HRESULT SetFormat(int stream, const void* format, size_t size);
    // Appends one chunk holding samples samples; start must be the stream's
    // length so far. A video chunk holds one picture, a sound chunk whole
    // sample frames of the format.
    HRESULT WriteChunk(int stream, int64_t start, const void* data, size_t bytes, uint32_t samples);
    // Writes the index and the headers and closes the file; once only. After
    // a failed write it still finishes the chunks written before it.
    HRESULT Finish();

    // Logs a failure of an operation on this file.
    void LogFailure(const std::string& operation, const std::string& cause) const {
        plat::vfw::LogFailure(operation, m_path, cause);
    }

private:
    struct Stream {
        AVISTREAMINFOA info;
        std::vector<uint8_t> format;
        uint32_t length = 0;
        uint32_t largestChunk = 0;
    };
    struct IndexEntry {
        uint32_t id;
        uint32_t offset;
        uint32_t size;
    };

    uint32_t ChunkId(int stream) const;
    // Everything before the first chunk, for a file that ends at fileEnd.
    std::vector<uint8_t> Headers(uint64_t fileEnd, bool indexed) const;
    // Writes at the current position; a failure is logged and remembered.
    bool Write(const void* data, size_t bytes, const char* operation);

    plat::os::File m_file;
    std::string m_path;
    std::vector<Stream> m_streams;
    std::vector<IndexEntry> m_index;
    uint64_t m_end = 0;  // where the next chunk goes
    bool m_failed = false;
    bool m_finished = false;
};

}  // namespace plat::vfw
