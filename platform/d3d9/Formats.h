#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "d3d9/d3d9types.h"

// Memory layout of the surface formats: how many bytes a row of a level
// takes and how many rows it has, in D3D order (row 0 on top). Compressed
// formats count rows of 4×4 blocks.
namespace plat::d3d9 {

struct FormatInfo {
    D3DFORMAT format;
    // Bytes per pixel, or per 4×4 block when compressed.
    UINT bytes;
    bool compressed;
    UINT depthBits;
    UINT stencilBits;
};

// The little-endian word and double word at an offset of memory (texels,
// file headers).
inline WORD ReadWord(const BYTE* data, size_t offset) {
    return static_cast<WORD>(data[offset] | data[offset + 1] << 8);
}
inline DWORD ReadDword(const BYTE* data, size_t offset) {
    DWORD value;
    std::memcpy(&value, data + offset, sizeof(value));
    return value;
}

// Null for formats that no surface can have here.
const FormatInfo* FindFormat(D3DFORMAT format);

// The size of a level's side: the base size halved per level, at least 1.
constexpr UINT LevelExtent(UINT size, UINT level) { return (size >> level) != 0 ? size >> level : 1; }

// Levels of a full chain down to 1×1 (×1).
UINT FullChainLength(UINT width, UINT height, UINT depth = 1);

UINT RowPitch(const FormatInfo& format, UINT width);
UINT RowCount(const FormatInfo& format, UINT height);

inline size_t LevelBytes(const FormatInfo& format, UINT width, UINT height) {
    return size_t{RowPitch(format, width)} * RowCount(format, height);
}

// A non-empty rectangle inside a width × height level.
bool RectInside(const RECT& rect, UINT width, UINT height);

// Byte offset of pixel (x, y) in a level; compressed formats need x and y on
// block boundaries.
size_t PixelOffset(const FormatInfo& format, UINT width, UINT x, UINT y);

// The width × height pixels from bits (rows pitch bytes apart, compressed
// ones from a block boundary) as A8R8G8B8, rows without padding; the
// channels a format lacks read as the device reads them (alpha 255, colour
// 0 for A8). False for a format without a colour to read.
bool ReadAsA8R8G8B8(D3DFORMAT format, const BYTE* bits, size_t pitch, UINT width, UINT height,
                    std::vector<DWORD>& out);

}  // namespace plat::d3d9
