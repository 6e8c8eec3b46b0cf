// The whole effect pipeline on arbitrary input: preprocessing, parsing, and
// the translation of every shader of every pass and shader parameter into
// GLSL through glslang, SPIRV-Tools and SPIRV-Cross. The input up to its
// first NUL byte is the effect file; what follows is the content of every
// file it includes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "EffectFuzzInclude.h"
#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxParser.h"
#include "d3dx9/fx/FxTranslator.h"

using namespace plat::d3dx9::fx;

namespace {

void Translate(const FxEffect& effect, const FxShader& shader, const std::string& pass) {
    if (shader.kind != FxShader::Kind::Compile && shader.kind != FxShader::Kind::Asm) return;
    try {
        TranslateShader(effect, shader, pass);
    } catch (const FxError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    AnyInclude include(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    FxEffect effect;
    try {
        effect = ReadEffect("fuzz.fx", input.substr(0, split), &include);
    } catch (const FxError&) {
        return 0;
    }
    for (const FxParameter& parameter : effect.parameters)
        for (const FxShader& shader : parameter.shaders) Translate(effect, shader, parameter.name);
    for (const FxTechnique& technique : effect.techniques)
        for (const FxPass& pass : technique.passes)
            for (const FxState& state : pass.states) Translate(effect, state.shader, pass.name);
    return 0;
}
