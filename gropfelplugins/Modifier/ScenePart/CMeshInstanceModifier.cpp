/*
 * Wraps one mesh instance taken on input slot 0 and lets its parameters edit it. SetInput copies
 * the instance's name, position, scale and axis-angle rotation into the parameters, pushes the
 * shadow and visibility parameters onto it, and publishes its sub-mesh instances and then the
 * instance itself as outputs. Each parameter's change callback writes its value straight back to
 * the held instance, and returns early while none is held. LetGo runs on ClearInput and in the
 * destructor: it clears the owner of the published parts, returns the instance to the owner it had
 * before connection and forgets it.
 */
#include "Modifier/ScenePart/CMeshInstanceModifier.h"

#include "Modifier/Base/OutputRetraction.h"
#include "common/CKWMethodPtr.h"
#include "core/EngineMath.h"
#include "scene/MeshInstance.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// Reads the three per-axis parameters as one vector, index 0 as X through index 2 as Z.
vorlak::Vector VectorOf(const Kabelwurm::Data::CKWObject<float, float> (&values)[3]) {
    return vorlak::Vector(values[0].GetValue(), values[1].GetValue(), values[2].GetValue());
}

// Writes a vector into the three per-axis parameters in X, Y, Z order, so the parameters show the
// instance's current state.
void Store(const vorlak::Vector& vector, Kabelwurm::Data::CKWObject<float, float> (&values)[3]) {
    values[0] = vector.X();
    values[1] = vector.Y();
    values[2] = vector.Z();
}

}  // namespace

CMeshInstanceModifier::CMeshInstanceModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    // Slot 0 is the only input, and SetInput accepts a mesh instance there only.
    DeclareInput<vorlak::MeshInstance>();

    using Callback = Kabelwurm::Common::CKWMethodPtr<CMeshInstanceModifier>;
    // Wraps a member function as a change callback bound to this modifier; each call makes a new
    // callback for one CKWParam.
    const auto call = [this](void (CMeshInstanceModifier::*method)()) { return new Callback(this, method); };
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CName, "Name"));
    // "Name" has no callback, so editing it does not rename the instance.
    parameters->Add(new CKWParam(&m_CDoNotRender, "Do not render", call(&CMeshInstanceModifier::UpdateVisibility)));
    GetParamBlock()->Add(parameters);

    auto* transform = new CKWGizmo("Transform");
    const char* const positions[] = {"X-Pos", "Y-Pos", "Z-Pos"};
    const char* const scales[] = {"X-Scale", "Y-Scale", "Z-Scale"};
    const char* const axes[] = {"X-Rotation-Axis", "Y-Rotation-Axis", "Z-Rotation-Axis"};
    // All three position axes share UpdatePosition, which rewrites the whole vector whichever axis
    // changed.
    for (int axis = 0; axis < 3; ++axis)
        transform->Add(new CKWParam(&m_CPosition[axis], positions[axis], call(&CMeshInstanceModifier::UpdatePosition)));
    for (int axis = 0; axis < 3; ++axis)
        transform->Add(
            new CKWParam(&m_CScale[axis], scales[axis], call(&CMeshInstanceModifier::UpdateScale), "[0.0,10.0]"));
    // The axis components (range [0,1]) and the angle (range [-20,20]) all feed UpdateRotation, so
    // changing any one re-sets the full rotation from all four values.
    for (int axis = 0; axis < 3; ++axis)
        transform->Add(
            new CKWParam(&m_CAxis[axis], axes[axis], call(&CMeshInstanceModifier::UpdateRotation), "[0.0,1.0]"));
    transform->Add(
        new CKWParam(&m_CAngle, "Rotation angle", call(&CMeshInstanceModifier::UpdateRotation), "[-20.0,20.0]"));
    GetParamBlock()->Add(transform);

    auto* effects = new CKWGizmo("Effects");
    // Both effect parameters share UpdateShadowSettings, which rewrites both settings on any
    // change.
    effects->Add(new CKWParam(&m_CCastShadows, "Cast shadows", call(&CMeshInstanceModifier::UpdateShadowSettings)));
    effects->Add(new CKWParam(&m_CAlphaId, "Alpha ID", call(&CMeshInstanceModifier::UpdateShadowSettings)));
    GetParamBlock()->Add(effects);
}

// The consumers in its complex were disconnected when it left it, and the
// parts stay with their scene.
CMeshInstanceModifier::~CMeshInstanceModifier() { LetGo(); }

