#include "d3dx9/D3DXTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// stb's DXT block compressor, compiled into this file alone (it uses
// memcpy and memset as declared above).
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

#include "d3d9/Formats.h"
#include "d3d9/ShaderBlob.h"
#include "d3dx9/Dds.h"
#include "d3dx9/ImageDecoders.h"
#include "d3dx9/fx/FxRegisters.h"
#include "os/LogSink.h"
#include "ui/RefCounted.h"

namespace plat::d3dx9 {
namespace {

using d3d9::ReadDword;
using d3d9::ReadWord;

// No side above this is decoded, whatever the device allows.
constexpr UINT kMaxSide = 16384;

thread_local std::string t_lastFailure;

HRESULT Fail(const char* function, HRESULT result, const std::string& reason) {
    t_lastFailure = reason;
    os::WriteLogLine(std::string("d3dx9: ") + function + ": " + reason);
    return result;
}

// TGA has no signature: a header that stb_image's TGA decoder takes is one.
// True colour or grey, plain or run-length, without a colour map, or 8- or
// 16-bit indices into a map of 8- to 32-bit entries; sides of at least 1.
bool IsTga(const BYTE* data, size_t size) {
    constexpr size_t kHeader = 18;
    if (size < kHeader) return false;
    const auto oneOf = [](BYTE value, std::initializer_list<BYTE> allowed) {
        return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
    };
    const BYTE mapType = data[1], type = data[2], entryBits = data[7], pixelBits = data[16];
    const bool mapped = mapType == 1 && oneOf(type, {1, 9}) && oneOf(entryBits, {8, 15, 16, 24, 32}) &&
                        oneOf(pixelBits, {8, 16});
    const bool direct = mapType == 0 && oneOf(type, {2, 3, 10, 11}) && oneOf(pixelBits, {8, 15, 16, 24, 32});
    return (mapped || direct) && ReadWord(data, 12) != 0 && ReadWord(data, 14) != 0;
}

// The format the file is of, by its signature (TGA by its header), among
// those the player reads; none for any other.
std::optional<D3DXIMAGE_FILEFORMAT> FileFormatOf(const BYTE* data, size_t size) {
    if (IsDds(data, size)) return D3DXIFF_DDS;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) == 0) return D3DXIFF_PNG;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return D3DXIFF_JPG;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return D3DXIFF_BMP;
    if (IsTga(data, size)) return D3DXIFF_TGA;
    return std::nullopt;
}

const ImageDecoder& DecoderOf(D3DXIMAGE_FILEFORMAT kind) {
    switch (kind) {
        case D3DXIFF_PNG: return kPngDecoder;
        case D3DXIFF_JPG: return kJpegDecoder;
        case D3DXIFF_BMP: return kBmpDecoder;
        default: return kTgaDecoder;
    }
}

// stb_image allocates an image of the sides a header claims before it reads
// the pixels, and reads missing pixel data of BMP and TGA files as zeros: a
// file shorter than its header says is refused here instead.
const char* const kShorterThanItsHeader = "the file is shorter than its header says";

// What stb_image would mishandle in a BMP, or nothing: a file shorter than
// its header says, or a pixel size it reads no pixels of (after allocating
// the image).
std::string BmpProblem(const BYTE* data, size_t size) {
    if (size < 26) return kShorterThanItsHeader;
    const DWORD offset = ReadDword(data, 10), headerSize = ReadDword(data, 14);
    if (headerSize < 12 || size < 14 + size_t{headerSize}) return kShorterThanItsHeader;
    const bool core = headerSize == 12;
    const int64_t width = core ? ReadWord(data, 18) : static_cast<int32_t>(ReadDword(data, 18));
    const int64_t height = core ? ReadWord(data, 20) : static_cast<int32_t>(ReadDword(data, 22));
    const WORD bits = core ? ReadWord(data, 24) : (size >= 30 ? ReadWord(data, 28) : 0);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "a BMP of " + std::to_string(bits) + " bits per pixel";
    const DWORD compression = core || size < 34 ? 0 : ReadDword(data, 30);
    // Run-length and embedded formats have no fixed size.
    if (compression != 0 && compression != 3) return offset <= size ? "" : kShorterThanItsHeader;
    const uint64_t rowBytes = (static_cast<uint64_t>(std::llabs(width)) * bits + 31) / 32 * 4;
    return uint64_t{offset} + rowBytes * static_cast<uint64_t>(std::llabs(height)) <= size ? "" : kShorterThanItsHeader;
}

// A TGA shorter than its header says, or nothing. Its 18-byte header is
// there: the file was taken for a TGA by it.
std::string TgaProblem(const BYTE* data, size_t size) {
    const BYTE type = data[2];
    const uint64_t colourMap = uint64_t{ReadWord(data, 5)} * ((data[7] + 7u) / 8u);
    const uint64_t start = 18 + uint64_t{data[0]} + (data[1] != 0 ? colourMap : 0);
    const uint64_t pixels = uint64_t{ReadWord(data, 12)} * ReadWord(data, 14);
    const uint64_t pixelBytes = (data[16] + 7u) / 8u;
    if (type < 9) return start + pixels * pixelBytes <= size ? "" : kShorterThanItsHeader;
    // Run-length packets: a count byte, then one pixel for a run or count
    // pixels; they must cover the image inside the file.
    uint64_t offset = start;
    for (uint64_t covered = 0; covered < pixels;) {
        if (offset >= size) return kShorterThanItsHeader;
        const BYTE packet = data[offset++];
        const uint64_t count = (packet & 0x7Fu) + 1;
        offset += (packet & 0x80) ? pixelBytes : count * pixelBytes;
        covered += count;
    }
    return offset <= size ? "" : kShorterThanItsHeader;
}

// Moves at past the entropy-coded data of a JPEG scan that starts there,
// to the next marker other than a restart, and returns the bytes of data it
// holds (a stuffed FF 00 is one).
size_t SkipEntropyCodedData(const BYTE* data, size_t size, size_t& at) {
    size_t bytes = 0;
    while (at < size) {
        if (data[at] != 0xFF) {
            ++bytes;
            ++at;
            continue;
        }
        const BYTE next = at + 1 < size ? data[at + 1] : BYTE{0xFF};
        if (next != 0 && (next < 0xD0 || next > 0xD7)) break;
        bytes += next == 0 ? 1 : 0;
        at += 2;
    }
    return bytes;
}

