/*
 * Holds a named camera's position, target and lens, turns them each frame into view and projection
 * matrices, and derives six frustum planes from their product. Setters only store a value and
 * raise a flag. Update evaluates the position, target and roll keys unless the camera is manual,
 * rebuilds the view through LookAt, publishes the position to Core and rebuilds the projection
 * when it is flagged. ExtractFrustum reads whatever view and projection the last Update left.
 * Records carry the name, the lens, the targetless flag and the key controllers, with roll keys
 * only from kFirstRollVersion on.
 */
#include "scene/Camera.h"

#include <cmath>

#include "core/Core.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;

namespace {

// Below this length of up × view direction the camera looks straight up or
// down, and z serves as up.
constexpr float kParallel = 1e-6f;

float Length(const Vector& v) { return FloatSqrt(v.X() * v.X() + v.Y() * v.Y() + v.Z() * v.Z()); }

}  // namespace

// Builds the projection from whatever the fields hold at construction, so a camera that was never
// updated already has one.
Camera::Camera(const CKWString& name, uint8_t version) : m_CName(name), m_uVersion(version) { BuildProjection(); }

void Camera::SetPosition(const Vector& position) {
    m_CPosition = position;
    m_bMoved = 1;
}

void Camera::SetTarget(const Vector& target) {
    m_CTarget = target;
    m_bMoved = 1;
}

void Camera::SetFieldOfView(float fieldOfView) {
    m_fFieldOfView = fieldOfView;
    m_bProjectionDirty = 1;
}

void Camera::SetNear(float nearPlane) {
    m_fNear = nearPlane;
    m_bProjectionDirty = 1;
}

void Camera::SetFar(float farPlane) {
    m_fFar = farPlane;
    m_bProjectionDirty = 1;
}

float Camera::BackBufferAspect() {
    const Core* core = Core::Instance();
    // Width over height: 1920 × 1080 gives about 1.778. A zero height falls back to the display
    // aspect instead of dividing by zero.
    return core->m_uiBackBufferHeight != 0
               ? static_cast<float>(core->m_uiBackBufferWidth) / static_cast<float>(core->m_uiBackBufferHeight)
               : core->m_fDisplayAspect;
}

void Camera::SetAspect(float aspect) {
    m_fAspect = aspect;
    m_bProjectionDirty = 1;
}

void Camera::SetOrthographic(bool orthographic) {
    m_bOrthographic = orthographic ? 1 : 0;
    m_bProjectionDirty = 1;
}

void Camera::SetViewVolume(float width, float height) {
    m_fViewVolumeWidth = width;
    m_fViewVolumeHeight = height;
    m_bProjectionDirty = 1;
}

bool Camera::LookAt(const Vector& eye, const Vector& target, Matrix& out) const {
    const Vector direction = target - eye;
    const float length = Length(direction);
    // Rejects an eye that sits on the target and distances that are infinite or not a number; the
    // caller then keeps its old view.
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    Vector up(0.0f, 1.0f, 0.0f);
    // Looking along y makes up and direction parallel, as with eye (0,0,0) and target (0,5,0); z
    // then replaces y as up.
    if (Length(Vector::Cross(up, direction / length)) < kParallel) up = Vector(0.0f, 0.0f, 1.0f);
    MatrixLookAt(eye, &out, target, up);
    return true;
}

void Camera::Update(float time) {
    Matrix look;
    bool looked = false;
    // Keys drive the camera only when it is not manual and has position keys; otherwise the
    // position and target as set are used.
    if (m_bManual == 0 && m_CPositionKeys.GetKeyCount() > 0) {
        m_CPositionKeys.Evaluate(m_CPosition, time);
        // A targetless camera keeps the target it was given.
        if (m_iTargetless == 0) m_CTargetKeys.Evaluate(m_CTarget, time);
        // The offsets shift only the view; m_CPosition and m_CTarget stay unshifted, and the
        // unshifted position is what goes to Core.
        if (m_bOffsetMode != 0)
            looked = LookAt(m_CPosition + m_CPositionOffset, m_CTarget + m_CTargetOffset, look);
        else
            looked = LookAt(m_CPosition, m_CTarget, look);
        float roll = 0.0f;
        // Roll applies only after a successful look and at a time of 0 or more, as a rotation
        // about the view z axis by −roll.
        if (looked && m_CRollKeys.GetKeyCount() > 0 && m_CRollKeys.Evaluate(&roll, time))
            look.Multiply(MakeRotationZ(-roll), look);
    } else {
        looked = LookAt(m_CPosition, m_CTarget, look);
    }
    // When no look succeeded, the view matrix keeps its last value.
    if (looked) {
        if (m_pExtraRotation != nullptr)
            look.Multiply(*m_pExtraRotation, m_CViewMatrix);
        else
            m_CViewMatrix = look;
    }
    // Published even when the look failed.
    Core::Instance()->GetCameraPosition() = m_CPosition;
    if (m_bProjectionDirty != 0) {
        BuildProjection();
        m_bProjectionDirty = 0;
    }
}

