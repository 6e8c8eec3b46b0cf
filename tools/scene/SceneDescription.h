#pragma once

#include <string>

#include "SceneWriter.h"

// The scene writer's small description: one item per line (scene settings,
// materials, effect materials, meshes, cameras, lights, clones), words
// separated by blanks, "#" to the end of a line a comment. DescriptionHelp
// lists every item and word.
namespace Tools::Scene {

// Throws std::invalid_argument naming the line for a description it cannot
// read.
CSceneRecipe ParseDescription(const std::string& text);

// The items and words of a description, as the scene generator's help
// shows them.
const char* DescriptionHelp();

}  // namespace Tools::Scene
