#pragma once

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Modifier/Base/EffectModifier.h"
#include "effects/Plasma.h"

class CPlasmaModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CPlasmaModifier, "Effects\\Plasma");
}

// Shows the picture of the render target on its input through the plasma's
// full-screen grid, whose texture coordinates move with one of seven
// functions; every value of the plasma is a parameter. The parameters start
// equal to the plasma's own values.
class CPlasmaModifier : public EffectModifier {
public:
    explicit CPlasmaModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CPlasmaModifier() override = default;

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CPlasmaModifier>();
    }

    vorlak::Plasma& GetPlasma() { return m_CPlasma; }

    // The alpha switch and the three blend values to the plasma.
    void ApplyBlending();
    // Both address modes to the plasma.
    void ApplyAddressing();
    void OnAmplitudeChanged() { m_CPlasma.m_fAmplitude = m_CAmplitude.GetValue(); }
    void OnFrequencyChanged() { m_CPlasma.m_fFrequency = m_CFrequency.GetValue(); }
    void OnPhaseChanged() { m_CPlasma.m_fPhase = m_CPhase.GetValue(); }
    void OnRadiusChanged() { m_CPlasma.m_fRadius = m_CRadius.GetValue(); }
    void OnTypeChanged() { m_CPlasma.SetType(m_CType.GetValue()); }
    // Rebuilds the grid.
    void OnDimensionChanged() { m_CPlasma.SetDimension(m_CDimension.GetValue()); }

private:
    vorlak::Plasma m_CPlasma;
    Kabelwurm::Data::CKWObject<float, float> m_CAmplitude{m_CPlasma.m_fAmplitude};
    Kabelwurm::Data::CKWObject<float, float> m_CFrequency{m_CPlasma.m_fFrequency};
    Kabelwurm::Data::CKWObject<float, float> m_CPhase{m_CPlasma.m_fPhase};
    Kabelwurm::Data::CKWObject<float, float> m_CRadius{m_CPlasma.m_fRadius};
    Kabelwurm::Data::CKWEnum m_CType;
    Kabelwurm::Data::CKWEnum m_CDimension;
    Kabelwurm::Data::CKWEnum m_CBlendOperation;
    Kabelwurm::Data::CKWEnum m_CSourceBlend;
    Kabelwurm::Data::CKWEnum m_CDestinationBlend;
    Kabelwurm::Data::CKWEnum m_CAddressU;
    Kabelwurm::Data::CKWEnum m_CAddressV;
    Kabelwurm::Data::CKWObject<bool, bool> m_CAlphaEnable{false};
};