void CMeshInstanceModifier::SetInput(unsigned int slot, IModifierData* data) {
    // The base records the connection first, even for another slot or data that is no mesh
    // instance; those cases then return without touching the modifier's state.
    CKWModifier::SetInput(slot, data);
    auto* instance = slot == 0 ? dynamic_cast<vorlak::MeshInstance*>(data) : nullptr;
    if (instance == nullptr) return;
    m_pMeshInstance = instance;
    // Kept so that LetGo can hand the instance back to the owner it had before this modifier
    // published it.
    m_pPreviousOwner = instance->GetOwner();
    m_CName = instance->GetName();
    Store(instance->GetPosition(), m_CPosition);
    Store(instance->GetScale(), m_CScale);
    vorlak::Vector axis;
    float angle = 0.0f;
    // The instance holds its rotation as a quaternion; it is split into an axis and an angle for
    // the parameters, and UpdateRotation recombines them.
    vorlak::QuaternionToAxisAngle(instance->GetRotation(), &axis, &angle);
    Store(axis, m_CAxis);
    m_CAngle = angle;
    // Shadow settings and visibility go the other way: the modifier's current parameter values are
    // written onto the new instance rather than read from it.
    UpdateShadowSettings();
    UpdateVisibility();
    RebuildOutputs();
}

void CMeshInstanceModifier::ClearInput(unsigned int slot) {
    // Consumers of the published parts are retracted before LetGo clears the output list, so they
    // are disconnected while the parts are still listed.
    if (slot == 0 && m_pMeshInstance != nullptr) {
        RetractOutputs(*this);
        LetGo();
    }
    CKWModifier::ClearInput(slot);
}

void CMeshInstanceModifier::LetGo() {
    if (m_pMeshInstance == nullptr) return;
    // Published parts lose their owner; null entries left by RebuildOutputs are skipped.
    for (unsigned int out = 0; out < m_COutput.Size(); ++out)
        if (m_COutput[out] != nullptr) m_COutput[out]->SetOwner(nullptr);
    m_pMeshInstance->SetOwner(m_pPreviousOwner);
    m_COutput.Clear();
    m_pMeshInstance = nullptr;
    m_pPreviousOwner = nullptr;
}

void CMeshInstanceModifier::UpdateVisibility() {
    // SetVisible gets 0 while "Do not render" is set and 1 otherwise.
    if (m_pMeshInstance != nullptr) m_pMeshInstance->SetVisible(m_CDoNotRender.GetValue() ? 0 : 1);
}

void CMeshInstanceModifier::UpdatePosition() {
    if (m_pMeshInstance == nullptr) return;
    // Position and scale are assigned through the reference the getter returns, so the transform
    // is marked dirty explicitly afterwards.
    m_pMeshInstance->GetPosition() = VectorOf(m_CPosition);
    m_pMeshInstance->MarkTransformDirty();
}

void CMeshInstanceModifier::UpdateScale() {
    if (m_pMeshInstance == nullptr) return;
    m_pMeshInstance->GetScale() = VectorOf(m_CScale);
    m_pMeshInstance->MarkTransformDirty();
}

void CMeshInstanceModifier::UpdateRotation() {
    if (m_pMeshInstance != nullptr) m_pMeshInstance->SetRotation(VectorOf(m_CAxis), m_CAngle.GetValue());
}

void CMeshInstanceModifier::UpdateShadowSettings() {
    if (m_pMeshInstance == nullptr) return;
    m_pMeshInstance->SetCastShadows(m_CCastShadows.GetValue());
    // Shadow geometry is built the first time shadow settings are applied to an instance lacking
    // it, whether or not shadows are cast.
    if (!m_pMeshInstance->GetShadowGeometry().IsBuilt()) m_pMeshInstance->BuildShadowGeometry();
    m_pMeshInstance->SetAlphaId(m_CAlphaId.GetValue());
}

void CMeshInstanceModifier::RebuildOutputs() {
    if (m_pMeshInstance == nullptr) return;
    // The outputs are rebuilt from nothing, in sub-mesh index order.
    m_COutput.Clear();
    for (int i = 0; i < m_pMeshInstance->GetRenderableCount(); ++i) {
        vorlak::SubMeshInstance* part = m_pMeshInstance->GetSubMeshInstance(i);
        if (part != nullptr)
            PublishOutput(part);
        else
            m_COutput.PushBack(static_cast<IModifierData*>(nullptr));
    }
    PublishOutput(m_pMeshInstance);
}
