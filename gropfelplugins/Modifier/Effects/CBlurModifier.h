#pragma once

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Base/EffectModifier.h"
#include "effects/Blur.h"
#include "effects/Feedback.h"

class CBlurModifier;
class CFeedbackModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CBlurModifier, "Effects\\Directional Blur");
KW_DECLARE_TYPE_NAME(CFeedbackModifier, "Effects\\Feedback");
}  // namespace Kabelwurm::Data

// Blurs the picture of the render texture on its input along a direction:
// copies magnified about the centre in both directions, only vertically or
// only horizontally, or in both and drawn one over the other.
class CBlurModifier : public EffectModifier {
public:
    explicit CBlurModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CBlurModifier() override;

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CBlurModifier>();
    }

    // The copies are prepared again, once, before the next render after a
    // change of "Type", "Number of passes" or "Step". Without an input
    // nothing is drawn and the answer is false, with one error-log line
    // until an input is connected.
    bool Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;

    void InvalidateSamples() { m_bSamplesValid = false; }
    // Both blend factors, with operation add, to the blur's material.
    void ApplyBlending();

    vorlak::Blur& GetBlur() { return m_CBlur; }
    bool SamplesValid() const { return m_bSamplesValid; }

private:
    bool Step(const Kabelwurm::Time::CKWGenTimeValue<int>& time, bool render);

    vorlak::Blur m_CBlur;
    Kabelwurm::Data::CKWObject<int, int> m_CPasses{20};
    Kabelwurm::Data::CKWObject<float, float> m_CStep{0.008f};
    Kabelwurm::Data::CKWEnum m_CType;
    bool m_bSamplesValid = false;
    bool m_bReportedNoInput = false;
    Kabelwurm::Data::CKWEnum m_CSourceBlend;
    Kabelwurm::Data::CKWEnum m_CDestinationBlend;
    Kabelwurm::Data::CKWEnum m_CBlendOperation;
};

// Gives the picture of the render texture on its input a fading trail,
// optionally zooming.
class CFeedbackModifier : public EffectModifier {
public:
    explicit CFeedbackModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CFeedbackModifier() override;

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CFeedbackModifier>();
    }

    // All three values to the feedback.
    void ApplyFeedback();

    vorlak::Feedback& GetFeedback() { return m_CFeedback; }

private:
    vorlak::Feedback m_CFeedback;
    Kabelwurm::Data::CKWObject<float, float> m_CAlphaStep{0.98f};
    Kabelwurm::Data::CKWObject<float, float> m_CZoomStep{0.01f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CZoomEnabled{false};
};

class CBlurModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CBlurModifier(this); }
};

class CFeedbackModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CFeedbackModifier(this); }
};