// What stb_image's JPEG decoder would mishandle, or nothing. It trusts the
// Huffman tables: it lays out a table's code lengths from its sixteen
// symbol counts without checking that they sum to 256 at most (a table of
// more symbols writes past it), and decodes a scan with tables that were
// never defined (reading far outside them). Tables may follow a scan, so
// each scan's entropy-coded data is skipped to the next marker. It also
// reads bytes past the end of the data as 0: from a file of a few bytes it
// would decode an image of any size its frame claims, once allocated. Every
// 8×8 block of a component that a scan covers takes a code of one bit at
// least, so the first scan after the frame must hold a bit for each block
// of its components. (That scan carries DC coefficients, a code for each
// block: the standard forbids a progressive file to start with AC
// coefficients, where one code ends the bands of thousands of blocks.)
std::string JpegProblem(const BYTE* data, size_t size) {
    constexpr BYTE kProgressiveFrame = 0xC2, kHuffmanTables = 0xC4, kStartOfScan = 0xDA;
    const auto byte = [&](size_t at) { return at < size ? data[at] : BYTE{0}; };
    const auto standalone = [](BYTE marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9); };
    // The frames stb_image decodes: baseline, extended and progressive.
    const auto decodedFrame = [](BYTE marker) { return marker >= 0xC0 && marker <= kProgressiveFrame; };
    bool defined[2][16] = {};  // DC and AC tables by number
    bool progressive = false;
    struct Component {
        BYTE id, h, v;  // h, v: its sampling factors
    };
    std::vector<Component> components;  // the frame's, once it is read
    uint64_t width = 0, height = 0, hMax = 1, vMax = 1;
    bool scanned = false;  // the first scan after the frame is measured
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF || data[at + 1] == 0xFF) {
            ++at;
            continue;
        }
        const BYTE marker = data[at + 1];
        if (standalone(marker)) {
            at += 2;
            continue;
        }
        const size_t segment = at;
        at += 2 + (size_t{data[at + 2]} << 8 | data[at + 3]);
        if (marker == kProgressiveFrame) progressive = true;
        if (decodedFrame(marker) && components.empty()) {
            height = uint64_t{byte(segment + 5)} << 8 | byte(segment + 6);
            width = uint64_t{byte(segment + 7)} << 8 | byte(segment + 8);
            for (size_t i = 0; i < byte(segment + 9); ++i) {
                const BYTE sampling = byte(segment + 11 + 3 * i);
                components.push_back({byte(segment + 10 + 3 * i), BYTE(sampling >> 4), BYTE(sampling & 15)});
                hMax = std::max<uint64_t>(hMax, sampling >> 4);
                vMax = std::max<uint64_t>(vMax, sampling & 15);
            }
        }
        if (marker == kHuffmanTables) {
            for (size_t table = segment + 4; table < at && table < size;) {
                size_t symbols = 0;
                for (size_t i = table + 1; i <= table + 16; ++i) symbols += byte(i);
                if (symbols > 256) return "a JPEG Huffman table holds more than 256 symbols";
                defined[(byte(table) >> 4) & 1][byte(table) & 15] = true;
                table += 17 + symbols;
            }
        }
        if (marker != kStartOfScan) continue;
        // A progressive scan decodes either the DC or the AC coefficients.
        const size_t scanComponents = byte(segment + 4);
        const bool spectralStart = byte(segment + 5 + 2 * scanComponents) != 0;
        for (size_t i = 0; i < scanComponents; ++i) {
            const BYTE tables = byte(segment + 6 + 2 * i);
            if (((!progressive || !spectralStart) && !defined[0][tables >> 4]) ||
                ((!progressive || spectralStart) && !defined[1][tables & 15]))
                return "a JPEG scan uses a Huffman table that was never defined";
        }
        const uint64_t bits = 8 * uint64_t{SkipEntropyCodedData(data, size, at)};
        if (components.empty() || scanned) continue;
        scanned = true;
        if (progressive && spectralStart) return "a progressive JPEG's first scan carries no DC coefficients";
        uint64_t blocks = 0;
        for (size_t i = 0; i < scanComponents; ++i) {
            const BYTE id = byte(segment + 5 + 2 * i);
            const auto component = std::find_if(components.begin(), components.end(),
                                                [&](const Component& c) { return c.id == id; });
            if (component == components.end()) return "a JPEG scan names a component its frame does not have";
            // The component's samples, as the decoder works them out.
            const uint64_t columns = (width * component->h + hMax - 1) / hMax;
            const uint64_t rows = (height * component->v + vMax - 1) / vMax;
            blocks += (columns + 7) / 8 * ((rows + 7) / 8);
        }
        if (bits < blocks)
            return "a JPEG's first scan holds less than a bit for each block of the image its frame claims";
    }
    if (!components.empty() && !scanned) return "a JPEG frame is followed by no scan";
    return {};
}

// What stb_image would mishandle in a PNG, or nothing. It copies a first
// image-data chunk of length 0 through a null pointer (encoders never write
// one), and it allocates an image-data chunk's length before reading it, so
// a length beyond the end of the file would reserve gigabytes. It also
// allocates the image its header claims, and the rows to inflate it into,
// before it inflates the image data: data that cannot inflate to those rows
// is refused first. Deflate's longest copy, 258 bytes, takes two bits at
// least (a length and a distance code of a bit each), so n bytes of image
// data inflate to 1032 n bytes at most; the bound costs nothing, where
// inflating the data here to count it would cost every PNG a second
// inflation.
std::string PngProblem(const BYTE* data, size_t size) {
    constexpr size_t kSignature = 8, kChunkFrame = 12;  // length, type, CRC
    constexpr uint64_t kMostInflation = 1032;
    const auto bigEndian = [&](size_t at) {
        return uint64_t{data[at]} << 24 | uint64_t{data[at + 1]} << 16 | uint64_t{data[at + 2]} << 8 | data[at + 3];
    };
    uint64_t imageDataBytes = 0;
    for (size_t at = kSignature; at + kChunkFrame <= size;) {
        const uint64_t length = bigEndian(at);
        if (length > size - at - kChunkFrame) return "a PNG chunk runs past the end of the file";
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
            if (imageDataBytes == 0 && length == 0) return "the first PNG image data chunk is empty";
            imageDataBytes += length;
        }
        at += kChunkFrame + length;
    }
    // The header, the first chunk: width, height, bits a sample, colour type.
    constexpr size_t kHeader = kSignature + 8;
    if (size < kHeader + 13 || std::memcmp(data + kSignature + 4, "IHDR", 4) != 0) return {};
    const uint64_t width = bigEndian(kHeader), height = bigEndian(kHeader + 4), depth = data[kHeader + 8];
    const BYTE colourType = data[kHeader + 9];
    const uint64_t samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    // Each row holds this many bytes at least, interlaced or not.
    const uint64_t rowBytes = width * samples * depth / 8;
    if (rowBytes != 0 && height > imageDataBytes * kMostInflation / rowBytes)
        return "a PNG's image data cannot inflate to the rows its header claims";
    return {};
}

// What stb_image would mishandle in a file of the format, or nothing.
std::string ImageProblem(D3DXIMAGE_FILEFORMAT kind, const BYTE* data, size_t size) {
    switch (kind) {
        case D3DXIFF_PNG: return PngProblem(data, size);
        case D3DXIFF_JPG: return JpegProblem(data, size);
        case D3DXIFF_BMP: return BmpProblem(data, size);
        default: return TgaProblem(data, size);
    }
}

// Decodes through the format's decoder into one level of the image's own
// format.
bool Decode(const ImageDecoder& decoder, const BYTE* data, size_t size, UINT maxSide, TextureImage& image,
            std::string& error) {
    const auto undecodable = [&] {
        // stb_image gives no reason for a few failures (a later scan of a
        // JPEG naming a component its frame does not have).
        const char* reason = decoder.failureReason();
        error = std::string("undecodable image (") + (reason != nullptr ? reason : "no reason given") + ")";
        return false;
    };
    const int length = static_cast<int>(std::min<size_t>(size, 0x7FFFFFFF));
    int width = 0, height = 0, channels = 0;
    if (!decoder.info(data, length, &width, &height, &channels)) return undecodable();
    if (width <= 0 || height <= 0 || static_cast<UINT>(width) > maxSide || static_cast<UINT>(height) > maxSide) {
        error = "size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    const std::unique_ptr<BYTE, void (*)(void*)> pixels(decoder.load(data, length, &width, &height, &channels, 0),
                                                        decoder.release);
    if (!pixels) return undecodable();
    static constexpr D3DFORMAT kFormats[] = {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    image.format = kFormats[channels - 1];
    image.width = static_cast<UINT>(width);
    image.height = static_cast<UINT>(height);
    image.faces = 1;
    image.levels = 1;
    const size_t count = size_t{image.width} * image.height;
    std::vector<BYTE> level;
    if (channels <= 2) {
        // Grey, and grey with alpha, are stored as L8 and A8L8 store them.
        level.assign(pixels.get(), pixels.get() + count * channels);
    } else {
        level.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const BYTE* p = pixels.get() + i * channels;
            level[i * 4 + 0] = p[2];
            level[i * 4 + 1] = p[1];
            level[i * 4 + 2] = p[0];
            level[i * 4 + 3] = channels == 4 ? p[3] : 0xFF;
        }
    }
    // Moved in: a list of levels would be copied from.
    image.data.clear();
    image.data.push_back(std::move(level));
    return true;
}