void Camera::BuildProjection() {
    Matrix projection;
    if (m_bOrthographic == 0) {
        // With a field of view of π/2, c = 1. With aspect 1.778, near 1 and far 101, the terms are
        // _11 1, _22 1.778, _33 1.01 and _43 −1.01.
        const float c = 1.0f / FloatTan(m_fFieldOfView * 0.5f);
        projection._11 = c;
        projection._22 = m_fAspect * c;
        projection._33 = m_fFar / (m_fFar - m_fNear);
        projection._34 = 1.0f;
        projection._43 = -m_fNear * m_fFar / (m_fFar - m_fNear);
        projection._44 = 0.0f;
    } else {
        // The scale is twice the volume's width and height themselves, not
        // their reciprocals: a wider volume shows less, not more.
        projection._11 = 2.0f * m_fViewVolumeWidth;
        projection._22 = 2.0f * m_fViewVolumeHeight;
        // Near 1 and far 11 give _33 0.1 and _43 −0.1, which map view z 1 to depth 0 and view z 11
        // to depth 1.
        projection._33 = 1.0f / (m_fFar - m_fNear);
        projection._43 = m_fNear / (m_fNear - m_fFar);
    }
    // A field of view of 0, near equal to far or values that are not numbers
    // give no projection: the camera keeps the one it had.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(projection.m[r][c])) {
                ErrorLine(CKWString("[vorlak][camera]: Camera ") + m_CName +
                          CKWString(" has no projection for its field of view, near and far; it keeps its last one."));
                return;
            }
    m_CProjectionMatrix = projection;
}

void Camera::ExtractFrustum() {
    Matrix m;
    MatrixMultiply(&m, m_CViewMatrix, m_CProjectionMatrix);
    const auto column = [&](int j, float (&out)[4]) {
        for (int r = 0; r < 4; ++r) out[r] = m.m[r][j];
    };
    float c0[4], c1[4], c2[4], c3[4];
    // These are the columns of view × projection. Each side plane below is the fourth column plus
    // or minus another; the near plane is the third column alone, for a depth range that starts at
    // 0.
    column(0, c0), column(1, c1), column(2, c2), column(3, c3);
    const auto set = [&](PlaneIndex index, float a, float b, float c, float d) {
        const float length = FloatSqrt(a * a + b * b + c * c);
        // A plane with a zero normal becomes all zero instead of dividing by zero.
        const float scale = length == 0.0f ? 0.0f : 1.0f / length;
        m_CFrustum[index].normal = Vector(a * scale, b * scale, c * scale);
        m_CFrustum[index].d = d * scale;
    };
    set(kLeft, c3[0] + c0[0], c3[1] + c0[1], c3[2] + c0[2], c3[3] + c0[3]);
    set(kRight, c3[0] - c0[0], c3[1] - c0[1], c3[2] - c0[2], c3[3] - c0[3]);
    set(kTop, c3[0] - c1[0], c3[1] - c1[1], c3[2] - c1[2], c3[3] - c1[3]);
    set(kBottom, c3[0] + c1[0], c3[1] + c1[1], c3[2] + c1[2], c3[3] + c1[3]);
    set(kNear, c2[0], c2[1], c2[2], c2[3]);
    set(kFar, c3[0] - c2[0], c3[1] - c2[1], c3[2] - c2[2], c3[3] - c2[3]);
}

void Camera::Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                       Kabelwurm::Data::Serialization::CKWSerializationContext* context) {
    WriteText(stream, m_CName);
    WriteFloat(stream, m_fFieldOfView);
    WriteFloat(stream, m_fNear);
    WriteFloat(stream, m_fFar);
    WriteFloat(stream, m_fAspect);
    WriteInt32(stream, m_iTargetless);
    m_CPositionKeys.Serialize(stream, context);
    // Target keys are written only for a camera with a target, and roll keys only from
    // kFirstRollVersion on; Deserialize reads the same layout.
    if (m_iTargetless == 0) m_CTargetKeys.Serialize(stream, context);
    if (m_uVersion >= kFirstRollVersion) m_CRollKeys.Serialize(stream, context);
}

void Camera::Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                         Kabelwurm::Data::Serialization::CKWSerializationContext* context) {
    // The version that decides on roll keys is the one given at construction, not one read from
    // the record.
    RecordReader reader(stream, "camera record");
    const CKWString name = reader.ReadText();
    const float fieldOfView = reader.ReadFloat();
    const float nearPlane = reader.ReadFloat();
    const float farPlane = reader.ReadFloat();
    float aspect = reader.ReadFloat();
    const int32_t targetless = reader.ReadInt32();
    // The keys are read onto copies, so that a short record leaves the
    // camera as it was.
    AnimationControllerVec positionKeys = m_CPositionKeys;
    AnimationControllerVec targetKeys = m_CTargetKeys;
    AnimationControllerFloat rollKeys = m_CRollKeys;
    // The copies already hold the current keys, so the read keys are appended after them rather
    // than replacing them.
    positionKeys.Deserialize(stream, context);
    if (targetless == 0) targetKeys.Deserialize(stream, context);
    if (m_uVersion >= kFirstRollVersion) rollKeys.Deserialize(stream, context);

    // A stored aspect of 0 takes the back buffer's aspect at load time.
    if (aspect == 0.0f) aspect = BackBufferAspect();
    m_CName = name;
    m_fFieldOfView = fieldOfView;
    m_fNear = nearPlane;
    m_fFar = farPlane;
    m_fAspect = aspect;
    m_iTargetless = targetless;
    m_CPositionKeys = positionKeys;
    m_CTargetKeys = targetKeys;
    m_CRollKeys = rollKeys;
    // The projection is rebuilt at the next Update, not here.
    m_bProjectionDirty = 1;
}

}  // namespace vorlak
