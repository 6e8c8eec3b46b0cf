/*
 * Keeps a list of loaded animated ribbons and wires them to whatever scene or mesh instance is
 * connected. LoadRibbons replaces the list from a file and publishes the ribbons' materials as
 * outputs. SetInput attaches every ribbon to the new data, ClearInput detaches them all, and each
 * parameter handler passes one value on to every ribbon through ForEachRibbon. m_bConnected
 * follows the last attach or detach.
 */
#include "Modifier/Effects/CRibbonModifier.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "DemoSys/CKWParam.h"
#include "Modifier/Base/OutputRetraction.h"
#include "Modifier/Base/SceneObjectInputs.h"
#include "common/CKWMethodPtr.h"
#include "effects/AnimatedRibbon.h"
#include "resources/Material.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;
using vorlak::AnimatedRibbon;

CRibbonModifier::CRibbonModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    m_CType.Add(vorlak::Ribbon::kGrow, "Grow");
    m_CType.Add(vorlak::Ribbon::kFixedLength, "Fixed Length");
    // Grow and Line are the starting values; only the type is later taken from a loaded file.
    m_CType.SetValue(vorlak::Ribbon::kGrow);
    m_CShape.Add(vorlak::RibbonShape::kLine, "Line");
    m_CShape.Add(vorlak::RibbonShape::kQuad, "Quad");
    m_CShape.Add(vorlak::RibbonShape::kStar5, "Star5");
    m_CShape.SetValue(vorlak::RibbonShape::kLine);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CRibbonModifier>;
    const auto call = [this](void (CRibbonModifier::*method)()) { return new Callback(this, method); };
    auto* general = new CKWGizmo("General");
    m_CFileName.SetFixedSet(false);
    general->Add(new CKWParam(&m_CFileName, "Filename", call(&CRibbonModifier::LoadRibbons),
                              "Ribbon Files (*.rbp)|*.rbp"));
    GetParamBlock()->Add(general);

    // The behaviour parameters go into a container that is shown as one parameter; the destructor
    // deletes the parameters that the container holds.
    auto& behaviour = m_CBehaviour.GetParams();
    behaviour.PushBack(new CKWParam(&m_CType, "Ribbon Type", call(&CRibbonModifier::OnTypeChanged)));
    behaviour.PushBack(new CKWParam(&m_CShape, "Ribbon Shape", call(&CRibbonModifier::OnShapeChanged)));
    behaviour.PushBack(new CKWParam(&m_CAnimationSpeed, "Animation Speed", call(&CRibbonModifier::OnSpeedChanged)));
    behaviour.PushBack(new CKWParam(&m_CLength, "Ribbon Length", call(&CRibbonModifier::OnLengthChanged)));
    GetParamBlock()->Add(new CKWParam(&m_CBehaviour, "Behaviour & Look"));
    auto& dependency = m_CDependency.GetParams();
    dependency.PushBack(new CKWParam(&m_COwnsLights, "Owns Lights", call(&CRibbonModifier::OnOwnsLightsChanged)));
    dependency.PushBack(new CKWParam(&m_COwnsCameras, "Owns Cameras", call(&CRibbonModifier::OnOwnsCamerasChanged)));
    GetParamBlock()->Add(new CKWParam(&m_CDependency, "DependENCY Settings"));

    // Slot 0 takes a scene and slot 1 a mesh instance.
    DeclareInput<vorlak::Scene>();
    DeclareInput<vorlak::MeshInstance>();
}

CRibbonModifier::~CRibbonModifier() {
    // The inputs are cleared first, so that every ribbon is detached from its scene and parent
    // before clear() deletes it.
    for (unsigned int slot = 0; slot < GetInputSlotAmount(); ++slot) ClearInput(slot);
    m_COutput.Clear();
    m_CRibbons.clear();
    for (auto* container : {&m_CBehaviour, &m_CDependency})
        for (CKWParam* param : container->GetParams()) delete param;
}