// Bytes per pixel of the formats kept as 8-bit channels, which the loader
// resizes and filters; 0 for the others.
UINT ChannelsOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return 4;
        case D3DFMT_A8L8: return 2;
        case D3DFMT_L8:
        case D3DFMT_A8: return 1;
        default: return 0;
    }
}

// Grey and 32-bit levels widened or narrowed to A8R8G8B8 or X8R8G8B8.
void ConvertTo32Bit(TextureImage& image, D3DFORMAT target) {
    const UINT channels = ChannelsOf(image.format);
    for (std::vector<BYTE>& level : image.data) {
        const size_t count = level.size() / channels;
        std::vector<BYTE> out(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const BYTE* p = &level[i * channels];
            const BYTE alpha = channels == 4 ? p[3] : channels == 2 ? p[1] : 0xFF;
            const BYTE grey = image.format == D3DFMT_A8 ? 0 : p[0];
            const BYTE bgr[3] = {channels == 4 ? p[0] : grey, channels == 4 ? p[1] : grey, channels == 4 ? p[2] : grey};
            std::memcpy(&out[i * 4], bgr, 3);
            out[i * 4 + 3] = target == D3DFMT_X8R8G8B8 ? 0xFF : (image.format == D3DFMT_A8 ? p[0] : alpha);
        }
        level = std::move(out);
    }
    image.format = target;
}

// Bilinear (or nearest) resampling of 8-bit channels, texel centres to
// texel centres.
std::vector<BYTE> Resize(const std::vector<BYTE>& source, UINT width, UINT height, UINT channels, UINT newWidth,
                         UINT newHeight, bool point) {
    std::vector<BYTE> out(size_t{newWidth} * newHeight * channels);
    const auto at = [&](UINT x, UINT y, UINT c) { return float(source[(size_t{y} * width + x) * channels + c]); };
    for (UINT y = 0; y < newHeight; ++y)
        for (UINT x = 0; x < newWidth; ++x) {
            const float sx = std::clamp((x + 0.5f) * width / newWidth - 0.5f, 0.0f, float(width - 1));
            const float sy = std::clamp((y + 0.5f) * height / newHeight - 0.5f, 0.0f, float(height - 1));
            const UINT x0 = point ? UINT(std::lround(sx)) : UINT(sx), y0 = point ? UINT(std::lround(sy)) : UINT(sy);
            const UINT x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const float fx = point ? 0.0f : sx - x0, fy = point ? 0.0f : sy - y0;
            for (UINT c = 0; c < channels; ++c) {
                const float top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
                const float bottom = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
                out[(size_t{y} * newWidth + x) * channels + c] = BYTE(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    return out;
}

// The next level down: each texel the rounded mean of the 2×2 (or 2×1)
// texels it covers.
std::vector<BYTE> Halve(const std::vector<BYTE>& source, UINT width, UINT height, UINT channels) {
    const UINT newWidth = std::max(width / 2, 1u), newHeight = std::max(height / 2, 1u);
    std::vector<BYTE> out(size_t{newWidth} * newHeight * channels);
    for (UINT y = 0; y < newHeight; ++y)
        for (UINT x = 0; x < newWidth; ++x)
            for (UINT c = 0; c < channels; ++c) {
                UINT sum = 0, count = 0;
                for (UINT dy = 0; dy < (height > 1 ? 2u : 1u); ++dy)
                    for (UINT dx = 0; dx < (width > 1 ? 2u : 1u); ++dx, ++count)
                        sum += source[(size_t{y * 2 + dy} * width + x * 2 + dx) * channels + c];
                out[(size_t{y} * newWidth + x) * channels + c] = BYTE((sum + count / 2) / count);
            }
    return out;
}

UINT RoundUpToPowerOfTwo(UINT value) {
    UINT power = 1;
    while (power < value) power <<= 1;
    return power;
}

// Brings the image to the sides the texture gets and the levels it takes
// from the file, moving, not copying, what it keeps: filterable formats are
// resized (their file levels then dropped) and may get further levels while
// they are uploaded; others keep their sides and at most the levels the
// file has. levels: the texture's level count, lowered to what the file has
// for the others.
void Prepare(TextureImage& image, UINT width, UINT height, UINT& levels, bool point) {
    const UINT channels = ChannelsOf(image.format);
    if (channels == 0 || (width == image.width && height == image.height && image.levels >= levels)) {
        levels = std::min(levels, image.levels);
        width = image.width;
        height = image.height;
    }
    const bool resized = width != image.width || height != image.height;
    const UINT kept = resized ? 1 : std::min(levels, image.levels);
    std::vector<std::vector<BYTE>> data;
    for (UINT face = 0; face < image.faces; ++face)
        for (UINT level = 0; level < kept; ++level) {
            std::vector<BYTE>& bytes = image.Level(face, level);
            data.push_back(resized ? Resize(bytes, image.width, image.height, channels, width, height, point)
                                   : std::move(bytes));
            std::vector<BYTE>().swap(bytes);
        }
    image.width = width;
    image.height = height;
    image.levels = kept;
    image.data = std::move(data);
}

using LockLevel = std::function<HRESULT(UINT face, UINT level, D3DLOCKED_RECT& locked)>;
using UnlockLevel = std::function<HRESULT(UINT face, UINT level)>;

// Copies the levels into the texture's faces, a 2D image into each of them.
// The levels the image lacks are made on the way, each from the one above,
// and every level of the image is given up once no face needs it: at most
// two levels are held beside the texture.
HRESULT Upload(TextureImage& image, UINT levels, UINT faces, const LockLevel& lock, const UnlockLevel& unlock) {
    const d3d9::FormatInfo& info = *d3d9::FindFormat(image.format);
    const UINT channels = ChannelsOf(image.format);
    for (UINT face = 0; face < faces; ++face) {
        const UINT source = image.faces == 1 ? 0 : face;
        const bool lastUse = image.faces != 1 || face + 1 == faces;
        std::vector<BYTE> made;
        for (UINT level = 0; level < levels; ++level) {
            if (level >= image.levels) {
                const std::vector<BYTE>& above = level - 1 < image.levels ? image.Level(source, level - 1) : made;
                made = Halve(above, d3d9::LevelExtent(image.width, level - 1),
                             d3d9::LevelExtent(image.height, level - 1), channels);
            }
            if (lastUse && level > 0 && level - 1 < image.levels) std::vector<BYTE>().swap(image.Level(source, level - 1));
            D3DLOCKED_RECT locked;
            const HRESULT result = lock(face, level, locked);
            if (FAILED(result)) return result;
            const UINT rowBytes = d3d9::RowPitch(info, d3d9::LevelExtent(image.width, level));
            const UINT rows = d3d9::RowCount(info, d3d9::LevelExtent(image.height, level));
            const std::vector<BYTE>& bytes = level < image.levels ? image.Level(source, level) : made;
            for (UINT row = 0; row < rows; ++row)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t{row} * locked.Pitch,
                            bytes.data() + size_t{row} * rowBytes, rowBytes);
            unlock(face, level);
        }
    }
    return D3D_OK;
}

// Reads and prepares the image a texture is made of, and the texture's level
// and face counts. side 0 or D3DX_DEFAULT is the file's, rounded up to a
// power of two.
HRESULT LoadImage(const char* function, IDirect3DDevice9* device, const void* data, UINT dataSize, bool cube,
                  UINT width, UINT height, UINT mipLevels, D3DFORMAT format, DWORD filter, D3DXIMAGE_INFO* info,
                  TextureImage& image, UINT& levels, UINT& faces) {
    if (device == nullptr || (data == nullptr && dataSize != 0))
        return Fail(function, D3DERR_INVALIDCALL, "no device or no data");
    D3DCAPS9 caps;
    if (FAILED(device->GetDeviceCaps(&caps))) return Fail(function, D3DERR_INVALIDCALL, "no device caps");
    const UINT maxSide = std::min<UINT>({kMaxSide, caps.MaxTextureWidth, caps.MaxTextureHeight});
    const auto* bytes = static_cast<const BYTE*>(data);
    const std::optional<D3DXIMAGE_FILEFORMAT> identified = FileFormatOf(bytes, dataSize);
    if (!identified)
        return Fail(function, D3DXERR_INVALIDDATA,
                    "the file is not an image format the player reads (DDS, PNG, JPEG, BMP or TGA)");
    const D3DXIMAGE_FILEFORMAT kind = *identified;
    std::string error = kind == D3DXIFF_DDS ? "" : ImageProblem(kind, bytes, dataSize);
    if (!error.empty()) return Fail(function, D3DXERR_INVALIDDATA, error);
    if (kind == D3DXIFF_DDS ? !ReadDds(bytes, dataSize, maxSide, image, error)
                            : !Decode(DecoderOf(kind), bytes, dataSize, maxSide, image, error))
        return Fail(function, D3DXERR_INVALIDDATA, error);
    if (info != nullptr) {
        const D3DRESOURCETYPE type = image.faces == 6 ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
        *info = {image.width, image.height, 1, image.levels, image.format, type, kind};
    }
    if (format != D3DFMT_UNKNOWN && format != image.format) {
        if ((format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) || ChannelsOf(image.format) == 0)
            return Fail(function, D3DERR_NOTAVAILABLE, "no conversion to format " + std::to_string(format));
        ConvertTo32Bit(image, format);
    }
    // A 2D image goes into every face of a cube, made square.
    const bool spread = cube && image.faces == 1;
    if (spread && ChannelsOf(image.format) == 0 && image.width != image.height)
        return Fail(function, D3DXERR_INVALIDDATA, "a non-square image in a format that is not resized");
    const UINT fileWidth = spread ? std::max(image.width, image.height) : image.width;
    const UINT fileHeight = spread ? fileWidth : image.height;
    const bool keepSides = kind == D3DXIFF_DDS || ChannelsOf(image.format) == 0;
    if (width == 0 || width == D3DX_DEFAULT) width = keepSides ? fileWidth : RoundUpToPowerOfTwo(fileWidth);
    if (height == 0 || height == D3DX_DEFAULT) height = keepSides ? fileHeight : RoundUpToPowerOfTwo(fileHeight);
    if (width > maxSide || height > maxSide) return Fail(function, D3DXERR_INVALIDDATA, "sides beyond the device's");
    const UINT chain = d3d9::FullChainLength(width, height);
    levels = mipLevels == 0 || mipLevels == D3DX_DEFAULT ? chain : std::min(mipLevels, chain);
    Prepare(image, width, height, levels, filter == D3DX_FILTER_POINT);
    faces = spread ? 6 : image.faces;
    return D3D_OK;
}

}  // namespace

const char* LastFailure() { return t_lastFailure.c_str(); }

}  // namespace plat::d3dx9

