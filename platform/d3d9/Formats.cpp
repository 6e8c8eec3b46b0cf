/*
 * Describes the memory layout of each surface format the device accepts and converts texel data to
 * A8R8G8B8. A fixed table answers FindFormat, and RowPitch, RowCount and PixelOffset derive sizes
 * from its byte count, counting 4×4 blocks for the DXT formats. ReadAsA8R8G8B8 decodes plain
 * formats pixel by pixel and compressed data block by block through DecodeBlock. DecodeBlock
 * widens the 5- and 6-bit end points and builds the colour and alpha palettes. No state is kept
 * between calls.
 */
#include "d3d9/Formats.h"

#include <algorithm>
#include <cstdint>

namespace plat::d3d9 {
namespace {

// One row per format: the format, bytes per pixel or per block, whether it is compressed, depth
// bits and stencil bits. FindFormat returns null for any format missing here.
constexpr FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, false, 0, 0},  {D3DFMT_X8R8G8B8, 4, false, 0, 0}, {D3DFMT_R5G6B5, 2, false, 0, 0},
    {D3DFMT_X1R5G5B5, 2, false, 0, 0},  {D3DFMT_A1R5G5B5, 2, false, 0, 0}, {D3DFMT_A4R4G4B4, 2, false, 0, 0},
    {D3DFMT_A8, 1, false, 0, 0},        {D3DFMT_L8, 1, false, 0, 0},       {D3DFMT_A8L8, 2, false, 0, 0},
    {D3DFMT_DXT1, 8, true, 0, 0},       {D3DFMT_DXT3, 16, true, 0, 0},     {D3DFMT_DXT5, 16, true, 0, 0},
    {D3DFMT_D16, 2, false, 16, 0},      {D3DFMT_D24X8, 4, false, 24, 0},   {D3DFMT_D24S8, 4, false, 24, 8},
};

constexpr UINT kBlockSide = 4;

// Rounds up, so a partial block still takes a whole one: 10 pixels are 3 blocks.
UINT Blocks(UINT pixels) { return (pixels + kBlockSide - 1) / kBlockSide; }

// An n-bit channel widened to 8 bits.
BYTE Widen(unsigned value, unsigned bits) {
    // Scales with rounding to nearest: the 5-bit 31 gives 255, and 16 gives (4080 + 15) / 31 =
    // 132. Callers must mask the value to the given width first.
    const unsigned top = (1u << bits) - 1;
    return static_cast<BYTE>((value * 255 + top / 2) / top);
}

DWORD Pack(BYTE alpha, BYTE red, BYTE green, BYTE blue) {
    // Bytes in A8R8G8B8 order, with alpha in the top byte.
    return DWORD{alpha} << 24 | DWORD{red} << 16 | DWORD{green} << 8 | blue;
}

// Red is in the top 5 bits, green in the middle 6 and blue in the low 5. Alpha is opaque.
DWORD From565(WORD value) { return Pack(0xFF, Widen(value >> 11, 5), Widen(value >> 5 & 63, 6), Widen(value & 31, 5)); }

// The 4×4 texels of a DXT block as A8R8G8B8, row by row.
void DecodeBlock(D3DFORMAT format, const BYTE* block, DWORD texels[16]) {
    // DXT3 and DXT5 blocks start with 8 bytes of alpha, and the colour half follows.
    const BYTE* colour = format == D3DFMT_DXT1 ? block : block + 8;
    const WORD c0 = ReadWord(colour, 0), c1 = ReadWord(colour, 2);
    const DWORD e0 = From565(c0), e1 = From565(c1);
    // Blends the end points channel by channel with weights w0 and w1 over sum. Only the three
    // colour bytes are mixed, and alpha is set to 255.
    const auto mix = [&](int w0, int w1, int sum) {
        DWORD out = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8)
            out |= DWORD((w0 * int(e0 >> shift & 0xFF) + w1 * int(e1 >> shift & 0xFF)) / sum) << shift;
        return out;
    };
    // DXT1 with c0 <= c1 has three colours and transparent black.
    const bool four = format != D3DFMT_DXT1 || c0 > c1;
    // Four-colour blocks add the thirds at 2:1 and 1:2. Three-colour blocks add the midpoint and
    // 0, whose alpha is 0.
    const DWORD palette[4] = {e0, e1, four ? mix(2, 1, 3) : mix(1, 1, 2), four ? mix(1, 2, 3) : 0};
    // Two index bits per texel, with texel 0 in the lowest bits.
    const DWORD indices = ReadDword(colour, 4);
    BYTE alphas[16];
    if (format == D3DFMT_DXT3) {
        // Four alpha bits per texel and two texels per byte, with the even texel in the low
        // nibble.
        for (int i = 0; i < 16; ++i) alphas[i] = Widen(block[i / 2] >> (i % 2 * 4) & 15, 4);
    } else if (format == D3DFMT_DXT5) {
        const int a0 = block[0], a1 = block[1];
        int levels[8] = {a0, a1};
        // Six steps between the end points, or four and then 0 and 255.
        for (int i = 1; i < 7; ++i) {
            // For example, with a0 = 200 and a1 = 60 the first branch gives levels[2] = (6 * 200 +
            // 60) / 7 = 180.
            if (a0 > a1)
                levels[i + 1] = ((7 - i) * a0 + i * a1) / 7;
            else
                levels[i + 1] = i < 5 ? ((5 - i) * a0 + i * a1) / 5 : (i == 5 ? 0 : 255);
        }
        // The sixteen 3-bit indices sit in the 6 bytes after the two end points.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
        for (int i = 0; i < 16; ++i) alphas[i] = BYTE(levels[bits >> (3 * i) & 7]);
    }
    for (int i = 0; i < 16; ++i) {
        const DWORD texel = palette[indices >> (2 * i) & 3];
        // DXT1 keeps the palette's alpha, so its transparent entry stays transparent. The other
        // formats replace alpha with the decoded value.
        texels[i] = format == D3DFMT_DXT1 ? texel : (texel & 0x00FFFFFF) | DWORD{alphas[i]} << 24;
    }
}

}  // namespace

