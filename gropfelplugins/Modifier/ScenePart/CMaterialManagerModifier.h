#pragma once

#include "DemoSys/IModifier.h"
#include "DemoSys/IModifierData.h"

namespace vorlak {
class MaterialManager;
class RessourceManager;
}  // namespace vorlak

class CMaterialManagerModifier;
class CResourceManagerModifierData;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CResourceManagerModifierData, "class CResourceManagerModifierData");
KW_DECLARE_TYPE_NAME(CMaterialManagerModifier, "Misc\\Material Manager");
}  // namespace Kabelwurm::Data

// A scene's resource manager handed along a graph edge; the manager is not
// owned.
class CResourceManagerModifierData : public Kabelwurm::DemoSys::CKWModifierData<CResourceManagerModifierData> {
public:
    explicit CResourceManagerModifierData(vorlak::RessourceManager* manager) : m_pManager(manager) {}
    vorlak::RessourceManager* GetManager() const { return m_pManager; }

private:
    vorlak::RessourceManager* m_pManager;
};

// Offers every material of a connected material manager on its outputs, in
// the order of the manager's names, so that material modifiers can edit them.
class CMaterialManagerModifier : public Kabelwurm::DemoSys::CKWModifier<CMaterialManagerModifier> {
public:
    explicit CMaterialManagerModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CMaterialManagerModifier() override;

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return false; }
    // A resource manager that is no material manager throws "Connection
    // refused: the resource manager is not managing materials." before
    // anything changed.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection: whoever holds one of the materials is disconnected,
    // the outputs are emptied and the manager forgotten.
    void ClearInput(unsigned int slot) override;

    vorlak::MaterialManager* GetManager() const { return m_pManager; }

private:
    vorlak::MaterialManager* m_pManager = nullptr;
};