using plat::d3dx9::Fail;
using plat::d3dx9::LoadImage;
using plat::d3dx9::TextureImage;
using plat::d3dx9::Upload;

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD, D3DCOLOR, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                            IDirect3DTexture9** texture) {
    const char* function = "D3DXCreateTextureFromFileInMemoryEx";
    if (texture == nullptr) return Fail(function, D3DERR_INVALIDCALL, "no output");
    *texture = nullptr;
    TextureImage image;
    UINT levels = 0;
    UINT faces = 0;
    HRESULT result = LoadImage(function, device, data, dataSize, false, width, height, mipLevels, format, filter,
                               sourceInfo, image, levels, faces);
    if (FAILED(result)) return result;
    if (faces != 1) return Fail(function, D3DXERR_INVALIDDATA, "a cube map where a 2D texture is made");
    IDirect3DTexture9* made = nullptr;
    result = device->CreateTexture(image.width, image.height, levels, usage, image.format, pool, &made, nullptr);
    if (FAILED(result)) return Fail(function, result, "the device refused the texture");
    result = Upload(
        image, levels, faces,
        [&](UINT, UINT level, D3DLOCKED_RECT& locked) { return made->LockRect(level, &locked, nullptr, 0); },
        [&](UINT, UINT level) { return made->UnlockRect(level); });
    if (FAILED(result)) {
        made->Release();
        return Fail(function, result, "the texture cannot be locked");
    }
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT size,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD, D3DCOLOR, D3DXIMAGE_INFO* sourceInfo,
                                                PALETTEENTRY*, IDirect3DCubeTexture9** texture) {
    const char* function = "D3DXCreateCubeTextureFromFileInMemoryEx";
    if (texture == nullptr) return Fail(function, D3DERR_INVALIDCALL, "no output");
    *texture = nullptr;
    TextureImage image;
    UINT levels = 0;
    UINT faces = 0;
    HRESULT result = LoadImage(function, device, data, dataSize, true, size, size, mipLevels, format, filter,
                               sourceInfo, image, levels, faces);
    if (FAILED(result)) return result;
    IDirect3DCubeTexture9* made = nullptr;
    result = device->CreateCubeTexture(image.width, levels, usage, image.format, pool, &made, nullptr);
    if (FAILED(result)) return Fail(function, result, "the device refused the texture");
    result = Upload(
        image, levels, faces,
        [&](UINT face, UINT level, D3DLOCKED_RECT& locked) {
            return made->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked, nullptr, 0);
        },
        [&](UINT face, UINT level) { return made->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level); });
    if (FAILED(result)) {
        made->Release();
        return Fail(function, result, "the texture cannot be locked");
    }
    *texture = made;
    return D3D_OK;
}

namespace {

BYTE Saturated(float value) { return static_cast<BYTE>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// The direction through the texel centre (u, v) of a face, both in (−1, 1),
// v downwards.
D3DVECTOR CubeDirection(UINT face, float u, float v) {
    switch (face) {
        case D3DCUBEMAP_FACE_POSITIVE_X: return {1, -v, -u};
        case D3DCUBEMAP_FACE_NEGATIVE_X: return {-1, -v, u};
        case D3DCUBEMAP_FACE_POSITIVE_Y: return {u, 1, v};
        case D3DCUBEMAP_FACE_NEGATIVE_Y: return {u, -1, -v};
        case D3DCUBEMAP_FACE_POSITIVE_Z: return {u, -v, 1};
        default: return {-u, -v, -1};
    }
}

// The formats the CPU fills write.
bool Fillable(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

// Stores the function's value for every texel of a locked level, slice by
// slice, saturated to A8R8G8B8 (or X8R8G8B8). value(x, y, z) calls it.
template <class Value>
void StoreTexels(void* bits, size_t rowPitch, size_t slicePitch, UINT width, UINT height, UINT depth,
                 Value&& value) {
    for (UINT z = 0; z < depth; ++z)
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) {
                const D3DXVECTOR4 v = value(x, y, z);
                const DWORD texel = DWORD{Saturated(v.w)} << 24 | DWORD{Saturated(v.x)} << 16 |
                                    DWORD{Saturated(v.y)} << 8 | Saturated(v.z);
                std::memcpy(static_cast<BYTE*>(bits) + z * slicePitch + y * rowPitch + x * 4, &texel, 4);
            }
}

// The centre of texel i of n, in (0, 1).
float Centre(UINT i, UINT n) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(n); }

}  // namespace

