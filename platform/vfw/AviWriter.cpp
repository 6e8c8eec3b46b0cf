/*
 * Writes an AVI 1.0 file in one pass without holding its samples in memory. Create fills the first
 * kFirstChunkOffset bytes with zeros, and WriteChunk appends each chunk after them, recording an
 * idx1 entry and advancing m_end. Finish seeks to m_end, writes the index, has Headers build the
 * whole area before the first chunk from the final counts, cuts the file at its computed end and
 * writes that area over the zeros at offset 0. A stream needs a format before its first chunk. A
 * failed write sets m_failed, which stops further chunks but still lets Finish close the file.
 */
#include "vfw/AviWriter.h"

#include <algorithm>
#include <cstring>

#include "os/ConfinedFolder.h"
#include "os/LastError.h"
#include "os/LogSink.h"

namespace plat::vfw {
namespace {

// The headers are written into this space before the 'movi' list when the
// file is finished; it holds the largest headers the stream limits allow.
constexpr uint64_t kMoviListOffset = 8192;
// The 'movi' list header is 12 bytes ('LIST', its size and 'movi'), so the first chunk starts at
// 8204.
constexpr uint64_t kFirstChunkOffset = kMoviListOffset + 12;
// RIFF, 'hdrl', 'avih', and per stream 'strl', 'strh', 'strf', 'strn' (a name
// of at most 64 bytes), then at least a 'JUNK' chunk header.
static_assert(12 + 12 + 64 + AviWriter::kMaxStreams * (12 + 64 + 8 + AviWriter::kMaxFormatBytes + 8 + 64) + 8 <=
              kMoviListOffset);
// AVI 1.0 readers take offsets as signed 32-bit numbers.
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;
// Each idx1 entry holds four 32-bit values: chunk id, flags, offset and size.
constexpr size_t kIndexEntryBytes = 16;
// The avih flag bit that tells readers an idx1 index follows the 'movi' list.
constexpr DWORD kHasIndex = 0x10;
// The largest width, and the largest height above or below zero, a picture may have.
constexpr LONG kMaxPictureEdge = 32768;

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');

// Little-endian building of the header area.
class Bytes {
public:
    // Low byte first, so Put32(0x12345678) appends 78 56 34 12.
    void Put16(uint32_t value) {
        m_data.push_back(static_cast<uint8_t>(value));
        m_data.push_back(static_cast<uint8_t>(value >> 8));
    }
    void Put32(uint32_t value) {
        Put16(value & 0xFFFF);
        Put16(value >> 16);
    }
    void Put(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_data.insert(m_data.end(), bytes, bytes + size);
    }
    // Starts a chunk (with a list type for LIST and RIFF); End fills its size
    // in and pads it to an even length.
    size_t Begin(FOURCC id, FOURCC listType = 0) {
        Put32(id);
        // The returned position is that of the size field, which End patches. A list type counts
        // toward the size because it follows that field.
        const size_t sizeAt = m_data.size();
        Put32(0);
        if (listType != 0) Put32(listType);
        return sizeAt;
    }
    void End(size_t sizeAt) {
        // The size counts the bytes after the size field but not the pad. Begin on an empty buffer
        // returns 4; after 5 bytes of data the buffer is 13 long, giving 13 - 4 - 4 = 5 and one
        // zero pad byte.
        const auto size = static_cast<uint32_t>(m_data.size() - sizeAt - 4);
        std::memcpy(&m_data[sizeAt], &size, 4);
        if (size % 2 != 0) m_data.push_back(0);
    }
    std::vector<uint8_t>& Data() { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

// Text of the last system error with trailing line breaks removed, or "error N" when the system
// has no message for it.
std::string SystemCause() {
    char text[256];
    if (!plat::os::SystemMessage(plat::os::LastError(), text, sizeof text)) return "error " + std::to_string(plat::os::LastError());
    std::string cause = text;
    while (!cause.empty() && (cause.back() == '\n' || cause.back() == '\r')) cause.pop_back();
    return cause;
}

HRESULT CheckVideoFormat(const void* format, size_t size) {
    if (size < sizeof(BITMAPINFOHEADER)) return AVIERR_BADSIZE;
    BITMAPINFOHEADER header;
    // Copied out rather than read in place, since format need not be aligned for the struct.
    std::memcpy(&header, format, sizeof header);
    // biSize may exceed the basic header, covering a larger header or extra codec data, but must
    // lie within the bytes given.
    if (header.biSize < sizeof header || header.biSize > size) return AVIERR_BADFORMAT;
    // A negative height marks rows stored top-down, so only its magnitude is limited; zero in
    // either edge is refused.
    if (header.biWidth <= 0 || header.biWidth > kMaxPictureEdge || header.biHeight == 0 ||
        header.biHeight < -kMaxPictureEdge || header.biHeight > kMaxPictureEdge)
        return AVIERR_BADFORMAT;
    return AVIERR_OK;
}

HRESULT CheckSoundFormat(const void* format, size_t size) {
    // Both the full WAVEFORMATEX and the one without the trailing cbSize are accepted. In the
    // shorter case cbSize stays 0 from the zeroed struct.
    if (size != sizeof(WAVEFORMATEX) && size != sizeof(WAVEFORMATEX) - sizeof(WORD)) return AVIERR_BADSIZE;
    WAVEFORMATEX wave{};
    std::memcpy(&wave, format, size);
    const bool sampleBits = wave.wBitsPerSample == 8 || wave.wBitsPerSample == 16 || wave.wBitsPerSample == 24 ||
                            wave.wBitsPerSample == 32;
    // Only uncompressed PCM whose derived fields agree is accepted. For example, 16-bit stereo at
    // 44100 Hz needs nBlockAlign 4 and nAvgBytesPerSec 176400; the product is taken in 64 bits so
    // a large rate cannot wrap.
    if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.cbSize != 0 || !sampleBits || wave.nChannels < 1 ||
        wave.nChannels > 8 || wave.nBlockAlign != wave.nChannels * wave.wBitsPerSample / 8 ||
        wave.nSamplesPerSec == 0 || wave.nAvgBytesPerSec != uint64_t{wave.nSamplesPerSec} * wave.nBlockAlign)
        return AVIERR_BADFORMAT;
    return AVIERR_OK;
}

// The format must hold at least a BITMAPINFOHEADER, which SetFormat checks for every video format
// it accepts.
BITMAPINFOHEADER PictureOf(const std::vector<uint8_t>& format) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, format.data(), sizeof header);
    return header;
}

}  // namespace

