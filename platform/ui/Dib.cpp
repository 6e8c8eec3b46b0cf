/*
 * Converts between the uncompressed device-independent bitmap layout (a 40-byte info header, an
 * optional palette, then rows padded to four bytes) and Picture's top-down RGBA bytes. ReadDib
 * checks the header fields and the total size before reading any pixel, and returns nullopt for
 * anything it cannot read. WriteDib builds the same layout from a pixel callback. WriteBmpFile
 * puts the 14-byte file header that a BMP file starts with in front of WriteDib's output.
 */
#include "ui/Picture.h"

namespace plat::ui {
namespace {

constexpr size_t kHeaderSize = 40;
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kUncompressed = 0;
// Larger pictures are not the program's own; this also keeps sizes in range.
constexpr int64_t kMaxEdge = 16384;

// Builds the value from count bytes, lowest first: the bytes 0x28 0x00 0x00 0x00 give 40.
uint32_t ReadLittle(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void WriteLittle(std::vector<uint8_t>& out, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each row is padded to a whole number of 32-bit words: 70 pixels at 24 bits take 1680 bits, (1680
// + 31) / 32 = 53 words, so 212 bytes instead of 210.
size_t RowBytes(int64_t width, int bitsPerPixel) { return static_cast<size_t>((width * bitsPerPixel + 31) / 32 * 4); }

}  // namespace

std::optional<Picture> ReadDib(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || size < kHeaderSize || ReadLittle(bytes, 4) != kHeaderSize) return std::nullopt;
    const int64_t width = static_cast<int32_t>(ReadLittle(bytes + 4, 4));
    const int64_t signedHeight = static_cast<int32_t>(ReadLittle(bytes + 8, 4));
    const int bitsPerPixel = static_cast<int>(ReadLittle(bytes + 14, 2));
    const uint32_t compression = ReadLittle(bytes + 16, 4);
    uint32_t colours = ReadLittle(bytes + 32, 4);
    const bool topDown = signedHeight < 0;
    // A negative height marks rows stored from the top; the picture's height is always the
    // positive value.
    const int64_t height = topDown ? -signedHeight : signedHeight;
    if (width <= 0 || height <= 0 || width > kMaxEdge || height > kMaxEdge || compression != kUncompressed ||
        (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return std::nullopt;
    // An 8-bit header with a colour count of zero means a full 256-entry palette; other depths are
    // read without a palette, whatever the header says.
    if (bitsPerPixel == 8 && colours == 0) colours = 256;
    if (bitsPerPixel != 8) colours = 0;
    if (colours > 256) return std::nullopt;

    const size_t paletteBytes = static_cast<size_t>(colours) * 4;
    const size_t rowBytes = RowBytes(width, bitsPerPixel);
    if (size < kHeaderSize + paletteBytes + rowBytes * static_cast<size_t>(height)) return std::nullopt;
    const uint8_t* palette = bytes + kHeaderSize;
    const uint8_t* rows = palette + paletteBytes;

    Picture picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.bitsPerPixel = bitsPerPixel;
    picture.rgba.resize(static_cast<size_t>(width * height) * 4);
    for (int64_t y = 0; y < height; ++y) {
        // Stored bottom-up, the first row in the data is the picture's last, so output row 0 reads
        // stored row height - 1.
        const uint8_t* row = rows + rowBytes * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint8_t* out = picture.rgba.data() + static_cast<size_t>(y * width) * 4;
        for (int64_t x = 0; x < width; ++x, out += 4) {
            const uint8_t* bgr = row + x * (bitsPerPixel / 8);
            if (bitsPerPixel == 8) {
                // An index past the palette refuses the whole picture rather than reading beyond
                // the palette.
                if (*bgr >= colours) return std::nullopt;
                bgr = palette + *bgr * 4;
            }
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            // Stored pixels run blue, green, red; a fourth byte, present at 32 bits only, is the
            // alpha, and other pixels are opaque.
            out[3] = bitsPerPixel == 32 ? bgr[3] : 0xFF;
        }
    }
    return picture;
}

std::vector<uint8_t> WriteDib(int width, int height, int bitsPerPixel, const std::vector<uint32_t>& palette,
                              const std::function<uint32_t(int x, int y)>& pixel) {
    const size_t rowBytes = RowBytes(width, bitsPerPixel);
    const uint32_t colours = bitsPerPixel == 8 ? static_cast<uint32_t>(palette.size()) : 0;
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + colours * 4 + rowBytes * static_cast<size_t>(height));
    WriteLittle(out, kHeaderSize, 4);
    WriteLittle(out, static_cast<uint32_t>(width), 4);
    WriteLittle(out, static_cast<uint32_t>(height), 4);
    WriteLittle(out, 1, 2);
    WriteLittle(out, static_cast<uint32_t>(bitsPerPixel), 2);
    WriteLittle(out, kUncompressed, 4);
    WriteLittle(out, static_cast<uint32_t>(rowBytes * static_cast<size_t>(height)), 4);
    WriteLittle(out, 0, 4);  // no preferred resolution
    WriteLittle(out, 0, 4);
    WriteLittle(out, colours, 4);
    WriteLittle(out, 0, 4);  // every colour matters
    for (uint32_t i = 0; i < colours; ++i) WriteLittle(out, palette[i] & 0xFFFFFF, 4);
    // Rows are stored bottom-up, each padded to four bytes.
    for (int y = height - 1; y >= 0; --y) {
        const size_t rowStart = out.size();
        // The callback's value is written little-endian, so 0xAARRGGBB becomes blue, green, red
        // (and alpha at 32 bits), and at 8 bits only its lowest byte, the palette index, is kept.
        for (int x = 0; x < width; ++x) WriteLittle(out, pixel(x, y), bitsPerPixel / 8);
        // Zero bytes fill the row up to rowBytes, so each row starts where a reader computes it.
        out.resize(rowStart + rowBytes, 0);
    }
    return out;
}

std::vector<uint8_t> WriteBmpFile(int width, int height, int bitsPerPixel, const std::vector<uint32_t>& palette,
                                  const std::function<uint32_t(int x, int y)>& pixel) {
    const std::vector<uint8_t> dib = WriteDib(width, height, bitsPerPixel, palette, pixel);
    const size_t colours = bitsPerPixel == 8 ? palette.size() : 0;
    std::vector<uint8_t> out = {'B', 'M'};
    out.reserve(kFileHeaderSize + dib.size());
    WriteLittle(out, static_cast<uint32_t>(kFileHeaderSize + dib.size()), 4);
    WriteLittle(out, 0, 4);  // reserved
    // Where the rows begin.
    WriteLittle(out, static_cast<uint32_t>(kFileHeaderSize + kHeaderSize + colours * 4), 4);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

}  // namespace plat::ui
