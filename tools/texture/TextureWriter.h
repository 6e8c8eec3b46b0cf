#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The project's own texture images: pictures made from a few patterns and
// written as PNG files, for the demo and for tests that load textures.
namespace Tools::Texture {

// Pixels as 0xAARRGGBB, rows from the top.
struct CImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// One colour everywhere.
CImage Solid(int width, int height, uint32_t colour);
// Squares of the cell size, first colour in the top-left square.
CImage Checker(int width, int height, int cell, uint32_t first, uint32_t second);
// From the first colour on the left to the second on the right, every
// channel interpolated.
CImage Gradient(int width, int height, uint32_t left, uint32_t right);
// Rings about the centre, each ring's width the period, alternating the
// colours.
CImage Rings(int width, int height, int period, uint32_t first, uint32_t second);
// The four quarters in the colours given: top-left, top-right, bottom-left,
// bottom-right.
CImage Quarters(int width, int height, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                uint32_t bottomRight);

// The image as a PNG file with an alpha channel; empty when it has no pixels.
std::vector<uint8_t> EncodePng(const CImage& image);

}  // namespace Tools::Texture