const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

// Counts halvings of the largest side until it reaches 1: 256×64 gives 9 levels, and a largest
// side of 0 or 1 gives 1.
UINT FullChainLength(UINT width, UINT height, UINT depth) {
    UINT levels = 1;
    for (UINT side = std::max({width, height, depth}); side > 1; side >>= 1) ++levels;
    return levels;
}

UINT RowPitch(const FormatInfo& format, UINT width) {
    // DXT1 at width 10 takes 3 blocks × 8 bytes = 24 bytes per row.
    return format.bytes * (format.compressed ? Blocks(width) : width);
}

UINT RowCount(const FormatInfo& format, UINT height) { return format.compressed ? Blocks(height) : height; }

bool RectInside(const RECT& rect, UINT width, UINT height) {
    // Right and bottom are cast only after they are known to exceed a non-negative left and top,
    // so they are positive.
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<UINT>(rect.right) <= width && static_cast<UINT>(rect.bottom) <= height;
}

size_t PixelOffset(const FormatInfo& format, UINT width, UINT x, UINT y) {
    // Coordinates are divided down to their block, so x = 5 in DXT1 lands on the second block, 8
    // bytes into the block row.
    if (format.compressed) return size_t{y / kBlockSide} * RowPitch(format, width) + size_t{x / kBlockSide} * format.bytes;
    return size_t{y} * RowPitch(format, width) + size_t{x} * format.bytes;
}

bool ReadAsA8R8G8B8(D3DFORMAT format, const BYTE* bits, size_t pitch, UINT width, UINT height,
                    std::vector<DWORD>& out) {
    // Zeroed first. A format without a case returns false at the very first pixel, leaving all
    // zeros.
    out.assign(size_t{width} * height, 0);
    if (format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5) {
        const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        // Here pitch is the distance between rows of blocks. Blocks that stick out past width or
        // height are clipped when copied.
        for (UINT by = 0; by * 4 < height; ++by)
            for (UINT bx = 0; bx * 4 < width; ++bx) {
                DWORD texels[16];
                DecodeBlock(format, bits + size_t{by} * pitch + size_t{bx} * blockBytes, texels);
                for (UINT y = by * 4; y < std::min(by * 4 + 4, height); ++y)
                    for (UINT x = bx * 4; x < std::min(bx * 4 + 4, width); ++x)
                        out[size_t{y} * width + x] = texels[(y % 4) * 4 + x % 4];
            }
        return true;
    }
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = bits + size_t{y} * pitch;
        for (UINT x = 0; x < width; ++x) {
            DWORD& pixel = out[size_t{y} * width + x];
            switch (format) {
                case D3DFMT_A8R8G8B8: pixel = ReadDword(row, x * 4); break;
                // This format has no alpha channel, so it reads as opaque.
                case D3DFMT_X8R8G8B8: pixel = ReadDword(row, x * 4) | 0xFF000000; break;
                case D3DFMT_R5G6B5: pixel = From565(ReadWord(row, x * 2)); break;
                case D3DFMT_X1R5G5B5:
                case D3DFMT_A1R5G5B5: {
                    const WORD w = ReadWord(row, x * 2);
                    // In A1R5G5B5 the top bit is alpha; X1R5G5B5 ignores it.
                    const BYTE alpha = format == D3DFMT_X1R5G5B5 || (w & 0x8000) ? 0xFF : 0;
                    pixel = Pack(alpha, Widen(w >> 10 & 31, 5), Widen(w >> 5 & 31, 5), Widen(w & 31, 5));
                    break;
                }
                case D3DFMT_A4R4G4B4: {
                    const WORD w = ReadWord(row, x * 2);
                    pixel = Pack(Widen(w >> 12, 4), Widen(w >> 8 & 15, 4), Widen(w >> 4 & 15, 4), Widen(w & 15, 4));
                    break;
                }
                case D3DFMT_A8: pixel = Pack(row[x], 0, 0, 0); break;
                case D3DFMT_L8: pixel = Pack(0xFF, row[x], row[x], row[x]); break;
                // The low byte is luminance and the high byte is alpha.
                case D3DFMT_A8L8: pixel = Pack(row[x * 2 + 1], row[x * 2], row[x * 2], row[x * 2]); break;
                default: return false;
            }
        }
    }
    return true;
}

}  // namespace plat::d3d9
