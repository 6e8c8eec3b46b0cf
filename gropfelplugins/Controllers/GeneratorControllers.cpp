/*
 * Sine, incoherent noise and Perlin noise controllers share CGeneratorController. Its Update hands
 * the time in milliseconds to the derived class's Compute through a static cast, then passes the
 * float result to the writer SetTarget picked for the target's type. A derived class adds only
 * Compute and any extra parameters. The base's members are defined here, so it is instantiated
 * explicitly for each of the three controllers to match the extern declarations. Both noise
 * controllers read one shared permutation table, indexed by the integer step of Frequency × time.
 */
#include "Controllers/GeneratorControllers.h"

#include <cmath>

using namespace Controllers;
using Kabelwurm::Data::CKWType;
using Kabelwurm::Data::KWTruncateLow32;
using Kabelwurm::DemoSys::IEntityFactory;

namespace {

// The permutation of 0 to 255 of the reference implementation of improved
// Perlin noise.
const int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// 1/255 in single precision, the scale from table entries to [0, 1].
const double kInverse255 = 1.0f / 255.0f;

// π in single precision, as the sine's phase arithmetic takes it.
const double kPi = 3.14159265358979323846f;

// The table index of a step; steps beyond the int range wrap as the int
// conversion does.
unsigned int Index(double step) { return KWTruncateLow32(step) & 255; }

}  // namespace

template <class T>
CGeneratorController<T>::CGeneratorController(IEntityFactory* factory) : Kabelwurm::DemoSys::CKWController<T>(factory) {
    ListTypes(this->m_CSupportedTypes, Choices());
    GetParamBlock()->Add(new CKWParam(&m_CFrequency, "Frequency", "[0.01,1000.0]"));
    GetParamBlock()->Add(new CKWParam(&m_CAmplitude, "Amplitude", "[0.0,100000.0]"));
    GetParamBlock()->Add(new CKWParam(&m_CMinValue, "Min Value"));
}

template <class T>
const typename CGeneratorController<T>::CChoices& CGeneratorController<T>::Choices() {
    static const CChoices s_choices = {
        {CKWType<CIntValue>::Instance(), &CGeneratorController::Write<int>},
        {CKWType<CUIntValue>::Instance(), &CGeneratorController::Write<unsigned int>},
        {CKWType<CFloatValue>::Instance(), &CGeneratorController::Write<float>},
    };
    return s_choices;
}

template <class T>
void CGeneratorController<T>::SetTarget(CKWParam* target) {
    Kabelwurm::DemoSys::CKWController<T>::SetTarget(target);
    const auto* choice = ChooseWriter(target, Choices());
    m_fCalc = choice != nullptr ? choice->writer : nullptr;
}

template <class T>
bool CGeneratorController<T>::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    // T must derive from this class and define Compute. The call is resolved at compile time, not
    // through a virtual function.
    if (m_fCalc != nullptr) (this->*m_fCalc)(static_cast<const T*>(this)->Compute(time.Get()));
    return true;
}

template <class T>
template <class V>
void CGeneratorController<T>::Write(float v) {
    CKWParam& target = *this->GetTarget();
    // The sum is formed in double and converted once: v = -0.55, Amplitude 10 and Min Value 0 give
    // -5.5, which becomes -5 in an int target.
    TargetAs<CValue<V>>(target) =
        FromReal<V>(v * static_cast<double>(m_CAmplitude.GetValue()) + m_CMinValue.GetValue());
    target.NotifyChanged();
}

template class CGeneratorController<CSineController>;
template class CGeneratorController<CNoiseController>;
template class CGeneratorController<CPerlinNoiseController>;

CSineController::CSineController(IEntityFactory* factory) : CGeneratorController(factory) {
    GetParamBlock()->Add(new CKWParam(&m_CPhase, "Phase", "[0,360]"));
}

float CSineController::Compute(int time) const {
    // Frequency is in cycles per second and time in milliseconds: at 1 Hz and 250 ms the angle is
    // π/2. Phase is turned from degrees to radians before it is added.
    const double angle = 2.0 * m_CFrequency.GetValue() * time * kPi / 1000.0;
    return static_cast<float>(std::sin(m_CPhase.GetValue() / 180.0 * kPi + angle));
}

float CNoiseController::Compute(int time) const {
    // One step lasts 1000 / Frequency ms: at 2 Hz, time 1700 gives 3.4 and so entry 3, which is
    // held until 2000 ms.
    const unsigned int index = Index(m_CFrequency.GetValue() * static_cast<double>(time) / 1000.0);
    return static_cast<float>(kPermutation[index] * kInverse255);
}

float CPerlinNoiseController::Compute(int time) const {
    // This uses the same step scale as the incoherent noise, so both controllers move to a new
    // entry at the same times.
    return PerlinNoise1D(static_cast<float>(m_CFrequency.GetValue() * static_cast<double>(time) / 1000.0));
}

// The fraction of x within its step, smoothed, blends the step's entry with
// the next one's (after 255 comes 0). An infinite x (a frequency far beyond
// its range) has no fraction and gives its step's entry.
float PerlinNoise1D(float x) {
    const double step = std::trunc(x);
    const unsigned int index = Index(step);
    const int first = kPermutation[index];
    const int second = kPermutation[(index + 1) & 255];
    const auto f = std::isfinite(x) ? static_cast<float>(x - step) : 0.0f;
    // The smoothstep 3f² − 2f³ has zero slope at both ends, so the curve has no kinks at step
    // boundaries. x = 3.25 gives f = 0.25 and s = 0.15625, a blend 15.6% of the way from entry 3
    // to entry 4.
    const auto s = static_cast<float>((static_cast<double>(f) * f) * (3.0 - 2.0 * f));
    return static_cast<float>((first + (second - first) * static_cast<double>(s)) * kInverse255);
}
