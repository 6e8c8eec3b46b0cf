// Writes the seed corpus of the ribbon reader into the given folder: ribbon
// files our writer makes, with ribbons along every kind of path, growing and
// of fixed length, with and without their own cameras and lights, with a
// material of the file and one it lacks; and a file of one ribbon whose
// material the file does not hold, as a demo maker may write by mistake.
#include <cstdio>
#include <string>

#include "scene/SceneWriter.h"

using namespace Tools::Scene;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ribbon_fuzz_seeds FOLDER\n");
        return 2;
    }
    CSceneRecipe recipe;
    recipe.materials.resize(2);
    recipe.materials[0].name = "Glow";
    recipe.materials[1].name = "Trail";
    recipe.materials[1].pass = 2;
    recipe.cameras[0].roll = {{0.0f, 0.1f}, {1.0f, 0.4f}};
    recipe.lights.resize(2);
    recipe.lights[0].name = "Sun";
    recipe.lights[1].name = "Lamp";
    recipe.lights[1].type = 2;
    int made = 0;
    for (const EPath path : {EPath::Line, EPath::Circle, EPath::Helix}) {
        CRibbonRecipe grow;
        grow.path = path;
        grow.size = {4.0f, 2.0f, 1.5f};
        grow.keys = 12;
        grow.material = "Glow";
        CRibbonRecipe fixed = grow;
        fixed.type = 2;
        fixed.length = 3.0f;
        fixed.material = made == 2 ? "Missing" : "Trail";
        fixed.ownCameras = true;
        fixed.ownLights = made != 1;
        recipe.ribbons = {grow, fixed};
        WriteRibbonFile(recipe, std::string(argv[1]) + "/ribbons" + std::to_string(++made) + ".rbp");
    }
    CSceneRecipe lone;
    lone.ribbons.resize(1);
    lone.ribbons[0].keys = 10;
    lone.ribbons[0].material = "NoSuchMaterial";
    WriteRibbonFile(lone, std::string(argv[1]) + "/missing-material.rbp");
    return 0;
}
