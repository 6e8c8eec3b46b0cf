/*
 * Parameterised suite that loads one effect per ConstructCase through D3DXCreateEffect on the
 * recording device, with FxTestInclude serving the case's header text as "shared.fxh". Whatever
 * the effect reports in its error buffer is kept as the message text, even when creation succeeds.
 * Success is asserted, and then the case's check runs against a Loaded wrapper. Loaded answers
 * questions through the effect's own getters, and Stage turns each pass's shader blob into one
 * comparable line of semantics, sampler registers and pixel-position or face reads. Each case's
 * name becomes its test name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FxTestInclude.h"
#include "RecordingDeviceTest.h"
#include "d3d9/ShaderBlob.h"
#include "d3dx9/d3dx9effect.h"

// The constructs that effect files written for D3D9 by others use all the
// time, one case each: the effect is created on the recording device (every
// shader of every pass translated), then what it became is read through the
// effect's own calls and the shaders' descriptions.

namespace {

using plat::d3d9::ShaderDesc;

// What an effect's pass reads and writes: "in 5/0 5/1 | out 10/0 | s0:2d"
// (usage/index, POSITION 0, PSIZE 4, TEXCOORD 5, COLOR 10, DEPTH 12), with
// " vpos" and " vface" when the pixel position or face is read.
std::string Stage(const DWORD* blob) {
    // A pass stage that has no shader function yields "none", so a check can tell a missing stage
    // apart from an empty one.
    if (!blob) return "none";
    ShaderDesc desc;
    std::string error;
    // A blob that will not parse becomes part of the compared string, so the expectation fails and
    // shows the parser's error.
    if (!plat::d3d9::ParseShaderBlob(blob, desc, error)) return "bad blob: " + error;
    std::string text = "in";
    // Semantics are printed in the order the description lists them, so expectations also fix that
    // order, e.g. "0/0 10/0 5/0" for POSITION, COLOR0, TEXCOORD0.
    for (const auto& semantic : desc.inputs) text += " " + std::to_string(semantic.usage) + "/" + std::to_string(semantic.index);
    text += " | out";
    for (const auto& semantic : desc.outputs) text += " " + std::to_string(semantic.usage) + "/" + std::to_string(semantic.index);
    text += " |";
    // Only cube and volume get their own names; every other sampler type prints "2d", so a
    // sampler1D appears as "2d" (see Ramp below).
    for (const auto& sampler : desc.samplers)
        text += " s" + std::to_string(sampler.registerIndex) + ":" +
                (sampler.type == plat::d3d9::kSamplerCube     ? "cube"
                 : sampler.type == plat::d3d9::kSamplerVolume ? "volume"
                                                              : "2d");
    // The vpos and vface flags follow the samplers, so a stage with neither ends in "|".
    if (desc.readsVPos) text += " vpos";
    if (desc.readsVFace) text += " vface";
    return text;
}

// Thin view over an effect for the checks; it does not release the effect, which the test body
// does once the check returns.
class Loaded {
public:
    Loaded(ID3DXEffect* effect, std::string messages) : m_effect(effect), m_messages(std::move(messages)) {}

    // Forwards to the raw effect, so checks can call ID3DXEffect methods directly, as in
    // effect->GetString(...).
    ID3DXEffect* operator->() const { return m_effect; }
    const std::string& Messages() const { return m_messages; }

    // A string annotation of a parameter, technique or pass.
    std::string Annotation(D3DXHANDLE object, const char* name) const {
        LPCSTR value = nullptr;
        if (m_effect->GetString(m_effect->GetAnnotationByName(object, name), &value) != D3D_OK || !value) return "<none>";
        return value;
    }
    D3DXHANDLE Pass(const char* technique, UINT pass) const {
        // The technique is looked up by name and the pass by index. If either lookup fails,
        // GetPassDesc in StageOf fails and the stage reads "no pass".
        return m_effect->GetPass(m_effect->GetTechniqueByName(technique), pass);
    }
    std::string VertexStage(const char* technique, UINT pass = 0) const { return StageOf(technique, pass, true); }
    std::string PixelStage(const char* technique, UINT pass = 0) const { return StageOf(technique, pass, false); }
    // Reads count floats as raw bytes. A failed GetValue is a non-fatal expectation tagged with
    // the parameter name, and the zero-filled vector is still returned.
    std::vector<float> Floats(const char* parameter, UINT count) const {
        std::vector<float> values(count);
        EXPECT_EQ(m_effect->GetValue(parameter, values.data(), count * sizeof(float)), D3D_OK) << parameter;
        return values;
    }
    // The version its vertex shader was made for.
    DWORD VertexVersion(const char* technique, UINT pass = 0) const {
        D3DXPASS_DESC desc{};
        ShaderDesc shader;
        std::string error;
        if (m_effect->GetPassDesc(Pass(technique, pass), &desc) != D3D_OK || !desc.pVertexShaderFunction ||
            !plat::d3d9::ParseShaderBlob(desc.pVertexShaderFunction, shader, error))
            return 0;
        return shader.version;
    }
    // On failure the zero-initialised description is returned, so a following field check also
    // fails rather than reading garbage.
    D3DXPARAMETER_DESC Desc(const char* parameter) const {
        D3DXPARAMETER_DESC desc{};
        EXPECT_EQ(m_effect->GetParameterDesc(m_effect->GetParameterByName(nullptr, parameter), &desc), D3D_OK) << parameter;
        return desc;
    }

private:
    // vertex picks pVertexShaderFunction, otherwise pPixelShaderFunction; both go through Stage.
    std::string StageOf(const char* technique, UINT pass, bool vertex) const {
        D3DXPASS_DESC desc{};
        if (m_effect->GetPassDesc(Pass(technique, pass), &desc) != D3D_OK) return "no pass";
        return Stage(vertex ? desc.pVertexShaderFunction : desc.pPixelShaderFunction);
    }

    // Borrowed pointer; lifetime is managed by the test body.
    ID3DXEffect* m_effect;
    std::string m_messages;
};

// One construct: the effect source, the check run on the loaded effect, and the header text. The
// header defaults to empty, so "shared.fxh" always resolves, even for cases that do not include
// it.
struct ConstructCase {
    const char* name;
    const char* source;
    std::function<void(const Loaded&)> check;
    // Served to #include "shared.fxh".
    const char* header = "";
};

// Every entry becomes one instantiation of LoadsAndKeepsWhatItSays, named by its name field, so
// names must be unique and usable as test names.
const ConstructCase kConstructs[] = {
    {"AdjacentStringLiteralsJoin", R"(
float4 Tint < string UIName = "Tint "
                              "colour"; > = { 1, 0.5, 0, 1 };
string Title = "post" "-" "effect";
technique Main < string Script = "Pass=p0;"
                                 "Pass=p1;"; >
{
    pass p0 < string Script = "RenderColorTarget0=Scene;" "Draw=Buffer;"; > { ZEnable = false; }
    pass p1 < string Script = "Draw=" "Geometry;"; > { ZEnable = true; }
}
)",
     [](const Loaded& effect) {
         // "Tint " "colour" inside an annotation joins to one string, as adjacent C literals do.
         EXPECT_EQ(effect.Annotation("Tint", "UIName"), "Tint colour");
         LPCSTR title = nullptr;
         ASSERT_EQ(effect->GetString("Title", &title), D3D_OK);
         EXPECT_STREQ(title, "post-effect");
         EXPECT_EQ(effect.Annotation(effect->GetTechniqueByName("Main"), "Script"), "Pass=p0;Pass=p1;");
         EXPECT_EQ(effect.Annotation(effect.Pass("Main", 0), "Script"), "RenderColorTarget0=Scene;Draw=Buffer;");
         EXPECT_EQ(effect.Annotation(effect.Pass("Main", 1), "Script"), "Draw=Geometry;");
     }},
    {"FunctionLikeMacroWithStringArguments", R"(#include "shared.fxh"
RENDER_TARGET(Scene, "A8R8G8B8")
RENDER_TARGET(Glow, QUOTE(A16B16G16R16F))
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(SceneSampler, uv) + tex2D(GlowSampler, uv); }
technique T < string Script = QUOTE(Pass=p0;); > { pass p0 { PixelShader = compile ps_2_0 PS(); } }
)",
     [](const Loaded& effect) {
         // RENDER_TARGET passes fmt through as given, so a quoted argument stays "A8R8G8B8", while
         // QUOTE(A16B16G16R16F) stringises the bare token.
         EXPECT_EQ(effect.Annotation("Scene", "Format"), "A8R8G8B8");
         EXPECT_EQ(effect.Annotation("Glow", "Format"), "A16B16G16R16F");
         // TARGET_NAME(Glow) expands to QUOTE(Glow) " target", i.e. "Glow" " target", which joins
         // to "Glow target".
         EXPECT_EQ(effect.Annotation("Glow", "UIName"), "Glow target");
         EXPECT_EQ(effect.Annotation(effect->GetTechniqueByName("T"), "Script"), "Pass=p0;");
         // The ## paste yields SceneSampler and GlowSampler, expected on s0 and s1.
         EXPECT_EQ(effect.PixelStage("T"), "in 5/0 | out 10/0 | s0:2d s1:2d");
     },
     R"(// Render targets as the authoring tools declare them.
#define QUOTE(x) #x
#define TARGET_NAME(name) QUOTE(name) " target"
#define RENDER_TARGET(name, fmt) \
    texture name : RENDERCOLORTARGET < float2 ViewportRatio = { 1, 1 }; string Format = fmt; \
                                       string UIName = TARGET_NAME(name); >; \
    sampler2D name##Sampler = sampler_state { Texture = <name>; MinFilter = Linear; MagFilter = Linear; };
)"},
    {"SeveralDeclaratorsInOneDeclaration", R"(
float Near = 1, Far = 100;
static const float Weights[3] = { 0.25, 0.5, 0.25 }, Offset = 0.5;
float4x4 World : WORLD, View : VIEW;
struct VOut { float4 pos : POSITION; float2 uv0 : TEXCOORD0, uv1 : TEXCOORD1; };
VOut VS(float4 p : POSITION, float2 uv : TEXCOORD0) {
    VOut o; float a = Near, b = Far * 0.01;
    o.pos = mul(mul(p, World), View); o.uv0 = uv * a; o.uv1 = uv * b + Offset; return o; }
float4 PS(float2 a : TEXCOORD0, float2 b : TEXCOORD1) : COLOR {
    float x = Weights[0], y = Weights[1], z = Weights[2]; return float4(a * x + b * y, z, 1); }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)",
     [](const Loaded& effect) {
         // Each declarator of a shared declaration keeps its own initialiser: Near is 1, Far is
         // 100.
         EXPECT_EQ(effect.Floats("Near", 1), std::vector<float>{1});
         EXPECT_EQ(effect.Floats("Far", 1), std::vector<float>{100});
         EXPECT_EQ(effect.Floats("Offset", 1), std::vector<float>{0.5f});
         EXPECT_STREQ(effect.Desc("View").Semantic, "VIEW");
         // The outputs come from VOut, whose second member line declares uv0 and uv1 with separate
         // semantics, giving TEXCOORD0 and TEXCOORD1 (5/0 5/1).
         EXPECT_EQ(effect.VertexStage("T"), "in 0/0 5/0 | out 0/0 5/0 5/1 |");
     }},
    {"ParenthesisedAnnotationStrings", R"(#include "shared.fxh"
QUAD_TEX(Map, MapSampler, ("A8R8G8B8"))
QUAD_TEX(Depth, DepthSampler, (("D24S8")))
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(MapSampler, uv) * tex2D(DepthSampler, uv); }
technique T < string Script = ("Pass=" "p0;"); > { pass p0 { PixelShader = compile ps_2_0 PS(); } }
)",
     [](const Loaded& effect) {
         // Parenthesised strings, even doubly, as in (("D24S8")), reduce to the plain string.
         EXPECT_EQ(effect.Annotation("Map", "Format"), "A8R8G8B8");
         EXPECT_EQ(effect.Annotation("Depth", "Format"), "D24S8");
         EXPECT_EQ(effect.Annotation("Depth", "UIWidget"), "None");
         // Literals joined inside parentheses: ("Pass=" "p0;") becomes "Pass=p0;".
         EXPECT_EQ(effect.Annotation(effect->GetTechniqueByName("T"), "Script"), "Pass=p0;");
         EXPECT_EQ(effect.PixelStage("T"), "in 5/0 | out 10/0 | s0:2d s1:2d");
     },
     R"(// A full-screen quad's render target as a shared header declares it.
#define QUAD_TEX(T, S, Fmt) \
    texture T : RENDERCOLORTARGET < float2 ViewportRatio = { 1, 1 }; string Format = Fmt; string UIWidget = "None"; >; \
    sampler2D S = sampler_state { Texture = <T>; MinFilter = Point; MagFilter = Point; };
)"},
    {"SeveralDeclaratorsInOneAnnotation", R"(
texture3D Noise < string function = "noise_3d"; int width = 64, height = 32, depth = 16; >;
float Gain < float UIMin = 0.5, UIMax = 2; string UIName = "Gain", UIWidget = "Slider"; float2 Steps[2] = { 0.1, 1, 0.5, 5 }, Range = { 0, 4 }; > = 1;
sampler3D NoiseSampler = sampler_state { Texture = <Noise>; };
float4 PS(float3 uvw : TEXCOORD0) : COLOR { return tex3D(NoiseSampler, uvw) * Gain; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)",
     [](const Loaded& effect) {
         // The function's annotation, then the three sizes in order.
         ASSERT_EQ(effect.Desc("Noise").Annotations, 4u);
         // The count is asserted first so the indexed loop cannot run past the annotations: index
         // 0 is function, 1 to 3 are the sizes.
         EXPECT_EQ(effect.Annotation("Noise", "function"), "noise_3d");
         const std::pair<const char*, INT> sizes[] = {{"width", 64}, {"height", 32}, {"depth", 16}};
         for (UINT i = 0; i < std::size(sizes); ++i) {
             // i + 1 skips the function annotation, so width, height and depth come back in
             // declaration order.
             const D3DXHANDLE annotation = effect->GetAnnotation("Noise", i + 1);
             D3DXPARAMETER_DESC desc{};
             ASSERT_EQ(effect->GetParameterDesc(annotation, &desc), D3D_OK) << i;
             EXPECT_STREQ(desc.Name, sizes[i].first);
             EXPECT_EQ(desc.Type, D3DXPT_INT) << sizes[i].first;
             INT size = 0;
             EXPECT_EQ(effect->GetValue(annotation, &size, sizeof size), D3D_OK) << sizes[i].first;
             EXPECT_EQ(size, sizes[i].second) << sizes[i].first;
         }
         // Six annotations: UIMin, UIMax, UIName, UIWidget, Steps and Range, split from four
         // declarations.
         EXPECT_EQ(effect.Desc("Gain").Annotations, 6u);
         float maximum = 0;
         EXPECT_EQ(effect->GetFloat(effect->GetAnnotationByName("Gain", "UIMax"), &maximum), D3D_OK);
         EXPECT_EQ(maximum, 2.0f);
         EXPECT_EQ(effect.Annotation("Gain", "UIWidget"), "Slider");
         float range[2] = {};
         EXPECT_EQ(effect->GetValue(effect->GetAnnotationByName("Gain", "Range"), range, sizeof range), D3D_OK);
         // Range = { 0, 4 } follows Steps in the same declaration, so its second value is 4.
         EXPECT_EQ(range[1], 4.0f);
         D3DXPARAMETER_DESC steps{};
         EXPECT_EQ(effect->GetParameterDesc(effect->GetAnnotationByName("Gain", "Steps"), &steps), D3D_OK);
         // Steps is float2[2] with four values, so it reports 2 elements.
         EXPECT_EQ(steps.Elements, 2u);
         // A sampler3D read by tex3D shows as a volume sampler on s0.
         EXPECT_EQ(effect.PixelStage("T"), "in 5/0 | out 10/0 | s0:volume");
     }},
    {"VertexShaderProfile1_0CompilesAs1_1", R"(
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
struct VS_OUTPUT { float4 Pos : POSITION; float4 Diffuse : COLOR0; float2 Tex : TEXCOORD0; };
VS_OUTPUT main(float4 Pos : POSITION, float4 Diffuse : COLOR0, float2 Tex : TEXCOORD0)
{
    VS_OUTPUT Out = (VS_OUTPUT)0;
    Out.Pos = mul(Pos, WorldViewProj);
    Out.Diffuse = Diffuse;
    Out.Tex = Tex;
    return Out;
}
technique T { pass P0 { VertexShader = compile vs_1_0 main(); } }
)",
     [](const Loaded& effect) {
         // The inputs follow the parameter order (POSITION, COLOR0, TEXCOORD0) and the outputs
         // follow VS_OUTPUT's member order.
         EXPECT_EQ(effect.VertexStage("T"), "in 0/0 10/0 5/0 | out 0/0 10/0 5/0 |");
         // A vs_1_0 profile yields a 1.1 vertex shader: minor and major version both 1 in the low
         // word.
         EXPECT_EQ(effect.VertexVersion("T"), plat::d3d9::kVertexShaderVersionBase | 0x0101);
     }},
    {"SamplersOfEveryKindAsArgumentsAndGlobals", R"(
texture VolumeMap; textureCUBE CubeMap; texture RampMap; texture2D Plain; texture Sky < string ResourceType = "CUBE"; >;
sampler3D Volume = sampler_state { Texture = <VolumeMap>; AddressW = Wrap; };
samplerCUBE Cube = sampler_state { Texture = <CubeMap>; };
sampler1D Ramp = sampler_state { Texture = <RampMap>; AddressU = Clamp; };
sampler Generic = sampler_state { Texture = <Plain>; };
sampler Env = sampler_state { Texture = <CubeMap>; };
sampler ByHelper;
float4 Reflect(sampler s, float3 d) { return texCUBE(s, d); }
float4 PS(float3 d : TEXCOORD0, uniform sampler3D vol, uniform samplerCUBE cube, uniform sampler1D ramp) : COLOR {
    return tex3D(vol, d) + texCUBE(cube, d) + tex1D(ramp, d.x) + tex2D(Generic, d.xy) + texCUBE(Env, d)
         + Reflect(ByHelper, d); }
float4 Shade(float3 d : TEXCOORD0, uniform sampler s) : COLOR { return tex3D(s, d); }
technique T {
    pass P0 { PixelShader = compile ps_2_0 PS(Volume, Cube, Ramp); }
    pass P1 { PixelShader = compile ps_2_0 Shade(Volume); }
}
)",
     [](const Loaded& effect) {
         // The uniform arguments Volume, Cube and Ramp take s0 to s2, then the globals Generic and
         // Env, then ByHelper. Env and ByHelper are declared as plain sampler and are expected as
         // cube; each is only read through texCUBE, ByHelper by way of Reflect.
         EXPECT_EQ(effect.PixelStage("T", 0), "in 5/0 | out 10/0 | s0:volume s1:cube s2:2d s3:2d s4:cube s5:cube");
         // Shade's plain sampler argument is read with tex3D and bound to Volume, so it is a
         // volume sampler.
         EXPECT_EQ(effect.PixelStage("T", 1), "in 5/0 | out 10/0 | s0:volume");
         // The parameter keeps its 1D type even though the stage prints its sampler as "2d".
         EXPECT_EQ(effect.Desc("Ramp").Type, D3DXPT_SAMPLER1D);
         EXPECT_EQ(effect.Desc("Volume").Type, D3DXPT_SAMPLER3D);
     }},
    {"SharedStructureWithPositionThePixelShaderDoesNotRead", R"(
float4x4 WorldViewProj;
sampler2D Diffuse;
struct VS_OUTPUT {
    float4 Position : POSITION;
    float2 UV : TEXCOORD0;
    float3 Normal : TEXCOORD1;
    float Size : PSIZE;
};
VS_OUTPUT VS(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) {
    VS_OUTPUT o; o.Position = mul(p, WorldViewProj); o.UV = uv; o.Normal = n; o.Size = 1; return o; }
float4 PS(VS_OUTPUT In) : COLOR { return tex2D(Diffuse, In.UV) * float4(normalize(In.Normal), 1); }
float4 ByPixel(VS_OUTPUT In) : COLOR { return In.Position / 64; }
technique Shared { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique Position { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 ByPixel(); } }
)",
     [](const Loaded& effect) {
         // NORMAL enters as 3/0. PSIZE (4/0) is written last, following the structure's member
         // order.
         EXPECT_EQ(effect.VertexStage("Shared"), "in 0/0 3/0 5/0 | out 0/0 5/0 5/1 4/0 |");
         // PS reads only UV and Normal, so POSITION and PSIZE are not pixel inputs.
         EXPECT_EQ(effect.PixelStage("Shared"), "in 5/0 5/1 | out 10/0 | s0:2d");
         // ByPixel reads only In.Position; under ps_3_0 that becomes the pixel position (vpos),
         // leaving the input list empty.
         EXPECT_EQ(effect.PixelStage("Position"), "in | out 10/0 | vpos");
     }},
    {"SystemValueSemantics", R"(
struct VOut { float4 pos : SV_Position; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
VOut VS(float4 p : SV_POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) { VOut o; o.pos = p; o.colour = c; o.uv = uv; return o; }
float4 PS(VOut i, bool front : SV_IsFrontFace) : SV_Target { return front ? i.colour : 1 - i.colour; }
void Targets(float2 uv : TEXCOORD0, float4 p : SV_Position, out float4 a : SV_Target0, out float4 b : SV_TARGET1,
             out float depth : SV_Depth) { a = uv.xyxy; b = p; depth = 0.5; }
technique Face { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
technique Many { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_3_0 Targets(); } }
)",
     [](const Loaded& effect) {
         // SV_POSITION and SV_Position both map to usage 0, like POSITION.
         EXPECT_EQ(effect.VertexStage("Face"), "in 0/0 10/0 5/0 | out 0/0 10/0 5/0 |");
         // SV_IsFrontFace becomes the face flag, and SV_Target becomes COLOR0 (10/0). Only the
         // colour member is read, so 10/0 is the sole input.
         EXPECT_EQ(effect.PixelStage("Face"), "in 10/0 | out 10/0 | vface");
         // SV_Target0 and SV_TARGET1 give COLOR0 and COLOR1 regardless of case, and SV_Depth gives
         // 12/0. The SV_Position input is read as vpos.
         EXPECT_EQ(effect.PixelStage("Many"), "in 5/0 | out 10/0 10/1 12/0 | vpos");
     }},
    {"HalfAndFixedAreFloats", R"(
half4 Tint = { 1, 0.5, 0.25, 1 };
fixed Strength = 0.5;
fixed3x3 Turn;
sampler2D Map;
fixed4 PS(half2 uv : TEXCOORD0) : COLOR {
    fixed3 c = tex2D(Map, uv).rgb; half h = Strength; fixed2x2 m = fixed2x2(1, 0, 0, 1);
    return fixed4(mul(c, Turn) * h, mul(uv, m).x) * Tint; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)",
     [](const Loaded& effect) {
         const D3DXPARAMETER_DESC strength = effect.Desc("Strength");
         // half and fixed parameters report float type; a scalar stays scalar class.
         EXPECT_EQ(strength.Type, D3DXPT_FLOAT);
         EXPECT_EQ(strength.Class, D3DXPC_SCALAR);
         // fixed3x3 is reported as a column-major float matrix with 3 rows.
         EXPECT_EQ(effect.Desc("Turn").Class, D3DXPC_MATRIX_COLUMNS);
         EXPECT_EQ(effect.Desc("Turn").Rows, 3u);
         EXPECT_EQ(effect.Floats("Tint", 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));
         EXPECT_EQ(effect.PixelStage("T"), "in 5/0 | out 10/0 | s0:2d");
     }},
    {"StorageQualifiers", R"(
extern uniform float4 Ambient = { 0.1, 0.1, 0.1, 1 };
shared float Time : TIME;
volatile float Flicker;
static float Gain = 2;
uniform extern float4x4 World : WORLD;
static const float3 Up = { 0, 1, 0 };
float4 VS(in float4 p : POSITION, uniform float scale) : POSITION {
    static const float k = 0.5; return mul(p, World) * scale * k; }
float4 PS(uniform float4 tint) : COLOR { return Ambient * Gain * tint * sin(Time) * Flicker + float4(Up, 0); }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(2); PixelShader = compile ps_2_0 PS(Ambient); } }
)",
     [](const Loaded& effect) {
         // Initialisers are kept through extern uniform, and the static Gain is still readable
         // with its value 2.
         EXPECT_EQ(effect.Floats("Ambient", 4), (std::vector<float>{0.1f, 0.1f, 0.1f, 1}));
         EXPECT_EQ(effect.Floats("Gain", 1), std::vector<float>{2});
         EXPECT_STREQ(effect.Desc("Time").Semantic, "TIME");
         // PS takes only a uniform argument, so it has no varying inputs.
         EXPECT_EQ(effect.PixelStage("T"), "in | out 10/0 |");
     }},
    {"AnnotationsOnEveryObject", R"(
float4 Colour < string UIWidget = "Color"; > = { 1, 1, 1, 1 };
texture Map < string ResourceName = "wall.dds"; string ResourceType = "2D"; >;
sampler2D MapSampler < string UIName = "map sampler"; > = sampler_state { Texture = <Map>; };
string Notes < string UIWidget = "None"; > = "made by hand";
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(MapSampler, uv) * Colour; }
PixelShader Compiled < string Profile = "ps_2_0"; > = compile ps_2_0 PS();
technique T < string Script = "Pass=P0;"; string Group = "materials"; >
{
    pass P0 < string Script = "Draw=Geometry;"; float Order = 2; > { PixelShader = (Compiled); }
}
)",
     [](const Loaded& effect) {
         // Annotations are read from a vector, a texture, a sampler and a string parameter in
         // turn.
         EXPECT_EQ(effect.Annotation("Colour", "UIWidget"), "Color");
         EXPECT_EQ(effect.Annotation("Map", "ResourceType"), "2D");
         EXPECT_EQ(effect.Annotation("MapSampler", "UIName"), "map sampler");
         EXPECT_EQ(effect.Annotation("Notes", "UIWidget"), "None");
         // A PixelShader variable carries its own annotation, and the pass uses it through
         // (Compiled).
         EXPECT_EQ(effect.Annotation("Compiled", "Profile"), "ps_2_0");
         EXPECT_EQ(effect.Annotation(effect->GetTechniqueByName("T"), "Group"), "materials");
         EXPECT_EQ(effect.Annotation(effect.Pass("T", 0), "Script"), "Draw=Geometry;");
         float order = 0;
         // Pass annotations may be numeric; this one is read with GetFloat.
         EXPECT_EQ(effect->GetFloat(effect->GetAnnotationByName(effect.Pass("T", 0), "Order"), &order), D3D_OK);
         EXPECT_EQ(order, 2.0f);
     }},
    {"UnknownPassStatesAreReportedAndSkipped", R"(
float4 PS() : COLOR { return 1; }
technique T {
    pass P0 {
        ZEnable = true;
        FancyNewState = Sideways;
        Curious[2] = { 1, 2 };
        PixelShader = compile ps_2_0 PS();
        CullMode = None;
    }
}
)",
     [](const Loaded& effect) {
         EXPECT_EQ(effect.Messages(),
                   "effect.fx(6): warning: unknown state 'FancyNewState' skipped\n"
                   "effect.fx(7): warning: unknown state 'Curious' skipped\n");
         EXPECT_EQ(effect.PixelStage("T"), "in | out 10/0 |");
     }},
    {"LineDirectivesRenameWhatFollows", R"(float4 A;
#line 40 "generated.fx"
float4 PS() : COLOR { return A; }
#line 7
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); FancyState = 1; } }
)",
     [](const Loaded& effect) {
         EXPECT_EQ(effect.Messages(), "generated.fx(7): warning: unknown state 'FancyState' skipped\n");
     }},
};

// RecordingDeviceTest supplies m_device; the parameter interface supplies one ConstructCase per
// instantiation.
class FxDialect : public RecordingDeviceTest, public ::testing::WithParamInterface<ConstructCase> {};

TEST_P(FxDialect, LoadsAndKeepsWhatItSays) {
    const ConstructCase& c = GetParam();
    FxTestInclude include;
    // The header is registered for every case, even an empty one, so any include of "shared.fxh"
    // finds a file.
    include.files["shared.fxh"] = c.header;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The length comes from strlen of the source. No defines, no flags and no pool are passed, and
    // the include handler resolves "shared.fxh".
    const HRESULT result = D3DXCreateEffect(m_device, c.source, static_cast<UINT>(std::strlen(c.source)), nullptr,
                                            &include, 0, nullptr, &effect, &errors);
    // The error buffer is read as NUL-terminated text. Warnings arrive there even on success,
    // which is what Messages() compares.
    const std::string messages = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    if (errors) errors->Release();
    // A failed creation stops the case here and prints the messages, so the check never sees a
    // null effect.
    ASSERT_EQ(result, D3D_OK) << messages;
    c.check(Loaded(effect, messages));
    // Released after the check, since Loaded only borrows the pointer.
    effect->Release();
}

// Each case's name becomes the instantiation's test name, e.g.
// Cases/FxDialect.LoadsAndKeepsWhatItSays/StorageQualifiers.
INSTANTIATE_TEST_SUITE_P(Cases, FxDialect, ::testing::ValuesIn(kConstructs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
