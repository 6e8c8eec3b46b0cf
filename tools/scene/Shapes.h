#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The built-in shapes of the scene writer, as indexed triangle lists in the
// engine's convention: y up, triangles clockwise seen from outside.
namespace Tools::Scene {

using CVec3 = std::array<float, 3>;
using CVec2 = std::array<float, 2>;

enum class EShape { Box, Sphere, Torus, Plane, Grid, Tube };

struct CShapeRecipe {
    EShape kind = EShape::Box;
    // Box: width, height, depth. Sphere: radius. Torus: ring radius, tube
    // radius. Plane and grid: width, depth (in x and z, facing up). Tube:
    // radius, length (along y from 0).
    CVec3 size = {1.0f, 1.0f, 1.0f};
    // Around: sphere slices, torus and tube sides, grid cells in x.
    int segments = 12;
    // Along: sphere stacks, torus segments, tube rings, grid cells in z.
    int rings = 6;
};

struct CShape {
    std::vector<CVec3> positions;
    std::vector<CVec3> normals;
    std::vector<CVec2> textureCoordinates;
    std::vector<uint16_t> indices;
};

// Segments and rings are clamped to 1 (3 around) and 64.
CShape MakeShape(const CShapeRecipe& recipe);

}  // namespace Tools::Scene