HRESULT D3DXFillCubeTexture(IDirect3DCubeTexture9* texture, LPD3DXFILL3D function, void* data) {
    const char* name = "D3DXFillCubeTexture";
    if (texture == nullptr || function == nullptr) return Fail(name, D3DERR_INVALIDCALL, "no texture or no function");
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        if (FAILED(texture->GetLevelDesc(level, &desc))) return Fail(name, D3DERR_INVALIDCALL, "no level description");
        if (!Fillable(desc.Format)) return Fail(name, D3DERR_NOTAVAILABLE, "format " + std::to_string(desc.Format));
        const D3DXVECTOR3 texelSize(2.0f / desc.Width, 2.0f / desc.Height, 0.0f);
        for (UINT face = 0; face < 6; ++face) {
            const auto cubeFace = static_cast<D3DCUBEMAP_FACES>(face);
            D3DLOCKED_RECT locked;
            const HRESULT result = texture->LockRect(cubeFace, level, &locked, nullptr, 0);
            if (FAILED(result)) return Fail(name, result, "the texture cannot be locked");
            StoreTexels(locked.pBits, locked.Pitch, 0, desc.Width, desc.Height, 1, [&](UINT x, UINT y, UINT) {
                const D3DVECTOR toward =
                    CubeDirection(face, Centre(x, desc.Width) * 2.0f - 1.0f, Centre(y, desc.Height) * 2.0f - 1.0f);
                const D3DXVECTOR3 direction(toward.x, toward.y, toward.z);
                D3DXVECTOR4 value(0, 0, 0, 0);
                function(&value, &direction, &texelSize, data);
                return value;
            });
            texture->UnlockRect(cubeFace, level);
        }
    }
    return D3D_OK;
}

HRESULT D3DXFillVolumeTexture(IDirect3DVolumeTexture9* texture, LPD3DXFILL3D function, void* data) {
    const char* name = "D3DXFillVolumeTexture";
    if (texture == nullptr || function == nullptr) return Fail(name, D3DERR_INVALIDCALL, "no texture or no function");
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DVOLUME_DESC desc;
        if (FAILED(texture->GetLevelDesc(level, &desc))) return Fail(name, D3DERR_INVALIDCALL, "no level description");
        if (!Fillable(desc.Format)) return Fail(name, D3DERR_NOTAVAILABLE, "format " + std::to_string(desc.Format));
        const D3DXVECTOR3 texelSize(1.0f / desc.Width, 1.0f / desc.Height, 1.0f / desc.Depth);
        D3DLOCKED_BOX locked;
        const HRESULT result = texture->LockBox(level, &locked, nullptr, 0);
        if (FAILED(result)) return Fail(name, result, "the texture cannot be locked");
        StoreTexels(locked.pBits, locked.RowPitch, locked.SlicePitch, desc.Width, desc.Height, desc.Depth,
                    [&](UINT x, UINT y, UINT z) {
                        const D3DXVECTOR3 centre(Centre(x, desc.Width), Centre(y, desc.Height), Centre(z, desc.Depth));
                        D3DXVECTOR4 value(0, 0, 0, 0);
                        function(&value, &centre, &texelSize, data);
                        return value;
                    });
        texture->UnlockBox(level);
    }
    return D3D_OK;
}

HRESULT D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT mipLevels,
                                DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture) {
    const char* name = "D3DXCreateVolumeTexture";
    if (device == nullptr || volumeTexture == nullptr) return Fail(name, D3DERR_INVALIDCALL, "no device or no output");
    *volumeTexture = nullptr;
    if (format == D3DFMT_UNKNOWN) format = D3DFMT_A8R8G8B8;
    const plat::d3d9::FormatInfo* info = plat::d3d9::FindFormat(format);
    const bool blocks = info != nullptr && info->compressed;
    // A side past the largest UINT stays there, for the device to refuse.
    const auto side = [](UINT value, bool whole) {
        const uint64_t at = std::max(value, 1u);
        return static_cast<UINT>(std::min<uint64_t>(whole ? (at + 3) / 4 * 4 : at, UINT32_MAX));
    };
    width = side(width, blocks);
    height = side(height, blocks);
    depth = side(depth, false);
    const UINT chain = plat::d3d9::FullChainLength(width, height, depth);
    const UINT levels = mipLevels == D3DX_DEFAULT ? 0 : std::min(mipLevels, chain);
    const HRESULT result =
        device->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, volumeTexture, nullptr);
    if (FAILED(result)) return Fail(name, result, "the device refused the texture");
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                   IDirect3DSurface9* sourceSurface, const PALETTEENTRY*, const RECT* sourceRect,
                                   DWORD filter, D3DCOLOR) {
    const char* name = "D3DXLoadSurfaceFromSurface";
    if (destSurface == nullptr || sourceSurface == nullptr) return Fail(name, D3DERR_INVALIDCALL, "no surface");
    D3DSURFACE_DESC from, to;
    if (FAILED(sourceSurface->GetDesc(&from)) || FAILED(destSurface->GetDesc(&to)))
        return Fail(name, D3DERR_INVALIDCALL, "no surface description");
    const bool compress = to.Format == D3DFMT_DXT1 || to.Format == D3DFMT_DXT5;
    if (to.Format != D3DFMT_A8R8G8B8 && !compress)
        return Fail(name, D3DERR_NOTAVAILABLE,
                    "formats " + std::to_string(from.Format) + " to " + std::to_string(to.Format));
    const RECT source = sourceRect != nullptr ? *sourceRect : RECT{0, 0, LONG(from.Width), LONG(from.Height)};
    const RECT dest = destRect != nullptr ? *destRect : RECT{0, 0, LONG(to.Width), LONG(to.Height)};
    if (!plat::d3d9::RectInside(source, from.Width, from.Height) || !plat::d3d9::RectInside(dest, to.Width, to.Height))
        return Fail(name, D3DERR_INVALIDCALL, "a rectangle outside its surface");
    if (compress && (dest.left % 4 != 0 || dest.top % 4 != 0 || (dest.right % 4 != 0 && UINT(dest.right) != to.Width) ||
                     (dest.bottom % 4 != 0 && UINT(dest.bottom) != to.Height)))
        return Fail(name, D3DERR_INVALIDCALL, "a compressed rectangle off the block grid");
    const UINT sourceWidth = UINT(source.right - source.left), sourceHeight = UINT(source.bottom - source.top);
    const UINT destWidth = UINT(dest.right - dest.left), destHeight = UINT(dest.bottom - dest.top);

    // The whole source is read (compressed blocks need their neighbours'
    // grid), then the rectangle taken from it.
    D3DLOCKED_RECT locked;
    HRESULT result = sourceSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(result)) return Fail(name, result, "the source cannot be locked");
    std::vector<DWORD> whole;
    const bool readable = plat::d3d9::ReadAsA8R8G8B8(from.Format, static_cast<const BYTE*>(locked.pBits),
                                                     static_cast<size_t>(locked.Pitch), from.Width, from.Height, whole);
    sourceSurface->UnlockRect();
    if (!readable)
        return Fail(name, D3DERR_NOTAVAILABLE,
                    "formats " + std::to_string(from.Format) + " to " + std::to_string(to.Format));
    std::vector<BYTE> pixels(size_t{sourceWidth} * sourceHeight * 4);
    for (UINT row = 0; row < sourceHeight; ++row)
        std::memcpy(&pixels[size_t{row} * sourceWidth * 4], &whole[size_t{source.top + row} * from.Width + source.left],
                    sourceWidth * 4);
    if (sourceWidth != destWidth || sourceHeight != destHeight)
        pixels = plat::d3dx9::Resize(pixels, sourceWidth, sourceHeight, 4, destWidth, destHeight,
                                     filter == D3DX_FILTER_POINT || filter == D3DX_FILTER_NONE);

    result = destSurface->LockRect(&locked, &dest, 0);
    if (FAILED(result)) return Fail(name, result, "the destination cannot be locked");
    if (!compress) {
        for (UINT row = 0; row < destHeight; ++row)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch, &pixels[size_t{row} * destWidth * 4],
                        destWidth * 4);
    } else {
        const bool alpha = to.Format == D3DFMT_DXT5;
        const UINT blockBytes = alpha ? 16 : 8;
        for (UINT by = 0; by * 4 < destHeight; ++by)
            for (UINT bx = 0; bx * 4 < destWidth; ++bx) {
                // The block's texels as RGBA, the edge repeated past the
                // rectangle.
                BYTE block[64];
                for (UINT y = 0; y < 4; ++y)
                    for (UINT x = 0; x < 4; ++x) {
                        const UINT sx = std::min(bx * 4 + x, destWidth - 1), sy = std::min(by * 4 + y, destHeight - 1);
                        const BYTE* p = &pixels[(size_t{sy} * destWidth + sx) * 4];
                        BYTE* q = &block[(y * 4 + x) * 4];
                        q[0] = p[2];
                        q[1] = p[1];
                        q[2] = p[0];
                        q[3] = p[3];
                    }
                stb_compress_dxt_block(static_cast<BYTE*>(locked.pBits) + size_t{by} * locked.Pitch + bx * blockBytes,
                                       block, alpha ? 1 : 0, STB_DXT_NORMAL);
            }
    }
    destSurface->UnlockRect();
    return D3D_OK;
}

