/*
 * Reads DDS texture files into a TextureImage and gives the DDS header pixel-format fields for the
 * Direct3D formats it knows. ReadDds checks the header, names the pixel format through FormatOf,
 * then copies each face's levels in file order, widening 24-bit RGB to four bytes per pixel.
 * FormatOf and DdsPixelFormatOf both work from the same table of known formats, read in opposite
 * directions.
 */
#include "d3dx9/Dds.h"

#include <algorithm>
#include <cstring>

#include "d3d9/Formats.h"

namespace plat::d3dx9 {
namespace {

using d3d9::ReadDword;

// Pairs a Direct3D format with the header pixel-format fields that identify it in a file.
struct KnownFormat {
    D3DFORMAT format;
    DdsPixelFormat pixel;
};

// R8G8B8 is listed for reading only: it is loaded as X8R8G8B8.
constexpr D3DFORMAT kR8G8B8 = static_cast<D3DFORMAT>(20);

constexpr KnownFormat kKnownFormats[] = {
    {D3DFMT_A8R8G8B8, {kDdsPixelRgb | kDdsPixelAlphaPixels, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}},
    {D3DFMT_X8R8G8B8, {kDdsPixelRgb, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}}},
    {kR8G8B8, {kDdsPixelRgb, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}}},
    {D3DFMT_R5G6B5, {kDdsPixelRgb, 0, 16, {0xF800, 0x7E0, 0x1F, 0}}},
    {D3DFMT_A1R5G5B5, {kDdsPixelRgb | kDdsPixelAlphaPixels, 0, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}}},
    {D3DFMT_X1R5G5B5, {kDdsPixelRgb, 0, 16, {0x7C00, 0x3E0, 0x1F, 0}}},
    {D3DFMT_A4R4G4B4, {kDdsPixelRgb | kDdsPixelAlphaPixels, 0, 16, {0xF00, 0xF0, 0xF, 0xF000}}},
    {D3DFMT_L8, {kDdsPixelLuminance, 0, 8, {0xFF, 0, 0, 0}}},
    {D3DFMT_A8L8, {kDdsPixelLuminance | kDdsPixelAlphaPixels, 0, 16, {0xFF, 0, 0, 0xFF00}}},
    {D3DFMT_A8, {kDdsPixelAlpha, 0, 8, {0, 0, 0, 0xFF}}},
    {D3DFMT_DXT1, {kDdsPixelFourCC, D3DFMT_DXT1, 0, {0, 0, 0, 0}}},
    {D3DFMT_DXT3, {kDdsPixelFourCC, D3DFMT_DXT3, 0, {0, 0, 0, 0}}},
    {D3DFMT_DXT5, {kDdsPixelFourCC, D3DFMT_DXT5, 0, {0, 0, 0, 0}}},
};

// The format of a header's pixel format fields; D3DFMT_UNKNOWN otherwise.
D3DFORMAT FormatOf(const BYTE* header) {
    // Offsets count from the start of the file with the magic included, so the pixel-format
    // block's flags sit at 80, FourCC at 84, bit count at 88 and the four masks from 92.
    const DWORD flags = ReadDword(header, 80);
    const DWORD fourCC = ReadDword(header, 84);
    const DWORD bitCount = ReadDword(header, 88);
    const DWORD masks[4] = {ReadDword(header, 92), ReadDword(header, 96), ReadDword(header, 100),
                            ReadDword(header, 104)};
    // The alpha mask counts only when the flags say there is alpha.
    const DWORD alphaMask = (flags & (kDdsPixelAlphaPixels | kDdsPixelAlpha)) != 0 ? masks[3] : 0;
    // AlphaPixels is left out of these bits, so A8R8G8B8 and X8R8G8B8 compare equal here and are
    // told apart by the alpha mask. For example, flags Rgb with an alpha mask of 0 skip A8R8G8B8
    // (0xFF000000 differs) and match X8R8G8B8.
    const DWORD kind = kDdsPixelFourCC | kDdsPixelRgb | kDdsPixelLuminance | kDdsPixelAlpha;
    for (const KnownFormat& known : kKnownFormats) {
        if ((known.pixel.flags & kind) != (flags & kind)) continue;
        if (flags & kDdsPixelFourCC) {
            // FourCC formats are matched on the code alone; bit count and masks are ignored.
            if (known.pixel.fourCC == fourCC) return known.format;
        } else if (known.pixel.bitCount == bitCount && std::memcmp(known.pixel.masks, masks, 3 * sizeof(DWORD)) == 0 &&
                   known.pixel.masks[3] == alphaMask) {
            return known.format;
        }
    }
    return D3DFMT_UNKNOWN;
}

}  // namespace

