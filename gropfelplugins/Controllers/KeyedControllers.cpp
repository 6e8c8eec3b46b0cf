/*
 * Key-framed controllers. CHoldValueController assigns the value of the key in effect.
 * CInterpolatingController, a base over its derived class T, writes the end keys itself; between
 * two keys it calls T's writer with the fraction and the first key's index. The linear and
 * Catmull-Rom controllers supply those writers. SetTarget installs the key factory, and for
 * interpolators the writer, from one entry of the choice table, so keys are parsed into value
 * objects of the target's kind. Both kinds read the keys and the cursor kept by their base.
 */
#include "Controllers/KeyedControllers.h"

#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"

using namespace Controllers;
using Kabelwurm::Data::CKWType;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::DemoSys::IEntityFactory;

namespace {

// Where the time lies between the two keys, 0 at the first and 1 at the
// second; two keys at one time give the second.
float Fraction(int time, const CKWKeyFrame& from, const CKWKeyFrame& to) {
    // Keys at 1000 and 1500 with time 1200 give 200 / 500 = 0.4.
    const double span = static_cast<double>(to.key.Get()) - from.key.Get();
    if (span == 0.0) return 1.0f;
    return static_cast<float>((static_cast<double>(time) - from.key.Get()) / span);
}

// b - a as a signed number: integers in 32 bits, wrapping around.
template <class T>
double Difference(T a, T b) {
    // The subtraction wraps in unsigned and the cast reads the result back as signed. Unsigned a =
    // 10 and b = 4 give 4294967290, read as -6, so a falling unsigned key still interpolates
    // downward.
    if constexpr (std::is_integral_v<T>)
        return static_cast<int>(static_cast<unsigned int>(b) - static_cast<unsigned int>(a));
    else
        return static_cast<double>(b) - a;
}

}  // namespace

CHoldValueController::CHoldValueController(IEntityFactory* factory) : CKWController(factory) {
    ListTypes(m_CSupportedTypes, Choices());
    auto* params = new CKWGizmo("params");
    GetParamBlock()->Add(params);
    params->Add(new CKWParam(&m_CStrict, "Strict Updating"));
}

// Holding only assigns key values, so no writer is needed. Enumeration keys go through a member
// wrapper that can reach the target's names.
const CHoldValueController::CChoices& CHoldValueController::Choices() {
    static const CChoices s_choices = {
        {CKWType<CBoolValue>::Instance(), nullptr, &ParseKeyValue<CBoolValue>},
        {CKWType<CIntValue>::Instance(), nullptr, &ParseKeyValue<CIntValue>},
        {CKWType<CUIntValue>::Instance(), nullptr, &ParseKeyValue<CUIntValue>},
        {CKWType<CFloatValue>::Instance(), nullptr, &ParseKeyValue<CFloatValue>},
        {CKWType<CKWEnum>::Instance(), nullptr, &CHoldValueController::ParseEnumKey},
        {CKWType<CRenderTargetValue>::Instance(), nullptr, &ParseKeyValue<CRenderTargetValue>},
    };
    return s_choices;
}

void CHoldValueController::SetTarget(CKWParam* target) {
    CKWController::SetTarget(target);
    const auto* choice = ChooseWriter(target, Choices());
    // Without a matching entry the factory is cleared, and Update returns before it touches the
    // target.
    SetKeyFactory(choice != nullptr ? choice->keyFactory : nullptr);
}

// Installed only while the target is an enumeration.
CKWKeyFrame* CHoldValueController::ParseEnumKey(CKWKeyFrame* out, const CKWGenTimeValue<int>* time,
                                                const CKWString* valueText, CKWKeyFrameable* self) {
    auto* hold = static_cast<CHoldValueController*>(self);
    return Controllers::ParseEnumKey(out, time, valueText, TargetAs<CKWEnum>(*hold->GetTarget()));
}

bool CHoldValueController::Update(const CKWGenTimeValue<int>& time) {
    if (GetKeyFactory() == nullptr || GetKeyFrameCount() == 0) return true;
    CKWKeyFrame* key = GetKeyFrame(0);
    // A time at or before the first key plays the first key and puts the cursor on it. Later times
    // use the key the lookup returns.
    if (time <= key->key)
        SetCursor(0);
    else
        key = FindKeyFrame(time);
    IObject* target = GetTargetValue();
    // Without Strict Updating, an unchanged value is neither reassigned nor announced, so
    // NotifyChanged runs only on a change. With it, every frame assigns and notifies.
    if (!m_CStrict.GetValue() && target->Equals(*key->value)) return true;
    if (!IsPlayable(*target, *key)) return true;
    target->Assign(*key->value);
    GetTarget()->NotifyChanged();
    return true;
}