void LogFailure(const std::string& operation, const std::string& path, const std::string& cause) {
    plat::os::WriteLogLine("[vfw] " + operation + " failed for file '" + path + "': " + cause);
}

HRESULT AviWriter::Create(const std::string& folder, const std::string& name) {
    // Set first so that every failure logged below names the file.
    m_path = folder + "/" + name;
    plat::os::ConfinedFolder directory;
    if (!directory.Open(folder)) {
        LogFailure("opening the folder", SystemCause());
        return AVIERR_FILEOPEN;
    }
    if (!directory.CreateFile({name}, m_file)) {
        LogFailure("creating", SystemCause());
        return AVIERR_FILEOPEN;
    }
    // The header area is written now, so that finishing never needs new
    // room on the disk before the index.
    const std::vector<uint8_t> placeholder(kFirstChunkOffset, 0);
    if (!Write(placeholder.data(), placeholder.size(), "writing the headers")) {
        // Closed at once; Finish then refuses the file because it is no longer open.
        m_file.Close();  // nothing to finish
        return AVIERR_FILEWRITE;
    }
    // The first chunk goes right after the reserved area, at 8204.
    m_end = kFirstChunkOffset;
    return AVIERR_OK;
}

HRESULT AviWriter::AddStream(const AVISTREAMINFOA& info, int& stream) {
    if (m_streams.size() == kMaxStreams) {
        LogFailure("adding a stream", "the file has " + std::to_string(kMaxStreams) + " streams already");
        return AVIERR_UNSUPPORTED;
    }
    if ((info.fccType != streamtypeVIDEO && info.fccType != streamtypeAUDIO) || info.dwRate == 0 ||
        info.dwScale == 0) {
        LogFailure("adding a stream", "only video and sound streams of a nonzero rate are written");
        return AVIERR_BADPARAM;
    }
    Stream added;
    added.info = info;
    // The name is cut to its field so that the strlen in Headers stays inside it.
    added.info.szName[sizeof added.info.szName - 1] = '\0';
    m_streams.push_back(added);
    // Stream numbers are positions in m_streams, so they range from 0 to 3, and ChunkId writes
    // them as two digits.
    stream = static_cast<int>(m_streams.size() - 1);
    return AVIERR_OK;
}

