// The whole effect pipeline on arbitrary input: preprocessing, parsing, and
// the translation of every shader of every pass and shader parameter, and of
// every texture function that a texture's "function" annotation names, into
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

// The function of the name compiled for tx_1_0, as a procedural texture's
// fill compiles it; a name the file does not hold compiles nothing.
void TranslateTextureFunction(const FxEffect& effect, const std::string& name) {
    for (const FxCode& code : effect.code) {
        if (code.kind != FxCode::Kind::Function || code.name != name) continue;
        FxShader shader;
        shader.kind = FxShader::Kind::Compile;
        shader.profile = "tx_1_0";
        shader.entry = code.name;
        shader.position = code.position;
        Translate(effect, shader, code.name);
        return;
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
    for (const FxParameter& parameter : effect.parameters) {
        for (const FxShader& shader : parameter.shaders) Translate(effect, shader, parameter.name);
        for (const FxAnnotation& annotation : parameter.annotations)
            if (annotation.name == "function") TranslateTextureFunction(effect, annotation.string);
    }
    for (const FxTechnique& technique : effect.techniques)
        for (const FxPass& pass : technique.passes)
            for (const FxState& state : pass.states) Translate(effect, state.shader, pass.name);
    return 0;
}
