// Writes a position file (.VPOS) of built-in shapes, one set per shape:
//   vposgen OUTPUT SHAPE [SHAPE ...]
// with each SHAPE one of
//   sphere RADIUS RINGS SEGMENTS
//   grid COLUMNS ROWS SPACING
//   word TEXT HEIGHT
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "PositionWriter.h"

namespace {

// Prints the usage to the given stream and returns status, so callers can return it as the exit
// code: 0 for help and 2 for misuse.
int Usage(FILE* out, int status) {
    std::fprintf(out,
                 "usage: vposgen OUTPUT SHAPE [SHAPE ...]\n"
                 "Writes the position file (.VPOS) with one set of points per shape:\n"
                 "  sphere RADIUS RINGS SEGMENTS   points on a sphere about the origin\n"
                 "  grid COLUMNS ROWS SPACING      a grid in the x-y plane\n"
                 "  word TEXT HEIGHT               the letters and digits of the text in the x-y plane\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout, 0);
    if (argc < 3) return Usage(stderr, 2);
    std::vector<Tools::Scene::CPositionSet> sets;
    try {
        for (int at = 2; at < argc;) {
            const std::string shape = argv[at];
            // A word takes its text and a height; a sphere or grid takes three numbers.
            const int arguments = shape == "word" ? 2 : 3;
            // The last argument is at + arguments, which must be below argc. For vposgen OUT word
            // HI 7, argc is 5 and 2 + 2 = 4 fits.
            if (at + arguments >= argc) return Usage(stderr, 2);
            if (shape == "sphere") {
                // std::stof and std::stoi throw on a non-number, and the catch below reports it
                // with exit status 1.
                sets.push_back(Tools::Scene::SpherePoints(std::stof(argv[at + 1]), std::stoi(argv[at + 2]),
                                                          std::stoi(argv[at + 3])));
            } else if (shape == "grid") {
                sets.push_back(Tools::Scene::GridPoints(std::stoi(argv[at + 1]), std::stoi(argv[at + 2]),
                                                        std::stof(argv[at + 3])));
            } else if (shape == "word") {
                sets.push_back(Tools::Scene::WordPoints(argv[at + 1], std::stof(argv[at + 2])));
            } else {
                return Usage(stderr, 2);
            }
            // Skips the shape name and its arguments to reach the next shape.
            at += arguments + 1;
        }
        // The file is written only after every shape parses, so a bad shape writes nothing.
        Tools::Scene::WritePositionFile(sets, argv[1]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vposgen: %s\n", failure.what());
        return 1;
    }
    return 0;
}
