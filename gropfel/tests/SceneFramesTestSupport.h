#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "RecordedFramesTestSupport.h"
#include "scene/SceneWriter.h"

// Scenes of our writer in a recording player: where the writer's camera puts
// a point in the picture, materials that glow without light, a still box,
// and scene modifiers made by command.

inline constexpr uint32_t kOrange = 0xFFFF8000;

// The camera of our writer: at (0, 0, -10) looking at the origin, field of
// view 0.8, aspect 1.6. The player shows the picture of aspect 1.6 on a
// display of 4:3, so the picture fills the width and 166 of the 200 rows,
// from row 17 on.
inline const double kFocal = 1.0 / std::tan(0.4);
inline constexpr double kTopRow = 17.0, kRows = 166.0;

// The pixel where a point at the depth in front of the camera lands; 9.5
// is the plane of the front faces of the unit boxes at z 0.
inline int PixelX(double x, double depth = 9.5) {
    return static_cast<int>(std::lround(kWidth / 2.0 * (1.0 + x * kFocal / depth)));
}
inline int PixelY(double y, double depth = 9.5) {
    return static_cast<int>(std::lround(kTopRow + kRows / 2.0 * (1.0 - y * 1.6 * kFocal / depth)));
}

// A material that shows its colour without light.
inline Tools::Scene::CMaterialRecipe Glowing(const std::string& name, uint32_t colour) {
    Tools::Scene::CMaterialRecipe material;
    material.name = name;
    material.emissive = colour;
    material.ambient = 0xFF000000;
    material.diffuse = 0xFF000000;
    return material;
}

// A box at the origin, seen by the writer's camera, lit by one white light
// in front of it through a diffuse pass when its material takes light,
// glowing in its colour else.
inline Tools::Scene::CSceneRecipe StillBox(bool lit) {
    Tools::Scene::CSceneRecipe recipe;
    Tools::Scene::CMaterialRecipe material = Glowing("Box", kOrange);
    if (lit) {
        material.emissive = 0xFF000000;
        material.diffuse = 0xFFFFFFFF;
        material.morePasses = {{1, "amb_diffuse.vsh", ""}};
    }
    recipe.materials = {material};
    recipe.meshes.resize(1);
    recipe.meshes[0].name = "Box";
    recipe.meshes[0].materials = {"Box"};
    recipe.lights.resize(1);
    recipe.lights[0].name = "Front";
    recipe.lights[0].position = {0.0f, 0.0f, -10.0f};
    return recipe;
}

// Scenes made by command over the editor's connection.
class SceneCommands : public RecordedFrames {
public:
    // Makes a scene modifier "scene" showing the file; its complex.
    std::string Scene(const std::string& file, const Tools::Scene::CSceneRecipe& recipe) {
        m_player.Folder().AddFile(file, Tools::Scene::WriteScene(recipe));
        const std::string complex = Create("Scene", "scene");
        Set("scene", complex, {{"FileName", file}});
        return complex;
    }
};
