#include "particles/Plane.h"

#include <cmath>

namespace vorlak {

namespace {

// The length of the vector in float; a length whose squares overflow a float
// is taken in double, so that a far point still has a finite distance.
float Length(const Vector& v) {
    const float length = std::sqrt(v.X() * v.X() + v.Y() * v.Y() + v.Z() * v.Z());
    if (!std::isinf(length) || !std::isfinite(v.X()) || !std::isfinite(v.Y()) || !std::isfinite(v.Z())) return length;
    const double x = v.X(), y = v.Y(), z = v.Z();
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

}  // namespace

Plane::Plane(const Vector& point, const Vector& normal) : m_CPoint(point), m_CNormal(normal), m_fDistance(Length(point)) {}

CollisionPlane::CollisionPlane(float height)
    : Plane(), m_fHeight(height) {
    m_CPoint = Vector(0.0f, height, 0.0f);
    m_CNormal = Vector(0.0f, 1.0f, 0.0f);
}

}  // namespace vorlak
