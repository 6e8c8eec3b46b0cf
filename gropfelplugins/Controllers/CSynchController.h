#pragma once

#include "Controllers/ControllerSupport.h"
#include "DemoSys/IEntityFactory.h"

class CSynchController;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CSynchController, "Syncher");
}

// Values in step with the beat: the time after "Metrum Offset" is cut into
// bars of "Metrum Length" milliseconds, each of "Beat" beats, and within each
// beat the shape chosen by "Type" runs from the beat's start to its end. With
// "Advanced Synching" the digits of the beat pattern scale the shape beat by
// beat. The result is scaled by "Amplify" and offset by "Min Value".
class CSynchController : public Kabelwurm::DemoSys::CKWController<CSynchController>,
                         public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CSynchController(Kabelwurm::DemoSys::IEntityFactory* factory);

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    void SetTarget(Kabelwurm::DemoSys::CKWParam* target) override;

    // Takes the digits of the beat pattern; "Only numbers are allowed!" at the
    // first other character, keeping the digits before it.
    void OnBeatPatternChanged();

private:
    using Writer = void (CSynchController::*)(float x, unsigned char digit);
    using CChoices = Controllers::CWriterChoice<Writer>[3];
    static const CChoices& Choices();

    template <class T>
    void Write(float x, unsigned char digit);
    bool UsesPattern() const { return m_CAdvanced.GetValue() && m_CDigits.Size() != 0; }

    Writer m_fCalc = nullptr;
    Controllers::CUIntValue m_CMetrumLength{1000};
    Kabelwurm::Data::CKWObject<unsigned char, unsigned char> m_CBeat{4};
    Controllers::CUIntValue m_CMetrumOffset{0};
    Kabelwurm::Data::CKWObject<unsigned char, unsigned char> m_CMetrumCount{1};
    Controllers::CFloatValue m_CAmplify{1.0f};
    Controllers::CFloatValue m_CMinValue{0.0f};
    Kabelwurm::Data::CKWEnum m_CType;
    Controllers::CBoolValue m_CAdvanced{false};
    Kabelwurm::Data::CKWNumericString m_CBeats;
    Kabelwurm::Data::CKWArray<unsigned char> m_CDigits;
};
