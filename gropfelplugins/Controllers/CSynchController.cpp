/*
 * Drives an int, unsigned int or float target in step with a beat. The constructor lists the types
 * of Choices as supported, names the shapes and builds the two parameter groups. SetTarget keeps
 * the writer that matches the target's type. Update turns the time into a beat number and a
 * position within the beat and hands both to that writer. Editing the beat pattern refills
 * m_CDigits through OnBeatPatternChanged, and Update and Write read those digits through
 * UsesPattern.
 */
#include "Controllers/CSynchController.h"

#include <algorithm>
#include <cstdint>

#include "Data/KWThrow.h"
#include "common/CKWMethodPtr.h"

using namespace Controllers;
using Kabelwurm::Common::CKWMethodPtr;
using Kabelwurm::Data::CKWType;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::IEntityFactory;

namespace {

// The values count up from 0 in the order the constructor names them, so the two lists must stay
// in the same order.
enum EShape { kHold, kRampUp, kRampDown, kRampUpReverse, kRampDownReverse };

// The position within the beat shaped by the type.
float Shape(int type, float x) {
    // For x = 0.25: Hold gives 1, Ramp Up 0.25, Ramp Down -0.25, Ramp Up Reverse 0.75 and Ramp
    // Down Reverse -0.75; an unknown type ramps up.
    switch (type) {
        case kHold:
            return 1.0f;
        case kRampUp:
            return x;
        case kRampDown:
            return -x;
        case kRampUpReverse:
            return 1.0f - x;
        case kRampDownReverse:
            return x - 1.0f;
        default:
            return x;
    }
}

}  // namespace

CSynchController::CSynchController(IEntityFactory* factory) : CKWController(factory) {
    ListTypes(m_CSupportedTypes, Choices());
    int shape = kHold;
    for (const char* name : {"Hold", "Ramp Up", "Ramp Down", "Ramp Up Reverse", "Ramp Down Reverse"})
        m_CType.Add(shape++, name);

    auto* basics = new CKWGizmo("Basics");
    GetParamBlock()->Add(basics);
    basics->Add(new CKWParam(&m_CMetrumLength, "Metrum Length", "[1,]"));
    basics->Add(new CKWParam(&m_CBeat, "Beat", "[1,}"));
    basics->Add(new CKWParam(&m_CMetrumOffset, "Metrum Offset"));
    basics->Add(new CKWParam(&m_CMetrumCount, "Metrum Count"));
    basics->Add(new CKWParam(&m_CAmplify, "Amplify"));
    basics->Add(new CKWParam(&m_CMinValue, "Min Value"));
    basics->Add(new CKWParam(&m_CType, "Type"));

    auto* advanced = new CKWGizmo("Advanced");
    GetParamBlock()->Add(advanced);
    advanced->Add(new CKWParam(&m_CAdvanced, "Advanced Synching"));
    // The callback keeps m_CDigits in step with the pattern text each time that text changes.
    advanced->Add(new CKWParam(&m_CBeats, "Beat Pattern (130024..)",
                               new CKWMethodPtr<CSynchController>(this, &CSynchController::OnBeatPatternChanged)));
}

const CSynchController::CChoices& CSynchController::Choices() {
    static const CChoices s_choices = {
        {CKWType<CIntValue>::Instance(), &CSynchController::Write<int>},
        {CKWType<CUIntValue>::Instance(), &CSynchController::Write<unsigned int>},
        {CKWType<CFloatValue>::Instance(), &CSynchController::Write<float>},
    };
    return s_choices;
}

void CSynchController::SetTarget(CKWParam* target) {
    CKWController::SetTarget(target);
    const auto* choice = ChooseWriter(target, Choices());
    // A target of an unlisted type clears the writer, so Update leaves that target alone.
    m_fCalc = choice != nullptr ? choice->writer : nullptr;
}

// A beat of 0, or a bar shorter than its beats, would make beats of no
// length: a beat is at least one millisecond long.
bool CSynchController::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    if (m_fCalc == nullptr) return true;
    // The difference is taken in 64 bits, so a time before the offset goes negative and clamps to
    // 0 instead of wrapping. For offset 500, time 2300, length 1000 and 4 beats: elapsed is 1800,
    // beatLength 250, beat 7 and x 0.2. With pattern "130" the digit index is 7 % 3 = 1.
    const int64_t sinceOffset = static_cast<int64_t>(time.Get()) - m_CMetrumOffset.GetValue();
    const auto elapsed = static_cast<uint32_t>(std::max<int64_t>(sinceOffset, 0));
    const uint32_t beats = std::max<uint32_t>(m_CBeat.GetValue(), 1);
    // The division drops the remainder: 1000 ms in 3 beats gives beats of 333 ms.
    const uint32_t beatLength = std::max<uint32_t>(m_CMetrumLength.GetValue() / beats, 1);
    const uint32_t beat = elapsed / beatLength;
    const auto x = static_cast<float>(static_cast<double>(elapsed % beatLength) / beatLength);
    // The pattern index is 8 bits wide, as the writer takes it.
    const auto digit = static_cast<unsigned char>(UsesPattern() ? beat % m_CDigits.Size() : 0);
    (this->*m_fCalc)(x, digit);
    return true;
}

template <class T>
void CSynchController::Write(float x, unsigned char digit) {
    float shaped = Shape(m_CType.GetValue(), x);
    if (UsesPattern()) shaped *= m_CDigits[digit];
    CKWParam& target = *GetTarget();
    TargetAs<CValue<T>>(target) =
        AddReal(FromReal<T>(m_CMinValue.GetValue()), static_cast<double>(shaped) * m_CAmplify.GetValue());
    target.NotifyChanged();
}

void CSynchController::OnBeatPatternChanged() {
    m_CDigits.Clear();
    for (unsigned int i = 0; i < m_CBeats.GetLength(); ++i) {
        const char c = m_CBeats.GetAt(static_cast<int>(i));
        if (c < '0' || c > '9') Kabelwurm::Data::KWThrow("Only numbers are allowed!");
        m_CDigits.PushBack(static_cast<unsigned char>(c - '0'));
    }
}
