/*
 * Runs ReadEffect over a demo effect assembled here from a main file and two headers served by
 * FxTestInclude, then checks the FxEffect it returns. The checks cover parameters in declaration
 * order with their class, type, dimensions, semantics, annotations and evaluated initial values,
 * sampler states, techniques, passes and their state assignments, shader compile calls, and
 * functions and structures kept as source text. Helpers find parameters and states by name and
 * compute expected line numbers from the corpus text, so positions follow edits of the corpus.
 * Refusals are checked through the exact FxError text each malformed source raises, with file and
 * line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "FxTestInclude.h"
#include "d3d9/d3d9types.h"
#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxParser.h"

// The effect parser on a corpus written here: parameters with their types,
// semantics, annotations and initial values, samplers with their states,
// techniques and passes with state assignments and shaders, functions kept
// as source text; and the refusals of what it does not understand, each
// naming file and line.

namespace {

using namespace plat::d3dx9::fx;

// Served under an absolute path with backslashes. It holds only a comment and macros, so it adds
// no parameters. NUM_LIGHTS is used by both the header and the main file, and TECH expands to a
// whole technique on one line, which is why the Glow shader's position is the line of the macro
// call.
const char* const kCommon = R"(// Shared by the effects of the demo.
#define NUM_LIGHTS 2
#define TECH(name, entry, tint) technique name { pass { PixelShader = compile ps_2_0 entry(tint); } }
)";

const char* const kLightsHeader = R"(
float4 LightColours[NUM_LIGHTS] : LIGHTCOLOR;
)";

const char* const kMain = R"(#include "C:\Demo\Effects\common.fxh"
#include <lights.fxh>

float4x4 WorldViewProj : WORLDVIEWPROJECTION;
row_major float4x3 Bones[4] : BONES;
float4x3 Skin;
int LightCount = NUM_LIGHTS;
bool UseFog = true;
half Alpha < string UIName = "Alpha; from 0 to 1;"; float UIMin = 0; float2 UIRange = {0, 1.0}; > = 0.5;
float3 LightDir : DIRECTION = float3(0, -1, 0) * 2;
float4 Colours[2] = { {1, 0, 0, 1}, float4(0, 1, 0, 1) };
static const float Scale = 2 * (1 + 0.5);
string Name = "glow";
uniform float4 Tint : register(ps, c4) : register(vs, c9) = 1;

texture DiffuseMap : DIFFUSE < string ResourceName = "wall.dds"; >;
texture NoiseMap < string function = "MakeNoise"; int width = 64; >;
sampler2D DiffuseSampler = sampler_state
{
    Texture = <DiffuseMap>;
    MinFilter = Linear;
    MagFilter = LINEAR;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = clamp;
    MaxAnisotropy = 4;
    MipMapLodBias = -0.5;
    BorderColor = 0xFF00FF00;
};
sampler2D NoiseSampler { Texture = (NoiseMap); AddressU = Mirror; };

struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };

VS_OUT VS(float4 p : POSITION, float2 uv : TEXCOORD0, uniform int lights, uniform bool fog)
{
    VS_OUT o;
    o.pos = mul(p, WorldViewProj);
    o.uv = uv * Scale;
    return o;
}

float4 PS(float2 uv : TEXCOORD0, uniform float3 tint) : COLOR
{
    return tex2D(DiffuseSampler, uv) * float4(tint, Alpha);
}

VertexShader Shaders[3] = { compile vs_1_1 VS(0, false), compile vs_2_0 VS(1, UseFog),
                            compile vs_2_0 VS(LightCount + 1, !UseFog) };

TECHNIQUE Main < string Description = "two passes; the second without pixel shader"; >
{
    pass P0 < bool Opaque = true; >
    {
        VertexShader = compile vs_2_0 VS(NUM_LIGHTS * 2, true);
        PixelShader = compile ps_2_0 PS(float3(1, 0.5, 0.25));
        ZEnable = true;
        ZWriteEnable = FALSE;
        CullMode = CCW;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        AlphaRef = (LightCount);
        ColorWriteEnable = RED | GREEN | BLUE;
        FogStart = 0.5;
        Sampler[0] = (DiffuseSampler);
        Texture[1] = <NoiseMap>;
        ColorOp[1] = Modulate2x;
        ColorArg1[1] = Texture | Complement;
        MinFilter[1] = Point;
        MipFilter[257] = Point;
        TexCoordIndex[1] = CameraSpaceReflectionVector | 1;
        WorldTransform[1] = <WorldViewProj>;
        VertexBlend = 2Weights;
        LightDiffuse[3] = float4(1, 0.5, 0, 1);
    }
    Pass
    {
        VertexShader = (Shaders[LightCount - 1]);
        PixelShader = NULL;
        Lighting = false;
        FVF = XYZ | Normal | Tex1;
    }
}

technique Legacy
{
    pass { VertexShader = asm { vs.1.1 dcl_position v0 m4x4 oPos, v0, c0 }; PixelShader = null; }
}

TECH(Glow, PS, lerp(float3(LightCount, 2, Scale), LightDir, 0.5))
)";

// Returns the 1-based line of the first occurrence of part by counting the newlines before it. For
// example, the first "MipFilter" in kMain belongs to DiffuseSampler, not to the pass's
// MipFilter[257], so the text chosen as part decides which line is meant. A missing part records a
// failure.
int LineOf(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Registers each header under the name its #include line uses: the quoted one keeps its full
// backslash path, the angle-bracket one is bare. It then parses kMain as main.fx, so errors and
// positions name main.fx.
FxEffect ReadCorpus(FxTestInclude& include) {
    include.files["C:\\Demo\\Effects\\common.fxh"] = kCommon;
    include.files["lights.fxh"] = kLightsHeader;
    return ReadEffect("main.fx", kMain, &include);
}

// Linear search where the first match wins. On a miss it records a failure and returns the first
// parameter, so the caller's remaining checks still run instead of the test stopping there.
const FxParameter& Parameter(const FxEffect& effect, const std::string& name) {
    for (const FxParameter& parameter : effect.parameters)
        if (parameter.name == name) return parameter;
    ADD_FAILURE() << "no parameter " << name;
    return effect.parameters.front();
}

// Matches the index as well as the name, because one pass may set a state at several indices.
// States written without brackets have index 0, which is the default here.
const FxState& State(const std::vector<FxState>& states, const std::string& name, UINT index = 0) {
    for (const FxState& state : states)
        if (state.name == name && state.index == index) return state;
    ADD_FAILURE() << "no state " << name << "[" << index << "]";
    return states.front();
}

// Float-valued states such as MipMapLodBias and FogStart carry the float's bit pattern in their
// DWORD value, so expectations are built the same way, e.g. FloatBits(0.5f) rather than a
// converted 0.
DWORD FloatBits(float value) { return std::bit_cast<DWORD>(value); }

TEST(FxParser, ReadsParametersWithTypesSemanticsAndInitialValues) {
    FxTestInclude include;
    const FxEffect effect = ReadCorpus(include);
    // Values are doubles whatever the declared type: true becomes 1 and NUM_LIGHTS becomes 2.
    // Derived values: float3(0, -1, 0) * 2 gives {0, -2, 0}, 2 * (1 + 0.5) gives 3, and the scalar
    // 1 fills all four components of Tint. An elements count of 0 means not an array. Declarations
    // without an initialiser, objects and the string all have empty values.
    struct Expected {
        const char* name;
        D3DXPARAMETER_CLASS Class;
        D3DXPARAMETER_TYPE Type;
        UINT rows;
        UINT columns;
        UINT elements;
        const char* semantic;
        std::vector<double> values;
    };
    const Expected expected[] = {
        {"LightColours", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 2, "LIGHTCOLOR", {}},
        {"WorldViewProj", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4, 0, "WORLDVIEWPROJECTION", {}},
        {"Bones", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 3, 4, "BONES", {}},
        {"Skin", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 3, 0, "", {}},
        {"LightCount", D3DXPC_SCALAR, D3DXPT_INT, 1, 1, 0, "", {2}},
        {"UseFog", D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 0, "", {1}},
        {"Alpha", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0, "", {0.5}},
        {"LightDir", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 3, 0, "DIRECTION", {0, -2, 0}},
        {"Colours", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 2, "", {1, 0, 0, 1, 0, 1, 0, 1}},
        {"Scale", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0, "", {3}},
        {"Name", D3DXPC_OBJECT, D3DXPT_STRING, 0, 0, 0, "", {}},
        {"Tint", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, "", {1, 1, 1, 1}},
        {"DiffuseMap", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, 0, "DIFFUSE", {}},
        {"NoiseMap", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, 0, "", {}},
        {"DiffuseSampler", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 0, 0, 0, "", {}},
        {"NoiseSampler", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 0, 0, 0, "", {}},
        {"Shaders", D3DXPC_OBJECT, D3DXPT_VERTEXSHADER, 0, 0, 3, "", {}},
    };
    // Asserted first so that the indexing below can never run past either array.
    ASSERT_EQ(effect.parameters.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const FxParameter& parameter = effect.parameters[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(parameter.name, expected[i].name);
        EXPECT_EQ(parameter.type.Class, expected[i].Class);
        EXPECT_EQ(parameter.type.Type, expected[i].Type);
        EXPECT_EQ(parameter.type.Rows, expected[i].rows);
        EXPECT_EQ(parameter.type.Columns, expected[i].columns);
        EXPECT_EQ(parameter.elements, expected[i].elements);
        EXPECT_EQ(parameter.semantic, expected[i].semantic);
        EXPECT_EQ(parameter.values, expected[i].values);
    }
    // The position of a parameter from a header names that header and the line within it, not the
    // #include line in main.fx.
    EXPECT_EQ(effect.parameters[0].position.file, "lights.fxh");
    EXPECT_EQ(effect.parameters[0].position.line, 2);
    // A declaration's line is where it starts, including a leading modifier such as row_major.
    EXPECT_EQ(Parameter(effect, "Bones").position.line, LineOf(kMain, "row_major"));
    EXPECT_TRUE(Parameter(effect, "Alpha").type.half);
    EXPECT_TRUE(Parameter(effect, "Scale").isStatic);
    EXPECT_TRUE(Parameter(effect, "Scale").isConst);
    EXPECT_FALSE(Parameter(effect, "LightCount").isStatic);
    EXPECT_EQ(Parameter(effect, "Name").string, "glow");
    // initialised tells a missing initialiser apart from a present one; WorldViewProj has none,
    // which is why its values above are empty.
    EXPECT_FALSE(Parameter(effect, "WorldViewProj").initialised);

    // Both register clauses on Tint are kept in source order, each split into keyword, profile and
    // location.
    const std::vector<FxRegister>& registers = Parameter(effect, "Tint").registers;
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(registers[0].keyword, "register");
    EXPECT_EQ(registers[0].profile, "ps");
    EXPECT_EQ(registers[0].location, "c4");
    EXPECT_EQ(registers[1].profile, "vs");
    EXPECT_EQ(registers[1].location, "c9");
}

// Semicolons inside a quoted annotation value must not end the annotation. Annotations keep
// declaration order, and the braced float2 UIRange gives 2 columns with values {0, 1}. Textures,
// techniques and passes carry annotations too.
TEST(FxParser, ReadsAnnotationsIncludingStringsWithSemicolons) {
    FxTestInclude include;
    const FxEffect effect = ReadCorpus(include);
    const std::vector<FxAnnotation>& alpha = Parameter(effect, "Alpha").annotations;
    ASSERT_EQ(alpha.size(), 3u);
    EXPECT_EQ(alpha[0].name, "UIName");
    EXPECT_EQ(alpha[0].type.Type, D3DXPT_STRING);
    EXPECT_EQ(alpha[0].string, "Alpha; from 0 to 1;");
    EXPECT_EQ(alpha[1].name, "UIMin");
    EXPECT_EQ(alpha[1].type.Type, D3DXPT_FLOAT);
    EXPECT_EQ(alpha[1].values, std::vector<double>{0});
    EXPECT_EQ(alpha[2].name, "UIRange");
    EXPECT_EQ(alpha[2].type.Columns, 2u);
    EXPECT_EQ(alpha[2].values, (std::vector<double>{0, 1}));

    const std::vector<FxAnnotation>& noise = Parameter(effect, "NoiseMap").annotations;
    ASSERT_EQ(noise.size(), 2u);
    EXPECT_EQ(noise[0].name, "function");
    EXPECT_EQ(noise[0].string, "MakeNoise");
    EXPECT_EQ(noise[1].type.Type, D3DXPT_INT);
    EXPECT_EQ(noise[1].values, std::vector<double>{64});
    EXPECT_EQ(Parameter(effect, "DiffuseMap").annotations.at(0).string, "wall.dds");

    ASSERT_EQ(effect.techniques.at(0).annotations.size(), 1u);
    EXPECT_EQ(effect.techniques[0].annotations[0].string, "two passes; the second without pixel shader");
    ASSERT_EQ(effect.techniques[0].passes.at(0).annotations.size(), 1u);
    EXPECT_EQ(effect.techniques[0].passes[0].annotations[0].type.Type, D3DXPT_BOOL);
    EXPECT_EQ(effect.techniques[0].passes[0].annotations[0].values, std::vector<double>{1});
}

// Covers both the `= sampler_state { }` form and a bare brace block. Texture = <X> and Texture =
// (X) both become a Texture-kind state that names the parameter, with state and value 0. Named
// values match whatever their case (Linear, LINEAR, clamp).
TEST(FxParser, ReadsSamplerStatesInBothForms) {
    FxTestInclude include;
    const FxEffect effect = ReadCorpus(include);
    struct Expected {
        FxStateKind kind;
        DWORD state;
        const char* parameter;
        DWORD value;
    };
    const Expected diffuse[] = {
        {FxStateKind::Texture, 0, "DiffuseMap", 0},
        {FxStateKind::Sampler, D3DSAMP_MINFILTER, "", D3DTEXF_LINEAR},
        {FxStateKind::Sampler, D3DSAMP_MAGFILTER, "", D3DTEXF_LINEAR},
        {FxStateKind::Sampler, D3DSAMP_MIPFILTER, "", D3DTEXF_NONE},
        {FxStateKind::Sampler, D3DSAMP_ADDRESSU, "", D3DTADDRESS_WRAP},
        {FxStateKind::Sampler, D3DSAMP_ADDRESSV, "", D3DTADDRESS_CLAMP},
        {FxStateKind::Sampler, D3DSAMP_MAXANISOTROPY, "", 4},
        {FxStateKind::Sampler, D3DSAMP_MIPMAPLODBIAS, "", FloatBits(-0.5f)},
        {FxStateKind::Sampler, D3DSAMP_BORDERCOLOR, "", 0xFF00FF00},
    };
    // States keep source order, so position i is compared directly with the table.
    const std::vector<FxState>& states = Parameter(effect, "DiffuseSampler").samplerStates;
    ASSERT_EQ(states.size(), std::size(diffuse));
    for (size_t i = 0; i < std::size(diffuse); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(states[i].kind, diffuse[i].kind);
        EXPECT_EQ(states[i].state, diffuse[i].state);
        EXPECT_EQ(states[i].parameter, diffuse[i].parameter);
        EXPECT_EQ(states[i].value, diffuse[i].value);
    }
    // states[3] is the sampler's MipFilter, and LineOf finds that one because the sampler comes
    // before the technique in kMain.
    EXPECT_EQ(states[3].position.line, LineOf(kMain, "MipFilter"));

    const std::vector<FxState>& noise = Parameter(effect, "NoiseSampler").samplerStates;
    ASSERT_EQ(noise.size(), 2u);
    EXPECT_EQ(noise[0].kind, FxStateKind::Texture);
    EXPECT_EQ(noise[0].parameter, "NoiseMap");
    EXPECT_EQ(noise[1].state, static_cast<DWORD>(D3DSAMP_ADDRESSU));
    EXPECT_EQ(noise[1].value, static_cast<DWORD>(D3DTADDRESS_MIRROR));
}

// Techniques keep source order, including the one built by the TECH macro. A pass name is optional
// and comes out as an empty string.
TEST(FxParser, ReadsTechniquesPassesAndStateAssignments) {
    FxTestInclude include;
    const FxEffect effect = ReadCorpus(include);
    ASSERT_EQ(effect.techniques.size(), 3u);
    EXPECT_EQ(effect.techniques[0].name, "Main");
    EXPECT_EQ(effect.techniques[1].name, "Legacy");
    EXPECT_EQ(effect.techniques[2].name, "Glow");
    const FxTechnique& main = effect.techniques[0];
    ASSERT_EQ(main.passes.size(), 2u);
    EXPECT_EQ(main.passes[0].name, "P0");
    EXPECT_EQ(main.passes[1].name, "");
    EXPECT_EQ(main.passes[1].position.line, LineOf(kMain, "    Pass"));

    struct Expected {
        const char* name;
        UINT index;
        FxStateKind kind;
        DWORD state;
        const char* parameter;
        DWORD value;
    };
    // Lookups go by name and index, not position. AlphaRef = (LightCount) is a parameter reference
    // with value 0. RED | GREEN | BLUE folds to 1 | 2 | 4 = 7. MipFilter[257] keeps index 257,
    // which is D3DVERTEXTEXTURESAMPLER0. WorldTransform[1] becomes transform state 257, i.e.
    // D3DTS_WORLDMATRIX(1). 2Weights reads as 2.
    const Expected expected[] = {
        {"ZEnable", 0, FxStateKind::Render, D3DRS_ZENABLE, "", 1},
        {"ZWriteEnable", 0, FxStateKind::Render, D3DRS_ZWRITEENABLE, "", 0},
        {"CullMode", 0, FxStateKind::Render, D3DRS_CULLMODE, "", D3DCULL_CCW},
        {"SrcBlend", 0, FxStateKind::Render, D3DRS_SRCBLEND, "", D3DBLEND_SRCALPHA},
        {"DestBlend", 0, FxStateKind::Render, D3DRS_DESTBLEND, "", D3DBLEND_INVSRCALPHA},
        {"AlphaRef", 0, FxStateKind::Render, D3DRS_ALPHAREF, "LightCount", 0},
        {"ColorWriteEnable", 0, FxStateKind::Render, D3DRS_COLORWRITEENABLE, "", 7},
        {"FogStart", 0, FxStateKind::Render, D3DRS_FOGSTART, "", FloatBits(0.5f)},
        {"Sampler", 0, FxStateKind::SamplerObject, 0, "DiffuseSampler", 0},
        {"Texture", 1, FxStateKind::Texture, 0, "NoiseMap", 0},
        {"ColorOp", 1, FxStateKind::Stage, D3DTSS_COLOROP, "", D3DTOP_MODULATE2X},
        {"ColorArg1", 1, FxStateKind::Stage, D3DTSS_COLORARG1, "", D3DTA_TEXTURE | D3DTA_COMPLEMENT},
        {"MinFilter", 1, FxStateKind::Sampler, D3DSAMP_MINFILTER, "", D3DTEXF_POINT},
        {"MipFilter", D3DVERTEXTEXTURESAMPLER0, FxStateKind::Sampler, D3DSAMP_MIPFILTER, "", D3DTEXF_POINT},
        {"TexCoordIndex", 1, FxStateKind::Stage, D3DTSS_TEXCOORDINDEX, "", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1},
        {"WorldTransform", 1, FxStateKind::Transform, 257, "WorldViewProj", 0},
        {"VertexBlend", 0, FxStateKind::Render, D3DRS_VERTEXBLEND, "", 2},
    };
    const std::vector<FxState>& states = main.passes[0].states;
    // The 17 table rows plus VertexShader, PixelShader and LightDiffuse[3] make the 20 assignments
    // of P0, so equality proves no state was dropped or added.
    ASSERT_EQ(states.size(), std::size(expected) + 3);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const FxState& state = State(states, e.name, e.index);
        EXPECT_EQ(state.kind, e.kind);
        EXPECT_EQ(state.state, e.state);
        EXPECT_EQ(state.parameter, e.parameter);
        EXPECT_EQ(state.value, e.value);
    }
    // A light state's float4 keeps its components in values, not in the DWORD value.
    const FxState& light = State(states, "LightDiffuse", 3);
    EXPECT_EQ(light.kind, FxStateKind::Light);
    EXPECT_EQ(light.state, static_cast<DWORD>(FxLightDiffuse));
    EXPECT_EQ(light.values, (std::vector<double>{1, 0.5, 0, 1}));
    EXPECT_EQ(State(states, "CullMode").position.line, LineOf(kMain, "CullMode"));

    // The second pass is checked by position: VertexShader, then PixelShader = NULL as a Null
    // shader, then Lighting = false as 0, then FVF with its flags ORed together.
    const std::vector<FxState>& second = main.passes[1].states;
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[3].kind, FxStateKind::Fvf);
    EXPECT_EQ(second[3].value, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    EXPECT_EQ(second[1].kind, FxStateKind::PixelShader);
    EXPECT_EQ(second[1].shader.kind, FxShader::Kind::Null);
    EXPECT_EQ(second[2].state, static_cast<DWORD>(D3DRS_LIGHTING));
    EXPECT_EQ(second[2].value, 0u);
}

// An argument's text is the token stream after macro expansion, joined by spaces, so NUM_LIGHTS *
// 2 reads "2 * 2". Its expression evaluates to 4 with an empty lookup, because it uses only
// constants.
TEST(FxParser, ReadsShadersWithTheirCompileArgumentsAndIndices) {
    FxTestInclude include;
    const FxEffect effect = ReadCorpus(include);
    const std::vector<FxState>& first = effect.techniques[0].passes[0].states;
    const FxShader& vs = State(first, "VertexShader").shader;
    EXPECT_EQ(vs.kind, FxShader::Kind::Compile);
    EXPECT_EQ(vs.profile, "vs_2_0");
    EXPECT_EQ(vs.entry, "VS");
    ASSERT_EQ(vs.arguments.size(), 2u);
    EXPECT_EQ(vs.arguments[0].text, "2 * 2");
    EXPECT_EQ(Evaluate(vs.arguments[0].expression, {}), std::vector<double>{4});
    EXPECT_EQ(vs.arguments[1].text, "true");
    const FxShader& ps = State(first, "PixelShader").shader;
    EXPECT_EQ(ps.profile, "ps_2_0");
    ASSERT_EQ(ps.arguments.size(), 1u);
    EXPECT_EQ(ps.arguments[0].text, "float3 ( 1 , 0.5 , 0.25 )");
    EXPECT_EQ(Evaluate(ps.arguments[0].expression, {}), (std::vector<double>{1, 0.5, 0.25}));

    // A shader array chosen by an expression of parameters, evaluated when
    // the pass is applied.
    const FxShader& chosen = effect.techniques[0].passes[1].states[0].shader;
    EXPECT_EQ(chosen.kind, FxShader::Kind::Reference);
    EXPECT_EQ(chosen.parameter, "Shaders");
    ASSERT_TRUE(chosen.indexed);
    // A lookup that knows only LightCount, as 3; any other name gives nullopt. Shaders[LightCount
    // - 1] then selects index 3 - 1 = 2.
    const auto lightCount = [](const std::string& name) -> std::optional<std::vector<double>> {
        if (name == "LightCount") return std::vector<double>{3};
        return std::nullopt;
    };
    EXPECT_EQ(Evaluate(chosen.index, lightCount), std::vector<double>{2});

    // Each element of a shader array initialiser keeps its own profile and arguments. "!UseFog"
    // reads "! UseFog" because tokens are joined by spaces. The third element's position is the
    // continuation line it stands on.
    const std::vector<FxShader>& shaders = Parameter(effect, "Shaders").shaders;
    ASSERT_EQ(shaders.size(), 3u);
    EXPECT_EQ(shaders[0].profile, "vs_1_1");
    EXPECT_EQ(shaders[2].arguments.at(0).text, "LightCount + 1");
    EXPECT_EQ(shaders[2].arguments.at(1).text, "! UseFog");
    EXPECT_EQ(shaders[2].position.line, LineOf(kMain, "compile vs_2_0 VS(LightCount"));

    // An asm block gives the Asm kind, and lowercase null is read like NULL.
    const FxPass& legacy = effect.techniques[1].passes.at(0);
    EXPECT_EQ(legacy.states.at(0).shader.kind, FxShader::Kind::Asm);
    EXPECT_EQ(legacy.states.at(1).shader.kind, FxShader::Kind::Null);

    // A technique a macro built, whose argument calls a function.
    const FxShader& glow = effect.techniques[2].passes.at(0).states.at(0).shader;
    EXPECT_EQ(glow.entry, "PS");
    ASSERT_EQ(glow.arguments.size(), 1u);
    EXPECT_EQ(glow.arguments[0].text, "lerp ( float3 ( LightCount , 2 , Scale ) , LightDir , 0.5 )");
    // The argument is kept as a tree: a Call node whose text is the function name and whose
    // operands are the arguments. LightDir stays a Name node, resolved only when it is evaluated.
    const FxExpression& call = glow.arguments[0].expression;
    EXPECT_EQ(call.kind, FxExpression::Kind::Call);
    EXPECT_EQ(call.text, "lerp");
    ASSERT_EQ(call.operands.size(), 3u);
    EXPECT_EQ(call.operands[1].kind, FxExpression::Kind::Name);
    EXPECT_EQ(call.operands[1].text, "LightDir");
    EXPECT_EQ(glow.position.line, LineOf(kMain, "TECH(Glow"));
}

// Only the struct and the two functions land in code, in source order. Tokens are joined by single
// spaces and indentation is dropped, but line breaks inside a body are kept, as the PS text shows.
// The struct is also parsed into members with their semantics.
TEST(FxParser, KeepsFunctionsAndStructuresAsSourceText) {
    FxTestInclude include;
    const FxEffect effect = ReadCorpus(include);
    ASSERT_EQ(effect.code.size(), 3u);
    EXPECT_EQ(effect.code[0].kind, FxCode::Kind::Struct);
    EXPECT_EQ(effect.code[0].name, "VS_OUT");
    EXPECT_EQ(effect.code[0].text, "struct VS_OUT { float4 pos : POSITION ; float2 uv : TEXCOORD0 ; } ;");
    ASSERT_EQ(effect.structs.size(), 1u);
    ASSERT_EQ(effect.structs[0].members.size(), 2u);
    EXPECT_EQ(effect.structs[0].members[1].semantic, "TEXCOORD0");

    EXPECT_EQ(effect.code[1].kind, FxCode::Kind::Function);
    EXPECT_EQ(effect.code[1].name, "VS");
    EXPECT_EQ(effect.code[1].position.line, LineOf(kMain, "VS_OUT VS("));
    EXPECT_EQ(effect.code[2].name, "PS");
    EXPECT_EQ(effect.code[2].text,
              "float4 PS ( float2 uv : TEXCOORD0 , uniform float3 tint ) : COLOR\n{\n"
              "return tex2D ( DiffuseSampler , uv ) * float4 ( tint , Alpha ) ;\n}");
}

TEST(FxParser, PackMatrixPragmaSetsTheOrientationOfLaterMatrices) {
    FxTestInclude include;
    include.files["packed.fxh"] = "#pragma pack_matrix(row_major)\n";
    const FxEffect effect = ReadEffect("main.fx",
                                       "float4x4 a;\n#include \"packed.fxh\"\nfloat4x3 b;\ncolumn_major float4x4 c;\n"
                                       "#pragma pack_matrix(column_major)\nfloat4x4 d;\nrow_major float3x3 e;\n#pragma warning(disable: 1)\n",
                                       &include);
    ASSERT_EQ(effect.parameters.size(), 5u);
    const D3DXPARAMETER_CLASS expected[] = {D3DXPC_MATRIX_COLUMNS, D3DXPC_MATRIX_ROWS, D3DXPC_MATRIX_COLUMNS,
                                            D3DXPC_MATRIX_COLUMNS, D3DXPC_MATRIX_ROWS};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(effect.parameters[i].type.Class, expected[i]) << i;
    EXPECT_TRUE(effect.parameters[1].isRowMajor);
    EXPECT_FALSE(effect.parameters[2].isRowMajor);

    EXPECT_THROW(
        {
            try {
                ReadEffect("main.fx", "\n#pragma pack_matrix(sideways)\n", nullptr);
            } catch (const FxError& error) {
                EXPECT_STREQ(error.what(), "main.fx(2): error: #pragma pack_matrix expects (row_major) or (column_major)");
                throw;
            }
        },
        FxError);
}

TEST(FxParser, SourceTextMarksWhereItComesFromAnotherFile) {
    FxTestInclude include;
    include.files["body.fxh"] = "    return 1;\n";
    const FxEffect effect = ReadEffect("main.fx", "float f()\n{\n#include \"body.fxh\"\n}\n", &include);
    ASSERT_EQ(effect.code.size(), 1u);
    EXPECT_EQ(effect.code[0].text, "float f ( )\n{\n#line 1 \"body.fxh\"\nreturn 1 ;\n#line 4 \"main.fx\"\n}");
}

// source is a pointer, so a case built at run time needs its std::string alive until the check;
// deep and nested are locals that live to the end of the loop.
struct RefusalCase {
    const char* source;
    const char* expected;
};

// The error an effect is refused with, or "<accepted>".
std::string ParseRefusal(const std::string& source) {
    // Only FxError is caught, so any other exception escapes and fails the test. No include
    // handler is given, so these sources are single files.
    try {
        ReadEffect("main.fx", source, nullptr);
    } catch (const FxError& error) {
        return error.what();
    }
    return "<accepted>";
}

TEST(FxParser, RefusesWhatItDoesNotUnderstandWithFileAndLine) {
    // The value 1 wrapped in 100 pairs of parentheses, which must be refused for its depth.
    const std::string deep = "float x = " + std::string(100, '(') + "1" + std::string(100, ')') + ";";
    // Each message carries the line of the offending token: leading newlines move it to 2 or 3.
    // Unprintable and non-ASCII bytes are echoed as \x escapes. An unclosed parenthesis in a
    // misspelled state is reported as unbalanced before the name is judged.
    const RefusalCase cases[] = {
        {"float4 a = float4(1, 2);", "main.fx(1): error: initial value of 'a' has 2 components, not 4"},
        {"float a[3] = 1;", "main.fx(1): error: initial value of 'a' has 1 components, not 3"},
        {"\nfoo x;", "main.fx(2): error: unknown type 'foo'"},
        {"float x", "main.fx(1): error: ';' expected, not the end of the file"},
        {"technique T {\n pass { ZEnable = Maybe; } }", "main.fx(2): error: value of state 'ZEnable': 'Maybe' is not a constant"},
        {"technique T { pass {\n\n Zenabel = (true; } }", "main.fx(3): error: unbalanced '}' in the state 'Zenabel'"},
        {"technique T { pass { VertexShader = compile ps_2_0 PS(); } }",
         "main.fx(1): error: profile 'ps_2_0' does not compile a vertex shader"},
        {"technique T { pass { VertexShader = compile vs_9_9 VS(); } }", "main.fx(1): error: unknown shader profile 'vs_9_9'"},
        {"technique T { pass { PixelShader = compile ps_1_0 PS(); } }", "main.fx(1): error: unknown shader profile 'ps_1_0'"},
        {"technique T { pass { PixelShader = compile vs_1_0 PS(); } }",
         "main.fx(1): error: profile 'vs_1_0' does not compile a pixel shader"},
        {"sampler2D s = sampler_state { Filter = Linear; };", "main.fx(1): error: unknown sampler state 'Filter'"},
        {"sampler2D s = sampler_state { Texture[0] = NULL; };", "main.fx(1): error: '=' expected, not '['"},
        {"technique T { pass { Texture[0] = <Nothing>; } }", "main.fx(1): error: unknown parameter 'Nothing'"},
        {"float a;\ntechnique T { pass { Texture[0] = <a>; } }", "main.fx(2): error: 'a' is not a texture"},
        {"technique T { pass { MinFilter[16] = Linear; } }", "main.fx(1): error: index of state 'MinFilter' out of range"},
        {"technique T { pass { ColorOp[8] = Modulate; } }", "main.fx(1): error: index of state 'ColorOp' out of range"},
        {"technique T { pass { AlphaRef = 1.5; } }", "main.fx(1): error: value of state 'AlphaRef' must be a whole number"},
        {"technique T { pass { AlphaRef = (1 + a); } }", "main.fx(1): error: value of state 'AlphaRef': 'a' is not a constant"},
        {"technique T { pass { Lighting = true } }", "main.fx(1): error: ';' expected, not '}'"},
        {"technique T { bogus P { } }", "main.fx(1): error: 'pass' expected, not 'bogus'"},
        {"float a[0];", "main.fx(1): error: array size must be 1 to 65536"},
        {"float a[100000];", "main.fx(1): error: array size must be 1 to 65536"},
        {"float a[2][2];", "main.fx(1): error: arrays of arrays are not supported"},
        {"float a;\nfloat a;", "main.fx(2): error: 'a' is declared twice"},
        {"VertexShader v[2] = { compile vs_2_0 VS() };", "main.fx(1): error: 'v' has 2 elements but 1 shaders"},
        {"VertexShader v[2];\ntechnique T { pass { VertexShader = (v); } }", "main.fx(2): error: 'v' is an array and needs an index"},
        {"PixelShader p;\ntechnique T { pass { VertexShader = <p>; } }", "main.fx(2): error: 'p' is not a vertex shader"},
        {"float4 PS() : COLOR\n{\n return 0;\n", "main.fx(1): error: unterminated body of 'PS'"},
        {"technique T { pass {\n VertexShader = asm { mov r0, v0 ", "main.fx(2): error: unterminated asm block"},
        {"float x = 1 / 0;", "main.fx(1): error: initial value of 'x': division by zero"},
        {"float x = sin(1);", "main.fx(1): error: initial value of 'x': call of 'sin' is not constant"},
        {"float4 PS() : COLOR;\ntechnique T { pass {\n PixelShader = compile ps_2_0 PS(); } }",
         "main.fx(3): error: entry point 'PS' is not defined"},
        {"VertexShader v = compile vs_2_0 Missing(1);", "main.fx(1): error: entry point 'Missing' is not defined"},
        {"float x = floatBits(1);", "main.fx(1): error: initial value of 'x': call of 'floatBits' is not constant"},
        {deep.c_str(), "main.fx(1): error: expression nested too deeply"},
        {"cbuffer c { float x; };", "main.fx(1): error: 'cbuffer' is not supported in effect files"},
        {"string s = 3;", "main.fx(1): error: 's' needs a string"},
        {"texture t = 3;", "main.fx(1): error: texture 't' takes no initial value"},
        {"float a < float b = \"x\"; >;", "main.fx(1): error: initial value of 'b': a string is not a number"},
        {"float a < texture t = 1; >;", "main.fx(1): error: annotations of type 'texture' are not supported"},
        {"float a < string f = (\"x\"; >;", "main.fx(1): error: ')' expected, not ';'"},
        {"float a < string f = (1); >;", "main.fx(1): error: annotation 'f' needs a string"},
        {"float a < string f[1] = (\"x\"); >;", "main.fx(1): error: annotation 'f' needs a string"},
        {"float a < int w = 1,\n h; >;", "main.fx(2): error: '=' expected, not ';'"},
        {"float a < int w = 1, ; >;", "main.fx(1): error: annotation name expected, not ';'"},
        {"float a < int w = 1, h = \"x\"; >;", "main.fx(1): error: initial value of 'h': a string is not a number"},
        {"struct S { float a; } s;", "main.fx(1): error: ';' expected after the structure 'S'"},
        {"float4x4 m : register(vs, c0, c1);", "main.fx(1): error: invalid register clause"},
        {"sampler2D s[2] = sampler_state { };", "main.fx(1): error: sampler arrays are not supported"},
        {"float x = @;", "main.fx(1): error: expression expected, not '@'"},
        {"float x = \x01;\n", "main.fx(1): error: expression expected, not '\\x01'"},
        {"float x\xC3\xA9;", "main.fx(1): error: ';' expected, not '\\xC3'"},
        {"struct Big { float4x4 m[65536]; };\nBig b = 0;", "main.fx(2): error: 'b' is too large to take an initial value"},
    };
    // Each structure holds two of the one before: its size doubles, but is
    // counted once per structure.
    std::string nested = "struct S0 { float4x4 m[65536]; };\n";
    for (int i = 1; i <= 60; ++i)
        nested += "struct S" + std::to_string(i) + " { S" + std::to_string(i - 1) + " a; S" + std::to_string(i - 1) + " b; };\n";
    nested += "S60 x = 0;";
    // Copies the fixed cases into a vector so that the case built at run time can be appended.
    std::vector<RefusalCase> all(std::begin(cases), std::end(cases));
    all.push_back({nested.c_str(), "main.fx(62): error: 'x' is too large to take an initial value"});
    for (const RefusalCase& c : all) EXPECT_EQ(ParseRefusal(c.source), c.expected) << c.source;
}

// A chain of binary operators nests its tree as deeply as it is long: the
// evaluation of a constant and every other walk of the tree would recurse
// that deep, and 20,000 terms overflow the stack. Wherever an expression
// stands, a chain is counted with the nesting; the chains an effect writes
// in practice stay far below the limit, and those inside shader code are
// the shader compiler's.
TEST(FxParser, LongChainsOfOperatorsAreRefusedAsNestingIs) {
    // Places terms - 1 operators between ones, e.g. chain("+", 3) gives "1+1+1".
    const auto chain = [](const char* op, int terms) {
        std::string text = "1";
        for (int term = 1; term < terms; ++term) text += std::string(op) + "1";
        return text;
    };
    // One 20,000-term chain, reused in every place an expression may stand.
    const std::string plus = chain("+", 20000);
    struct ChainCase {
        const char* where;
        std::string source;
        const char* expected;
    };
    const ChainCase cases[] = {
        {"initial value", "float d = " + plus + ";", "main.fx(1): error: expression nested too deeply"},
        {"array size", "float d[" + plus + "];", "main.fx(1): error: expression nested too deeply"},
        {"annotation", "float d < float a = " + plus + "; >;", "main.fx(1): error: expression nested too deeply"},
        {"state value", "technique T { pass { AlphaRef = " + plus + "; } }", "main.fx(1): error: expression nested too deeply"},
        {"sampler state", "sampler2D s = sampler_state { MaxAnisotropy = " + plus + "; };",
         "main.fx(1): error: expression nested too deeply"},
        {"macro", "#define D " + plus + "\nfloat d = D;", "main.fx(2): error: expression nested too deeply"},
        {"chain of <", "float d = " + chain("<", 20000) + ";", "main.fx(1): error: expression nested too deeply"},
        {"within nesting", "float d = " + std::string(20, '(') + chain("*", 60) + std::string(20, ')') + ";",
         "main.fx(1): error: expression nested too deeply"},
        {"compile argument", "float4 PS(float a) : COLOR { return a; }\nPixelShader p = compile ps_2_0 PS(" + plus + ");",
         "main.fx(2): error: expression nested too deeply"},
        {"chain of 40", "float d = " + chain("+", 40) + ";", "<accepted>"},
        {"shader code", "float4 PS() : COLOR { return " + plus + "; }", "<accepted>"},
    };
    // where names the failing case, since the sources are too long to print usefully.
    for (const ChainCase& c : cases) EXPECT_EQ(ParseRefusal(c.source), c.expected) << c.where;
    // Forty ones sum to 40 and the product of twenty ones is 1, so the value is 40 - 1 = 39. This
    // shows chains on both sides of an operator are evaluated when within the limit.
    const FxEffect effect = ReadEffect("main.fx", "float d = " + chain("+", 40) + " - " + chain("*", 20) + ";", nullptr);
    ASSERT_EQ(effect.parameters.size(), 1u);
    EXPECT_EQ(effect.parameters[0].values, std::vector<double>{39});
}

TEST(FxParser, ErrorsInIncludedFilesNameTheIncludedFile) {
    FxTestInclude include;
    include.files["C:\\Shared\\bad.fxh"] = "float ok;\n\nfloat3 v = {1, 2};\n";
    try {
        ReadEffect("main.fx", "#include \"C:\\Shared\\bad.fxh\"\n", &include);
        ADD_FAILURE() << "accepted";
    } catch (const FxError& error) {
        EXPECT_EQ(error.File(), "C:\\Shared\\bad.fxh");
        EXPECT_EQ(error.Line(), 3);
        EXPECT_STREQ(error.what(), "C:\\Shared\\bad.fxh(3): error: initial value of 'v' has 2 components, not 3");
    }
}

}  // namespace
