/*
 * Wraps a billboard and a camera of its own in a modifier. The constructor sets the camera's start
 * view, the blend defaults and four parameter groups, and each change callback pushes one part of
 * the parameters into the billboard or its material. Inputs decide who draws: SetInput hands the
 * billboard to AttachToInput with the connected data, and ClearInput detaches it before the base
 * class forgets the slot. Update draws the billboard itself only while no scene or parent does,
 * first switching the core's view and projection to its own camera when that option is on.
 */
#include "Modifier/ScenePart/CBillBoardModifier3D.h"

#include "DemoSys/CKWParam.h"
#include "Modifier/Base/EffectModifier.h"
#include "Modifier/Base/FileFilters.h"
#include "Modifier/Base/SceneObjectInputs.h"
#include "common/CKWMethodPtr.h"
#include "core/Core.h"
#include "effects/BillBoard.h"
#include "resources/Material.h"
#include "scene/Camera.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// One range text shared by all fourteen geometry values: position, both axis-and-angle pairs and
// scale.
constexpr const char* kGeometryRange = "[-1000.0,1000.0]";

}  // namespace

CBillBoardModifier3D::CBillBoardModifier3D(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory),
      m_pBillBoard(std::make_unique<vorlak::BillBoard>()),
      m_pCamera(std::make_unique<vorlak::Camera>("Billboard Camera", 35)) {
    // A fixed start view 2 units up and 5 back, looking at the origin.
    m_pCamera->SetPosition(vorlak::Vector(0.0f, 2.0f, -5.0f));
    m_pCamera->SetTarget(vorlak::Vector(0.0f, 0.0f, 0.0f));
    m_pCamera->SetManual(true);
    // Without an aspect of its own the projection would flatten every
    // picture onto the middle row.
    m_pCamera->SetAspect(vorlak::Camera::BackBufferAspect());
    AddLongBlendParams(&m_CSourceBlend, &m_CDestinationBlend, &m_CBlendOperation);
    // Standard alpha blending by default: source times its alpha, added to destination times one
    // minus that alpha.
    m_CSourceBlend.SetValue(D3DBLEND_SRCALPHA);
    m_CDestinationBlend.SetValue(D3DBLEND_INVSRCALPHA);
    m_CBlendOperation.SetValue(D3DBLENDOP_ADD);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CBillBoardModifier3D>;
    // Builds a new callback for the given method; several parameters share a method, such as the
    // fourteen geometry values that all call ApplyGeometry.
    const auto call = [this](void (CBillBoardModifier3D::*method)()) { return new Callback(this, method); };
    auto* general = new CKWGizmo("General");
    general->Add(new CKWParam(&m_CTextureName, "Filename", call(&CBillBoardModifier3D::ApplyTextures),
                              kJpgBmpFileFilter));
    general->Add(new CKWParam(&m_CAlphaMapName, "Alphamap(Filename)", call(&CBillBoardModifier3D::ApplyTextures),
                              kJpgBmpFileFilter));
    // Own Camera has no callback because Update reads it every frame.
    general->Add(new CKWParam(&m_COwnCamera, "Own Camera"));
    general->Add(new CKWParam(&m_CBackfaceCulling, "Backface culling",
                              call(&CBillBoardModifier3D::ApplyBackfaceCulling)));
    GetParamBlock()->Add(general);

    auto* geometry = new CKWGizmo("Geometry");
    // Each row becomes one parameter with the same range and the same ApplyGeometry callback,
    // which rewrites every geometry value at once.
    const struct {
        Float* value;
        const char* name;
    } placement[] = {{&m_CX, "X-Pos"},
                     {&m_CY, "Y-Pos"},
                     {&m_CZ, "Z-Pos"},
                     {&m_CRotationX, "Rotation Vector X"},
                     {&m_CRotationY, "Rotation Vector Y"},
                     {&m_CRotationZ, "Rotation Vector Z"},
                     {&m_CRotationAngle, "Rotation Vector Angle"},
                     {&m_COrientationX, "Orientation Vector X"},
                     {&m_COrientationY, "Orientation Vector Y"},
                     {&m_COrientationZ, "Orientation Vector Z"},
                     {&m_COrientationAngle, "Orientation Vector Angle"},
                     {&m_CScaleX, "scale X"},
                     {&m_CScaleY, "scale Y"},
                     {&m_CScaleZ, "scale Z"}};
    for (const auto& [value, name] : placement)
        geometry->Add(new CKWParam(value, name, call(&CBillBoardModifier3D::ApplyGeometry), kGeometryRange));
    GetParamBlock()->Add(geometry);

    auto* blending = new CKWGizmo("Alpha Blending");
    blending->Add(new CKWParam(&m_CAlphaBlending, "Enable Alphablending", call(&CBillBoardModifier3D::ApplyAlpha)));
    blending->Add(new CKWParam(&m_CSourceBlend, "Source blend mode", call(&CBillBoardModifier3D::ApplyBlendModes)));
    blending->Add(new CKWParam(&m_CDestinationBlend, "Dest blend mode", call(&CBillBoardModifier3D::ApplyBlendModes)));
    blending->Add(new CKWParam(&m_CBlendOperation, "Blend operation", call(&CBillBoardModifier3D::ApplyBlendModes)));
    GetParamBlock()->Add(blending);

    auto* input = new CKWGizmo("Input");
    input->Add(new CKWParam(&m_CHandleInput, "Handle Input"));
    GetParamBlock()->Add(input);

    // Declares the accepted input types, a scene and then a mesh instance.
    DeclareInput<vorlak::Scene>();
    DeclareInput<vorlak::MeshInstance>();
    // Pushes the default blend modes into the material now, since callbacks only run on a later
    // change; textures, geometry and culling are not applied until their parameters change.
    ApplyBlendModes();
}

