// Writes the seed corpus of the texture loader into the given folder: one
// small file of each kind it reads (PNG grey and RGBA, BMP, TGA, JPEG
// baseline and progressive, DDS 2D with mips, DDS DXT1, DDS cube), and of
// each image format it refuses (Softimage PIC, Photoshop, GIF, Radiance HDR,
// PPM).
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3dx9/Dds.h"
#include "texture/ImageFiles.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Write callback for stb: appends the size bytes it is handed to the Bytes passed as context, so
// one image may arrive over several calls.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// Copies the four bytes of value at offset in host byte order; offset plus 4 must lie within out.
void Put(Bytes& out, size_t offset, DWORD value) { std::memcpy(&out[offset], &value, 4); }

// The header is zeroed and filled field by field, while the payload after it keeps the byte 0x5A;
// side goes to both offsets 12 and 16, so every DDS seed is square.
Bytes Dds(D3DFORMAT format, UINT side, UINT mips, DWORD caps2, size_t payload) {
    plat::d3dx9::DdsPixelFormat pixel{};
    plat::d3dx9::DdsPixelFormatOf(format, pixel);
    Bytes out(plat::d3dx9::kDdsHeaderBytes + payload, 0x5A);
    std::memset(out.data(), 0, plat::d3dx9::kDdsHeaderBytes);
    Put(out, 0, plat::d3dx9::kDdsMagic);
    Put(out, 4, 124);
    Put(out, 8, 0x1007 | plat::d3dx9::kDdsFlagsMipMapCount);
    Put(out, 12, side);
    Put(out, 16, side);
    Put(out, 28, mips);
    Put(out, 76, 32);
    Put(out, 80, pixel.flags);
    Put(out, 84, pixel.fourCC);
    Put(out, 88, pixel.bitCount);
    for (int i = 0; i < 4; ++i) Put(out, 92 + 4 * i, pixel.masks[i]);
    Put(out, 112, caps2);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: texture_fuzz_seeds FOLDER\n");
        return 2;
    }
    // rgba holds 64 bytes of i * 13 modulo 256; smaller images read only the first width times
    // height times channels of them, 15 for grey and 48 for bmp and jpg.
    Bytes rgba(4 * 4 * 4), png, grey, bmp, tga, jpg;
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i * 13);
    // A stride of 0 lets stb take width times channels as the row length.
    stbi_write_png_to_func(Append, &png, 4, 4, 4, rgba.data(), 0);
    stbi_write_png_to_func(Append, &grey, 3, 5, 1, rgba.data(), 0);
    stbi_write_bmp_to_func(Append, &bmp, 4, 4, 3, rgba.data());
    stbi_write_tga_to_func(Append, &tga, 4, 4, 4, rgba.data());
    stbi_write_jpg_to_func(Append, &jpg, 4, 4, 3, rgba.data(), 90);
    // DDS payloads match their levels: mips is 4x4, 2x2 and 1x1 texels of 4 bytes, (16 + 4 + 1) *
    // 4 = 84; dxt1 is 8x8 in four 8-byte blocks plus one block for its 4x4 level, 40; cube is six
    // 2x2 faces of one byte per texel, 24.
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"rgba.png", png},
        {"grey.png", grey},
        {"rgb.bmp", bmp},
        {"rgba.tga", tga},
        {"rgb.jpg", jpg},
        {"mips.dds", Dds(D3DFMT_A8R8G8B8, 4, 3, 0, (16 + 4 + 1) * 4)},
        {"dxt1.dds", Dds(D3DFMT_DXT1, 8, 2, 0, 4 * 8 + 8)},
        {"cube.dds", Dds(D3DFMT_L8, 2, 1, 0xFE00, 6 * 4)},
        {"progressive.jpg", Tools::Texture::ProgressiveJpegFile(16, 8, 1)},
        {"rgb.pic", Tools::Texture::SoftimagePicFile(4, 4, 4 * 4 * 3)},
        {"rgb.psd", Tools::Texture::PhotoshopFile(4, 4, 4 * 4 * 3)},
        {"one.gif", Tools::Texture::GifFile(4, 4)},
        {"rgbe.hdr", Tools::Texture::RadianceFile(4, 4, 4 * 4 * 4)},
        {"rgb.ppm", Tools::Texture::PpmFile(4, 4, 4 * 4 * 3)},
    };
    for (const auto& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        // A file that cannot be opened or is written short ends the run with 1, and the seeds
        // after it are not written.
        if (file == nullptr || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file) != seed.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(file);
    }
    return 0;
}
