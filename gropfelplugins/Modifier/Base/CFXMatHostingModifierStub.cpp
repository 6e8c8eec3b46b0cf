/*
 * Builds modifiers that list an effect material's techniques and parameters under "FX Parameters"
 * through an FXParameterMirror. The plain constructor adds that container at once; the
 * ContainerLater one leaves it to the derived class. CFXMaterialModifier adds its General group
 * first, then the container, and mirrors any FXMaterial connected on slot 0.
 */
#include "Modifier/Base/CFXMatHostingModifierStub.h"

#include "fx/FXMaterial.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

CFXMatHostingModifierStub::CFXMatHostingModifierStub(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory) {
    // The container is the modifier's first parameter entry.
    DeclareContainer();
}

// Adds no container, so a derived class can place its own groups ahead of it and call
// DeclareContainer itself.
CFXMatHostingModifierStub::CFXMatHostingModifierStub(Kabelwurm::DemoSys::IEntityFactory* factory, ContainerLater)
    : CKWModifier(factory) {}

CFXMatHostingModifierStub::~CFXMatHostingModifierStub() = default;

void CFXMatHostingModifierStub::DeclareContainer() {
    GetParamBlock()->Add(new CKWParam(m_CMirror.GetContainer(), "FX Parameters"));
}

CFXMaterialModifier::CFXMaterialModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CFXMatHostingModifierStub(factory, ContainerLater{}) {
    // Its parameters act on the material directly: the complex never
    // updates it.
    SetPulled(true);
    DeclareInput<vorlak::fx::FXMaterial>();
    auto* general = new CKWGizmo("General");
    // Lets the file name take any text, not only a value from a fixed set.
    m_CEffectFileName.SetFixedSet(false);
    general->Add(new CKWParam(&m_CEffectFileName, "[NOT USED!]",
                              new Kabelwurm::Common::CKWMethodPtr<CFXMaterialModifier>(this, &CFXMaterialModifier::Unused),
                              "Effect File (*.fx)|*.fx|All Files (*.*)|*.*"));
    GetParamBlock()->Add(general);
    DeclareContainer();
}

void CFXMaterialModifier::SetInput(unsigned int slot, IModifierData* data) {
    // The cast is taken before the base stores the input; data of another type is stored but never
    // mirrored.
    auto* material = dynamic_cast<vorlak::fx::FXMaterial*>(data);
    CKWModifier::SetInput(slot, data);
    if (slot == 0 && material != nullptr) SetFXMaterial(material);
}

void CFXMaterialModifier::ClearInput(unsigned int slot) {
    // Forgotten while the input is still recorded, and only when one was connected on slot 0.
    if (slot == 0 && GetInput(0) != nullptr) m_CMirror.Forget();
    CKWModifier::ClearInput(slot);
}
