#pragma once

#include "Data/CKWString.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "effects/MeshWobbler.h"

class CMeshWobblerModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CMeshWobblerModifier, "Effects\\Mesh-Wobbel");
}

// Makes the vertices of the mesh instance on its input wobble: it is itself
// the wobbler, whose wave values are its parameters, and every frame it
// deforms the instance at the complex's local time. The mesh must have one
// sub-mesh.
class CMeshWobblerModifier : public vorlak::MeshWobbler,
                             public Kabelwurm::DemoSys::CKWModifier<CMeshWobblerModifier> {
public:
    explicit CMeshWobblerModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets the mesh instance go.
    ~CMeshWobblerModifier() override;

    // Deforms the instance at the time since the start of the complex's
    // interval and answers true. Without an instance nothing is deformed and
    // the answer is false, with one error-log line until one is connected.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // Wobbles the mesh instance and shows its name; one of several
    // sub-meshes is refused before anything changed.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection: the instance draws its own vertices again and the
    // name is emptied.
    void ClearInput(unsigned int slot) override;
    // The data on a slot, and the instance the wobbler deforms and the
    // deformer's own way to set it.
    using CKWModifier::GetInput;
    using vorlak::IMeshDeformer::GetInput;
    using vorlak::IMeshDeformer::SetInput;

private:
    Kabelwurm::Data::CKWString m_CName;
    bool m_bReportedNoInput = false;
};

// Makes mesh-wobbler modifiers.
class CMeshWobblerModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CMeshWobblerModifier(this); }
};
