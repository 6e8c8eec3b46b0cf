#pragma once

#include <memory>

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "particles/Force.h"

class ForceModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(ForceModifier, "PSys\\Force");
}

// One force on output 0: a point that attracts or repels particles, or a
// gravity direction, with a strength. Its parameters reach the force when
// they change; until then the force keeps its own defaults.
class ForceModifier : public Kabelwurm::DemoSys::CKWModifier<ForceModifier>, public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit ForceModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~ForceModifier() override;

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }
    // It has no inputs.
    void SetInput(unsigned int, Kabelwurm::DemoSys::IModifierData*) override {}

    vorlak::Force& GetForce() { return *m_pForce; }

private:
    // Enabled flag, position (the direction for gravity), strength and type.
    void ApplyForce();

    std::unique_ptr<vorlak::Force> m_pForce = std::make_unique<vorlak::Force>();
    Kabelwurm::Data::CKWObject<bool, bool> m_CEnabled{true};
    Kabelwurm::Data::CKWObject<float, float> m_CX{0.0f}, m_CY{0.0f}, m_CZ{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CStrength{0.0f};
    Kabelwurm::Data::CKWEnum m_CType;
};

class CForceModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new ForceModifier(this); }
};
