// Writes the seed corpus of the scene importer into the given folder: scene
// files our writer makes at several versions, plain and packed, with every
// kind of mesh, clones, cameras, lights and materials.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "scene/SceneWriter.h"

using namespace Tools::Scene;

namespace {

// Each recipe holds two materials, meshes Box, Ring under Box and Blob with breathing keys, one
// camera roll key, one light and one clone of Box; versions from 30 add a boned Tube of the
// material Skin.
CSceneRecipe Recipe(int version, bool compressed) {
    CSceneRecipe recipe;
    recipe.version = version;
    recipe.compressed = compressed;
    recipe.materials.resize(2);
    recipe.materials[0].name = "Stone";
    recipe.materials[1].name = "Skin";
    recipe.materials[1].pass = 1;
    // The pointer returned is to the vector's last element and stays valid only until the next
    // push_back, so each caller changes its mesh before the next mesh is added.
    const auto mesh = [&](const char* name, EShape shape, const char* material) {
        CMeshRecipe out;
        out.name = name;
        out.shape = {shape, {1.0f, 1.0f, 1.0f}, 4, 2};
        out.materials = {material};
        recipe.meshes.push_back(out);
        return &recipe.meshes.back();
    };
    mesh("Box", EShape::Box, "Stone");
    mesh("Ring", EShape::Torus, "Stone")->parent = "Box";
    mesh("Blob", EShape::Sphere, "Stone")->breathing = {{0.0f, 1.0f}, {1.0f, 1.5f}};
    // Of the versions main writes, only 33 and 35 get the Tube.
    if (version >= 30) {
        CMeshRecipe* tube = mesh("Tube", EShape::Tube, "Skin");
        CKey bent;
        bent.time = 1.0f;
        bent.angle = 0.5f;
        tube->bones = {{}, {CKey{}, bent}};
    }
    recipe.cameras[0].roll = {{0.0f, 0.1f}};
    recipe.lights.resize(1);
    recipe.lights[0].name = "Sun";
    recipe.clones = {{"Box", {}}};
    return recipe;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene_fuzz_seeds FOLDER\n");
        return 2;
    }
    for (const int version : {22, 26, 29, 33, 35}) {
        for (const bool compressed : {false, true}) {
            // Version 22 is written plain only, so the loops make nine files, such as v26.vlk and
            // v26-packed.vlk.
            if (compressed && version < 23) continue;
            const std::string name =
                std::string(argv[1]) + "/v" + std::to_string(version) + (compressed ? "-packed" : "") + ".vlk";
            WriteSceneFile(Recipe(version, compressed), name);
        }
    }
    return 0;
}
