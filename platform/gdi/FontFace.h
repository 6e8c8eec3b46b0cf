#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A scalable face found through fontconfig and rasterised by FreeType at one
// pixel size: the metrics and glyphs the GDI text subset is made of.
namespace plat::gdi {

struct FontRequest {
    // Empty: fontconfig's default family.
    std::string family;
    // Character (em) height in pixels, at least 1.
    int pixelHeight = 0;
    // The OpenType weight scale: 400 regular, 700 bold.
    int weight = 400;
    bool italic = false;
};

// One glyph's anti-aliased coverage (0 to 255), its top-left corner at
// (left, -top) from the pen on the baseline (y grows downwards).
struct GlyphImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    const uint8_t* coverage = nullptr;
};

class FontFace {
public:
    // The face fontconfig matches best for the request, with emboldening or
    // slanting where the matched face lacks the weight or slant asked for.
    // Null with the reason in error when nothing matches or the face cannot
    // be read.
    static std::unique_ptr<FontFace> Open(const FontRequest& request, std::string* error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Pixels above and below the baseline; their sum is every character's
    // cell height.
    int Ascent() const;
    int Descent() const;
    // The underline's first row below the baseline (negative: above) and its
    // thickness, at least one pixel.
    int UnderlineOffset() const;
    int UnderlineThickness() const;
    // The file fontconfig chose.
    const std::string& File() const;
    bool Emboldened() const;
    bool Slanted() const;

    // The hinted advance of the character in whole pixels; false when the
    // face cannot load it.
    bool Advance(uint32_t codePoint, int* advance);
    // The character's coverage, valid until the next call on this face.
    bool Render(uint32_t codePoint, GlyphImage* image);

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);
    bool Load(uint32_t codePoint);

    std::unique_ptr<Impl> m_impl;
};

// Makes the next Open read the font configuration anew (FONTCONFIG_FILE and
// the folders it names). Faces already open stay usable.
void ReloadFontConfiguration();

}  // namespace plat::gdi