// At least four bytes must be present before the magic is read.
bool IsDds(const BYTE* data, size_t size) { return size >= 4 && ReadDword(data, 0) == kDdsMagic; }

bool DdsPixelFormatOf(D3DFORMAT format, DdsPixelFormat& pixelFormat) {
    for (const KnownFormat& known : kKnownFormats)
        if (known.format == format) {
            pixelFormat = known.pixel;
            return true;
        }
    return false;
}

bool ReadDds(const BYTE* data, size_t size, UINT maxSide, TextureImage& image, std::string& error) {
    // The header's own size field must read 124, which with the four-byte magic makes the 128
    // header bytes.
    if (!IsDds(data, size) || size < kDdsHeaderBytes || ReadDword(data, 4) != 124) {
        error = "not a DDS file, or its header is cut short";
        return false;
    }
    const DWORD caps2 = ReadDword(data, 112);
    if ((ReadDword(data, 80) & kDdsPixelFourCC) && ReadDword(data, 84) == 0x30315844) {  // "DX10"
        error = "DX10 headers are not read";
        return false;
    }
    if (caps2 & kDdsCaps2Volume) {
        error = "volume textures are not read";
        return false;
    }
    const bool cube = (caps2 & kDdsCaps2Cubemap) != 0;
    // Every face bit must be set; a cube with any face missing is refused.
    if (cube && (caps2 & kDdsCaps2AllFaces) != kDdsCaps2AllFaces) {
        error = "a cube map without all six faces";
        return false;
    }
    const UINT width = ReadDword(data, 16), height = ReadDword(data, 12);
    // Cube faces must be square.
    if (width == 0 || height == 0 || width > maxSide || height > maxSide || (cube && width != height)) {
        error = "size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    const D3DFORMAT fileFormat = FormatOf(data);
    if (fileFormat == D3DFMT_UNKNOWN) {
        error = "a pixel format the reader does not know";
        return false;
    }
    const UINT chain = d3d9::FullChainLength(width, height);
    // Without the mip-count flag the file holds one level.
    const DWORD mipCount = (ReadDword(data, 8) & kDdsFlagsMipMapCount) ? ReadDword(data, 28) : 1;
    image.format = fileFormat == kR8G8B8 ? D3DFMT_X8R8G8B8 : fileFormat;
    image.width = width;
    image.height = height;
    image.faces = cube ? 6 : 1;
    // A stored count of 0 means one level, and larger counts are capped at the full chain length
    // for these sides.
    image.levels = mipCount == 0 ? 1 : std::min<UINT>(mipCount, chain);
    image.data.assign(size_t{image.faces} * image.levels, {});
    // image.format is already widened here, so for 24-bit files info describes the four-byte
    // output.
    const d3d9::FormatInfo& info = *d3d9::FindFormat(image.format);
    size_t offset = kDdsHeaderBytes;
    for (UINT face = 0; face < image.faces; ++face)
        for (UINT level = 0; level < image.levels; ++level) {
            const UINT levelWidth = d3d9::LevelExtent(width, level), levelHeight = d3d9::LevelExtent(height, level);
            const size_t pixels = size_t{levelWidth} * levelHeight;
            // 24-bit source levels take 3 bytes per pixel, which differs from the widened format's
            // size.
            const size_t bytes = fileFormat == kR8G8B8 ? pixels * 3 : d3d9::LevelBytes(info, levelWidth, levelHeight);
            // Comparing against size - offset cannot overflow, because offset never passes size
            // while every earlier step passed this check.
            if (bytes > size - offset) {
                error = "face " + std::to_string(face) + " level " + std::to_string(level) + " runs past the file";
                return false;
            }
            std::vector<BYTE>& out = image.Level(face, level);
            if (fileFormat == kR8G8B8) {
                out.resize(pixels * 4);
                for (size_t i = 0; i < pixels; ++i) {
                    std::memcpy(&out[i * 4], data + offset + i * 3, 3);
                    // The widened fourth byte is filled with 0xFF.
                    out[i * 4 + 3] = 0xFF;
                }
            } else {
                out.assign(data + offset, data + offset + bytes);
            }
            // Faces follow one another in the file, and each face holds all of its levels before
            // the next face begins.
            offset += bytes;
        }
    return true;
}

}  // namespace plat::d3dx9