namespace {

float FloatBits(DWORD value) {
    float f;
    std::memcpy(&f, &value, 4);
    return f;
}

class TextureShader final : public plat::ui::RefCounted<ID3DXTextureShader> {
public:
    TextureShader(std::vector<DWORD> blob, std::vector<plat::d3d9::ShaderConstant> constants)
        : m_blob(std::move(blob)), m_constants(std::move(constants)) {
        m_values.resize(m_constants.size());
        SetDefaults();
    }
    const DWORD* Function() const { return m_blob.data(); }

    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
        if (parent != nullptr || index >= m_constants.size()) return nullptr;
        return Handle(index);
    }
    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) override {
        if (parent != nullptr || name == nullptr) return nullptr;
        const size_t index = Find(name);
        return index < m_constants.size() ? Handle(index) : nullptr;
    }
    HRESULT SetDefaults() override {
        for (size_t i = 0; i < m_constants.size(); ++i) {
            const plat::d3d9::ShaderConstant& constant = m_constants[i];
            m_values[i].assign(size_t{constant.rows} * constant.columns * std::max<UINT>(1, constant.elements), 0);
            std::copy_n(constant.defaults.begin(), std::min(constant.defaults.size(), m_values[i].size()), m_values[i].begin());
        }
        return D3D_OK;
    }
    HRESULT SetValue(D3DXHANDLE handle, const void* data, UINT bytes) override {
        const size_t index = Find(handle);
        if (index >= m_constants.size() || data == nullptr || bytes > m_values[index].size() * 4) return D3DERR_INVALIDCALL;
        std::memcpy(m_values[index].data(), data, bytes);
        return D3D_OK;
    }
    HRESULT SetBool(D3DXHANDLE handle, BOOL value) override { return SetComponents(handle, {value ? 1.0f : 0.0f}); }
    HRESULT SetInt(D3DXHANDLE handle, int value) override { return SetComponents(handle, {static_cast<float>(value)}); }
    HRESULT SetFloat(D3DXHANDLE handle, float value) override { return SetComponents(handle, {value}); }
    HRESULT SetVector(D3DXHANDLE handle, const D3DXVECTOR4* v) override {
        if (v == nullptr) return D3DERR_INVALIDCALL;
        return SetComponents(handle, {v->x, v->y, v->z, v->w});
    }
    HRESULT SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* m) override {
        const size_t index = Find(handle);
        if (index >= m_constants.size() || m == nullptr) return D3DERR_INVALIDCALL;
        const plat::d3d9::ShaderConstant& constant = m_constants[index];
        for (UINT r = 0; r < constant.rows && r < 4; ++r)
            for (UINT c = 0; c < constant.columns && c < 4; ++c) Store(index, r * constant.columns + c, m->m[r][c]);
        return D3D_OK;
    }

    // Sets every constant's registers on the device, in its register file.
    void SendConstants(IDirect3DDevice9* device) const {
        std::vector<float> floats;
        std::vector<int> others;
        for (size_t i = 0; i < m_constants.size(); ++i) {
            const plat::d3d9::ShaderConstant& constant = m_constants[i];
            const std::vector<DWORD>& value = m_values[i];
            const auto asInt = [&](size_t c) { return static_cast<int32_t>(value[c]); };
            if (constant.file == 1) {
                plat::d3dx9::fx::PlaceIntRegisters(constant.columns, constant.count, value.size(), asInt, others);
                device->SetPixelShaderConstantI(constant.start, others.data(), constant.count);
            } else if (constant.file == 2) {
                plat::d3dx9::fx::PlaceBoolRegisters(constant.count, value.size(), asInt, others);
                device->SetPixelShaderConstantB(constant.start, others.data(), constant.count);
            } else {
                floats.assign(size_t{constant.count} * 4, 0.0f);
                plat::d3dx9::fx::FxTypeDesc type;
                type.Class = static_cast<D3DXPARAMETER_CLASS>(constant.typeClass);
                type.Type = static_cast<D3DXPARAMETER_TYPE>(constant.type);
                type.Rows = constant.rows;
                type.Columns = constant.columns;
                plat::d3dx9::fx::PlaceRegisters(type, constant.elements, [&](size_t c) { return Load(i, c); }, 0, floats);
                device->SetPixelShaderConstantF(constant.start, floats.data(), constant.count);
            }
        }
    }

private:
    D3DXHANDLE Handle(size_t index) const { return reinterpret_cast<D3DXHANDLE>(&m_constants[index]); }

    // The index of a handle, or of a constant named by the pointer; past
    // the end when there is none.
    size_t Find(D3DXHANDLE handle) const {
        if (handle == nullptr) return m_constants.size();
        for (size_t i = 0; i < m_constants.size(); ++i)
            if (handle == Handle(i)) return i;
        const std::string name(handle, strnlen(handle, 256));
        for (size_t i = 0; i < m_constants.size(); ++i)
            if (m_constants[i].name == name) return i;
        return m_constants.size();
    }

    float Load(size_t index, size_t component) const {
        const DWORD value = m_values[index][component];
        return m_constants[index].type == D3DXPT_FLOAT ? FloatBits(value)
                                                       : static_cast<float>(static_cast<int32_t>(value));
    }
    void Store(size_t index, size_t component, float value) {
        if (component >= m_values[index].size()) return;
        DWORD& to = m_values[index][component];
        switch (m_constants[index].type) {
            case D3DXPT_FLOAT: std::memcpy(&to, &value, 4); break;
            case D3DXPT_BOOL: to = value != 0.0f; break;
            default: to = static_cast<DWORD>(static_cast<int32_t>(value)); break;
        }
    }
    HRESULT SetComponents(D3DXHANDLE handle, std::initializer_list<float> components) {
        const size_t index = Find(handle);
        if (index >= m_constants.size()) return D3DERR_INVALIDCALL;
        size_t c = 0;
        for (float value : components) Store(index, c++, value);
        return D3D_OK;
    }

    std::vector<DWORD> m_blob;
    std::vector<plat::d3d9::ShaderConstant> m_constants;
    // Each constant's components in its own type (float bits, int, bool).
    std::vector<std::vector<DWORD>> m_values;
};

// A corner of the quad drawn over a target: clip position, texel position
// and texel size.
struct FillVertex {
    float position[4];
    float texel[3];
    float size[3];
};

// Passes the corners on; the device interpolates the texel position, which
// is linear over a 2D level and over a cube face.
const char* const kFillVertexProgram =
    "void _entry() { out_POSITION0 = in_POSITION0; out_TEXCOORD0 = in_TEXCOORD0; out_TEXCOORD1 = in_TEXCOORD1; }\n";