void CRibbonModifier::OnTypeChanged() {
    // With no ribbons loaded, each handler does nothing.
    ForEachRibbon([this](AnimatedRibbon& ribbon) { ribbon.SetType(m_CType.GetValue()); });
}

void CRibbonModifier::OnShapeChanged() {
    ForEachRibbon([this](AnimatedRibbon& ribbon) { ribbon.SetShape(m_CShape.GetValue()); });
}

void CRibbonModifier::OnSpeedChanged() {
    ForEachRibbon([this](AnimatedRibbon& ribbon) { ribbon.SetAnimationSpeed(m_CAnimationSpeed.GetValue()); });
}

void CRibbonModifier::OnLengthChanged() {
    ForEachRibbon([this](AnimatedRibbon& ribbon) { ribbon.SetLength(m_CLength.GetValue()); });
}

void CRibbonModifier::OnOwnsLightsChanged() {
    ForEachRibbon([this](AnimatedRibbon& ribbon) { ribbon.SetOwnsLights(m_COwnsLights.GetValue()); });
}

void CRibbonModifier::OnOwnsCamerasChanged() {
    ForEachRibbon([this](AnimatedRibbon& ribbon) { ribbon.SetOwnsCameras(m_COwnsCameras.GetValue()); });
}

void CRibbonModifier::DetachRibbons() {
    ForEachRibbon([](AnimatedRibbon& ribbon) { DetachFromInputs(ribbon); });
}

void CRibbonModifier::SetInput(unsigned int slot, IModifierData* data) {
    // The base stores any data first. Only a scene or a mesh instance attaches the ribbons; null
    // casts to neither and returns here.
    CKWModifier::SetInput(slot, data);
    if (dynamic_cast<vorlak::Scene*>(data) == nullptr && dynamic_cast<vorlak::MeshInstance*>(data) == nullptr) return;
    ForEachRibbon([data](AnimatedRibbon& ribbon) { AttachToInput(ribbon, data); });
    m_bConnected = true;
}

void CRibbonModifier::ClearInput(unsigned int slot) {
    // Detaches only when the slot held data. Every ribbon then leaves both its scene and its
    // parent, even if the other slot is still connected.
    if (GetInput(slot) != nullptr) {
        DetachRibbons();
        m_bConnected = false;
    }
    CKWModifier::ClearInput(slot);
}

void CRibbonModifier::LoadRibbons() {
    if (m_CFileName.IsEmpty()) return;
    // Loaded into a local list, so that a failed read leaves the current ribbons and outputs
    // untouched.
    std::vector<std::unique_ptr<AnimatedRibbon>> loaded;
    if (!m_CImporter.LoadRibbons(m_CFileName.GetText(), loaded))
        throw Kabelwurm::Data::CKWException(Kabelwurm::Data::KWFormatString(
            "[Effects\\Ribbon]: Could not load ribbon file '%s'.", m_CFileName.GetText()));
    // The outputs are retracted and the old ribbons detached before the move deletes them; the new
    // ribbons stay unattached until the next SetInput.
    RetractOutputs(*this);
    m_COutput.Clear();
    DetachRibbons();
    m_CRibbons = std::move(loaded);
    for (const auto& ribbon : m_CRibbons) {
        // Stored without notification: the parameters show what the file
        // holds, the last ribbon's values in the end.
        m_CType.SetValue(ribbon->GetType());
        m_CAnimationSpeed = ribbon->GetAnimationSpeed();
        m_CLength = ribbon->GetLength();
        m_COwnsLights = ribbon->GetOwnsLights();
        m_COwnsCameras = ribbon->GetOwnsCameras();
        // Offered, not owned: the materials belong to the engine's shared
        // material manager.
        if (vorlak::Material* material = ribbon->GetMaterial())
            m_COutput.PushBack(static_cast<IModifierData*>(material));
    }
}
