#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Image files made byte by byte for the tests and the fuzzer of the texture
// loader: files of formats it does not read, and a progressive JPEG, whose
// headers may claim far more image than the files hold. pixelBytes: the
// zero bytes of pixel data after the header.
namespace Tools::Texture {

// A Softimage PIC file: its header, one packet of uncompressed RGB (not
// chained), then the pixels.
std::vector<uint8_t> SoftimagePicFile(uint16_t width, uint16_t height, size_t pixelBytes);
// A Photoshop file of 8-bit RGB with no colour, resource or layer data,
// its pixels uncompressed.
std::vector<uint8_t> PhotoshopFile(uint32_t width, uint32_t height, size_t pixelBytes);
// A GIF of a two-colour table and one image of the screen's sides, whose
// LZW data ends at once.
std::vector<uint8_t> GifFile(uint16_t width, uint16_t height);
// A Radiance HDR file of RGBE pixels, rows from the top.
std::vector<uint8_t> RadianceFile(uint32_t width, uint32_t height, size_t pixelBytes);
// A binary PPM of 8-bit RGB.
std::vector<uint8_t> PpmFile(uint32_t width, uint32_t height, size_t pixelBytes);
// A progressive JPEG of one grey component: a quantisation table, DC and
// AC Huffman tables each of one 1-bit code for symbol 0, then a first scan
// of scanBytes zero bytes and the end. The scan holds the DC coefficients,
// each zero bit a block of grey 128, or, where the standard forbids it,
// the AC coefficients 1 to 63.
std::vector<uint8_t> ProgressiveJpegFile(uint16_t width, uint16_t height, size_t scanBytes, bool dcFirst = true);

}  // namespace Tools::Texture
