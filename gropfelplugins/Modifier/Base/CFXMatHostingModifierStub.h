#pragma once

#include "Data/CKWString.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IModifier.h"
#include "Modifier/Base/FXParameterMirror.h"

namespace vorlak::fx {
class FXMaterial;
}

class CFXMatHostingModifierStub;
class CFXMaterialModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CFXMatHostingModifierStub, "class CFXMatHostingModifierStub");
KW_DECLARE_TYPE_NAME(CFXMaterialModifier, "Scene Part\\FX Material");
}  // namespace Kabelwurm::Data

// The base of the modifiers that host an effect-file material: its
// techniques and parameters are parameters of the modifier, inside the
// container "FX Parameters", so that the editor, the scripts and the
// controllers reach every value of the effect by name.
class CFXMatHostingModifierStub : public Kabelwurm::DemoSys::CKWModifier<CFXMatHostingModifierStub>,
                                  public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CFXMatHostingModifierStub(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CFXMatHostingModifierStub() override;

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override = 0;

    // Lists the material's techniques and parameters in place of what was
    // listed and makes it the hosted material.
    void SetFXMaterial(vorlak::fx::FXMaterial* material) { m_CMirror.Mirror(material); }
    vorlak::fx::FXMaterial* GetFXMaterial() const { return m_CMirror.GetMaterial(); }
    Kabelwurm::Data::CKWParamContainer* GetFXParameters() { return m_CMirror.GetContainer(); }

protected:
    // For a derived class that declares parameters before the container.
    struct ContainerLater {};
    CFXMatHostingModifierStub(Kabelwurm::DemoSys::IEntityFactory* factory, ContainerLater);
    void DeclareContainer();

    FXParameterMirror m_CMirror;
};

// Edits an effect material of a loaded scene, connected on its one input.
class CFXMaterialModifier : public CFXMatHostingModifierStub {
public:
    explicit CFXMaterialModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CFXMaterialModifier>();
    }
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return false; }
    // An effect material on slot 0 is listed.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection: the listing is emptied, as the material may go.
    void ClearInput(unsigned int slot) override;

private:
    void Unused() {}

    Kabelwurm::Data::CKWFileName m_CEffectFileName;
};
