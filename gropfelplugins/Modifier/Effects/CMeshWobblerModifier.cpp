/*
 * Turns the modifier into the mesh wobbler's own deformer. The constructor lists the wave and
 * influence values as parameters, SetInput checks the mesh instance and hands it to the deformer,
 * and Update deforms it each frame at a time in seconds. ClearInput, which the destructor also
 * calls, takes the instance back from the deformer.
 */
#include "Modifier/Effects/CMeshWobblerModifier.h"

#include "DemoSys/CKWParam.h"
#include "core/EngineLog.h"
#include "scene/MeshInstance.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// The range given to all six wave and influence parameters.
constexpr const char* kWaveRange = "[-20.0,20.0]";

}  // namespace

CMeshWobblerModifier::CMeshWobblerModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    auto* general = new CKWGizmo("General");
    general->Add(new CKWParam(&m_CName, "Name"));
    GetParamBlock()->Add(general);
    auto* function = new CKWGizmo("Function");
    function->Add(new CKWParam(&m_CAmplitude, "Amplitude", kWaveRange));
    function->Add(new CKWParam(&m_CFrequency, "Frequency", kWaveRange));
    function->Add(new CKWParam(&m_CPhase, "Phase", kWaveRange));
    GetParamBlock()->Add(function);
    auto* influence = new CKWGizmo("Influence");
    influence->Add(new CKWParam(&m_CXInfluence, "X Influence", kWaveRange));
    influence->Add(new CKWParam(&m_CYInfluence, "Y Influence", kWaveRange));
    influence->Add(new CKWParam(&m_CZInfluence, "Z Influence", kWaveRange));
    GetParamBlock()->Add(influence);
    DeclareInput<vorlak::MeshInstance>();
}

CMeshWobblerModifier::~CMeshWobblerModifier() { ClearInput(0); }

void CMeshWobblerModifier::SetInput(unsigned int slot, IModifierData* data) {
    // Data of another type, or none, casts to null, so the deformer gets no instance and the name
    // is emptied.
    auto* instance = dynamic_cast<vorlak::MeshInstance*>(data);
    // Checked first, so a refused mesh leaves the slot and the deformer as they were.
    CheckInput(instance);
    CKWModifier::SetInput(slot, data);
    vorlak::IMeshDeformer::SetInput(instance);
    m_CName = instance != nullptr ? instance->GetName() : Kabelwurm::Data::CKWString();
}

void CMeshWobblerModifier::ClearInput(unsigned int slot) {
    if (slot == 0) {
        vorlak::IMeshDeformer::SetInput(nullptr);
        m_CName = Kabelwurm::Data::CKWString();
    }
    CKWModifier::ClearInput(slot);
}

bool CMeshWobblerModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    if (GetInput() == nullptr) {
        // The flag keeps this to one log line for as long as no input is connected.
        if (!m_bReportedNoInput) vorlak::ErrorLine("[Effects\\Mesh-Wobbel]: Set an input first! (MeshDeformer)");
        m_bReportedNoInput = true;
        return false;
    }
    m_bReportedNoInput = false;
    // The context start is in milliseconds: 2500 gives a start time of 2.5 seconds, and no context
    // gives 0.
    SetStartTime(GetContext() != nullptr ? static_cast<float>(GetContext()->GetStart()) / 1000.0f : 0.0f);
    Deform(static_cast<float>(time.Get()) / 1000.0f);
    return true;
}
