// Writes a scene file from a small description of built-in shapes, cameras,
// lights, materials and clones, or a ribbon file of its ribbons:
//   scenegen OUTPUT DESCRIPTION      (DESCRIPTION "-" reads standard input)
// The lines of a description are listed by scenegen --help.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "SceneDescription.h"
#include "SceneWriter.h"

namespace {

int Usage(FILE* out, int status) {
    std::fprintf(out,
                 "usage: scenegen OUTPUT DESCRIPTION   (DESCRIPTION '-' reads standard input)\n"
                 "Writes the scene file (.vlk), or the ribbon file (.rbp), of the description.\n\n%s",
                 Tools::Scene::DescriptionHelp());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout, 0);
    if (argc != 3) return Usage(stderr, 2);
    std::stringstream text;
    if (std::strcmp(argv[2], "-") == 0) {
        text << std::cin.rdbuf();
    } else {
        std::ifstream file(argv[2]);
        if (!file) {
            std::fprintf(stderr, "scenegen: cannot read %s\n", argv[2]);
            return 1;
        }
        text << file.rdbuf();
    }
    try {
        const Tools::Scene::CSceneRecipe recipe = Tools::Scene::ParseDescription(text.str());
        const std::string output = argv[1];
        if (output.size() >= 4 && output.compare(output.size() - 4, 4, ".rbp") == 0)
            Tools::Scene::WriteRibbonFile(recipe, output);
        else
            Tools::Scene::WriteSceneFile(recipe, output);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "scenegen: %s\n", failure.what());
        return 1;
    }
    return 0;
}
