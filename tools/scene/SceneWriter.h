#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Shapes.h"

namespace vorlak {
class Scene;
}

// The project's own scene and ribbon files: a scene described in a few lines
// of data (built-in shapes, keyed transforms, cameras, lights, materials,
// clones, ribbons along paths) is built from the engine's own objects and
// written through their records, so that what the player reads is what the
// engine writes. Tests, fuzz seeds and the demo make their files with it.
namespace Tools::Scene {

// A transform at a time: scale, then the rotation by the angle (radians)
// about the axis, both about the pivot, then the translation.
struct CKey {
    float time = 0.0f;
    CVec3 position = {0.0f, 0.0f, 0.0f};
    CVec3 axis = {0.0f, 0.0f, 1.0f};
    float angle = 0.0f;
    CVec3 scale = {1.0f, 1.0f, 1.0f};
    CVec3 pivot = {0.0f, 0.0f, 0.0f};
};

// A pass (0 to 6) of a standard material: the shader's name and, when
// given, a texture in its first layer.
struct CPassRecipe {
    int pass = 0;
    std::string shader = "amb_diffuse.vsh";
    std::string texture;
};

struct CMaterialRecipe {
    std::string name;
    // An effect-file material: the effect and, in the effect's order, the
    // bytes of its parameters' values (none keeps the effect's defaults).
    bool effect = false;
    std::string effectFile;
    std::vector<std::string> parameters;
    // Standard materials: colours as AARRGGBB, and one pass (0 to 6) with
    // the shader's name and, when given, a texture in its first layer.
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t ambient = 0xFF404040;
    uint32_t specular = 0xFF000000;
    uint32_t emissive = 0xFF000000;
    float power = 0.0f;
    float alpha = 1.0f;
    int pass = 0;
    std::string shader = "amb_diffuse.vsh";
    std::string texture;
    // Passes besides that one.
    std::vector<CPassRecipe> morePasses;
};

struct CMeshRecipe {
    std::string name;
    CShapeRecipe shape;
    // One sub-mesh per material, the shape's triangles shared out in order.
    std::vector<std::string> materials = {"default"};
    std::string parent;
    bool normals = true;
    bool textureCoordinates = true;
    bool tangents = false;
    // A colour for every vertex (AARRGGBB); 0: no vertex colours.
    uint32_t color = 0;
    // The mesh's transform keys; none: the identity at time 0.
    std::vector<CKey> keys;
    // Vertex-sampled animation: the shape scaled about its origin by the
    // factor at each time (the first sample is at time 0). Empty: static.
    std::vector<std::pair<float, float>> breathing;
    // A skinned tube: one bone per entry, evenly along the tube from its
    // bottom to its top, each with its keys (none: the identity). Each
    // vertex follows the two bones around its height, by distance. Skinned
    // meshes take the first material only.
    std::vector<std::vector<CKey>> bones;
    // The normals of a compressed file stay unpacked for this mesh
    // (version 34 on).
    bool normalsUnpacked = false;
};

struct CCameraRecipe {
    std::string name = "Camera01";
    float fieldOfView = 0.8f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float aspect = 1.6f;
    // Position keys; target keys unless target-less; roll keys (version
    // 32 on).
    std::vector<std::pair<float, CVec3>> positions = {{0.0f, {0.0f, 0.0f, -10.0f}}};
    bool targetless = false;
    std::vector<std::pair<float, CVec3>> targets = {{0.0f, {0.0f, 0.0f, 0.0f}}};
    std::vector<std::pair<float, float>> roll;
};

struct CLightRecipe {
    std::string name;
    // 1 point, 2 spot, 3 directional.
    int type = 1;
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t specular = 0xFFFFFFFF;
    CVec3 position = {0.0f, 10.0f, -10.0f};
    CVec3 direction = {0.0f, -1.0f, 1.0f};
    float range = 1000.0f;
    float falloff = 1.0f;
    CVec3 attenuation = {1.0f, 0.0f, 0.0f};
    float theta = 0.5f;
    float phi = 1.0f;
};

// A clone of the instance of a mesh, with transform keys of its own.
struct CCloneRecipe {
    std::string instance;
    std::vector<CKey> keys;
};

enum class EPath { Line, Circle, Helix };

// An animated ribbon: its path, type, speed and length, its material and
// whether the file's cameras and lights are its own.
struct CRibbonRecipe {
    // 0 "Grow", 2 "Fixed Length".
    int type = 0;
    float speed = 0.001f;
    float length = 20.0f;
    // The path's keys: `keys` points evenly timed over `seconds` from time
    // 0, along a line from `at` to `at` + size, a circle of radius size[0]
    // about the y axis through `at` (in the x-z plane), or a helix that
    // rises size[1] along that circle in size[2] turns. Points given replace
    // them.
    EPath path = EPath::Line;
    CVec3 at = {0.0f, 0.0f, 0.0f};
    CVec3 size = {10.0f, 0.0f, 0.0f};
    int keys = 16;
    float seconds = 4.0f;
    std::vector<std::pair<float, CVec3>> points;
    // A material of the recipe; a name it has not makes the loader look in
    // vain. Empty: none.
    std::string material;
    bool ownCameras = false;
    bool ownLights = false;
};

struct CSceneRecipe {
    std::string name = "scene";
    // 22 to 35 (and beyond, as far as the format reaches).
    int version = 35;
    bool compressed = false;
    // With compressed, from version 33: normals stay unpacked.
    bool normalsUnpacked = false;
    float length = 10.0f;
    uint32_t sceneValue = 0;
    std::vector<CMaterialRecipe> materials;
    std::vector<CMeshRecipe> meshes;
    // One camera, "Camera01", unless the recipe says otherwise.
    std::vector<CCameraRecipe> cameras = std::vector<CCameraRecipe>(1);
    std::vector<CLightRecipe> lights;
    std::vector<CCloneRecipe> clones;
    // A ribbon file holds the ribbons with the materials, cameras and
    // lights; a scene file leaves them out.
    std::vector<CRibbonRecipe> ribbons;
};

// The transform of a key, 16 floats row by row.
std::array<float, 16> KeyMatrix(const CKey& key);
// The weights of the tube's vertex at height y (0 to its length) on the
// bones spread along it: two neighbouring bones, or one at the ends.
std::vector<std::pair<int, float>> TubeWeights(float y, float length, int bones);

// The scene as the engine's objects (no device needed). Throws
// std::invalid_argument for a recipe that cannot be written.
std::unique_ptr<vorlak::Scene> BuildScene(const CSceneRecipe& recipe);
// The bytes of the scene file.
std::string WriteScene(const CSceneRecipe& recipe);
// Writes the scene file; throws std::runtime_error when it cannot.
void WriteSceneFile(const CSceneRecipe& recipe, const std::string& path);

// The keys of the ribbon's path: time and position.
std::vector<std::pair<float, CVec3>> RibbonPath(const CRibbonRecipe& ribbon);
// The bytes of the ribbon file of the recipe's ribbons, materials, cameras
// and lights.
std::string WriteRibbons(const CSceneRecipe& recipe);
void WriteRibbonFile(const CSceneRecipe& recipe, const std::string& path);

}  // namespace Tools::Scene
