/*
 * Implements the mixer for int and float values. The constructor fills the operand and operation
 * enums and groups the parameters into two gizmos. Each Update picks both operands through
 * Operand, weights them with Weighted, merges them with the Combine overload for the value type,
 * and writes the result into the target before notifying it.
 */
#include "Controllers/CMixerController.h"

#include <climits>

using namespace Controllers;
using Kabelwurm::Data::CKWType;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::IEntityFactory;

namespace {

// The values follow the order in which the constructor adds the names, so each enum value is also
// the selector's index.
enum EOperand { kSourceVal, kDstVal, kZero, kOne, kWeight };
enum EOperation { kAdd, kSub, kMul, kDiv, kMin, kMax };

// The weighted operand: the product in double, then the mixer's type (the
// int mixer truncates toward zero).
template <class T>
T Weighted(double weight, T operand) {
    return FromReal<T>(weight * static_cast<float>(operand));
}

// Add, Sub and Mul use unsigned arithmetic so that overflow wraps modulo 2^32 instead of being
// undefined; for example, INT_MAX + 1 gives INT_MIN. Any unknown operation falls back to Add.
int Combine(int operation, int a, int b) {
    const auto ua = static_cast<unsigned int>(a);
    const auto ub = static_cast<unsigned int>(b);
    switch (operation) {
        case kSub:
            return static_cast<int>(ua - ub);
        case kMul:
            return static_cast<int>(ua * ub);
        case kDiv:
            // The one quotient beyond 32 bits wraps back to a.
            if (b == 0) return 0;
            // Negating through unsigned avoids the undefined INT_MIN / -1 that a / b would
            // evaluate.
            return b == -1 ? static_cast<int>(0u - ua) : a / b;
        case kMin:
            return a <= b ? a : b;
        case kMax:
            return a >= b ? a : b;
        default:
            return static_cast<int>(ua + ub);
    }
}

// Results are computed in double and rounded to float once, and dividing by zero gives 0 rather
// than infinity.
float Combine(int operation, float a, float b) {
    const double da = a;
    const double db = b;
    switch (operation) {
        case kSub:
            return static_cast<float>(da - db);
        case kMul:
            return static_cast<float>(da * db);
        case kDiv:
            return b == 0.0f ? 0.0f : static_cast<float>(da / db);
        case kMin:
            return a <= b ? a : b;
        case kMax:
            return a >= b ? a : b;
        default:
            return static_cast<float>(da + db);
    }
}

}  // namespace

template <class V>
CMixerController<V>::CMixerController(IEntityFactory* factory)
    : Kabelwurm::DemoSys::CKWController<CMixerController<V>>(factory) {
    this->m_CSupportedTypes.PushBack(CKWType<V>::Instance());

    int operand = kSourceVal;
    for (const char* name : {"SourceVal", "DstVal", "Zero", "One", "Weight"}) m_CSrc1Op.Add(operand++, name);
    // The second selector gets the same five names and then defaults to DstVal.
    m_CSrc2Op = m_CSrc1Op;
    m_CSrc2Op.SetValue(kDstVal);
    int operation = kAdd;
    for (const char* name : {"Add", "Sub", "Mul", "Div", "Min", "Max"}) m_CMixingOp.Add(operation++, name);

    auto* basic = new CKWGizmo("Basic Parameters");
    GetParamBlock()->Add(basic);
    basic->Add(new CKWParam(&m_CSrc1, "Src1"));
    basic->Add(new CKWParam(&m_CSrc2, "Src2"));
    basic->Add(new CKWParam(&m_CWeight, "Weight", "[0.0,1.0]"));
    auto* modi = new CKWGizmo("Modi");
    GetParamBlock()->Add(modi);
    modi->Add(new CKWParam(&m_CSrc1Op, "Src1 Op"));
    modi->Add(new CKWParam(&m_CSrc2Op, "Src2 Op"));
    modi->Add(new CKWParam(&m_CMixingOp, "Mixing Op"));
}

template <class V>
typename CMixerController<V>::T CMixerController<V>::Operand(const Kabelwurm::Data::CKWEnum& selector) const {
    switch (selector.GetValue()) {
        case kSourceVal:
            return m_CSrc1.GetValue();
        case kDstVal:
            return m_CSrc2.GetValue();
        case kZero:
            return T(0);
        case kOne:
            return T(1);
        default:
            // Weight as an operand passes through FromReal, so the int mixer sees 0 for any weight
            // below 1.
            return FromReal<T>(m_CWeight.GetValue());
    }
}

template <class V>
bool CMixerController<V>::Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) {
    CKWParam* target = this->GetTarget();
    if (target == nullptr || !CKWType<V>::Instance()->IsSameType(*target->GetObj()->GetType())) return true;
    const double weight = m_CWeight.GetValue();
    // With a Weight of 0.25, SourceVal 8 and DstVal 4 as floats, a is 0.75*8 = 6 and b is 0.25*4 =
    // 1, so Add gives 7. For int, 0.75*5 = 3.75 becomes 3.
    const T a = Weighted(1.0 - weight, Operand(m_CSrc1Op));
    const T b = Weighted(weight, Operand(m_CSrc2Op));
    TargetAs<V>(*target) = Combine(m_CMixingOp.GetValue(), a, b);
    target->NotifyChanged();
    return true;
}

// These are the only instantiations that the header's extern declarations promise.
template class CMixerController<CIntValue>;
template class CMixerController<CFloatValue>;
