/*
 * Reads a whole AVI file into memory and checks its RIFF structure while copying out the headers
 * and each stream's data. ReadAvi splits the file into top-level chunks with Reader::Chunks and
 * finds 'hdrl', 'movi' and an optional 'idx1' in that order. It then hands each to ReadHeaders,
 * ReadMovi and ReadIndex, and returns the first message any of them leaves in error. ReadMovi must
 * run before ReadIndex because it fills the chunk list that the index is compared with. Signal and
 * SoundOf make and unpack the 16-bit stereo sound the tests write.
 */
#include "vfw/TestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "os/TestSupport.h"

namespace plat::vfw::testing {
namespace {

// The bit of the 'avih' flags that ReadAvi requires to agree with whether an 'idx1' chunk is
// present.
constexpr uint32_t kHasIndex = 0x10;
// The exact flags value every 'idx1' entry must carry; an entry with any other bit set fails to
// match.
constexpr uint32_t kKeyFrame = 0x10;

// One chunk found by Reader::Chunks; its positions are byte offsets into the whole file.
struct Chunk {
    std::string id;
    size_t start = 0;  // of the data
    size_t size = 0;
    // Read only for RIFF and LIST chunks and empty for all others, so a list-type comparison on a
    // plain chunk never matches.
    std::string listType;  // for RIFF and LIST
};

// Reads fields at absolute offsets without bounds checks of its own, so every offset it reads
// comes from a chunk that Chunks has already placed inside the file.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    uint32_t U32(size_t at) const {
        uint32_t value = 0;
        std::memcpy(&value, &m_bytes[at], 4);
        return value;
    }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8)); }
    std::string Code(size_t at) const { return std::string(reinterpret_cast<const char*>(&m_bytes[at]), 4); }

    // The chunks between begin and end, each checked to lie inside.
    bool Chunks(size_t begin, size_t end, std::vector<Chunk>& chunks, std::string& error) const {
        size_t at = begin;
        while (at < end) {
            // At least the eight header bytes must remain; a trailing stub shorter than that fails
            // rather than being skipped.
            if (end - at < 8) return Fail(error, "a chunk header is cut off at " + std::to_string(at));
            Chunk chunk;
            chunk.id = Code(at);
            chunk.size = U32(at + 4);
            chunk.start = at + 8;
            // Data is padded to an even length: a 5-byte chunk takes 6 bytes, so the next header
            // starts at start + 6, and the pad byte must fit inside the enclosing list.
            const size_t padded = chunk.size + chunk.size % 2;
            // Compares against the room that is left instead of adding to start, so a huge size
            // cannot wrap around.
            if (padded > end - chunk.start)
                return Fail(error, "chunk '" + chunk.id + "' at " + std::to_string(at) + " overruns its list");
            if (chunk.id == "LIST" || chunk.id == "RIFF") {
                // A list's size includes its four-byte type, so a smaller size leaves no type to
                // read.
                if (chunk.size < 4) return Fail(error, "a list without a type at " + std::to_string(at));
                chunk.listType = Code(chunk.start);
            }
            chunks.push_back(chunk);
            at = chunk.start + padded;
        }
        return true;
    }

    const uint8_t* Data(size_t at) const { return &m_bytes[at]; }

    static bool Fail(std::string& error, const std::string& what) {
        error = what;
        return false;
    }

private:
    const std::vector<uint8_t>& m_bytes;
};

bool ReadStreamList(const Reader& file, const Chunk& strl, AviStream& stream, std::string& error) {
    std::vector<Chunk> parts;
    // Skips the four-byte 'strl' type; the list's own size bounds its parts.
    if (!file.Chunks(strl.start + 4, strl.start + strl.size, parts, error)) return false;
    // Exactly these three chunks in this order; an extra chunk such as 'JUNK' fails.
    if (parts.size() != 3 || parts[0].id != "strh" || parts[1].id != "strf" || parts[2].id != "strn")
        return Reader::Fail(error, "a stream list is not strh, strf, strn");
    if (parts[0].size != 56) return Reader::Fail(error, "a stream header is not 56 bytes");
    // The fields sit at fixed offsets inside the 56-byte stream header; the rectangle is four
    // 16-bit values starting at offset 48.
    const size_t h = parts[0].start;
    stream.type = file.Code(h);
    stream.handler = file.Code(h + 4);
    stream.scale = file.U32(h + 20);
    stream.rate = file.U32(h + 24);
    stream.length = file.U32(h + 32);
    stream.suggestedBufferSize = file.U32(h + 36);
    stream.sampleSize = file.U32(h + 44);
    for (int i = 0; i < 4; ++i) stream.frame[i] = static_cast<int16_t>(file.U16(h + 48 + 2 * i));
    stream.format.assign(file.Data(parts[1].start), file.Data(parts[1].start) + parts[1].size);
    const char* name = reinterpret_cast<const char*>(file.Data(parts[2].start));
    // The name must end with a NUL inside the chunk, and the copied string stops at the first NUL.
    if (parts[2].size == 0 || name[parts[2].size - 1] != '\0') return Reader::Fail(error, "a stream name is not ended");
    stream.name = name;
    return true;
}