HRESULT AviWriter::SetFormat(int stream, const void* format, size_t size) {
    Stream& target = m_streams[stream];
    // A format may be set or replaced only while the stream is empty, since chunks already written
    // were checked against the format in place.
    if (target.length != 0) {
        LogFailure("setting a format", "the stream holds samples already");
        return AVIERR_UNSUPPORTED;
    }
    if (format == nullptr || size > kMaxFormatBytes) {
        LogFailure("setting a format", "no format or one larger than " + std::to_string(kMaxFormatBytes) + " bytes");
        return AVIERR_BADSIZE;
    }
    const bool video = target.info.fccType == streamtypeVIDEO;
    const HRESULT checked = video ? CheckVideoFormat(format, size) : CheckSoundFormat(format, size);
    if (checked != AVIERR_OK) {
        LogFailure("setting a format", video ? "not a picture format the file can hold" : "not PCM sound");
        return checked;
    }
    const auto* bytes = static_cast<const uint8_t*>(format);
    // The whole block is kept, including any bytes after a picture header, and is later written as
    // the 'strf' chunk.
    target.format.assign(bytes, bytes + size);
    if (!video) {
        // A sound sample is one sample frame of the format.
        WAVEFORMATEX wave{};
        std::memcpy(&wave, format, size);
        // For 16-bit stereo this makes dwSampleSize 4, and WriteChunk then requires every sound
        // chunk to be a multiple of 4 bytes.
        target.info.dwSampleSize = wave.nBlockAlign;
    }
    return AVIERR_OK;
}

uint32_t AviWriter::ChunkId(int stream) const {
    const Stream& source = m_streams[stream];
    // Sound chunks are 'wb', uncompressed pictures 'db' and other pictures 'dc'.
    char type[2] = {'w', 'b'};
    if (source.info.fccType == streamtypeVIDEO) {
        type[0] = 'd';
        type[1] = PictureOf(source.format).biCompression == BI_RGB ? 'b' : 'c';
    }
    // The two decimal digits of the stream number come first. mmioFOURCC puts the first character
    // in the lowest byte, so stream 1 of sound is written as the bytes "01wb".
    return mmioFOURCC(static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10), type[0], type[1]);
}

bool AviWriter::Write(const void* data, size_t bytes, const char* operation) {
    if (m_file.Write(data, bytes)) return true;
    LogFailure(operation, SystemCause());
    // Remembered so that WriteChunk refuses every later chunk and Finish reports the failure.
    m_failed = true;
    return false;
}

HRESULT AviWriter::WriteChunk(int stream, int64_t start, const void* data, size_t bytes, uint32_t samples) {
    if (m_failed || m_finished) return AVIERR_FILEWRITE;
    Stream& target = m_streams[stream];
    if (target.format.empty()) {
        LogFailure("writing", "the stream has no format");
        return AVIERR_BADFORMAT;
    }
    if (start != target.length) {
        LogFailure("writing", "samples go at the end of the stream only");
        return AVIERR_BADPARAM;
    }
    // A video chunk must be exactly one picture. A sound chunk must be a nonzero number of sample
    // frames, e.g. 100 samples of 4 bytes must be 400 bytes.
    const bool wholeSamples = target.info.fccType == streamtypeVIDEO
                                  ? samples == 1
                                  : samples > 0 && bytes == uint64_t{samples} * target.info.dwSampleSize;
    if (data == nullptr || !wholeSamples) {
        LogFailure("writing", "the data is not whole samples of the stream");
        return AVIERR_BADSIZE;
    }
    // Room is checked for the chunk header, the data padded to even length, and an index that
    // includes this chunk plus the 'idx1' header, so Finish can always add the index. A first
    // chunk of 1001 bytes needs 8204 + 8 + 1002 + 24 = 9238 bytes.
    const uint64_t padded = bytes + bytes % 2;
    const uint64_t indexBytes = (m_index.size() + 1) * kIndexEntryBytes + 8;
    if (m_end + 8 + padded + indexBytes > kMaxFileSize) {
        LogFailure("writing", "the file would grow past 2 GiB");
        return AVIERR_FILEWRITE;
    }
    const uint32_t header[2] = {ChunkId(stream), static_cast<uint32_t>(bytes)};
    const uint8_t pad = 0;
    if (!Write(header, sizeof header, "writing") || !Write(data, bytes, "writing") ||
        (bytes % 2 != 0 && !Write(&pad, 1, "writing")))
        return AVIERR_FILEWRITE;
    // Offsets are measured from the 'movi' fourcc at 8200, so the first chunk is at 4. The size
    // recorded excludes the pad byte.
    m_index.push_back({header[0], static_cast<uint32_t>(m_end - (kMoviListOffset + 8)), header[1]});
    // Not advanced when a write fails part way, so Finish writes the index over the broken chunk.
    m_end += 8 + padded;
    target.length += samples;
    // Kept for the buffer sizes written into avih and strh.
    target.largestChunk = std::max(target.largestChunk, header[1]);
    return AVIERR_OK;
}

