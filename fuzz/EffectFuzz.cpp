// The effect front end on arbitrary input: preprocessing and parsing. The
// input up to its first NUL byte is the effect file; what follows is the
// content of every file it includes, whatever the name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "EffectFuzzInclude.h"
#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxParser.h"

using namespace plat::d3dx9::fx;

namespace {

// Evaluates the shaders' arguments and indices with every parameter's
// initial value, as the later steps will.
void EvaluateShaders(const FxEffect& effect) {
    const FxNameValues values = [&effect](const std::string& name) -> std::optional<std::vector<double>> {
        for (const FxParameter& parameter : effect.parameters)
            if (parameter.name == name && parameter.initialised) return parameter.values;
        return std::nullopt;
    };
    auto evaluate = [&values](const FxShader& shader) {
        try {
            for (const FxArgument& argument : shader.arguments) Evaluate(argument.expression, values);
            if (shader.indexed) Evaluate(shader.index, values);
        } catch (const std::invalid_argument&) {
        }
    };
    for (const FxParameter& parameter : effect.parameters)
        for (const FxShader& shader : parameter.shaders) evaluate(shader);
    for (const FxTechnique& technique : effect.techniques)
        for (const FxPass& pass : technique.passes)
            for (const FxState& state : pass.states) evaluate(state.shader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    AnyInclude include(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    try {
        EvaluateShaders(ReadEffect("fuzz.fx", input.substr(0, split), &include));
    } catch (const FxError&) {
    }
    // Every include opened was closed, also after an error.
    if (include.Open() != 0) __builtin_trap();
    return 0;
}
