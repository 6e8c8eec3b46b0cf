#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::d3dx9::fx {

// An expression of an effect file outside function bodies: initial values,
// annotation values, state values, compile arguments and shader indices.
struct FxExpression {
    enum class Kind {
        Number,    // text: the spelling, number: its value
        Boolean,   // true or false, number: 1 or 0
        String,    // text: the value
        Name,      // text: the name
        Unary,     // text: the operator; operands: 1
        Binary,    // text: the operator; operands: 2
        Select,    // a ? b : c; operands: 3
        Call,      // text: a function or type name; operands: the arguments
        Index,     // operands: the array and the index
        Member,    // text: the member or swizzle; operands: 1
        List,      // { ... }; operands: the elements
    };

    Kind kind = Kind::Number;
    std::string text;
    double number = 0;
    std::vector<FxExpression> operands;
};

// Values of names: a parameter's value or a state's value name, or nothing
// when the name is unknown.
using FxNameValues = std::function<std::optional<std::vector<double>>(const std::string& name)>;

// The components of a constant expression, constructors and lists flattened
// in order; an operator between a scalar and a vector applies to every
// component. Throws std::invalid_argument with the reason when the
// expression is not constant (an unknown name, a call, a string, a division
// by zero) or its operands do not match.
std::vector<double> Evaluate(const FxExpression& expression, const FxNameValues& names);

}  // namespace plat::d3dx9::fx
