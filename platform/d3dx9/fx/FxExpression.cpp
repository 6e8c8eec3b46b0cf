/*
 * Reduces a parsed effect expression to a flat list of double components while the effect is read.
 * Evaluate recurses over the operand tree. It asks the caller's callback for the value of each
 * name. It combines the two sides of a binary operator component by component through Apply,
 * spreading a scalar side over every component. It concatenates the parts of type-constructor
 * calls and brace lists. Bit operators first turn each double into a 32-bit pattern through Bits.
 * Every failure leaves as std::invalid_argument with the reason, so the caller can attach a
 * position.
 */
#include "d3dx9/fx/FxExpression.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace plat::d3dx9::fx {
namespace {

// Limits the components one expression may produce.
constexpr size_t kLargestValue = 1 << 16;

// A numeric type's name: float, float3, float4x3, vector, matrix ...
bool IsConstructor(const std::string& name) {
    // Apart from "vector" and "matrix", a name counts only as a scalar base followed by nothing,
    // one size 1–4, or size 'x' size. For example, "float4x3" leaves 3 characters and passes,
    // "float" leaves 0 and passes, and "float5" fails. The prefix is compared first, so the
    // subtraction for rest cannot wrap.
    if (name == "vector" || name == "matrix") return true;
    auto size = [&name](size_t at) { return at < name.size() && name[at] >= '1' && name[at] <= '4'; };
    for (const std::string base : {"float", "half", "double", "int", "uint", "bool", "dword"}) {
        if (name.compare(0, base.size(), base) != 0) continue;
        const size_t rest = name.size() - base.size();
        const size_t at = base.size();
        if (rest == 0 || (rest == 1 && size(at)) || (rest == 3 && size(at) && name[at + 1] == 'x' && size(at + 2))) return true;
    }
    return false;
}

// The negated range test also rejects NaN, because every comparison with NaN is false. Negative
// values go through int64 and wrap to their two's-complement pattern, so -1 gives 4294967295.
// Other values truncate toward zero, so 3.7 gives 3.
uint32_t Bits(double value) {
    if (!(value >= -2147483648.0 && value < 4294967296.0)) throw std::invalid_argument("value out of range for a bit operation");
    return value < 0 ? static_cast<uint32_t>(static_cast<int64_t>(value)) : static_cast<uint32_t>(value);
}

// Comparisons and logical operators yield 1 or 0 through bool-to-double conversion. The shift
// count is masked to 0–31, so 1 << 33 gives 2. The shifted value stays within 32 bits, so
// 2147483648 << 1 gives 0.
double Apply(const std::string& op, double a, double b) {
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "/" || op == "%") {
        if (b == 0) throw std::invalid_argument("division by zero");
        return op == "/" ? a / b : std::fmod(a, b);
    }
    if (op == "|") return Bits(a) | Bits(b);
    if (op == "&") return Bits(a) & Bits(b);
    if (op == "^") return Bits(a) ^ Bits(b);
    if (op == "<<") return static_cast<double>(static_cast<uint32_t>(Bits(a) << (Bits(b) & 31)));
    if (op == ">>") return Bits(a) >> (Bits(b) & 31);
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    if (op == "&&") return a != 0 && b != 0;
    if (op == "||") return a != 0 || b != 0;
    throw std::invalid_argument("operator '" + op + "' is not constant");
}

}  // namespace

// Number and Boolean nodes yield one component each. A null callback means no name is known, so
// every Name fails.
std::vector<double> Evaluate(const FxExpression& expression, const FxNameValues& names) {
    using Kind = FxExpression::Kind;
    switch (expression.kind) {
        case Kind::Number:
        case Kind::Boolean: return {expression.number};
        case Kind::String: throw std::invalid_argument("a string is not a number");
        case Kind::Name: {
            std::optional<std::vector<double>> value = names ? names(expression.text) : std::nullopt;
            if (!value) throw std::invalid_argument("'" + expression.text + "' is not a constant");
            return *value;
        }
        // The operator is applied to each component separately: '!' maps 0 to 1 and anything else
        // to 0, and '~' complements the 32-bit pattern, so ~0 gives 4294967295.
        case Kind::Unary: {
            std::vector<double> value = Evaluate(expression.operands[0], names);
            for (double& v : value) {
                if (expression.text == "-") v = -v;
                else if (expression.text == "!") v = v == 0;
                else if (expression.text == "~") v = static_cast<uint32_t>(~Bits(v));
            }
            return value;
        }
        case Kind::Binary: {
            const std::vector<double> a = Evaluate(expression.operands[0], names);
            const std::vector<double> b = Evaluate(expression.operands[1], names);
            // Sizes must match unless one side has a single component, which is then reused for
            // every index. For example, {1,2,3} * 2 gives {2,4,6}, while a 2-component side
            // against a 3-component side throws.
            if (a.size() != b.size() && a.size() != 1 && b.size() != 1)
                throw std::invalid_argument("operands of '" + expression.text + "' have " + std::to_string(a.size()) + " and " +
                                            std::to_string(b.size()) + " components");
            std::vector<double> value(std::max(a.size(), b.size()));
            for (size_t i = 0; i < value.size(); ++i)
                value[i] = Apply(expression.text, a[a.size() == 1 ? 0 : i], b[b.size() == 1 ? 0 : i]);
            return value;
        }
        case Kind::Select: {
            const std::vector<double> condition = Evaluate(expression.operands[0], names);
            if (condition.size() != 1) throw std::invalid_argument("the condition of '?' is not a scalar");
            // Only the chosen branch is evaluated, so the other branch may hold names or calls
            // that are not constant.
            return Evaluate(expression.operands[condition[0] != 0 ? 1 : 2], names);
        }
        case Kind::Call:
            // Only numeric type constructors fold, and only by flattening their arguments. For
            // example, float3(1, float2(2, 3)) gives {1,2,3}. The argument count is not checked
            // against the type here.
            if (!IsConstructor(expression.text)) throw std::invalid_argument("call of '" + expression.text + "' is not constant");
            [[fallthrough]];
        case Kind::List: {
            std::vector<double> value;
            for (const FxExpression& operand : expression.operands) {
                const std::vector<double> part = Evaluate(operand, names);
                // The size is checked before each append, so no value grows past kLargestValue
                // components.
                if (value.size() + part.size() > kLargestValue) throw std::invalid_argument("value is too large");
                value.insert(value.end(), part.begin(), part.end());
            }
            return value;
        }
        // Index and Member leave the switch and reach the final throw, like any unlisted kind.
        case Kind::Index:
        case Kind::Member: break;
    }
    throw std::invalid_argument("expression is not constant");
}

}  // namespace plat::d3dx9::fx
