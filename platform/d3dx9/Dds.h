#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "d3d9/d3d9types.h"

// Texture files in the DDS layout: a 128-byte header, then each face's
// levels from the largest down. The reader checks every size against the
// file before it reads.
namespace plat::d3dx9 {

constexpr DWORD kDdsMagic = 0x20534444;  // "DDS "
constexpr UINT kDdsHeaderBytes = 128;
constexpr DWORD kDdsCaps2Cubemap = 0x200;
constexpr DWORD kDdsCaps2AllFaces = 0xFC00;
constexpr DWORD kDdsCaps2Volume = 0x200000;
constexpr DWORD kDdsFlagsMipMapCount = 0x20000;
constexpr DWORD kDdsPixelAlphaPixels = 0x1;
constexpr DWORD kDdsPixelAlpha = 0x2;
constexpr DWORD kDdsPixelFourCC = 0x4;
constexpr DWORD kDdsPixelRgb = 0x40;
constexpr DWORD kDdsPixelLuminance = 0x20000;

// Pixels of a texture on their way to the device: per face, each level's
// bytes in the format's memory layout, rows without padding, row 0 on top.
struct TextureImage {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0;
    UINT height = 0;
    UINT faces = 1;
    UINT levels = 0;
    // [face * levels + level]
    std::vector<std::vector<BYTE>> data;

    std::vector<BYTE>& Level(UINT face, UINT level) { return data[size_t{face} * levels + level]; }
    const std::vector<BYTE>& Level(UINT face, UINT level) const { return data[size_t{face} * levels + level]; }
};

bool IsDds(const BYTE* data, size_t size);

// Reads a 2D or cube DDS file whose sides do not exceed maxSide. 24-bit RGB
// is widened to X8R8G8B8. False with the reason for anything else: a short
// file, sizes past the file, DX10 headers, volumes, partial cubes, unknown
// pixel formats.
bool ReadDds(const BYTE* data, size_t size, UINT maxSide, TextureImage& image, std::string& error);

// The pixel format fields of a DDS header for a format the reader knows
// (for writers of test files): flags, FourCC, bit count, R, G, B, A masks.
struct DdsPixelFormat {
    DWORD flags;
    DWORD fourCC;
    DWORD bitCount;
    DWORD masks[4];
};
bool DdsPixelFormatOf(D3DFORMAT format, DdsPixelFormat& pixelFormat);

}  // namespace plat::d3dx9
