#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

// A copy of the icon's picture; nothing for stock and unknown icons.
std::optional<Picture> IconPicture(HICON icon);

}  // namespace plat::ui
