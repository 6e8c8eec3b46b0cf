#pragma once

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IModifier.h"

namespace vorlak {
class MeshInstance;
}

class CMeshInstanceModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CMeshInstanceModifier, "Scene Part\\Mesh Instance");
}

// Takes a mesh instance from a scene's outputs and moves, scales, turns,
// hides or shadows it; it offers the instance's sub-mesh instances and the
// instance itself on its outputs. It draws nothing.
class CMeshInstanceModifier : public Kabelwurm::DemoSys::CKWModifier<CMeshInstanceModifier>,
                              public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CMeshInstanceModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CMeshInstanceModifier() override;

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }
    // Takes the instance, reads its name and transform into the parameters,
    // writes the shadow settings and visibility and offers its parts.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // Lets the instance go: whoever holds one of its parts from here is
    // disconnected, and the instance is again its scene's output only.
    void ClearInput(unsigned int slot) override;

    // Change notifications; none does anything without an instance.
    void UpdateVisibility();
    void UpdatePosition();
    void UpdateScale();
    void UpdateRotation();
    void UpdateShadowSettings();
    void RebuildOutputs();

    vorlak::MeshInstance* GetMeshInstance() const { return m_pMeshInstance; }

private:
    // Gives the parts back to their scene and forgets the instance.
    void LetGo();

    vorlak::MeshInstance* m_pMeshInstance = nullptr;
    // Who offered the instance before it was connected here.
    Kabelwurm::DemoSys::IModifier* m_pPreviousOwner = nullptr;
    Kabelwurm::Data::CKWString m_CName;
    Kabelwurm::Data::CKWObject<bool, bool> m_CDoNotRender{false};
    Kabelwurm::Data::CKWObject<float, float> m_CPosition[3];
    Kabelwurm::Data::CKWObject<float, float> m_CScale[3]{Kabelwurm::Data::CKWObject<float, float>(1.0f),
                                                         Kabelwurm::Data::CKWObject<float, float>(1.0f),
                                                         Kabelwurm::Data::CKWObject<float, float>(1.0f)};
    Kabelwurm::Data::CKWObject<float, float> m_CAxis[3];
    Kabelwurm::Data::CKWObject<float, float> m_CAngle{0.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CCastShadows{false};
    Kabelwurm::Data::CKWObject<int, int> m_CAlphaId{0};
};
