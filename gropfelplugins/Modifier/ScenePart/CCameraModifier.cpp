/*
 * Steers a camera received on input 0. SetInput keeps the camera and copies its name, position,
 * target, field of view in degrees, clip planes and aspect into the parameters. The Update
 * callbacks write single parameters back, each doing nothing without a camera, and Update calls
 * ApplyPositions every frame to place the camera or set its offsets, depending on Static. The
 * custom rotation is a matrix owned by this modifier and lent to the camera by address, so
 * ClearInput takes it back before the camera is let go.
 */
#include "Modifier/ScenePart/CCameraModifier.h"

#include "common/CKWMethodPtr.h"
#include "scene/Camera.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// π and π/180 in single precision, widened.
constexpr double kPi = static_cast<double>(3.14159265f);
// Turns the custom rotation angles from degrees into radians, so 90 degrees gives about 1.5708.
constexpr double kRadiansPerDegree = 0.01745329238474369;

}  // namespace

CCameraModifier::CCameraModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    DeclareInput<vorlak::Camera>();

    using Callback = Kabelwurm::Common::CKWMethodPtr<CCameraModifier>;
    const auto call = [this](void (CCameraModifier::*method)()) { return new Callback(this, method); };
    auto* parameters = new CKWGizmo("Parameters");
    // The name is filled from the camera but never written back to it.
    parameters->Add(new CKWParam(&m_CName, "Name"));
    parameters->Add(new CKWParam(&m_CStatic, "Static", call(&CCameraModifier::UpdateStatic)));
    GetParamBlock()->Add(parameters);

    auto* positions = new CKWGizmo("Positions");
    const char* const positionNames[] = {"X-Pos", "Y-Pos", "Z-Pos"};
    const char* const targetNames[] = {"Target-XPos", "Target-YPos", "Target-ZPos"};
    // Positions and targets have no callbacks because Update writes them every frame.
    for (int axis = 0; axis < 3; ++axis) positions->Add(new CKWParam(&m_CPosition[axis], positionNames[axis]));
    for (int axis = 0; axis < 3; ++axis) positions->Add(new CKWParam(&m_CTarget[axis], targetNames[axis]));
    GetParamBlock()->Add(positions);

    auto* rotation = new CKWGizmo("Custom Rotation");
    const char* const angleNames[] = {"X-Asis-Rotation", "Y-Asis-Rotation", "Z-Asis-Rotation"};
    // Each angle may range over ±3600 degrees, ten full turns, and all three rebuild the same
    // matrix.
    for (int axis = 0; axis < 3; ++axis)
        rotation->Add(new CKWParam(&m_CAngles[axis], angleNames[axis], call(&CCameraModifier::UpdateCustomRotation),
                                   "[-3600.0,3600.0]"));
    GetParamBlock()->Add(rotation);

    auto* look = new CKWGizmo("Look");
    look->Add(new CKWParam(&m_CFieldOfView, "FOV", call(&CCameraModifier::UpdateFieldOfView)));
    look->Add(new CKWParam(&m_CNearClip, "Near Clip", call(&CCameraModifier::UpdateNearClip)));
    look->Add(new CKWParam(&m_CFarClip, "Far Clip", call(&CCameraModifier::UpdateFarClip)));
    look->Add(new CKWParam(&m_CAspectRatio, "Aspect Ratio", call(&CCameraModifier::UpdateAspectRatio), "[0.0,]"));
    look->Add(new CKWParam(&m_COrthographic, "Orthographic", call(&CCameraModifier::UpdateOrthographic)));
    look->Add(new CKWParam(&m_CViewVolumeWidth, "View Volume Width", call(&CCameraModifier::UpdateViewVolume)));
    look->Add(new CKWParam(&m_CViewVolumeHeight, "View Volume Height", call(&CCameraModifier::UpdateViewVolume)));
    GetParamBlock()->Add(look);
}

// Goes through ClearInput so the camera stops reading m_CRotation before this modifier and its
// matrix are destroyed.
CCameraModifier::~CCameraModifier() { ClearInput(0); }

bool CCameraModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) {
    // Runs every frame, so animated position and target parameters reach the camera without any
    // callback.
    ApplyPositions();
    return true;
}

