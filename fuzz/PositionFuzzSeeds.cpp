// Writes the seed corpus of the position-file reader into the given folder:
// files our position writer makes from spheres, grids and words, with
// empty sets and several sets, and one cut inside a record.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "scene/PositionWriter.h"

using namespace Tools::Scene;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: position_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::vector<std::pair<std::string, std::string>> files = {
        {"sphere.VPOS", EncodePositionFile({SpherePoints(10.0f, 4, 8)})},
        {"shapes.VPOS", EncodePositionFile({GridPoints(4, 3, 2.0f), WordPoints("VPOS", 14.0f), {}})},
        {"empty-and-negative.VPOS", EncodePositionRecord(0, {}) + EncodePositionRecord(-3, {})},
        {"cut.VPOS", EncodePositionFile({GridPoints(2, 2, 1.0f)}) + EncodePositionRecord(9, GridPoints(2, 1, 1.0f))},
    };
    for (const auto& [name, bytes] : files) {
        std::ofstream file(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) return 1;
    }
    return 0;
}
