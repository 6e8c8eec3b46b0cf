/*
 * Tests read an effect with ReadEffect and take the shader of one stage from the first technique's
 * pass. They translate it with TranslateShader and inspect the result through desc: semantics,
 * float, int and bool register ranges, samplers, version and flags. They also inspect the
 * generated hlsl text and the blob, which must parse back through ParseShaderBlob to the same
 * source. Two parameterized suites run tables of metadata cases and refusal cases; each refusal
 * must throw FxError naming test.fx and an expected line. Formatting helpers turn result vectors
 * into short strings, so one EXPECT_EQ compares a whole list in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/ShaderBlob.h"
#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxParser.h"
#include "d3dx9/fx/FxTranslator.h"

// The translation of effect shaders into the device's form: the interface
// by semantic, the register plan, sampler dimensions, and the refusals of
// what the compiler must not see, each naming file and line.

namespace {

using namespace plat::d3dx9::fx;
using plat::d3d9::RegisterRange;
using plat::d3d9::ShaderDesc;
using plat::d3d9::ShaderSampler;
using plat::d3d9::ShaderSemantic;

// The shader of a stage in the first technique's pass.
const FxShader& PassShader(const FxEffect& effect, FxStateKind kind, size_t pass = 0) {
    // at() throws std::out_of_range if the technique or pass is missing, and a pass without the
    // stage throws runtime_error, so a bad test source fails loudly instead of yielding an empty
    // shader.
    for (const FxState& state : effect.techniques.at(0).passes.at(pass).states)
        if (state.kind == kind) return state.shader;
    throw std::runtime_error("no shader");
}

FxTranslatedShader Translate(const std::string& source, FxStateKind kind) {
    const FxEffect effect = ReadEffect("test.fx", source, nullptr);
    // The reference from PassShader points into effect, which lives until TranslateShader returns.
    // "P0" is the pass name quoted in messages such as the assembly refusal.
    return TranslateShader(effect, PassShader(effect, kind), "P0");
}

std::string Semantics(const std::vector<ShaderSemantic>& semantics) {
    std::string text;
    for (const ShaderSemantic& semantic : semantics)
        text += std::to_string(semantic.usage) + "/" + std::to_string(semantic.index) + " ";
    return text;
}

std::string Ranges(const std::vector<RegisterRange>& ranges, char file = 'c') {
    std::string text;
    for (const RegisterRange& range : ranges)
        text += file + std::to_string(range.start) + "+" + std::to_string(range.count) + " ";
    return text;
}

std::string Samplers(const std::vector<ShaderSampler>& samplers) {
    std::string text;
    for (const ShaderSampler& sampler : samplers) {
        // Any type other than cube or volume prints as 2d.
        const char* type = sampler.type == plat::d3d9::kSamplerCube     ? "cube"
                           : sampler.type == plat::d3d9::kSamplerVolume ? "volume"
                                                                        : "2d";
        text += "s" + std::to_string(sampler.registerIndex) + ":" + type + " ";
    }
    return text;
}

struct MetadataCase {
    const char* name;
    const char* source;
    FxStateKind stage;
    // "usage/index " lists (POSITION 0, TEXCOORD 5, COLOR 10, PSIZE 4,
    // DEPTH 12), register ranges, samplers.
    const char* inputs;
    const char* outputs;
    const char* registers;
    const char* samplers;
    // A shader version token: 0xFFFE in the high word for vertex shaders and 0xFFFF for pixel
    // shaders, then major and minor version, so 0xFFFE0101 is vs_1_1.
    DWORD version;
    // Left empty by cases that declare no int or bool constants.
    const char* intRegisters = "";
    const char* boolRegisters = "";
};

const MetadataCase kMetadataCases[] = {
    {"StructsAndArraysByLeaf", R"(
struct VIn { float3 normal : NORMAL; float4 position : POSITION; };
struct VOut { float4 c : COLOR1; float4 p : POSITION; float2 uv[2] : TEXCOORD1; float size : PSIZE; };
VOut VS(VIn v, float2 uv : TEXCOORD3) {
    VOut o; o.p = v.position; o.c = float4(v.normal, 1); o.uv[0] = uv; o.uv[1] = uv * 2; o.size = 3; return o; }
technique T { pass P0 { VertexShader = compile vs_1_1 VS(); } }
)", FxStateKind::VertexShader, "3/0 0/0 5/3 ", "10/1 0/0 5/1 5/2 4/0 ", "", "", 0xFFFE0101},
    {"SemanticOnAStructNumbersItsMembers", R"(
struct Pair { float4 a; float4 b; };
float4 PS(Pair p : TEXCOORD2, out float4 second : COLOR1) : COLOR0 { second = p.a; return p.b; }
technique T { pass P0 { PixelShader = compile ps_3_0 PS(); } }
)", FxStateKind::PixelShader, "5/2 5/3 ", "10/1 10/0 ", "", "", 0xFFFF0300},
    {"RegistersInDeclarationOrderAroundFixedOnes", R"(
float4 A;
float4x4 B : register(vs, c10) : register(ps, c0);
row_major float4x3 C;
float4x3 D;
float E[3];
float Unused;
int Count;
float4 VS(float4 p : POSITION) : POSITION {
    return A + mul(p, B) + float4(mul(p, C), 0) + float4(mul(p, D), 0) * E[2] * Count; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader, "0/0 ", "0/0 ", "c0+1 c1+4 c5+3 c8+1 c10+4 c14+3 ", "", 0xFFFE0200},
    {"IntAndBoolRegistersOfTheirOwn", R"(
float4 Colour;
int4 Lights : register(i2);
int Count : register(vs, i0) : register(ps, c5);
int Plain;
bool Shadow;
bool Fog : register(b3);
bool Flags[2];
bool4 Mask;
bool InFloats : register(c9);
float4 VS(float4 p : POSITION) : POSITION {
    float4 o = p * Colour * Plain;
    for (int i = 0; i < Count; i++) o += Lights;
    if (Shadow) o.x += 1;
    if (Fog || Flags[1] || InFloats) o.y += 1;
    return o * float4(Mask); }
technique T { pass P0 { VertexShader = compile vs_3_0 VS(); } }
)", FxStateKind::VertexShader, "0/0 ", "0/0 ", "c0+1 c1+1 c2+1 c9+1 ", "", 0xFFFE0300, "i0+1 i2+1 ", "b0+1 b1+2 b3+1 "},
    {"StructuresMemberByMember", R"(
struct Inner { float2 uv; bool on; };
struct Lamp { float3 colour; float4x4 m; row_major float3x4 r; float w[2]; Inner inner; };
float4 Before;
Lamp L;
Lamp Two[2] : register(c40);
float4 After;
float4 VS(float4 p : POSITION) : POSITION {
    return Before + float4(L.colour, 1) + mul(p, L.m) + float4(mul(L.r, p), 0) * L.w[1] * L.inner.on
         + Two[1].inner.uv.xyxy + After; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader, "0/0 ", "0/0 ", "c0+1 c1+12 c13+1 c40+24 ", "", 0xFFFE0200},
    {"SamplerDimensionsFromTexturesAndReads", R"(
textureCUBE Sky;
texture Plain;
sampler Env = sampler_state { Texture = <Sky>; };
sampler ByUse { Texture = <Plain>; };
sampler2D Fixed : register(s3);
sampler2D Unread;
float4 PS(float3 d : TEXCOORD0) : COLOR {
    return texCUBE(Env, d) + texCUBE(ByUse, d) + tex2D(Fixed, d.xy); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "5/0 ", "10/0 ", "", "s3:2d s0:cube s1:cube ", 0xFFFF0200},
    {"PixelPositionFaceAndDepth", R"(
void PS(float2 pixel : VPOS, float face : VFACE, out float4 c : COLOR, out float depth : DEPTH) {
    c = float4(pixel, face, 1); depth = 0.5; }
technique T { pass P0 { PixelShader = compile ps_3_0 PS(); } }
)", FxStateKind::PixelShader, "", "10/0 12/0 ", "", "", 0xFFFF0300},
};

// Fixture for the metadata table; each case runs DescribesTheStage once.
class FxTranslatorMetadata : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(FxTranslatorMetadata, DescribesTheStage) {
    const MetadataCase& c = GetParam();
    const FxTranslatedShader shader = Translate(c.source, c.stage);
    EXPECT_EQ(Semantics(shader.desc.inputs), c.inputs);
    EXPECT_EQ(Semantics(shader.desc.outputs), c.outputs);
    // Allocation is first-fit in declaration order around fixed registers. B is fixed at c10–c13.
    // Row-major float4x3 C needs 4 rows (c1+4), and column-major D needs 3 columns (c5+3). E needs
    // 3 registers but only c8–c9 are free before B, so the one-register int Count takes c8 and E
    // goes to c14. Unused is left out.
    EXPECT_EQ(Ranges(shader.desc.floatRegisters), c.registers);
    EXPECT_EQ(Ranges(shader.desc.intRegisters, 'i'), c.intRegisters);
    // Only constants given an explicit b register or left unplaced plain bool scalars and arrays
    // appear here. Bool4 Mask and InFloats, placed at c9, land in float registers, as do ints
    // without an i register.
    EXPECT_EQ(Ranges(shader.desc.boolRegisters, 'b'), c.boolRegisters);
    // In the sampler case, Fixed keeps s3 and is listed first. Env and ByUse take s0 and s1 and
    // are cube samplers: Env from its textureCUBE, and ByUse from its texCUBE read, since its
    // texture is untyped. Unread gets no register.
    EXPECT_EQ(Samplers(shader.desc.samplers), c.samplers);
    EXPECT_EQ(shader.desc.version, c.version);
    // The blob reads back as the device will read it.
    ShaderDesc parsed;
    std::string error;
    // On failure the parser's error and the generated source are printed to help diagnose it.
    ASSERT_TRUE(plat::d3d9::ParseShaderBlob(shader.blob.data(), parsed, error)) << error << "\n" << shader.desc.source;
    EXPECT_EQ(parsed.source, shader.desc.source);
    // The generated source must define void _entry(), the function the device is expected to run.
    EXPECT_NE(shader.desc.source.find("void _entry()"), std::string::npos);
}

// Test names come from the case names, so these must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, FxTranslatorMetadata, ::testing::ValuesIn(kMetadataCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FxTranslator, FlagsPixelPositionAndFace) {
    // Indexes 6 and 5 of kMetadataCases are the VPOS/VFACE case and the sampler case; reordering
    // the table changes what this test checks.
    const FxTranslatedShader shader = Translate(kMetadataCases[6].source, FxStateKind::PixelShader);
    EXPECT_TRUE(shader.desc.readsVPos);
    EXPECT_TRUE(shader.desc.readsVFace);
    const FxTranslatedShader plain = Translate(kMetadataCases[5].source, FxStateKind::PixelShader);
    EXPECT_FALSE(plain.desc.readsVPos);
    EXPECT_FALSE(plain.desc.readsVFace);
}

// A texture shader is a pixel program fed the texel position and size
// through the first two coordinate sets.
TEST(FxTranslator, TextureShaderReadsPositionAndSize) {
    const FxEffect effect = ReadEffect("test.fx", R"(
float4 Fill(float2 pos : POSITION, float2 size : PSIZE) : COLOR { return float4(pos, size); }
)", nullptr);
    // Texture shaders have no technique or pass, so the shader description is built by hand with
    // the tx_1_0 profile and the entry's name.
    FxShader shader;
    shader.kind = FxShader::Kind::Compile;
    shader.profile = "tx_1_0";
    shader.entry = "Fill";
    const FxTranslatedShader translated = TranslateShader(effect, shader, "Fill");
    // POSITION and PSIZE arrive as TEXCOORD0 and TEXCOORD1 (usage 5, indices 0 and 1), and the
    // output is COLOR0.
    EXPECT_EQ(Semantics(translated.desc.inputs), "5/0 5/1 ");
    EXPECT_EQ(Semantics(translated.desc.outputs), "10/0 ");
    EXPECT_TRUE(translated.desc.IsPixelShader());
}

// Only the entry's call tree reaches the compiler: a pixel-only function
// that a vertex shader never calls is left out.
TEST(FxTranslator, PrunesToTheCallTree) {
    const FxTranslatedShader shader = Translate(R"(
sampler2D s;
float4 Helper(float4 v) { return v * 2; }
float4 PixelOnly(float2 uv) { return tex2D(s, uv); }
float4 VS(float4 p : POSITION) : POSITION { return Helper(p); }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader);
    EXPECT_NE(shader.hlsl.find("Helper"), std::string::npos);
    EXPECT_EQ(shader.hlsl.find("PixelOnly"), std::string::npos);
    // s is only read by PixelOnly, so once PixelOnly is pruned no sampler is left to describe.
    EXPECT_TRUE(shader.desc.samplers.empty());
}

// One-component vectors are handed on as their scalars: an array of them
// given wider values (which HLSL truncates) crashed the compiler's code
// generation.
TEST(FxTranslator, OneComponentVectorsBecomeScalars) {
    const FxTranslatedShader shader = Translate(R"(
struct VO { float4 p : POSITION; float1 uv[2] : TEXCOORD1; };
VO VS(float4 p : POSITION) { VO o; o.p = p; o.uv[0] = p.xy; half1 h = p.x; o.uv[1] = h; return o; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader);
    // The one-component types must not appear anywhere in the generated HLSL, for arrays and
    // locals alike.
    EXPECT_EQ(shader.hlsl.find("float1"), std::string::npos) << shader.hlsl;
    EXPECT_EQ(shader.hlsl.find("half1"), std::string::npos) << shader.hlsl;
}

// Intrinsics this translation supplies itself are taken for calls only: a
// variable called noise in a pixel shader was refused as a call of the
// texture shaders' noise().
TEST(FxTranslator, VariablesMayHaveAnIntrinsicsName) {
    const FxTranslatedShader shader = Translate(R"(
float4 PS(float2 uv : TEXCOORD0) : COLOR { float noise = uv.x, lit = uv.y; return float4(noise, lit, 0, 1); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader);
    // The d3d_ names would only appear if the variables were treated as the supplied intrinsics.
    EXPECT_EQ(shader.hlsl.find("d3d_noise"), std::string::npos) << shader.hlsl;
    EXPECT_EQ(shader.hlsl.find("d3d_lit"), std::string::npos) << shader.hlsl;
}

// text is matched as a substring of the message, and line is counted from the raw string's opening
// newline, so its first code line is 2.
struct TranslationRefusal {
    const char* name;
    const char* source;
    FxStateKind stage;
    const char* text;
    int line;
};

const TranslationRefusal kRefusals[] = {
    {"AssemblyNamesThePass", R"(
technique T { pass P0 {
    VertexShader = asm { vs.1.1 mov oPos, v0 };
} }
)", FxStateKind::VertexShader, "pass 'P0': assembly shaders are not supported", 3},
    {"UnknownEntry", R"(
technique T { pass P0 { VertexShader = compile vs_2_0 Missing(); } }
)", FxStateKind::VertexShader, "entry point 'Missing' is not defined", 2},
    {"UnknownSemantic", R"(
float4 VS(float4 p : WHATEVER) : POSITION { return p; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader, "unknown semantic 'WHATEVER'", 2},
    {"LaterShaderModelObjects", R"(
float4 PS(float2 uv : TEXCOORD0) : COLOR {
    Texture2D t;
    return 0; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "'Texture2D' is not supported", 3},
    {"DeepNesting", R"(
float4 PS() : COLOR {
    return ((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "nested too deeply", 3},
    {"HugeLocalArray", R"(
float4 PS() : COLOR {
    float big[100000 * 1000];
    return big[0]; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "array size or index too large", 3},
    {"CompilerErrorAtTheAuthorsLine", R"(
float4 PS() : COLOR {
    float4 a = 1;

    return a + not_declared; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "not_declared", 5},
    // The HLSL front end we compile with dereferences null on this one: the
    // effect is refused at the pass that compiles it, like any shader that
    // does not compile.
    {"ShaderThatCrashesTheCompiler", R"(
float g;
float4 PS() : COLOR {
    float4 b = 0;
    return saturate(b * (1 - g)++ b * g); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "the shader compiler crashed on this shader or needed more than 1 GiB of memory", 6},
    {"NoiseOutsideTextureShaders", R"(
float4 PS(float2 uv : TEXCOORD0) : COLOR { return noise(uv); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "noise() is available to texture shaders only", 3},
    {"OverlappingRegisters", R"(
float4x4 A : register(c0);
float4 B : register(c2);
float4 VS(float4 p : POSITION) : POSITION { return mul(p, A) + B; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader, "'B' overlaps 'A' in register c2", 3},
    {"OverlappingIntRegisters", R"(
int A : register(i1);
int4 B : register(i1);
float4 VS(float4 p : POSITION) : POSITION { return p * A * B; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader, "'B' overlaps 'A' in register i1", 3},
    {"FloatInIntRegisters", R"(
float4 A : register(i0);
float4 VS(float4 p : POSITION) : POSITION { return p * A; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader, "'A' is not an int or int vector", 2},
    {"VectorInBoolRegisters", R"(
bool2 A : register(b0);
float4 VS(float4 p : POSITION) : POSITION { return A.x ? p : -p; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader, "'A' is not a bool", 2},
    {"IntRegisterOutOfRange", R"(
int A[4] : register(i14);
float4 VS(float4 p : POSITION) : POSITION { return p * A[3]; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)", FxStateKind::VertexShader, "'A' lies outside the constant registers", 2},
    {"StructureWithASampler", R"(
struct Material { float4 colour; sampler2D map; };
Material M;
float4 PS() : COLOR { return M.colour; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "member 'map' of 'M' is not a number", 3},
    {"OutputWrittenTwice", R"(
void PS(out float4 a : COLOR0, out float4 b : COLOR) { a = 0; b = 1; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "writes COLOR0 twice", 2},
    {"StageWithoutTheValue", R"(
float4 PS(float4 p : TEXCOORD0, float size : PSIZE) : COLOR { return p * size; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "reads PSIZE0, which this stage has not", 2},
    {"MissingCompileArgument", R"(
float4 PS(uniform float4 tint) : COLOR { return tint; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)", FxStateKind::PixelShader, "'PS' needs a value for 'tint'", 3},
};

// Fixture for the refusal table; each case runs NamesFileAndLine once.
class FxTranslatorRefusal : public ::testing::TestWithParam<TranslationRefusal> {};

TEST_P(FxTranslatorRefusal, NamesFileAndLine) {
    const TranslationRefusal& c = GetParam();
    try {
        Translate(c.source, c.stage);
        // FAIL() records a failure and returns from the test, so reaching it means no error was
        // thrown.
        FAIL() << "translated";
    } catch (const FxError& error) {
        EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
        // "test.fx" is the name Translate gives ReadEffect; an exception other than FxError
        // escapes and gtest reports it as a failure.
        EXPECT_EQ(error.File(), "test.fx");
        EXPECT_EQ(error.Line(), c.line) << error.what();
    }
}

// Same naming as the metadata suite: each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, FxTranslatorRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