CBillBoardModifier3D::~CBillBoardModifier3D() {
    // These ClearInput calls resolve to this class's override, so the billboard is detached from
    // scene and parent before the member that owns it is destroyed.
    for (unsigned int slot = 0; slot < GetInputSlotAmount(); ++slot) ClearInput(slot);
}

bool CBillBoardModifier3D::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    if (!m_pBillBoard) return false;
    // A scene or parent draws it as one of its objects, so drawing here as well would draw it a
    // second time.
    if (m_pBillBoard->IsDrawnByScene()) return true;
    // The frame time is divided by 1000 for the camera and the render, so 1500 becomes 1.5.
    const float seconds = static_cast<float>(time.Get()) / 1000.0f;
    if (m_COwnCamera.GetValue()) {
        if (!m_pCamera) return false;
        m_pCamera->Update(seconds);
        vorlak::Core* core = vorlak::Core::Instance();
        // The core's transforms are replaced outright; nothing here restores the earlier view or
        // projection afterwards.
        core->SetViewTransform(*m_pCamera->GetViewMatrix());
        core->SetProjectionTransform(*m_pCamera->GetProjectionMatrix());
    }
    // Without a render target nothing is drawn, yet the frame still reports success.
    if (m_pBillBoard->GetRenderTarget() != nullptr) m_pBillBoard->Render(seconds);
    return true;
}

void CBillBoardModifier3D::SetInput(unsigned int slot, IModifierData* data) {
    // The base class records the slot first; AttachToInput then goes by the data it is given to
    // decide what the billboard joins.
    CKWModifier::SetInput(slot, data);
    if (m_pBillBoard) AttachToInput(*m_pBillBoard, data);
}

void CBillBoardModifier3D::ClearInput(unsigned int slot) {
    // Detaching has to happen before the base call clears the slot, while GetInput still reports
    // it as occupied.
    if (m_pBillBoard && GetInput(slot) != nullptr) DetachFromInputs(*m_pBillBoard);
    CKWModifier::ClearInput(slot);
}

void CBillBoardModifier3D::ApplyTextures() {
    // A texture that does not load keeps the one drawn.
    m_pBillBoard->SetTextureName(m_CTextureName);
    // An empty alpha-map name keeps the current alpha map, while the texture name is passed even
    // when empty.
    if (!m_CAlphaMapName.IsEmpty()) m_pBillBoard->SetAlphaMap(m_CAlphaMapName);
}

void CBillBoardModifier3D::ApplyBackfaceCulling() { m_pBillBoard->SetBackfaceCulling(m_CBackfaceCulling.GetValue()); }

void CBillBoardModifier3D::ApplyGeometry() {
    // Sets position, both rotations and scale together, so one changed value rewrites the rest
    // with their current values.
    m_pBillBoard->SetPosition(vorlak::Vector(m_CX.GetValue(), m_CY.GetValue(), m_CZ.GetValue()));
    m_pBillBoard->SetRotation(vorlak::Vector(m_CRotationX.GetValue(), m_CRotationY.GetValue(), m_CRotationZ.GetValue()),
                              m_CRotationAngle.GetValue());
    m_pBillBoard->SetOrientation(
        vorlak::Vector(m_COrientationX.GetValue(), m_COrientationY.GetValue(), m_COrientationZ.GetValue()),
        m_COrientationAngle.GetValue());
    m_pBillBoard->SetScale(vorlak::Vector(m_CScaleX.GetValue(), m_CScaleY.GetValue(), m_CScaleZ.GetValue()));
}

void CBillBoardModifier3D::ApplyAlpha() {
    // Transparency follows the checkbox, while the alpha comes from m_CAlpha.
    vorlak::Material* material = m_pBillBoard->GetMaterial();
    material->SetTransparent(m_CAlphaBlending.GetValue());
    material->SetAlpha(m_CAlpha.GetValue());
}

void CBillBoardModifier3D::ApplyBlendModes() {
    // The blend mode is built as operation, source, destination, and each enum value is cast
    // straight to its D3D type, so every entry has to hold a D3D constant.
    m_pBillBoard->GetMaterial()->SetBlendMode({static_cast<D3DBLENDOP>(m_CBlendOperation.GetValue()),
                                               static_cast<D3DBLEND>(m_CSourceBlend.GetValue()),
                                               static_cast<D3DBLEND>(m_CDestinationBlend.GetValue())});
}
