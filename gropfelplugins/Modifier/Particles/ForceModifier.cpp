/*
 * Owns one force object, published as output 0 from construction on, and copies the single
 * parameter group into that force whenever any of its values changes.
 */
#include "Modifier/Particles/ForceModifier.h"

#include "DemoSys/CKWParam.h"
#include "common/CKWMethodPtr.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;

ForceModifier::ForceModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    m_CType.Add(vorlak::Force::kAttract, "Attract");
    m_CType.Add(vorlak::Force::kRepel, "Repel");
    m_CType.Add(vorlak::Force::kGravity, "Gravity");
    m_CType.SetValue(vorlak::Force::kAttract);

    using Callback = Kabelwurm::Common::CKWMethodPtr<ForceModifier>;
    // Each parameter gets a callback of its own from this lambda, all pointing at ApplyForce,
    // rather than sharing one object.
    const auto apply = [this] { return new Callback(this, &ForceModifier::ApplyForce); };
    auto* general = new CKWGizmo("General (Position is direction in case of gravity!)");
    // The name has no callback, so renaming never touches the force.
    general->Add(new CKWParam(&GetName(), "Name"));
    general->Add(new CKWParam(&m_CEnabled, "Enabled", apply()));
    general->Add(new CKWParam(&m_CX, "X-Pos", apply()));
    general->Add(new CKWParam(&m_CY, "Y-Pos", apply()));
    general->Add(new CKWParam(&m_CZ, "Z-Pos", apply()));
    general->Add(new CKWParam(&m_CStrength, "Strength (radius)", apply()));
    general->Add(new CKWParam(&m_CType, "Type", apply()));
    GetParamBlock()->Add(general);
    PublishOutput(m_pForce.get());
}

// The output list is cleared in the body, which runs before the members are destroyed, so the
// published pointer is dropped while the force still exists.
ForceModifier::~ForceModifier() { m_COutput.Clear(); }

// Copies all four values each time, whichever parameter changed.
void ForceModifier::ApplyForce() {
    m_pForce->m_bEnabled = m_CEnabled.GetValue();
    m_pForce->m_CPosition = vorlak::Vector(m_CX.GetValue(), m_CY.GetValue(), m_CZ.GetValue());
    m_pForce->m_fStrength = m_CStrength.GetValue();
    m_pForce->m_iType = m_CType.GetValue();
}
