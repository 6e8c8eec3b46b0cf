#pragma once

#include <array>
#include <cstdint>

#include "Data/CKWString.h"
#include "Data/KWTypeName.h"
#include "Data/Serialization/CKWSerializable.h"
#include "DemoSys/IModifierData.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "scene/AnimationController.h"
#include "scene/SceneObject.h"

namespace vorlak {
class Camera;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::Camera, "class vorlak::Camera");
}

// A camera of a scene: a keyed eye position, a keyed target and a keyed
// roll angle make its view matrix; it keeps a perspective or orthographic
// projection and the six planes of its view frustum. Each update hands the
// eye position to the Core, where particles, effect lights and motion blur
// read it. Cameras travel along graph edges as modifier data.
namespace vorlak {

class Camera : public SceneObject,
               public Kabelwurm::Data::Serialization::CKWSerializable,
               public Kabelwurm::DemoSys::CKWModifierData<Camera> {
public:
    // A plane of the frustum: a point p is inside when normal · p + d is not
    // negative.
    struct Plane {
        Vector normal;
        float d = 0.0f;
    };
    enum PlaneIndex { kLeft, kRight, kTop, kBottom, kNear, kFar, kPlanes };

    // Field of view 0.8, near 2, far 5000, aspect 0, a perspective
    // projection made from those; the version byte of the scene file decides
    // whether roll keys are part of the camera's record (32 and above).
    Camera(const Kabelwurm::Data::CKWString& name, uint8_t version);

    // Without manual mode and with position keys: the keys at the time (the
    // target's only when the camera has a target) with offsets in offset
    // mode, looking from the position to the target, rolled by the roll
    // keys; else from the position as set to the target as set. Then the
    // extra rotation when one is set, the position to the Core, and the
    // projection when one of its values changed. An eye on its target keeps
    // the previous view; looking straight up or down takes z as up.
    void Update(float time) override;

    // Copy x, y and z and mark the camera moved.
    void SetPosition(const Vector& position);
    void SetTarget(const Vector& target);

    Matrix* GetViewMatrix() { return &m_CViewMatrix; }
    Matrix* GetProjectionMatrix() { return &m_CProjectionMatrix; }
    // The planes of view × projection, normalised (planes of no direction
    // stay zero).
    void ExtractFrustum();
    const Plane& GetPlane(PlaneIndex index) const { return m_CFrustum[index]; }

    // The name (int32 length, characters), float32 field of view, near,
    // far and aspect, int32 target-less, the position keys, the target keys
    // unless target-less, and the roll keys from version 32 on.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // Reads that record; an aspect of 0 becomes the back buffer's. A short
    // record throws CKWException and changes nothing.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }
    const Kabelwurm::Data::CKWString& GetDescription() override { return m_CName; }
    const Kabelwurm::Data::CKWString& GetName() const { return m_CName; }

    // Projection values: a change is taken into the projection at the next
    // update.
    float GetFieldOfView() const { return m_fFieldOfView; }
    float GetNear() const { return m_fNear; }
    float GetFar() const { return m_fFar; }
    float GetAspect() const { return m_fAspect; }
    bool IsOrthographic() const { return m_bOrthographic != 0; }
    float GetViewVolumeWidth() const { return m_fViewVolumeWidth; }
    float GetViewVolumeHeight() const { return m_fViewVolumeHeight; }
    void SetFieldOfView(float fieldOfView);
    void SetNear(float nearPlane);
    void SetFar(float farPlane);
    void SetAspect(float aspect);
    void SetOrthographic(bool orthographic);
    void SetViewVolume(float width, float height);
    // The back buffer's width over its height (the display's aspect before
    // there is one): the aspect of cameras that come without their own.
    static float BackBufferAspect();

    bool IsManual() const { return m_bManual != 0; }
    void SetManual(bool manual) { m_bManual = manual ? 1 : 0; }
    bool IsOffsetMode() const { return m_bOffsetMode != 0; }
    void SetOffsetMode(bool offsetMode) { m_bOffsetMode = offsetMode ? 1 : 0; }
    bool IsTargetless() const { return m_iTargetless != 0; }
    void SetTargetless(bool targetless) { m_iTargetless = targetless ? 1 : 0; }
    bool IsMoved() const { return m_bMoved != 0; }
    uint8_t GetVersion() const { return m_uVersion; }

    Vector& GetPosition() { return m_CPosition; }
    Vector& GetTarget() { return m_CTarget; }
    Vector& GetPositionOffset() { return m_CPositionOffset; }
    Vector& GetTargetOffset() { return m_CTargetOffset; }
    AnimationControllerVec& GetPositionKeys() { return m_CPositionKeys; }
    AnimationControllerVec& GetTargetKeys() { return m_CTargetKeys; }
    AnimationControllerFloat& GetRollKeys() { return m_CRollKeys; }
    // A rotation owned by someone else, applied after the look-at; null for none.
    void SetExtraRotation(const Matrix* rotation) { m_pExtraRotation = rotation; }
    const Matrix* GetExtraRotation() const { return m_pExtraRotation; }

private:
    // The roll keys are part of the record from this file version on.
    static constexpr uint8_t kFirstRollVersion = 32;

    // The view from the eye to the target: false (view unchanged) when they
    // coincide.
    bool LookAt(const Vector& eye, const Vector& target, Matrix& out) const;
    void BuildProjection();

    float m_fFieldOfView = 0.8f;
    float m_fNear = 2.0f;
    float m_fFar = 5000.0f;
    float m_fAspect = 0.0f;
    int32_t m_iTargetless = 0;
    uint8_t m_bMoved = 1;
    uint8_t m_bProjectionDirty = 1;
    uint8_t m_bManual = 0;
    uint8_t m_bOffsetMode = 0;
    uint8_t m_bOrthographic = 0;
    float m_fViewVolumeWidth = 0.1f;
    float m_fViewVolumeHeight = 0.1f;
    Kabelwurm::Data::CKWString m_CName;
    Vector m_CTarget;
    Vector m_CPosition;
    Vector m_CTargetOffset;
    Vector m_CPositionOffset;
    AnimationControllerVec m_CPositionKeys;
    AnimationControllerVec m_CTargetKeys;
    AnimationControllerFloat m_CRollKeys;
    Matrix m_CViewMatrix;
    Matrix m_CProjectionMatrix;
    std::array<Plane, kPlanes> m_CFrustum;
    const Matrix* m_pExtraRotation = nullptr;
    uint8_t m_uVersion;
};

}  // namespace vorlak