void CCameraModifier::SetInput(unsigned int slot, IModifierData* data) {
    CKWModifier::SetInput(slot, data);
    // Only a camera on slot 0 is taken; anything else stops after the base call.
    auto* camera = slot == 0 ? dynamic_cast<vorlak::Camera*>(data) : nullptr;
    if (camera == nullptr) return;
    m_pCamera = camera;
    // The new camera gets the current Static setting at once, before its values overwrite the
    // parameters.
    UpdateStatic();
    m_CName = camera->GetName();
    const vorlak::Vector& position = camera->GetPosition();
    const vorlak::Vector& target = camera->GetTarget();
    const float positionValues[] = {position.X(), position.Y(), position.Z()};
    const float targetValues[] = {target.X(), target.Y(), target.Z()};
    for (int axis = 0; axis < 3; ++axis) {
        m_CPosition[axis] = positionValues[axis];
        m_CTarget[axis] = targetValues[axis];
    }
    // The camera holds radians and the parameter shows degrees, so 0.785398 reads back as 45.
    m_CFieldOfView = static_cast<float>(static_cast<double>(camera->GetFieldOfView()) * 180.0 / kPi);
    m_CNearClip = camera->GetNear();
    m_CFarClip = camera->GetFar();
    // Orthographic mode, view volume and custom rotation are not read back, so those parameters
    // keep their own values.
    m_CAspectRatio = camera->GetAspect();
}

void CCameraModifier::ClearInput(unsigned int slot) {
    if (slot == 0 && m_pCamera != nullptr) {
        // The camera may outlive this modifier: it must not read the
        // rotation matrix any more.
        m_pCamera->SetManual(false);
        m_pCamera->SetExtraRotation(nullptr);
        m_CRotation.SetIdentity();
        m_pCamera = nullptr;
    }
    CKWModifier::ClearInput(slot);
}

void CCameraModifier::UpdateStatic() {
    if (m_pCamera == nullptr) return;
    // Static makes the camera manual and turns its offset mode off; otherwise offset mode is on
    // and the positions act as offsets.
    m_pCamera->SetManual(m_CStatic.GetValue());
    m_pCamera->SetOffsetMode(!m_CStatic.GetValue());
}

void CCameraModifier::UpdateCustomRotation() {
    if (m_pCamera == nullptr) return;
    const auto radians = [](const Kabelwurm::Data::CKWObject<float, float>& degrees) {
        return static_cast<float>(degrees.GetValue() * kRadiansPerDegree);
    };
    // With degrees converted, 90 on Y becomes about 1.5708 radians; the camera gets the matrix's
    // address, so it keeps reading this member after the call.
    vorlak::MatrixRotationEuler(&m_CRotation, radians(m_CAngles[0]), radians(m_CAngles[1]), radians(m_CAngles[2]));
    m_pCamera->SetExtraRotation(&m_CRotation);
}

void CCameraModifier::UpdateFieldOfView() {
    if (m_pCamera != nullptr)
        m_pCamera->SetFieldOfView(static_cast<float>(m_CFieldOfView.GetValue() / 180.0 * kPi));
}

void CCameraModifier::UpdateNearClip() {
    if (m_pCamera != nullptr) m_pCamera->SetNear(m_CNearClip.GetValue());
}

void CCameraModifier::UpdateFarClip() {
    if (m_pCamera != nullptr) m_pCamera->SetFar(m_CFarClip.GetValue());
}

void CCameraModifier::UpdateAspectRatio() {
    if (m_pCamera != nullptr) m_pCamera->SetAspect(m_CAspectRatio.GetValue());
}

void CCameraModifier::UpdateOrthographic() {
    // SetOrthographic is only called when the mode really differs from the camera's.
    if (m_pCamera != nullptr && m_pCamera->IsOrthographic() != m_COrthographic.GetValue())
        m_pCamera->SetOrthographic(m_COrthographic.GetValue());
}

void CCameraModifier::UpdateViewVolume() {
    // Width and height are always set as a pair, whichever of them changed.
    if (m_pCamera != nullptr) m_pCamera->SetViewVolume(m_CViewVolumeWidth.GetValue(), m_CViewVolumeHeight.GetValue());
}

void CCameraModifier::ApplyPositions() {
    if (m_pCamera == nullptr) return;
    const vorlak::Vector position(m_CPosition[0].GetValue(), m_CPosition[1].GetValue(), m_CPosition[2].GetValue());
    const vorlak::Vector target(m_CTarget[0].GetValue(), m_CTarget[1].GetValue(), m_CTarget[2].GetValue());
    // Static places camera and target outright; otherwise the same values are written through the
    // offset references the camera returns.
    if (m_CStatic.GetValue()) {
        m_pCamera->SetPosition(position);
        m_pCamera->SetTarget(target);
    } else {
        m_pCamera->GetPositionOffset() = position;
        m_pCamera->GetTargetOffset() = target;
    }
}