std::vector<uint8_t> AviWriter::Headers(uint64_t fileEnd, bool indexed) const {
    Bytes out;
    const size_t riff = out.Begin(kRiff, mmioFOURCC('A', 'V', 'I', ' '));
    const size_t hdrl = out.Begin(kList, mmioFOURCC('h', 'd', 'r', 'l'));

    // The first video stream with a format supplies the frame rate, frame count and picture size
    // of avih; without such a stream these are 0.
    const Stream* video = nullptr;
    uint32_t largestChunk = 0;
    for (const Stream& stream : m_streams) {
        if (video == nullptr && stream.info.fccType == streamtypeVIDEO && !stream.format.empty()) video = &stream;
        largestChunk = std::max(largestChunk, stream.largestChunk);
    }
    const BITMAPINFOHEADER picture = video ? PictureOf(video->format) : BITMAPINFOHEADER{};
    const auto height = static_cast<uint32_t>(picture.biHeight < 0 ? -picture.biHeight : picture.biHeight);

    const size_t avih = out.Begin(mmioFOURCC('a', 'v', 'i', 'h'));
    // Microseconds per frame, rounded: scale 1 and rate 30 give (1000000 + 15) / 30 = 33333.
    out.Put32(video ? static_cast<uint32_t>((uint64_t{video->info.dwScale} * 1000000 + video->info.dwRate / 2) /
                                            video->info.dwRate)
                    : 0);
    out.Put32(0);  // largest bytes per second: not known to the writer
    out.Put32(0);  // padding granularity
    out.Put32(indexed ? kHasIndex : 0);
    out.Put32(video ? video->length : 0);
    out.Put32(0);  // initial frames
    out.Put32(static_cast<uint32_t>(m_streams.size()));
    out.Put32(largestChunk);
    out.Put32(static_cast<uint32_t>(picture.biWidth));
    out.Put32(height);
    for (int reserved = 0; reserved < 4; ++reserved) out.Put32(0);
    out.End(avih);

    for (const Stream& stream : m_streams) {
        const AVISTREAMINFOA& info = stream.info;
        const bool isVideo = info.fccType == streamtypeVIDEO && !stream.format.empty();
        const BITMAPINFOHEADER frame = isVideo ? PictureOf(stream.format) : BITMAPINFOHEADER{};
        const size_t strl = out.Begin(kList, mmioFOURCC('s', 't', 'r', 'l'));
        const size_t strh = out.Begin(mmioFOURCC('s', 't', 'r', 'h'));
        out.Put32(info.fccType);
        // An uncompressed picture is labelled kCompressorDib and any other by its compression
        // code; sound has no handler.
        out.Put32(isVideo ? (frame.biCompression == BI_RGB ? kCompressorDib : frame.biCompression) : 0);
        out.Put32(0);  // flags
        out.Put16(info.wPriority);
        out.Put16(info.wLanguage);
        out.Put32(0);  // initial frames
        out.Put32(info.dwScale);
        out.Put32(info.dwRate);
        out.Put32(0);  // start
        out.Put32(stream.length);
        // Never smaller than the largest chunk actually written.
        out.Put32(std::max(info.dwSuggestedBufferSize, stream.largestChunk));
        out.Put32(info.dwQuality);
        // 0 marks video samples as varying in size; sound uses one sample frame.
        out.Put32(isVideo ? 0 : info.dwSampleSize);
        // The frame rectangle: left and top are 0, then width and height stand as right and
        // bottom, each in 16 bits.
        out.Put16(0);
        out.Put16(0);
        out.Put16(static_cast<uint32_t>(frame.biWidth));
        out.Put16(static_cast<uint32_t>(frame.biHeight < 0 ? -frame.biHeight : frame.biHeight));
        out.End(strh);
        const size_t strf = out.Begin(mmioFOURCC('s', 't', 'r', 'f'));
        out.Put(stream.format.data(), stream.format.size());
        out.End(strf);
        const size_t strn = out.Begin(mmioFOURCC('s', 't', 'r', 'n'));
        out.Put(info.szName, std::strlen(info.szName) + 1);
        out.End(strn);
        out.End(strl);
    }
    out.End(hdrl);

    // The stream limits keep the headers well inside the reserved area.
    const size_t junk = out.Begin(mmioFOURCC('J', 'U', 'N', 'K'));
    // Every chunk before the JUNK chunk is padded to even length, so the JUNK size comes out even
    // and End adds no byte past 8192.
    out.Data().resize(kMoviListOffset, 0);
    out.End(junk);
    const size_t movi = out.Begin(kList, mmioFOURCC('m', 'o', 'v', 'i'));
    // The 'movi' header ends at 8204. Its size covers 'movi' and all chunks, e.g. 4 + 1010 = 1014
    // after the 1001-byte chunk above; the RIFF size covers everything after the file's first 8
    // bytes.
    out.Data().resize(kFirstChunkOffset);
    const auto moviSize = static_cast<uint32_t>(m_end - kMoviListOffset - 8);
    std::memcpy(&out.Data()[movi], &moviSize, 4);
    const auto riffSize = static_cast<uint32_t>(fileEnd - 8);
    std::memcpy(&out.Data()[riff], &riffSize, 4);
    return out.Data();
}

