#pragma once

#include <string>
#include <vector>

#include "d3d9/d3d9types.h"

// The form in which shaders reach CreateVertexShader and CreatePixelShader:
// GLSL with the metadata the device needs to declare its interface, in place
// of D3D9 shader tokens. DWORDs:
//
//   version token (vs 0xFFFE0000, ps 0xFFFF0000, + major << 8 + minor;
//   tx_1_0 0x54580100), magic 'GLSL', total size in bytes,
//   inputs: count, {usage, index}..., outputs: count, {usage, index}...,
//   float, int and bool register ranges: count, {start, count}... each,
//   samplers: count, {register, type}..., flags,
//   with the flag kShaderHasConstantTable the named constants: count, then
//   each {name DWORDs, name (NUL, zero padding), file, start, count, class,
//   type, rows, columns, elements, default count, defaults...},
//   GLSL text, NUL, zero padding to a DWORD, end token 0x0000FFFF.
//
// The text is GLSL 4.50 without a #version line. It defines void _entry();
// the device adds main(), which runs _entry() and then the epilogues. The
// device declares, from the metadata:
//  - vertex inputs in_<USAGE><index> (vec4, in_POSITION0, in_TEXCOORD3 ...),
//    vertex outputs out_POSITION0 (vec4), out_PSIZE0 (float) and the values
//    passed on, out_COLOR0–1, out_TEXCOORD0–7, out_FOG0 (vec4);
//  - pixel inputs in_COLOR0–1, in_TEXCOORD0–7, in_FOG0 (vec4), in_VPOS
//    (vec2, the pixel's integer position) and in_VFACE (float, positive on
//    front faces) when the flags say so; pixel outputs out_COLOR0–3 (vec4)
//    and out_DEPTH0 (float);
//  - the register files vs_c[] (vec4), vs_i[] (ivec4), vs_b[] (bool) and
//    ps_c[], ps_i[], ps_b[], indexed by register number.
// The text declares its samplers itself, with layout(binding = unit): pixel
// sampler register r is unit r, vertex sampler register r is unit 16 + r.
namespace plat::d3d9 {

constexpr DWORD kShaderMagic = 0x4C534C47;
constexpr DWORD kShaderEndToken = 0x0000FFFF;
constexpr DWORD kVertexShaderVersionBase = 0xFFFE0000;
constexpr DWORD kPixelShaderVersionBase = 0xFFFF0000;
constexpr DWORD kTextureShaderVersion = 0x54580100;

constexpr DWORD kSampler2D = 0x10000000;
constexpr DWORD kSamplerCube = 0x18000000;
constexpr DWORD kSamplerVolume = 0x20000000;

constexpr DWORD kShaderWritesPointSize = 0x1;
constexpr DWORD kShaderWritesDepth = 0x2;
constexpr DWORD kShaderReadsVPos = 0x4;
constexpr DWORD kShaderReadsVFace = 0x8;
constexpr DWORD kShaderHasConstantTable = 0x10;

// Register files of the device.
constexpr UINT kVertexFloatRegisters = 256;
constexpr UINT kPixelFloatRegisters = 224;
constexpr UINT kIntRegisters = 16;
constexpr UINT kBoolRegisters = 16;
constexpr UINT kPixelSamplers = 16;
constexpr UINT kVertexSamplers = 4;
constexpr UINT kFirstVertexSamplerUnit = 16;

struct ShaderSemantic {
    BYTE usage;
    BYTE index;
};

struct RegisterRange {
    UINT start;
    UINT count;
};

struct ShaderSampler {
    UINT registerIndex;
    DWORD type;
};

// A named constant of a compiled function, so that its users can set it by
// name (the device ignores the table): the register file (0 float, 1 int,
// 2 bool) and registers, its type as effect parameters describe theirs
// (D3DXPARAMETER_CLASS and _TYPE numbers), and its initial value's
// components in their own type (float bits, int, bool 0/1).
struct ShaderConstant {
    std::string name;
    DWORD file = 0;
    UINT start = 0;
    UINT count = 0;
    DWORD typeClass = 0;
    DWORD type = 0;
    UINT rows = 1;
    UINT columns = 1;
    UINT elements = 0;
    std::vector<DWORD> defaults;
};

struct ShaderDesc {
    DWORD version = 0;
    std::vector<ShaderSemantic> inputs;
    std::vector<ShaderSemantic> outputs;
    std::vector<RegisterRange> floatRegisters;
    std::vector<RegisterRange> intRegisters;
    std::vector<RegisterRange> boolRegisters;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderConstant> constants;
    bool readsVPos = false;
    bool readsVFace = false;
    std::string source;

    bool IsVertexShader() const { return (version & 0xFFFF0000) == kVertexShaderVersionBase; }
    bool IsPixelShader() const { return (version & 0xFFFF0000) == kPixelShaderVersionBase; }
    UINT MajorVersion() const { return (version >> 8) & 0xFF; }
    bool Writes(BYTE usage) const;
};

// The blob; the flags come from the outputs (PSIZE, DEPTH) and the reads.
std::vector<DWORD> BuildShaderBlob(const ShaderDesc& desc);

// Reads and checks a blob: structure, register ranges inside the files,
// sampler registers and types, and semantics that have a place in GL. False
// with a reason otherwise.
bool ParseShaderBlob(const DWORD* blob, ShaderDesc& desc, std::string& error);

// The size in bytes a blob says it has (it is not checked).
UINT ShaderBlobBytes(const DWORD* blob);

}  // namespace plat::d3d9
