#pragma once

#include <cstdint>

#include "core/Vector.h"

// The planes of the particle systems: where a system emits, and the ground
// that rain and splashes land on.
namespace vorlak {

class Plane {
public:
    // Point, normal and distance zero.
    Plane() = default;
    // Copies both; the distance is the length of the point vector.
    Plane(const Vector& point, const Vector& normal);

    Vector m_CPoint;
    Vector m_CNormal;
    float m_fDistance = 0.0f;
};

// A horizontal ground: its normal lies along an axis, which the splashes
// lay their quads by.
class CollisionPlane : public Plane {
public:
    // The axes a normal may lie along.
    enum Axis : int32_t { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

    // Point (0, height, 0), normal (0, 1, 0), distance 0, along y.
    explicit CollisionPlane(float height);

    int32_t m_iKind = kAxisY;
    float m_fHeight = 0.0f;
};

}  // namespace vorlak
