#pragma once

#include <cstdint>

#include "core/EngineMath.h"
#include "core/Vector.h"
#include "scene/AnimationController.h"
#include "scene/SceneObject.h"

// A scene object whose world matrix follows transform keys, relative to its
// parent's world matrix when it is parent-relative, and followed by a
// scale, rotation and position of its own once a rotation has been set.
// Mesh instances and bones derive from it.
namespace vorlak {

class Animated : public SceneObject {
public:
    Animated();

    // World = keys at the time (× the parent's current world matrix when
    // parent-relative) (× scale, rotation and position once a rotation was
    // set); then the children. The parent is not brought to the time. An
    // object without keys keeps the world matrix it had.
    void Update(float time) override;
    void GetWorldMatrixAtTime(Matrix* out, float time) override;
    void GetWorldMatrix(Matrix* out) override { *out = m_CWorldMatrix; }

    // The rotation about the axis (normalised; a zero axis gives no
    // rotation) by the angle, applied from the next update on.
    void SetRotation(Vector axis, float angle);
    // The scale, rotation and position apply from the next update on.
    void MarkTransformDirty() { m_bOverride = 1; }

    AnimationControllerTM& GetTransformKeys() { return m_CTransformKeys; }
    Vector& GetPosition() { return m_CPosition; }
    Vector& GetScale() { return m_CScale; }
    const D3DXQUATERNION& GetRotation() const { return m_CRotation; }
    bool IsParentRelative() const { return m_bParentRelative != 0; }
    void SetParentRelative(bool relative) { m_bParentRelative = relative ? 1 : 0; }
    bool IsOverridden() const { return m_bOverride != 0; }

protected:
    uint8_t m_bParentRelative = 1;
    uint8_t m_bOverride = 0;
    Matrix m_CWorldMatrix;
    AnimationControllerTM m_CTransformKeys;
    Vector m_CPosition;
    Vector m_CScale{1.0f, 1.0f, 1.0f};
    D3DXQUATERNION m_CRotation{0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace vorlak
