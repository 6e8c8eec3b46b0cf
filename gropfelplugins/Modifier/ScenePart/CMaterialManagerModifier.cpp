#include "Modifier/ScenePart/CMaterialManagerModifier.h"

#include "Data/CKWException.h"
#include "Modifier/Base/OutputRetraction.h"
#include "resources/Material.h"

using Kabelwurm::DemoSys::IModifierData;

CMaterialManagerModifier::CMaterialManagerModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    // It has nothing to do per frame: the complex never updates it.
    SetPulled(true);
    DeclareInput<CResourceManagerModifierData>();
}

// The consumers in its complex were disconnected when it left it, and the
// materials stay with their scene.
CMaterialManagerModifier::~CMaterialManagerModifier() = default;

void CMaterialManagerModifier::SetInput(unsigned int slot, IModifierData* data) {
    vorlak::MaterialManager* manager = nullptr;
    if (slot == 0 && data != nullptr) {
        auto* resources = dynamic_cast<CResourceManagerModifierData*>(data);
        manager = resources != nullptr ? dynamic_cast<vorlak::MaterialManager*>(resources->GetManager()) : nullptr;
        if (manager == nullptr)
            throw Kabelwurm::Data::CKWException("Connection refused: the resource manager is not managing materials.");
    }
    // An occupied slot is disconnected first, which empties the outputs, so
    // each material is offered once.
    CKWModifier::SetInput(slot, data);
    if (manager == nullptr) return;
    m_pManager = manager;
    vorlak::RessourceManager::RessourceMap* materials = manager->GetRessources();
    for (auto entry = materials->Begin(); entry != materials->End(); ++entry) {
        auto* material = dynamic_cast<vorlak::Material*>(entry->value);
        m_COutput.PushBack(material != nullptr ? static_cast<IModifierData*>(material) : nullptr);
    }
}

void CMaterialManagerModifier::ClearInput(unsigned int slot) {
    if (slot == 0) {
        // Whoever edits one of the materials lets it go: it may go with its
        // scene.
        if (m_pManager != nullptr) RetractOutputs(*this);
        m_COutput.Clear();
        m_pManager = nullptr;
    }
    CKWModifier::ClearInput(slot);
}
