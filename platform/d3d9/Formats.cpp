#include "d3d9/Formats.h"

namespace plat::d3d9 {
namespace {

constexpr FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, false, 0, 0},  {D3DFMT_X8R8G8B8, 4, false, 0, 0}, {D3DFMT_R5G6B5, 2, false, 0, 0},
    {D3DFMT_X1R5G5B5, 2, false, 0, 0},  {D3DFMT_A1R5G5B5, 2, false, 0, 0}, {D3DFMT_A4R4G4B4, 2, false, 0, 0},
    {D3DFMT_A8, 1, false, 0, 0},        {D3DFMT_L8, 1, false, 0, 0},       {D3DFMT_A8L8, 2, false, 0, 0},
    {D3DFMT_DXT1, 8, true, 0, 0},       {D3DFMT_DXT3, 16, true, 0, 0},     {D3DFMT_DXT5, 16, true, 0, 0},
    {D3DFMT_D16, 2, false, 16, 0},      {D3DFMT_D24X8, 4, false, 24, 0},   {D3DFMT_D24S8, 4, false, 24, 8},
};

constexpr UINT kBlockSide = 4;

UINT Blocks(UINT pixels) { return (pixels + kBlockSide - 1) / kBlockSide; }

}  // namespace

const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

UINT FullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT side = width > height ? width : height; side > 1; side >>= 1) ++levels;
    return levels;
}

UINT RowPitch(const FormatInfo& format, UINT width) {
    return format.bytes * (format.compressed ? Blocks(width) : width);
}

UINT RowCount(const FormatInfo& format, UINT height) { return format.compressed ? Blocks(height) : height; }

bool RectInside(const RECT& rect, UINT width, UINT height) {
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<UINT>(rect.right) <= width && static_cast<UINT>(rect.bottom) <= height;
}

size_t PixelOffset(const FormatInfo& format, UINT width, UINT x, UINT y) {
    if (format.compressed) return size_t{y / kBlockSide} * RowPitch(format, width) + size_t{x / kBlockSide} * format.bytes;
    return size_t{y} * RowPitch(format, width) + size_t{x} * format.bytes;
}

}  // namespace plat::d3d9