bool ReadHeaders(const Reader& file, const Chunk& hdrl, AviContents& contents, std::string& error) {
    std::vector<Chunk> parts;
    if (!file.Chunks(hdrl.start + 4, hdrl.start + hdrl.size, parts, error)) return false;
    // 'avih' comes first and is exactly 56 bytes long; every part after it must be a 'strl' list.
    if (parts.empty() || parts[0].id != "avih" || parts[0].size != 56)
        return Reader::Fail(error, "'hdrl' does not begin with a 56-byte 'avih'");
    const size_t h = parts[0].start;
    contents.microSecondsPerFrame = file.U32(h);
    contents.flags = file.U32(h + 12);
    contents.totalFrames = file.U32(h + 16);
    const uint32_t streams = file.U32(h + 24);
    contents.suggestedBufferSize = file.U32(h + 28);
    contents.width = file.U32(h + 32);
    contents.height = file.U32(h + 36);
    // Taken from the flag alone; ReadAvi compares it with whether the 'idx1' chunk is present.
    contents.indexed = (contents.flags & kHasIndex) != 0;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].listType != "strl") return Reader::Fail(error, "'hdrl' holds '" + parts[i].id + "'");
        AviStream stream;
        if (!ReadStreamList(file, parts[i], stream, error)) return false;
        contents.streams.push_back(stream);
    }
    // The stream count is checked only after every list has been read, so an 'avih' that says 2
    // alongside a single 'strl' fails here.
    if (streams != contents.streams.size()) return Reader::Fail(error, "'avih' counts another number of streams");
    return true;
}

bool ReadMovi(const Reader& file, const Chunk& movi, AviContents& contents, std::vector<Chunk>& chunks,
              std::string& error) {
    // chunks receives every 'movi' child in file order for ReadIndex; a nested list fails below
    // because its id has no stream digits.
    if (!file.Chunks(movi.start + 4, movi.start + movi.size, chunks, error)) return false;
    for (const Chunk& chunk : chunks) {
        const std::string& id = chunk.id;
        // The first two characters are the stream number in decimal: '01wb' goes to stream 1,
        // which must already exist from 'hdrl'.
        const bool digits = id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9';
        const size_t number = digits ? static_cast<size_t>((id[0] - '0') * 10 + (id[1] - '0')) : 0;
        if (!digits || number >= contents.streams.size()) return Reader::Fail(error, "'movi' holds '" + id + "'");
        AviStream& stream = contents.streams[number];
        const std::string kind = id.substr(2);
        // Video streams take 'db' or 'dc' chunks, and every other stream type takes only 'wb'.
        const bool fits = stream.type == "vids" ? (kind == "db" || kind == "dc") : kind == "wb";
        if (!fits) return Reader::Fail(error, "chunk '" + id + "' in a '" + stream.type + "' stream");
        stream.chunks.emplace_back(file.Data(chunk.start), file.Data(chunk.start) + chunk.size);
        contents.chunkIds.push_back(id);
    }
    for (const AviStream& stream : contents.streams) {
        // A video stream's length counts its chunks; a sound stream's length counts sample frames,
        // which is its total bytes divided by the sample size, so 2940 bytes at 4 bytes per frame
        // give 735.
        uint64_t samples = stream.chunks.size();
        if (stream.type == "auds") {
            uint64_t bytes = 0;
            for (const auto& chunk : stream.chunks) bytes += chunk.size();
            // Any sound data needs a nonzero sample size that divides its total; an empty sound
            // stream counts 0 whatever its sample size.
            if (bytes != 0 && (stream.sampleSize == 0 || bytes % stream.sampleSize != 0))
                return Reader::Fail(error, "sound chunks do not hold whole samples");
            samples = bytes == 0 ? 0 : bytes / stream.sampleSize;
        }
        if (samples != stream.length)
            return Reader::Fail(error, "a '" + stream.type + "' stream says " + std::to_string(stream.length) +
                                           " samples but holds " + std::to_string(samples));
    }
    return true;
}

