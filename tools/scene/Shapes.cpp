/*
 * Builds indexed triangle meshes for the built-in shapes. Each curved or flat shape is one Lattice
 * call whose lambda maps grid points (u, v) to a position and unit normal. Lattice appends those
 * vertices, with (u, v) as their texture coordinates, and adds two triangles per cell. The box
 * appends six one-cell lattices in turn, each indexed past the vertices added before it.
 */
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tools::Scene {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A grid of (columns + 1) × (rows + 1) vertices made by the function of
// (u, v) in [0, 1]², two triangles per cell.
template <class F>
void Lattice(CShape& shape, int columns, int rows, F vertex) {
    // Offset for this lattice's indices, so each box face numbers its triangles after the faces
    // already added.
    const auto first = static_cast<uint16_t>(shape.positions.size());
    for (int row = 0; row <= rows; ++row)
        for (int column = 0; column <= columns; ++column) {
            const float u = static_cast<float>(column) / static_cast<float>(columns);
            const float v = static_cast<float>(row) / static_cast<float>(rows);
            CVec3 position, normal;
            vertex(u, v, position, normal);
            shape.positions.push_back(position);
            shape.normals.push_back(normal);
            shape.textureCoordinates.push_back({u, v});
        }
    const auto at = [&](int column, int row) {
        return static_cast<uint16_t>(first + row * (columns + 1) + column);
    };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            // Triangles a-b-c and b-d-c share the edge b-c, and each mapping below orients u and v
            // so this order faces outward.
            const uint16_t a = at(column, row), b = at(column + 1, row), c = at(column, row + 1),
                           d = at(column + 1, row + 1);
            shape.indices.insert(shape.indices.end(), {a, b, c, b, d, c});
        }
}

// One face of a box: the centre, and the two half-edges spanning it.
void Face(CShape& shape, CVec3 centre, CVec3 right, CVec3 up, CVec3 normal) {
    Lattice(shape, 1, 1, [&](float u, float v, CVec3& position, CVec3& n) {
        // v = 0 is the top edge. Each face's right × up points against its normal, and that gives
        // the lattice its outward winding.
        const float s = 2 * u - 1, t = 1 - 2 * v;
        for (int i = 0; i < 3; ++i) position[i] = centre[i] + s * right[i] + t * up[i];
        n = normal;
    });
}

}  // namespace

CShape MakeShape(const CShapeRecipe& recipe) {
    // The defaults of 12 and 6 give 13 × 7 = 91 vertices and 12 × 6 × 2 = 144 triangles.
    const int around = std::clamp(recipe.segments, 3, 64);
    const int along = std::clamp(recipe.rings, 1, 64);
    const float a = recipe.size[0], b = recipe.size[1], c = recipe.size[2];
    CShape shape;
    switch (recipe.kind) {
        case EShape::Box: {
            // Separate vertices per face keep the normals flat, making 24 vertices and 12
            // triangles; segments and rings are unused.
            const float x = a / 2, y = b / 2, z = c / 2;
            Face(shape, {0, 0, -z}, {x, 0, 0}, {0, y, 0}, {0, 0, -1});
            Face(shape, {0, 0, z}, {-x, 0, 0}, {0, y, 0}, {0, 0, 1});
            Face(shape, {-x, 0, 0}, {0, 0, -z}, {0, y, 0}, {-1, 0, 0});
            Face(shape, {x, 0, 0}, {0, 0, z}, {0, y, 0}, {1, 0, 0});
            Face(shape, {0, y, 0}, {x, 0, 0}, {0, 0, z}, {0, 1, 0});
            Face(shape, {0, -y, 0}, {x, 0, 0}, {0, 0, -z}, {0, -1, 0});
            break;
        }
        case EShape::Sphere:
            Lattice(shape, around, std::max(along, 2), [&](float u, float v, CVec3& position, CVec3& normal) {
                // v = 0 is the north pole. Each pole row collapses to one point, so a single row
                // would leave only zero-area triangles.
                const float longitude = 2 * kPi * u, latitude = kPi / 2 - kPi * v;
                normal = {std::cos(latitude) * std::cos(longitude), std::sin(latitude),
                          std::cos(latitude) * std::sin(longitude)};
                position = {a * normal[0], a * normal[1], a * normal[2]};
            });
            break;
        case EShape::Torus:
            Lattice(shape, around, std::max(along, 3), [&](float u, float v, CVec3& position, CVec3& normal) {
                // u circles the tube's cross-section and v goes round the ring, and distance is
                // the point's reach from the y axis.
                const float ring = 2 * kPi * v, side = 2 * kPi * u;
                normal = {std::cos(side) * std::cos(ring), std::sin(side), std::cos(side) * std::sin(ring)};
                const float distance = a + b * std::cos(side);
                position = {distance * std::cos(ring), b * std::sin(side), distance * std::sin(ring)};
            });
            break;
        case EShape::Plane:
        case EShape::Grid: {
            const int columns = recipe.kind == EShape::Plane ? 1 : around;
            const int rows = recipe.kind == EShape::Plane ? 1 : along;
            Lattice(shape, columns, rows, [&](float u, float v, CVec3& position, CVec3& normal) {
                // z falls as v rises, which together with x rising in u makes the triangles face
                // +y.
                position = {(u - 0.5f) * a, 0.0f, (0.5f - v) * b};
                normal = {0, 1, 0};
            });
            break;
        }
        case EShape::Tube:
            Lattice(shape, around, along, [&](float u, float v, CVec3& position, CVec3& normal) {
                // Rows climb in y here while a sphere's descend, so the angle runs backwards to
                // keep the outward winding.
                const float angle = -2 * kPi * u;
                normal = {std::cos(angle), 0.0f, std::sin(angle)};
                position = {a * normal[0], b * v, a * normal[2]};
            });
            break;
    }
    return shape;
}

}  // namespace Tools::Scene
