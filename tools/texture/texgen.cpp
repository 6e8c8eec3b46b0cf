// Writes a texture image of one of the project's patterns as a PNG file:
//   texgen OUTPUT WIDTH HEIGHT solid COLOUR
//   texgen OUTPUT WIDTH HEIGHT checker CELL COLOUR COLOUR
//   texgen OUTPUT WIDTH HEIGHT gradient COLOUR COLOUR
//   texgen OUTPUT WIDTH HEIGHT rings PERIOD COLOUR COLOUR
//   texgen OUTPUT WIDTH HEIGHT quarters COLOUR COLOUR COLOUR COLOUR
// Colours are AARRGGBB in hexadecimal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TextureWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: texgen OUTPUT WIDTH HEIGHT solid COLOUR | checker CELL COLOUR COLOUR | gradient COLOUR "
                 "COLOUR | rings PERIOD COLOUR COLOUR | quarters COLOUR COLOUR COLOUR COLOUR\n"
                 "       (colours AARRGGBB in hexadecimal, sizes 1 to 4096)\n");
    return 2;
}

bool Number(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

bool Colour(const char* text, uint32_t& colour) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    colour = static_cast<uint32_t>(value);
    return end != text && *end == '\0' && value <= 0xFFFFFFFFul;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace Tools::Texture;
    if (argc < 6) return Usage();
    long width = 0, height = 0;
    if (!Number(argv[2], 1, 4096, width) || !Number(argv[3], 1, 4096, height)) return Usage();
    const std::string pattern = argv[4];
    std::vector<uint32_t> colours;
    long parameter = 0;
    int first = 5;
    if (pattern == "checker" || pattern == "rings") {
        if (!Number(argv[5], 1, 4096, parameter)) return Usage();
        first = 6;
    }
    for (int i = first; i < argc; ++i) {
        uint32_t colour = 0;
        if (!Colour(argv[i], colour)) return Usage();
        colours.push_back(colour);
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height), p = static_cast<int>(parameter);
    CImage image;
    if (pattern == "solid" && colours.size() == 1)
        image = Solid(w, h, colours[0]);
    else if (pattern == "checker" && colours.size() == 2)
        image = Checker(w, h, p, colours[0], colours[1]);
    else if (pattern == "gradient" && colours.size() == 2)
        image = Gradient(w, h, colours[0], colours[1]);
    else if (pattern == "rings" && colours.size() == 2)
        image = Rings(w, h, p, colours[0], colours[1]);
    else if (pattern == "quarters" && colours.size() == 4)
        image = Quarters(w, h, colours[0], colours[1], colours[2], colours[3]);
    else
        return Usage();
    const std::vector<uint8_t> png = EncodePng(image);
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file) {
        std::fprintf(stderr, "texgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