// The device state a fill changes, taken before and put back after.
class SavedState {
public:
    explicit SavedState(IDirect3DDevice9* device) : m_device(device) {
        device->GetRenderTarget(0, &m_target);
        device->GetDepthStencilSurface(&m_depth);
        device->GetViewport(&m_viewport);
        device->GetVertexShader(&m_vertexShader);
        device->GetPixelShader(&m_pixelShader);
        device->GetVertexDeclaration(&m_declaration);
        device->GetFVF(&m_fvf);
        for (size_t i = 0; i < std::size(kStates); ++i) device->GetRenderState(kStates[i].state, &m_states[i]);
    }
    ~SavedState() {
        m_device->SetRenderTarget(0, m_target);
        m_device->SetDepthStencilSurface(m_depth);
        m_device->SetViewport(&m_viewport);
        m_device->SetVertexShader(m_vertexShader);
        m_device->SetPixelShader(m_pixelShader);
        if (m_declaration != nullptr)
            m_device->SetVertexDeclaration(m_declaration);
        else
            m_device->SetFVF(m_fvf);
        for (size_t i = 0; i < std::size(kStates); ++i) m_device->SetRenderState(kStates[i].state, m_states[i]);
        for (IUnknown* held : std::initializer_list<IUnknown*>{m_target, m_depth, m_vertexShader, m_pixelShader,
                                                               m_declaration})
            if (held != nullptr) held->Release();
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

    // Sets what the drawing needs: every texel written as the shader says.
    void Prepare() const {
        for (const auto& [state, value] : kStates) m_device->SetRenderState(state, value);
        m_device->SetDepthStencilSurface(nullptr);
    }

private:
    struct StateValue {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    static constexpr StateValue kStates[] = {
        {D3DRS_ZENABLE, FALSE},          {D3DRS_ZWRITEENABLE, FALSE},     {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},  {D3DRS_STENCILENABLE, FALSE},    {D3DRS_SCISSORTESTENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},  {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_SRGBWRITEENABLE, FALSE},  {D3DRS_FOGENABLE, FALSE},
    };

    IDirect3DDevice9* m_device;
    IDirect3DSurface9* m_target = nullptr;
    IDirect3DSurface9* m_depth = nullptr;
    D3DVIEWPORT9 m_viewport{};
    IDirect3DVertexShader9* m_vertexShader = nullptr;
    IDirect3DPixelShader9* m_pixelShader = nullptr;
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
    DWORD m_fvf = 0;
    DWORD m_states[std::size(kStates)] = {};
};

// Releases a pointer it was handed when it goes.
template <class T>
struct Held {
    T* object = nullptr;
    ~Held() {
        if (object != nullptr) object->Release();
    }
    T** Out() { return &object; }
    T* operator->() const { return object; }
};

// One level (of one face, or one slice of a volume level) to fill: its
// description, the texel position at the top-left, top-right, bottom-left
// and bottom-right edges, and how its texels are locked. A level that is a
// render target is drawn into through its surface.
struct FillTarget {
    D3DSURFACE_DESC desc;
    D3DVECTOR corners[4];
    D3DVECTOR size;
    std::function<HRESULT(D3DLOCKED_RECT& locked)> lock;
    std::function<void()> unlock;
    IDirect3DSurface9* surface = nullptr;
};

// A level (or face) of a texture to fill through its surface.
FillTarget SurfaceTarget(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc) {
    FillTarget target{};
    target.desc = desc;
    target.surface = surface;
    target.lock = [surface](D3DLOCKED_RECT& locked) { return surface->LockRect(&locked, nullptr, 0); };
    target.unlock = [surface] { surface->UnlockRect(); };
    return target;
}

// Draws the shader over a render target of the level's size and format and
// copies it into the level, or draws into the level itself when it is a
// render target.
HRESULT FillLevel(IDirect3DDevice9* device, const char* name, const FillTarget& target) {
    const D3DSURFACE_DESC& desc = target.desc;
    Held<IDirect3DTexture9> drawn;
    IDirect3DSurface9* drawInto = target.surface;
    Held<IDirect3DSurface9> drawnLevel;
    const bool direct = target.surface != nullptr && (desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
    if (!direct) {
        if (desc.Pool == D3DPOOL_DEFAULT) return Fail(name, D3DERR_INVALIDCALL, "the level can be neither drawn nor locked");
        if (FAILED(device->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET, desc.Format, D3DPOOL_DEFAULT,
                                         drawn.Out(), nullptr)))
            return Fail(name, D3DERR_NOTAVAILABLE,
                        "format " + std::to_string(desc.Format) + " cannot be rendered to");
        if (FAILED(drawn->GetSurfaceLevel(0, drawnLevel.Out()))) return Fail(name, D3DERR_INVALIDCALL, "no level");
        drawInto = drawnLevel.object;
    }
    if (FAILED(device->SetRenderTarget(0, drawInto))) return Fail(name, D3DERR_NOTAVAILABLE, "no render target");
    // D3D's pixel centres sit on integer coordinates: the quad's edges lie
    // half a pixel before the first and after the last centre.
    const float dx = 1.0f / static_cast<float>(desc.Width), dy = 1.0f / static_cast<float>(desc.Height);
    const float left = -1.0f - dx, right = 1.0f - dx, top = 1.0f + dy, bottom = -1.0f + dy;
    const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    FillVertex quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = {{xs[i], ys[i], 0.0f, 1.0f},
                   {target.corners[i].x, target.corners[i].y, target.corners[i].z},
                   {target.size.x, target.size.y, target.size.z}};
    if (FAILED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FillVertex))))
        return Fail(name, D3DERR_INVALIDCALL, "the drawing failed");
    if (direct) return D3D_OK;

    Held<IDirect3DTexture9> copy;
    Held<IDirect3DSurface9> copyLevel;
    if (FAILED(device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, copy.Out(),
                                     nullptr)) ||
        FAILED(copy->GetSurfaceLevel(0, copyLevel.Out())) ||
        FAILED(device->GetRenderTargetData(drawInto, copyLevel.object)))
        return Fail(name, D3DERR_INVALIDCALL, "the drawn level cannot be read back");
    const plat::d3d9::FormatInfo* format = plat::d3d9::FindFormat(desc.Format);
    if (format == nullptr) return Fail(name, D3DERR_NOTAVAILABLE, "format " + std::to_string(desc.Format));
    D3DLOCKED_RECT from, to;
    if (FAILED(copyLevel->LockRect(&from, nullptr, D3DLOCK_READONLY)))
        return Fail(name, D3DERR_INVALIDCALL, "the drawn level cannot be locked");
    if (FAILED(target.lock(to))) {
        copyLevel->UnlockRect();
        return Fail(name, D3DERR_INVALIDCALL, "the texture cannot be locked");
    }
    const UINT rowBytes = plat::d3d9::RowPitch(*format, desc.Width);
    for (UINT row = 0; row < plat::d3d9::RowCount(*format, desc.Height); ++row)
        std::memcpy(static_cast<BYTE*>(to.pBits) + size_t{row} * to.Pitch,
                    static_cast<const BYTE*>(from.pBits) + size_t{row} * from.Pitch, rowBytes);
    target.unlock();
    copyLevel->UnlockRect();
    return D3D_OK;
}

using FillOne = std::function<HRESULT(const FillTarget&)>;

