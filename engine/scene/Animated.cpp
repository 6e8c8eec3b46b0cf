/*
 * Rebuilds a scene object's world matrix from its transform keys, its parent and its own scale,
 * rotation and position, then updates its children through SceneObject::Update.
 */
#include "scene/Animated.h"

namespace vorlak {

Animated::Animated() {
    Vector axis(1.0f, 1.0f, 1.0f);
    // A zero angle gives the identity rotation, whatever the axis.
    QuaternionFromAxisAngle(axis, &m_CRotation, 0.0f);
}

void Animated::Update(float time) {
    m_CTransformKeys.Evaluate(&m_CWorldMatrix, time);
    if (GetParent() != nullptr && m_bParentRelative != 0) {
        Matrix parent;
        GetParent()->GetWorldMatrix(&parent);
        m_CWorldMatrix.Multiply(parent, m_CWorldMatrix);
    }
    if (m_bOverride != 0) {
        Matrix own;
        MatrixTransformation(m_CRotation, m_CScale, &own, m_CPosition);
        m_CWorldMatrix.Multiply(own, m_CWorldMatrix);
    }
    SceneObject::Update(time);
}

void Animated::GetWorldMatrixAtTime(Matrix* out, float time) {
    // Runs the whole update, children included.
    Update(time);
    *out = m_CWorldMatrix;
}

void Animated::SetRotation(Vector axis, float angle) {
    QuaternionFromAxisAngle(axis, &m_CRotation, angle);
    m_bOverride = 1;
}

}  // namespace vorlak
