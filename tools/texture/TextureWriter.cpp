/*
 * Builds images pixel by pixel from a colour function for each pattern, then encodes them as PNG
 * through stb_image_write. Each pattern function hands a lambda to Make, which calls it once per
 * pixel in row order from the top, so the lambda's x and y match CImage::At. EncodePng reorders
 * each 0xAARRGGBB pixel into R, G, B, A bytes and lets stb write the file through a callback that
 * appends to a byte vector.
 */
#include "TextureWriter.h"

#include <stb_image_write.h>

#include <cmath>

namespace Tools::Texture {

namespace {

template <class F>
CImage Make(int width, int height, F colour) {
    CImage image;
    // A side of zero or less gives an image of zero size with no pixels, which EncodePng turns
    // into an empty vector.
    if (width <= 0 || height <= 0) return image;
    image.width = width;
    image.height = height;
    image.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(colour(x, y));
    return image;
}

// Shift 0 gives blue, 8 green, 16 red and 24 alpha: Channel(0x80FF4020, 16) is 0xFF.
uint32_t Channel(uint32_t colour, int shift) { return colour >> shift & 0xFF; }

// stb's write callback: the context is the output vector, and each chunk stb produces is appended
// after the ones before it.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

}  // namespace

CImage Solid(int width, int height, uint32_t colour) {
    return Make(width, height, [&](int, int) { return colour; });
}

CImage Checker(int width, int height, int cell, uint32_t first, uint32_t second) {
    // A cell of zero or less becomes 1, which keeps the division from being by zero and makes
    // every pixel alternate.
    if (cell <= 0) cell = 1;
    // With cell 4, pixel (5, 2) gives 1 + 0 = 1, which is odd, so it takes the second colour.
    return Make(width, height, [&](int x, int y) { return (x / cell + y / cell) % 2 == 0 ? first : second; });
}

CImage Gradient(int width, int height, uint32_t left, uint32_t right) {
    return Make(width, height, [&](int x, int) {
        // t runs from 0 at the left column to 1 at the right; a single column gives t = 0 and so
        // the left colour. With width 5, x = 2 gives t = 0.5.
        const double t = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
        uint32_t colour = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // Every channel is interpolated on its own, alpha included. Converting to double
            // before subtracting lets a smaller right channel give a negative step: left 0xFF,
            // right 0x00 and t 0.5 give 127.5, which lround makes 128.
            const double value = Channel(left, shift) + (static_cast<double>(Channel(right, shift)) - Channel(left, shift)) * t;
            colour |= static_cast<uint32_t>(std::lround(value)) << shift;
        }
        return colour;
    });
}

CImage Rings(int width, int height, int period, uint32_t first, uint32_t second) {
    if (period <= 0) period = 1;
    return Make(width, height, [&](int x, int y) {
        // This is the distance from the pixel's centre to the image's centre. Its whole part
        // divided by the period is the ring index, and even indices take the first colour.
        const double distance = std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0);
        return static_cast<int>(distance) / period % 2 == 0 ? first : second;
    });
}

CImage Quarters(int width, int height, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                uint32_t bottomRight) {
    return Make(width, height, [&](int x, int y) {
        // With an odd width the middle column goes to the right half: width 5 puts x >= 2 on the
        // right.
        const bool right = x >= width / 2;
        if (y < height / 2) return right ? topRight : topLeft;
        return right ? bottomRight : bottomLeft;
    });
}

std::vector<uint8_t> EncodePng(const CImage& image) {
    std::vector<uint8_t> out;
    if (image.pixels.empty()) return out;
    std::vector<uint8_t> rgba;
    rgba.reserve(image.pixels.size() * 4);
    for (uint32_t pixel : image.pixels)
        for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<uint8_t>(Channel(pixel, shift)));
    // A stride of 0 lets stb take the rows as packed, width * 4 bytes each.
    stbi_write_png_to_func(Append, &out, image.width, image.height, 4, rgba.data(), 0);
    return out;
}

}  // namespace Tools::Texture
