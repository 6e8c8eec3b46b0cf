#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "d3d9/ShaderBlob.h"
#include "d3dx9/fx/FxEffect.h"

namespace plat::d3dx9::fx {

// Limits on what is handed to the shader compiler, so that hostile effect
// files cannot make it run long or allocate much: the tokens of one stage's
// source, bracket nesting and array sizes written in shader code.
struct FxTranslationLimits {
    static constexpr size_t kTokens = 1 << 16;
    static constexpr int kNesting = 32;
    static constexpr double kLargestArray = 1024;
};

// The device's register files a parameter can live in: float4 registers
// (c), int4 registers (i, loop counts) and single bools (b, branches).
enum class FxRegisterFile { Float, Int, Bool };

// Where a parameter lives in a translated stage.
struct FxConstantBinding {
    size_t parameter = 0;
    UINT start = 0;
    UINT count = 0;
    FxRegisterFile file = FxRegisterFile::Float;
};

struct FxSamplerBinding {
    size_t parameter = 0;
    UINT registerIndex = 0;
    DWORD type = d3d9::kSampler2D;
};

// A member of a structure that holds values, as a structure parameter lies
// in float registers: every member starts a register; a vector or scalar
// takes one, a matrix one per column (per row when row-major), an array one
// per element; structure members are laid out in place, element by
// element.
struct FxStructLeaf {
    // From the structure: ".colour", ".inner.x", ".lights[1].range".
    std::string path;
    FxTypeDesc type;
    UINT elements = 0;
    // The first component in the structure's values (members in order,
    // matrices row by row) and the first register from the structure's.
    size_t component = 0;
    UINT registerOffset = 0;
};

struct FxStructLayout {
    std::vector<FxStructLeaf> leaves;
    // Components and registers of the whole structure.
    size_t components = 0;
    UINT registers = 0;
};

// The layout of a structure; nesting deeper than 8, layouts of more than
// 4096 registers or leaves, and undefined structures are refused with an
// FxError at the given position.
FxStructLayout StructLayout(const FxEffect& effect, const std::string& name, const FxPosition& at);

// One stage of one pass, in the form the device takes.
struct FxTranslatedShader {
    d3d9::ShaderDesc desc;
    std::vector<DWORD> blob;
    std::vector<FxConstantBinding> constants;
    std::vector<FxSamplerBinding> samplers;
    // The HLSL handed to glslang (for tests and diagnostics).
    std::string hlsl;
};

// Translates a compile shader of a pass (vertex or pixel stage by the
// profile) into GLSL and metadata: the source pruned to the entry's call
// tree, a wrapper that reads and writes every value by semantic, one
// register per parameter start in declaration order (register clauses of
// the stage honoured; register(iN) puts an int into the integer registers,
// and scalar bools live in the bool registers), samplers with their dimensions, private versions of
// lit, fmod, matrix lerp and noise. pass names the pass in errors. Throws
// FxError with the file and line of the fault.
FxTranslatedShader TranslateShader(const FxEffect& effect, const FxShader& shader, const std::string& pass);

// True for vs_* profiles, false for ps_* and tx_1_0; FxError otherwise.
bool IsVertexProfile(const FxShader& shader);
// True for tx_1_0; FxError for an unknown profile.
bool IsTextureProfile(const FxShader& shader);

}  // namespace plat::d3dx9::fx