HRESULT AviWriter::Finish() {
    if (m_finished || !m_file.IsOpen()) return AVIERR_FILEWRITE;
    // Set before anything can fail, so a second call is refused even after a failed finish.
    m_finished = true;
    // A file whose writes failed keeps the chunks before the failure, without
    // the index when it finds no room for it.
    bool indexed = m_file.Seek(static_cast<int64_t>(m_end), plat::os::SeekOrigin::Begin) >= 0;
    if (indexed) {
        Bytes index;
        const size_t idx1 = index.Begin(mmioFOURCC('i', 'd', 'x', '1'));
        for (const IndexEntry& entry : m_index) {
            index.Put32(entry.id);
            // Every chunk is marked as a key frame.
            index.Put32(AVIIF_KEYFRAME);
            index.Put32(entry.offset);
            index.Put32(entry.size);
        }
        index.End(idx1);
        indexed = Write(index.Data().data(), index.Data().size(), "writing the index");
    } else {
        LogFailure("writing the index", SystemCause());
    }
    // One entry per chunk plus the 8-byte idx1 header, e.g. 9214 + 8 + 16 = 9238 for one chunk.
    const uint64_t fileEnd = indexed ? m_end + 8 + m_index.size() * kIndexEntryBytes : m_end;
    // Built only now, when the stream lengths, the largest chunks and the file end are final.
    const std::vector<uint8_t> headers = Headers(fileEnd, indexed);
    // Bytes of an index that did not fit are cut off.
    bool written = m_file.Truncate(static_cast<int64_t>(fileEnd)) && m_file.Seek(0, plat::os::SeekOrigin::Begin) == 0;
    if (!written)
        LogFailure("writing the headers", SystemCause());
    else
        written = Write(headers.data(), headers.size(), "writing the headers");
    // Closed even when an earlier step failed, and that failure is still returned.
    if (!m_file.Close()) {
        LogFailure("closing", SystemCause());
        return AVIERR_FILEWRITE;
    }
    // Only a fully written file with its index reports AVIERR_OK.
    return indexed && written && !m_failed ? AVIERR_OK : AVIERR_FILEWRITE;
}

}  // namespace plat::vfw