bool ReadIndex(const Reader& file, const Chunk& idx1, const Chunk& movi, const std::vector<Chunk>& chunks,
               std::string& error) {
    // Sixteen bytes per entry and one entry per 'movi' chunk in the same order, so a missing or an
    // extra entry fails here.
    if (idx1.size != chunks.size() * 16) return Reader::Fail(error, "'idx1' does not list every chunk once");
    const size_t base = movi.start;  // the 'movi' type
    for (size_t i = 0; i < chunks.size(); ++i) {
        const size_t entry = idx1.start + i * 16;
        const Chunk& chunk = chunks[i];
        // Each entry holds the id, flags, offset and size. The offset is that of the chunk's
        // header measured from the 'movi' type, so a chunk right after the type is at 4.
        if (file.Code(entry) != chunk.id || file.U32(entry + 4) != kKeyFrame ||
            file.U32(entry + 8) != chunk.start - 8 - base || file.U32(entry + 12) != chunk.size)
            return Reader::Fail(error, "'idx1' entry " + std::to_string(i) + " does not match its chunk");
    }
    return true;
}

}  // namespace

std::string ReadAvi(const std::string& path, AviContents& contents) {
    // Cleared first so that nothing from an earlier call remains.
    contents = AviContents{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open " + path;
    // The whole file is read at once, and every Chunk offset refers into this vector.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Reader file(bytes);
    std::string error;
    std::vector<Chunk> top;
    if (!file.Chunks(0, bytes.size(), top, error)) return error;
    // There must be exactly one top-level chunk, because bytes after the RIFF become another chunk
    // or a cut-off header and fail; so the RIFF size must match the file's size.
    if (top.size() != 1 || top[0].id != "RIFF" || top[0].listType != "AVI ")
        return "the file is not one RIFF 'AVI ' chunk";
    std::vector<Chunk> parts;
    if (!file.Chunks(top[0].start + 4, top[0].start + top[0].size, parts, error)) return error;
    const Chunk* hdrl = nullptr;
    const Chunk* movi = nullptr;
    const Chunk* idx1 = nullptr;
    // Accepts 'hdrl', then 'movi', then an optional 'idx1', with 'JUNK' anywhere. A repeated or
    // out-of-order part falls to the last branch and fails. The pointers stay valid because parts
    // is not changed afterwards.
    for (const Chunk& part : parts) {
        if (part.listType == "hdrl" && !hdrl && !movi) hdrl = &part;
        else if (part.listType == "movi" && hdrl && !movi) movi = &part;
        else if (part.id == "idx1" && movi && !idx1) idx1 = &part;
        else if (part.id != "JUNK") return "unexpected '" + part.id + part.listType + "' in the RIFF";
    }
    if (!hdrl || !movi) return "'hdrl' or 'movi' is missing";
    if (!ReadHeaders(file, *hdrl, contents, error)) return error;
    if (contents.indexed != (idx1 != nullptr)) return "the 'avih' index flag and the 'idx1' chunk disagree";
    std::vector<Chunk> chunks;
    // Fills chunks, which ReadIndex needs, so this call has to come before it.
    if (!ReadMovi(file, *movi, contents, chunks, error)) return error;
    if (idx1 && !ReadIndex(file, *idx1, *movi, chunks, error)) return error;
    return {};
}

// Runs both tools through the shell with their output discarded; returns false if either one is
// missing or fails.
bool HaveFfmpeg() {
    std::string ignored;
    return plat::os::testing::RunCommand("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1",
                                         ignored);
}

// Each sample frame i gives two values that depend only on i, so any split gives the same result:
// Signal(0, 3) followed by Signal(3, 2) equals Signal(0, 5). Values wrap to 16 bits, so for i =
// 1000 the left sample is 37000 - 65536 = -28536.
std::vector<int16_t> Signal(uint32_t first, uint32_t count) {
    std::vector<int16_t> samples;
    for (uint32_t i = first; i < first + count; ++i) {
        samples.push_back(static_cast<int16_t>(i * 37));
        samples.push_back(static_cast<int16_t>(~(i * 11)));
    }
    return samples;
}

std::vector<int16_t> SoundOf(const AviStream& stream) {
    std::vector<int16_t> samples;
    for (const std::vector<uint8_t>& chunk : stream.chunks) {
        const size_t at = samples.size();
        // A chunk of odd size loses its last byte; the samples are copied in the host's byte
        // order.
        samples.resize(at + chunk.size() / 2);
        std::memcpy(samples.data() + at, chunk.data(), chunk.size() / 2 * 2);
    }
    return samples;
}

}  // namespace plat::vfw::testing