// An enumeration takes the key's text by name; one whose names changed since
// the key was made would refuse the name in every frame.
bool CHoldValueController::IsPlayable(const IObject& target, const CKWKeyFrame& key) {
    const auto* names = dynamic_cast<const CKWEnum*>(&target);
    // Any target other than an enumeration needs only a key of its own type.
    if (names == nullptr) return IsSameKind(target, *key.value);
    if (KnowsName(*names, key.value->ToString())) return true;
    // Each refused key value is reported once and then skipped silently. m_CReported grows by one
    // entry per distinct refused key.
    for (const IObject* reported : m_CReported)
        if (reported == key.value) return false;
    m_CReported.PushBack(key.value);
    const CKWString line = Kabelwurm::Data::KWFormatString(
        "Couldn't create enum from string '%s': unkown specifier\r\n", key.value->ToString());
    Kabelwurm::Common::KWWriteError(line.GetText(), static_cast<int>(line.GetLength()));
    return false;
}

template <class T>
CInterpolatingController<T>::CInterpolatingController(IEntityFactory* factory)
    : Kabelwurm::DemoSys::CKWController<T>(factory) {
    // The derived class's table, not this one, sets the supported types.
    ListTypes(this->m_CSupportedTypes, T::Choices());
}

template <class T>
void CInterpolatingController<T>::SetTarget(CKWParam* target) {
    Kabelwurm::DemoSys::CKWController<T>::SetTarget(target);
    const auto* choice = ChooseWriter(target, T::Choices());
    m_fCalc = choice != nullptr ? choice->writer : nullptr;
    // The writer and the factory come from one entry. Keys left from an earlier target of another
    // kind are passed over by the writers.
    SetKeyFactory(choice != nullptr ? choice->keyFactory : nullptr);
}

template <class T>
bool CInterpolatingController<T>::Update(const CKWGenTimeValue<int>& time) {
    const unsigned int count = GetKeyFrameCount();
    if (m_fCalc == nullptr || count == 0) return true;
    // With keys at 0, 1000 and 2000, time 2500 writes key 2 and time -5 writes key 0. Time 1500
    // lies between keys 1 and 2, and with the cursor on key 1 the writer gets fraction 0.5. A
    // single key is written at every time.
    if (count == 1 || time >= GetKeyFrame(count - 1)->key) {
        WriteKey(count - 1);
    } else if (time <= GetKeyFrame(0)->key) {
        WriteKey(0);
    } else {
        FindKeyFrame(time);
        const unsigned int index = GetCursor();
        // Equal times at the end can leave the lookup on the last key.
        if (index + 1 >= count)
            WriteKey(index);
        else
            (static_cast<T*>(this)->*m_fCalc)(Fraction(time.Get(), *GetKeyFrame(index), *GetKeyFrame(index + 1)),
                                              index);
    }
    return true;
}

template <class T>
void CInterpolatingController<T>::WriteKey(unsigned int index) {
    SetCursor(index);
    IObject* target = this->GetTargetValue();
    const IObject* value = GetKeyFrame(index)->value;
    // A key of another kind is passed over, as the writers do.
    if (!IsSameKind(*target, *value)) return;
    target->Assign(*value);
    this->GetTarget()->NotifyChanged();
}

// The members are defined in this file, so both interpolators are instantiated here.
template class CInterpolatingController<CLinearInterpolatorController>;
template class CInterpolatingController<CCatmullRomController>;

// Only the linear interpolator drives colours, blending them with Lerp.
const CLinearInterpolatorController::CChoices& CLinearInterpolatorController::Choices() {
    static const CChoices s_choices = {
        {CKWType<CIntValue>::Instance(), &CLinearInterpolatorController::Write<int>, &ParseKeyValue<CIntValue>},
        {CKWType<CUIntValue>::Instance(), &CLinearInterpolatorController::Write<unsigned int>,
         &ParseKeyValue<CUIntValue>},
        {CKWType<CFloatValue>::Instance(), &CLinearInterpolatorController::Write<float>, &ParseKeyValue<CFloatValue>},
        {CKWType<CColorValue>::Instance(), &CLinearInterpolatorController::WriteColor, &ParseKeyValue<CColorValue>},
    };
    return s_choices;
}

