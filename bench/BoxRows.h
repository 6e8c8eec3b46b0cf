#pragma once

#include <memory>
#include <string>

#include "DemoSys/CKWStreamDispatcher.h"
#include "import/SceneImporter.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"

// Scenes of boxes written by our scene writer and loaded through the
// importer, as a production's scene file is.

// Boxes in rows of 100 in front of the camera, each turning about its own
// axis from time 0 to 1, all of one material; in one chain of parents (each
// box the child of the one before) or at the top level.
inline Tools::Scene::CSceneRecipe BoxRows(int count, bool chained) {
    Tools::Scene::CSceneRecipe recipe;
    recipe.materials.resize(1);
    recipe.materials[0].name = "Stone";
    recipe.materials[0].morePasses = {{1, "amb_diffuse.vsh", ""}};
    for (int i = 0; i < count; ++i) {
        Tools::Scene::CMeshRecipe box;
        box.name = "Box" + std::to_string(i);
        box.materials = {"Stone"};
        if (chained && i > 0) box.parent = "Box" + std::to_string(i - 1);
        box.keys.resize(2);
        for (int k = 0; k < 2; ++k) {
            box.keys[k].time = static_cast<float>(k);
            box.keys[k].position = {static_cast<float>(i % 100) - 50.0f, static_cast<float>(i / 100) - 50.0f, 120.0f};
            box.keys[k].angle = static_cast<float>(k);
        }
        recipe.meshes.push_back(box);
    }
    return recipe;
}

// The scene of the recipe seen to far away and lit by one light, written
// into the current folder under the name and loaded from there; null unless
// it loaded with an instance of every mesh.
inline std::unique_ptr<vorlak::Scene> WriteAndLoadScene(Tools::Scene::CSceneRecipe recipe, const std::string& name) {
    recipe.cameras[0].farPlane = 5000.0f;
    recipe.lights.resize(1);
    Tools::Scene::WriteSceneFile(recipe, name);
    Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                              Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
    std::unique_ptr<vorlak::Scene> scene = vorlak::SceneImporter().Load(name.c_str());
    if (scene == nullptr || scene->GetMeshInstanceCount() != static_cast<int>(recipe.meshes.size())) return nullptr;
    return scene;
}