// Runs the fill of every level (and face) the texture's walk hands out,
// with the device's state taken before and put back after.
template <class AnyTexture>
HRESULT Fill(const char* name, AnyTexture* texture, ID3DXTextureShader* textureShader,
             const std::function<HRESULT(const FillOne&)>& levels) {
    if (texture == nullptr || textureShader == nullptr)
        return Fail(name, D3DERR_INVALIDCALL, "no texture or no texture shader");
    Held<IDirect3DDevice9> device;
    if (FAILED(texture->GetDevice(device.Out()))) return Fail(name, D3DERR_INVALIDCALL, "the texture has no device");

    plat::d3d9::ShaderDesc vertexDesc;
    vertexDesc.version = plat::d3d9::kVertexShaderVersionBase | 0x0300;
    vertexDesc.inputs = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_TEXCOORD, 0}, {D3DDECLUSAGE_TEXCOORD, 1}};
    vertexDesc.outputs = vertexDesc.inputs;
    vertexDesc.source = kFillVertexProgram;
    const std::vector<DWORD> vertexBlob = plat::d3d9::BuildShaderBlob(vertexDesc);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 28, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END()};
    Held<IDirect3DVertexShader9> vertexShader;
    Held<IDirect3DPixelShader9> pixelShader;
    Held<IDirect3DVertexDeclaration9> declaration;
    if (FAILED(device->CreateVertexShader(vertexBlob.data(), vertexShader.Out())) ||
        FAILED(device->CreatePixelShader(static_cast<TextureShader*>(textureShader)->Function(), pixelShader.Out())) ||
        FAILED(device->CreateVertexDeclaration(elements, declaration.Out())))
        return Fail(name, D3DERR_INVALIDCALL, "the device refused the fill's shaders");

    const SavedState saved(device.object);
    saved.Prepare();
    device->SetVertexShader(vertexShader.object);
    device->SetPixelShader(pixelShader.object);
    device->SetVertexDeclaration(declaration.object);
    static_cast<TextureShader*>(textureShader)->SendConstants(device.object);
    const bool began = SUCCEEDED(device->BeginScene());
    const HRESULT result = levels([&](const FillTarget& target) {
        return FillLevel(device.object, name, target);
    });
    if (began) device->EndScene();
    return result;
}

}  // namespace

HRESULT D3DXCreateTextureShader(const DWORD* function, ID3DXTextureShader** textureShader) {
    const char* name = "D3DXCreateTextureShader";
    if (function == nullptr || textureShader == nullptr) return Fail(name, D3DERR_INVALIDCALL, "no function");
    *textureShader = nullptr;
    plat::d3d9::ShaderDesc desc;
    std::string error;
    if (!plat::d3d9::ParseShaderBlob(function, desc, error)) return Fail(name, D3DERR_INVALIDCALL, error);
    const bool onlyTexelInputs = std::all_of(desc.inputs.begin(), desc.inputs.end(), [](const plat::d3d9::ShaderSemantic& s) {
        return s.usage == D3DDECLUSAGE_TEXCOORD && s.index <= 1;
    });
    if (desc.version != plat::d3d9::kTextureShaderVersion || !onlyTexelInputs || desc.readsVPos || desc.readsVFace || desc.outputs.size() != 1 ||
        desc.outputs[0].usage != D3DDECLUSAGE_COLOR || desc.outputs[0].index != 0)
        return Fail(name, D3DERR_INVALIDCALL, "not a texture shader: a tx_1_0 function that reads the texel position "
                                              "and size only and writes one colour");
    // The device draws it as a pixel program of the highest model; the
    // texture shader keeps the constant table.
    desc.version = plat::d3d9::kPixelShaderVersionBase | 0x0300;
    std::vector<plat::d3d9::ShaderConstant> constants = std::move(desc.constants);
    desc.constants.clear();
    *textureShader = new TextureShader(plat::d3d9::BuildShaderBlob(desc), std::move(constants));
    return D3D_OK;
}

HRESULT D3DXFillTextureTX(IDirect3DTexture9* texture, ID3DXTextureShader* textureShader) {
    return Fill("D3DXFillTextureTX", texture, textureShader,
                [&](const FillOne& fill) -> HRESULT {
                    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
                        D3DSURFACE_DESC desc;
                        Held<IDirect3DSurface9> surface;
                        if (FAILED(texture->GetLevelDesc(level, &desc)) ||
                            FAILED(texture->GetSurfaceLevel(level, surface.Out())))
                            return Fail("D3DXFillTextureTX", D3DERR_INVALIDCALL, "no level");
                        FillTarget target = SurfaceTarget(surface.object, desc);
                        target.corners[0] = {0, 0, 0};
                        target.corners[1] = {1, 0, 0};
                        target.corners[2] = {0, 1, 0};
                        target.corners[3] = {1, 1, 0};
                        target.size = {1.0f / static_cast<float>(desc.Width),
                                       1.0f / static_cast<float>(desc.Height), 0};
                        const HRESULT result = fill(target);
                        if (FAILED(result)) return result;
                    }
                    return D3D_OK;
                });
}

HRESULT D3DXFillCubeTextureTX(IDirect3DCubeTexture9* texture, ID3DXTextureShader* textureShader) {
    return Fill("D3DXFillCubeTextureTX", texture, textureShader,
                [&](const FillOne& fill) -> HRESULT {
                    for (UINT level = 0; level < texture->GetLevelCount(); ++level)
                        for (UINT face = 0; face < 6; ++face) {
                            D3DSURFACE_DESC desc;
                            Held<IDirect3DSurface9> surface;
                            if (FAILED(texture->GetLevelDesc(level, &desc)) ||
                                FAILED(texture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level,
                                                                  surface.Out())))
                                return Fail("D3DXFillCubeTextureTX", D3DERR_INVALIDCALL, "no level");
                            FillTarget target = SurfaceTarget(surface.object, desc);
                            target.corners[0] = CubeDirection(face, -1, -1);
                            target.corners[1] = CubeDirection(face, 1, -1);
                            target.corners[2] = CubeDirection(face, -1, 1);
                            target.corners[3] = CubeDirection(face, 1, 1);
                            target.size = {2.0f / static_cast<float>(desc.Width),
                                           2.0f / static_cast<float>(desc.Height), 0};
                            const HRESULT result = fill(target);
                            if (FAILED(result)) return result;
                        }
                    return D3D_OK;
                });
}

HRESULT D3DXFillVolumeTextureTX(IDirect3DVolumeTexture9* texture, ID3DXTextureShader* textureShader) {
    return Fill("D3DXFillVolumeTextureTX", texture, textureShader,
                [&](const FillOne& fill) -> HRESULT {
                    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
                        D3DVOLUME_DESC volume;
                        if (FAILED(texture->GetLevelDesc(level, &volume)))
                            return Fail("D3DXFillVolumeTextureTX", D3DERR_INVALIDCALL, "no level");
                        // Each slice is drawn as a 2D level at its depth.
                        FillTarget target{};
                        target.desc = {volume.Format, D3DRTYPE_SURFACE,   volume.Usage, volume.Pool,
                                       D3DMULTISAMPLE_NONE, 0, volume.Width, volume.Height};
                        target.size = {1.0f / static_cast<float>(volume.Width),
                                       1.0f / static_cast<float>(volume.Height),
                                       1.0f / static_cast<float>(volume.Depth)};
                        for (UINT slice = 0; slice < volume.Depth; ++slice) {
                            const float w = Centre(slice, volume.Depth);
                            target.corners[0] = {0, 0, w};
                            target.corners[1] = {1, 0, w};
                            target.corners[2] = {0, 1, w};
                            target.corners[3] = {1, 1, w};
                            target.lock = [&](D3DLOCKED_RECT& locked) {
                                const D3DBOX box = {0, 0, volume.Width, volume.Height, slice, slice + 1};
                                D3DLOCKED_BOX lockedBox{};
                                const HRESULT result = texture->LockBox(level, &lockedBox, &box, 0);
                                locked = {lockedBox.RowPitch, lockedBox.pBits};
                                return result;
                            };
                            target.unlock = [&] { texture->UnlockBox(level); };
                            const HRESULT result = fill(target);
                            if (FAILED(result)) return result;
                        }
                    }
                    return D3D_OK;
                });
}