// a + (b - a) × x; keys made for a target of another kind are not written.
template <class T>
void CLinearInterpolatorController::Write(float x, unsigned int index) {
    const auto* a = KeyValue<CValue<T>>(*GetKeyFrame(index));
    const auto* b = KeyValue<CValue<T>>(*GetKeyFrame(index + 1));
    if (a == nullptr || b == nullptr) return;
    TargetAs<CValue<T>>(*GetTarget()) =
        AddReal(a->GetValue(), Difference(a->GetValue(), b->GetValue()) * static_cast<double>(x));
    GetTarget()->NotifyChanged();
}

void CLinearInterpolatorController::WriteColor(float x, unsigned int index) {
    const auto* a = KeyValue<CColorValue>(*GetKeyFrame(index));
    const auto* b = KeyValue<CColorValue>(*GetKeyFrame(index + 1));
    if (a == nullptr || b == nullptr) return;
    TargetAs<CColorValue>(*GetTarget()).Lerp(*a, *b, x);
    GetTarget()->NotifyChanged();
}

CCatmullRomController::CCatmullRomController(IEntityFactory* factory) : CInterpolatingController(factory) {
    auto* params = new CKWGizmo("params");
    GetParamBlock()->Add(params);
    params->Add(new CKWParam(&m_CTension, "Tension"));
}

const CCatmullRomController::CChoices& CCatmullRomController::Choices() {
    static const CChoices s_choices = {
        {CKWType<CIntValue>::Instance(), &CCatmullRomController::Write<int>, &ParseKeyValue<CIntValue>},
        {CKWType<CUIntValue>::Instance(), &CCatmullRomController::Write<unsigned int>, &ParseKeyValue<CUIntValue>},
        {CKWType<CFloatValue>::Instance(), &CCatmullRomController::Write<float>, &ParseKeyValue<CFloatValue>},
    };
    return s_choices;
}

// The cardinal spline between keys i and i + 1 with the keys before and
// after them as neighbours; where one is missing the end key stands in.
template <class T>
void CCatmullRomController::Write(float x, unsigned int index) {
    const unsigned int count = GetKeyFrameCount();
    // At the first segment the previous key is the first key itself. At the last segment the next
    // key is the second key of the pair.
    const auto* previous = KeyValue<CValue<T>>(*GetKeyFrame(index > 0 ? index - 1 : index));
    const auto* from = KeyValue<CValue<T>>(*GetKeyFrame(index));
    const auto* to = KeyValue<CValue<T>>(*GetKeyFrame(index + 1));
    const auto* next = KeyValue<CValue<T>>(*GetKeyFrame(index + 2 < count ? index + 2 : index + 1));
    if (previous == nullptr || from == nullptr || to == nullptr || next == nullptr) return;

    const double x2 = static_cast<float>(static_cast<double>(x) * x);
    const double x3 = static_cast<float>(x2 * x);
    // With s = (1 − Tension) / 2, a Tension of 0 gives s = 0.5. The four weights sum to 1 for
    // every x. At x = 0 only wFrom is 1 and at x = 1 only wTo is, so the curve passes through both
    // keys.
    const double s = static_cast<float>((1.0 - m_CTension.GetValue()) / 2.0);
    const double wPrevious = (s * -1.0) * x3 + (s * 2.0) * x2 - s * x;
    const double wFrom = (2.0 - s) * x3 + (s - 3.0) * x2 + 1.0;
    const double wTo = (s - 2.0) * x3 + (3.0 - 2.0 * s) * x2 + s * x;
    const double wNext = s * x3 - s * x2;

    double r = static_cast<double>(previous->GetValue()) * wPrevious;
    r += static_cast<double>(from->GetValue()) * wFrom;
    r += static_cast<double>(to->GetValue()) * wTo;
    r += static_cast<double>(next->GetValue()) * wNext;
    // Unlike the linear writer, this result is not wrapped: FromReal converts the whole weighted
    // sum, truncating it for integer targets.
    TargetAs<CValue<T>>(*GetTarget()) = FromReal<T>(r);
    GetTarget()->NotifyChanged();
}

// The factory passes itself as the new controller's factory.
IEntity* CCatmullRomFactory::Create() { return new CCatmullRomController(this); }
