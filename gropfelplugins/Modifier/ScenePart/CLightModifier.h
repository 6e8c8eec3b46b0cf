#pragma once

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"

namespace vorlak {
class Light;
}

class CLightModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CLightModifier, "Scene Part\\Light");
}

// Takes a light from a scene's outputs and sets it: switched on or off, its
// three colours times a multiplier, and its position, which is written at
// the next frame. It draws nothing.
class CLightModifier : public Kabelwurm::DemoSys::CKWModifier<CLightModifier>,
                       public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CLightModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CLightModifier() override;

    // Writes a changed position into the light.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // Takes the light and reads its name, colours and position into the
    // parameters; nothing is written to the light.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    void ClearInput(unsigned int slot) override;

    // Change notifications; none does anything without a light.
    void UpdateEnabled();
    void UpdateMultiplier();
    void UpdateDiffuse();
    void UpdateAmbient();
    void UpdateSpecular();
    void MarkPositionChanged();

    vorlak::Light* GetLight() const { return m_pLight; }

private:
    vorlak::Light* m_pLight = nullptr;
    bool m_bPositionChanged = false;
    Kabelwurm::Data::CKWString m_CName;
    Kabelwurm::Data::CKWObject<bool, bool> m_CEnabled{true};
    Kabelwurm::Data::CKWObject<float, float> m_CMultiplier{1.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CPosition[3];
    vorlak::Color m_CDiffuse{0.0f, 0.0f, 0.0f, 0.0f};
    vorlak::Color m_CAmbient{0.0f, 0.0f, 0.0f, 0.0f};
    vorlak::Color m_CSpecular{0.0f, 0.0f, 0.0f, 0.0f};
};

// Makes light modifiers.
class CLightModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CLightModifier(this); }
};
