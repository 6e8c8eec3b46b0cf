#pragma once

#include <string>
#include <vector>

namespace plat::d3dx9::fx {

// A sampler of a compiled stage: the binding its register clause gave and
// the dimension of its GLSL type.
struct FxGlslSampler {
    unsigned binding = 0;
    enum class Dimension { Tex2D, Cube, Volume } dimension = Dimension::Tex2D;
};

// The bindings of the constant blocks, one per register file: the block of
// a binding is flattened into that file's register array.
constexpr unsigned kFloatRegisterBlock = 0;
constexpr unsigned kIntRegisterBlock = 1;
constexpr unsigned kBoolRegisterBlock = 2;

// How the GLSL text names what the stage reads and writes: an interface
// variable at a location, a sampler binding and its unit.
struct FxGlslNames {
    std::vector<std::pair<unsigned, std::string>> inputs;
    std::vector<std::pair<unsigned, std::string>> outputs;
    // The register arrays the constant blocks are flattened into: floats
    // (vs_c, ps_c), ints (vs_i, ps_i) and bools (vs_b, ps_b). The bools
    // arrive as bool[] but the flattened block reads uvec4 registers, so
    // the text keeps a private uvec4 copy that _entry() fills first.
    std::string registers;
    std::string intRegisters;
    std::string boolRegisters;
    // Sampler binding → (name, unit).
    std::vector<std::pair<unsigned, std::pair<std::string, unsigned>>> samplers;
};

struct FxGlslResult {
    // GLSL 4.50 without #version, interface and register declarations: the
    // entry point is void _entry().
    std::string glsl;
    std::vector<FxGlslSampler> samplers;
};

// A compilation failure: the line of the HLSL text (0 when none applies)
// and the compiler's message.
struct FxGlslFailure {
    int line = 0;
    std::string text;
};

// Compiles DX9-style HLSL with glslang's HLSL front end (DX9-compatible
// mode, 16-bit types off) to SPIR-V, legalises and validates it, and turns
// it into GLSL with SPIRV-Cross: debug names dropped, interface variables,
// samplers and the constant blocks named as names says, each block
// flattened into its register array, and the declarations of the interface
// variables and the register array removed (the device declares them).
// entry is the HLSL function to compile. The front end runs in a child
// process: a shader that crashes it fails like one that does not compile.
// False with failure filled in.
bool CompileHlslToGlsl(const std::string& hlsl, bool vertex, const std::string& entry, const FxGlslNames& names,
                       FxGlslResult& result, FxGlslFailure& failure);

// Only glslang and SPIRV-Cross, with their default settings and in this
// process: HLSL to GLSL. The baseline of the translation benchmark.
bool CompileHlslPlain(const std::string& hlsl, bool vertex, const std::string& entry, std::string& glsl);

}  // namespace plat::d3dx9::fx
