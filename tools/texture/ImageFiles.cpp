#include "ImageFiles.h"

#include <string>

namespace Tools::Texture {

namespace {

using Bytes = std::vector<uint8_t>;

void Add(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
void Add(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
void AddBigEndian16(Bytes& out, uint32_t value) { Add(out, {uint8_t(value >> 8), uint8_t(value)}); }
void AddBigEndian32(Bytes& out, uint32_t value) {
    Add(out, {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}
void AddLittleEndian16(Bytes& out, uint16_t value) { Add(out, {uint8_t(value), uint8_t(value >> 8)}); }

Bytes WithPixels(Bytes out, size_t pixelBytes) {
    out.resize(out.size() + pixelBytes, 0);
    return out;
}

}  // namespace

Bytes SoftimagePicFile(uint16_t width, uint16_t height, size_t pixelBytes) {
    Bytes out = {0x53, 0x80, 0xF6, 0x34};
    out.resize(out.size() + 84, 0);  // version and comment
    Add(out, "PICT");
    AddBigEndian16(out, width);
    AddBigEndian16(out, height);
    Add(out, {0, 0, 0, 0});  // aspect ratio
    Add(out, {0, 3, 0, 0});  // both fields, padding
    // Packet: not chained, 8 bits a channel, uncompressed, R, G and B.
    Add(out, {0, 8, 0, 0xE0});
    return WithPixels(out, pixelBytes);
}

Bytes PhotoshopFile(uint32_t width, uint32_t height, size_t pixelBytes) {
    Bytes out;
    Add(out, "8BPS");
    AddBigEndian16(out, 1);  // version
    out.resize(out.size() + 6, 0);
    AddBigEndian16(out, 3);  // channels
    AddBigEndian32(out, height);
    AddBigEndian32(out, width);
    AddBigEndian16(out, 8);  // bits a channel
    AddBigEndian16(out, 3);  // RGB
    for (int section = 0; section < 3; ++section) AddBigEndian32(out, 0);  // colour data, resources, layers
    AddBigEndian16(out, 0);  // uncompressed
    return WithPixels(out, pixelBytes);
}

Bytes GifFile(uint16_t width, uint16_t height) {
    Bytes out;
    Add(out, "GIF89a");
    AddLittleEndian16(out, width);
    AddLittleEndian16(out, height);
    Add(out, {0x80, 0, 0});  // a global table of two colours
    Add(out, {0, 0, 0, 0xFF, 0xFF, 0xFF});
    Add(out, {0x2C, 0, 0, 0, 0});  // the image, at the top left
    AddLittleEndian16(out, width);
    AddLittleEndian16(out, height);
    // No local table; codes of 3 bits: clear (4), then end (5).
    Add(out, {0, 2, 1, 0x2C, 0, 0x3B});
    return out;
}

Bytes RadianceFile(uint32_t width, uint32_t height, size_t pixelBytes) {
    Bytes out;
    Add(out, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) +
                 "\n");
    return WithPixels(out, pixelBytes);
}

Bytes PpmFile(uint32_t width, uint32_t height, size_t pixelBytes) {
    Bytes out;
    Add(out, "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
    return WithPixels(out, pixelBytes);
}

Bytes ProgressiveJpegFile(uint16_t width, uint16_t height, size_t scanBytes, bool dcFirst) {
    Bytes out = {0xFF, 0xD8};
    Add(out, {0xFF, 0xDB, 0, 67, 0});  // quantisation table 0: every step 1
    out.resize(out.size() + 64, 1);
    Add(out, {0xFF, 0xC2, 0, 11, 8});  // progressive frame of 8-bit samples
    AddBigEndian16(out, height);
    AddBigEndian16(out, width);
    Add(out, {1, 1, 0x11, 0});  // component 1, unsampled, table 0
    Add(out, {0xFF, 0xC4, 0, 38});
    for (const uint8_t table : {0x00, 0x10}) {  // DC table 0, AC table 0
        Add(out, {table, 1});
        out.resize(out.size() + 15, 0);
        Add(out, {0});
    }
    Add(out, {0xFF, 0xDA, 0, 8, 1, 1, 0x00});  // the scan of component 1
    Add(out, {uint8_t(dcFirst ? 0 : 1), uint8_t(dcFirst ? 0 : 63), 0});
    out.resize(out.size() + scanBytes, 0);
    Add(out, {0xFF, 0xD9});
    return out;
}

}  // namespace Tools::Texture
