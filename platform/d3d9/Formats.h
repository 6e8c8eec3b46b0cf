#pragma once

#include <cstddef>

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

// Null for formats that no surface can have here.
const FormatInfo* FindFormat(D3DFORMAT format);

// The size of a level's side: the base size halved per level, at least 1.
constexpr UINT LevelExtent(UINT size, UINT level) { return (size >> level) != 0 ? size >> level : 1; }

// Levels of a full chain down to 1×1.
UINT FullChainLength(UINT width, UINT height);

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

}  // namespace plat::d3d9
