#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/WinTypes.h"

// Pictures inside the layer and the packed DIB form they are stored in.
namespace plat::ui {

// Rows top-down, four bytes per pixel: R, G, B, A.
struct Picture {
    int width = 0;
    int height = 0;
    // The depth of the data the picture was read from.
    int bitsPerPixel = 0;
    std::vector<uint8_t> rgba;
};

// Reads a packed DIB: a 40-byte BITMAPINFOHEADER, uncompressed rows of 8 bits
// (with a palette), 24 or 32 bits per pixel, bottom-up (top-down for a
// negative height), each row padded to four bytes. 8 and 24 bits are opaque.
// Nothing when the data is anything else or too short.
std::optional<Picture> ReadDib(const void* data, size_t size);

// Writes a packed DIB of 8, 24 or 32 bits per pixel. pixel(x, y), with y
// counted from the top, gives a palette index for 8 bits, else the colour
// 0xAARRGGBB (the alpha is kept for 32 bits only).
std::vector<uint8_t> WriteDib(int width, int height, int bitsPerPixel, const std::vector<uint32_t>& palette,
                              const std::function<uint32_t(int x, int y)>& pixel);

// The same picture as a BMP file: the 14-byte file header, then the packed
// DIB, which is how image files (and the desktop's image loader) carry it.
std::vector<uint8_t> WriteBmpFile(int width, int height, int bitsPerPixel, const std::vector<uint32_t>& palette,
                                  const std::function<uint32_t(int x, int y)>& pixel);

// Limits of the images DecodeImage reads: larger ones are not the program's
// own.
constexpr size_t kMaxImageBytes = size_t{64} << 20;
constexpr int kMaxImageEdge = 8192;

// Decodes an image file of the kinds the desktop's image library reads (BMP
// with its file header, PNG, JPEG, GIF, ...). Nothing, with the reason in
// *error when given, for data that is no such image, for more than
// kMaxImageBytes of data or for more than kMaxImageEdge pixels either way.
// The picture has 32 bits per pixel when the image has alpha, else 24.
// Needs no display.
std::optional<Picture> DecodeImage(const void* data, size_t size, std::string* error = nullptr);

// A copy of the icon's picture; nothing for stock and unknown icons.
std::optional<Picture> IconPicture(HICON icon);

}  // namespace plat::ui
