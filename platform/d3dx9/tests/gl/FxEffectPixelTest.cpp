#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "D3DTest.h"
#include "FxTestInclude.h"
#include "d3dx9/d3dx9effect.h"

// A corpus effect through the effect runtime on the GL device: every pass
// of every technique links on Mesa and draws the colour its constructs
// compute (includes, literal, expression and call arguments, shader arrays
// chosen by an index, row_major and float4x3 parameters, int and bool
// parameters, samplers with states, a pass without pixel shader).

namespace {

const char* const kCommon = R"(
#define HALF 0.5
struct VOut { float4 p : POSITION; float4 c : COLOR0; float2 uv : TEXCOORD0; };
)";

const char* const kDialectEffect = R"(#include "C:\Effects\Shared\common.fxh"
float4x3 Skin = { 1, 0, 0,  0, 1, 0,  0, 0, 1,  0, 0, 0 };
row_major float4x4 Rows;
int Mode = 1;
bool Bright = false;
float4 Colours[2] = { {1, 0, 0, 1}, {0, 1, 0, 1} };
texture Tex < string Note = "first; second"; >;
sampler2D Smp { Texture = <Tex>; MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; };

VOut VS(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0, uniform float scale) {
    VOut o;
    o.p = mul(float4(mul(p, Skin), 1), Rows);
    o.c = c * scale;
    o.uv = uv;
    return o;
}
float4 Pick(float4 c : COLOR0) : COLOR { return Colours[Mode] * (Bright ? 1.0 : HALF); }
float4 Given(uniform float4 colour) : COLOR { return colour; }
float4 Sampled(float2 uv : TEXCOORD0) : COLOR { return tex2D(Smp, uv); }
float4 Passed(float4 c : COLOR0) : COLOR { return c; }

VertexShader Shaders[2] = { compile vs_2_0 VS(0.25), compile vs_2_0 VS(1.0) };

technique Literal { pass P0 { VertexShader = compile vs_2_0 VS(1.0); PixelShader = compile ps_2_0 Pick(); } }
technique Expression {
    pass P0 { VertexShader = compile vs_2_0 VS(HALF * 2); PixelShader = compile ps_2_0 Given(float4(0, 0, Mode, 1) * HALF); }
}
technique Indexed { pass P0 { VertexShader = (Shaders[Mode - 1]); PixelShader = compile ps_2_0 Passed(); } }
technique WithSampler { pass P0 { VertexShader = compile vs_2_0 VS(1.0); PixelShader = compile ps_2_0 Sampled(); } }
technique VertexOnly {
    pass P0 {
        VertexShader = compile vs_1_1 VS(HALF);
        PixelShader = NULL;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
    }
}
)";

// Compiles an effect on the device; the compiler's messages on failure.
::testing::AssertionResult CreateEffect(IDirect3DDevice9* device, const char* source, ID3DXInclude* include,
                                        Com<ID3DXEffect>& effect, const char* name = nullptr) {
    ID3DXBuffer* errors = nullptr;
    const HRESULT result = D3DXCreateEffect(device, source, static_cast<UINT>(std::strlen(source)), nullptr, include, 0,
                                            nullptr, effect.Out(), &errors, name);
    std::string messages = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    if (errors) errors->Release();
    if (result != D3D_OK) return ::testing::AssertionFailure() << messages;
    return ::testing::AssertionSuccess();
}

class FxEffectPixelTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        m_include.files["C:\\Effects\\Shared\\common.fxh"] = kCommon;
        ASSERT_TRUE(CreateEffect(m_device.Get(), kDialectEffect, &m_include, m_effect));
    }
    void TearDown() override {
        m_effect.Reset();
        GlDeviceTest::TearDown();
    }

    // Draws a full-target quad with every pass of the technique; the colour
    // at the centre.
    DWORD Draw(const char* technique) {
        EXPECT_EQ(m_effect->SetTechnique(technique), D3D_OK);
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        struct Vertex {
            float x, y, z;
            D3DCOLOR colour;
            float u, v;
        };
        const Vertex quad[4] = {{-1, 1, 0.5f, 0xFF8040C0, 0, 0}, {1, 1, 0.5f, 0xFF8040C0, 0.5f, 0},
                                {-1, -1, 0.5f, 0xFF8040C0, 0, 0.5f}, {1, -1, 0.5f, 0xFF8040C0, 0.5f, 0.5f}};
        UINT passes = 0;
        EXPECT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
        for (UINT pass = 0; pass < passes; ++pass) {
            EXPECT_EQ(m_effect->BeginPass(pass), D3D_OK);
            EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
            EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
            EXPECT_EQ(m_effect->EndPass(), D3D_OK);
        }
        EXPECT_EQ(m_effect->End(), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBackBuffer().At(kSize / 2 + 3, kSize / 2 + 3);
    }

    FxTestInclude m_include;
    Com<ID3DXEffect> m_effect;
};

TEST_F(FxEffectPixelTest, EveryPassDrawsItsColour) {
    D3DXMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1;
    ASSERT_EQ(m_effect->SetMatrix("Rows", &identity), D3D_OK);

    // Colours[Mode] halved while Bright is false, then whole.
    EXPECT_TRUE(ColorNear(Draw("Literal"), 0x80008000));
    ASSERT_EQ(m_effect->SetBool("Bright", TRUE), D3D_OK);
    EXPECT_TRUE(ColorNear(Draw("Literal"), 0xFF00FF00));
    // The argument's expression is evaluated with Mode's initial value.
    EXPECT_TRUE(ColorNear(Draw("Expression"), 0x80000080));
    // Mode 1 picks Shaders[0], which scales the colour by a quarter; Mode 2
    // picks Shaders[1].
    EXPECT_TRUE(ColorNear(Draw("Indexed"), 0x40201030));
    ASSERT_EQ(m_effect->SetInt("Mode", 2), D3D_OK);
    EXPECT_TRUE(ColorNear(Draw("Indexed"), 0xFF8040C0));
    // Without a pixel shader the stages pass the vertex colour, here halved.
    EXPECT_TRUE(ColorNear(Draw("VertexOnly"), 0x80402060));
}

// A chain of nots in shader code, written with macros, draws what it
// computes while it nests no deeper than the driver's compiler takes. A
// longer one is refused at the line of the effect's file that compiles it,
// and the program goes on: by the device where the translation hands it on
// as statements that the driver would graft back into one expression
// (20,000), by the shader compiler that runs apart (30,000), or as too
// long, at the function's line, before it is compiled (100,000).
TEST_F(FxEffectPixelTest, AChainOfNotsDrawsOrIsRefusedAtItsLine) {
    struct Case {
        size_t nots;
        DWORD colour;      // drawn, when it is not refused
        const char* refusal;  // the start of the messages
    };
    const Case cases[] = {{40, kRed, nullptr},
                          {41, kBlack, nullptr},
                          {20000, 0, "chain.fx(9): error: 'P': the device refuses the shader of 'PS'"},
                          {30000, 0, "chain.fx(9): error: pass 'P', entry 'PS': the shader compiler crashed"},
                          {100000, 0, "chain.fx(8): error: shader code too long"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nots);
        std::string chain;
        for (size_t power = 10000, left = c.nots; power > 0; left %= power, power /= 10)
            for (size_t i = 0; i < left / power; ++i) chain += "N" + std::to_string(power) + " ";
        const std::string source =
            "#define N1 !\n#define N10 N1 N1 N1 N1 N1 N1 N1 N1 N1 N1\n#define N100 N10 N10 N10 N10 N10 N10 N10 N10 N10 N10\n"
            "#define N1000 N100 N100 N100 N100 N100 N100 N100 N100 N100 N100\n"
            "#define N10000 N1000 N1000 N1000 N1000 N1000 N1000 N1000 N1000 N1000 N1000\n"
            "struct VOut { float4 p : POSITION; float2 uv : TEXCOORD0; };\n"
            "VOut VS(float4 p : POSITION, float2 uv : TEXCOORD0) { VOut o; o.p = p; o.uv = uv; return o; }\n"
            "float4 PS(float2 uv : TEXCOORD0) : COLOR { bool right = " +
            chain + "(uv.x > 0.25); return float4(right, 0, 0, 1); }\n" +
            "technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n";
        m_effect.Reset();
        const ::testing::AssertionResult made = CreateEffect(m_device.Get(), source.c_str(), nullptr, m_effect, "chain.fx");
        if (c.refusal == nullptr) {
            ASSERT_TRUE(made);
            EXPECT_TRUE(ColorNear(Draw("T"), c.colour));
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(std::string(made.message()).rfind(c.refusal, 0), 0u) << made.message();
        }
    }
}

// The shader array's index changes inside a pass: the left half is drawn
// by Shaders[0], then CommitChanges switches to Shaders[1] for the right.
TEST_F(FxEffectPixelTest, CommitChangesSwitchesTheChosenShader) {
    D3DXMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1;
    ASSERT_EQ(m_effect->SetMatrix("Rows", &identity), D3D_OK);
    ASSERT_EQ(m_effect->SetTechnique("Indexed"), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
        float u, v;
    };
    UINT passes = 0;
    ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
    for (int half = 0; half < 2; ++half) {
        ASSERT_EQ(m_effect->SetInt("Mode", half + 1), D3D_OK);
        ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
        const float left = half ? 0.0f : -1.0f, right = left + 1.0f;
        const Vertex quad[4] = {{left, 1, 0.5f, 0xFF8040C0, 0, 0}, {right, 1, 0.5f, 0xFF8040C0, 0, 0},
                                {left, -1, 0.5f, 0xFF8040C0, 0, 0}, {right, -1, 0.5f, 0xFF8040C0, 0, 0}};
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    }
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);
    ASSERT_EQ(m_effect->End(), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    const Image image = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(kSize / 4, kSize / 2), 0x40201030));
    EXPECT_TRUE(ColorNear(image.At(3 * kSize / 4, kSize / 2), 0xFF8040C0));
}

// The sampler's texture and point filtering: the lower right quarter of
// the quad reads texel (1, 1) of a 2×2 texture.
TEST_F(FxEffectPixelTest, SamplerStatesAndTexture) {
    D3DXMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1;
    ASSERT_EQ(m_effect->SetMatrix("Rows", &identity), D3D_OK);
    Com<IDirect3DTexture9> texture;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const DWORD texels[2][2] = {{0xFF101010, 0xFF202020}, {0xFF303030, 0xFF4080C0}};
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels[y], 8);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_effect->SetTexture("Tex", texture.Get()), D3D_OK);
    // Coordinates run 0 to 0.5 over the quad: the centre plus a few pixels
    // reads just past 0.25, in texel (0, 0); scaled to the far corner it
    // would read texel (1, 1).
    EXPECT_TRUE(ColorNear(Draw("WithSampler"), 0xFF101010));
    LPCSTR note = nullptr;
    ASSERT_EQ(m_effect->GetString(m_effect->GetAnnotationByName("Tex", "Note"), &note), D3D_OK);
    EXPECT_STREQ(note, "first; second");
}

// Loop counts from integer registers and branches on bool registers, in
// both stages: a light-count loop over colours in the vertex program, a
// step loop and an inversion in the pixel program. Each case is one strip
// of the target, drawn in one pass with CommitChanges after the values
// change, as the engine draws its objects.
const char* const kRegisterFiles = R"(
int4 LightCount : register(i0);
bool Lit;
float4 LightColours[4] = { {0.25, 0, 0, 0}, {0, 0.25, 0, 0}, {0.25, 0, 0, 0}, {0, 0.25, 0, 0} };
int Steps : register(ps, i3);
bool Invert : register(b2);
struct VOut { float4 p : POSITION; float4 c : COLOR0; };
VOut VS(float4 p : POSITION) {
    VOut o;
    o.p = p;
    float4 sum = float4(0, 0, 0, 1);
    for (int i = 0; i < LightCount.x; i++) sum += LightColours[i];
    o.c = Lit ? sum : float4(0, 0, 1, 1);
    return o;
}
float4 PS(float4 c : COLOR0) : COLOR {
    float4 o = c;
    for (int i = 0; i < Steps; i++) o.b += 0.25;
    return Invert ? float4(1 - o.rgb, 1) : o;
}
technique T { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

// A test that draws an effect's first pass into one vertical strip of the
// target per case, the case's parameters set and committed before its
// strip, as the engine draws its objects.
class FxStripPixelTest : public GlDeviceTest {
protected:
    // The colour at the middle of each strip.
    std::vector<DWORD> DrawStrips(ID3DXEffect* effect, int count, const std::function<void(int)>& setCase) {
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        UINT passes = 0;
        EXPECT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
        EXPECT_EQ(effect->BeginPass(0), D3D_OK);
        for (int i = 0; i < count; ++i) {
            setCase(i);
            EXPECT_EQ(effect->CommitChanges(), D3D_OK);
            const float left = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(count);
            const float right = -1.0f + 2.0f * static_cast<float>(i + 1) / static_cast<float>(count);
            const float quad[4][3] = {{left, 1, 0.5f}, {right, 1, 0.5f}, {left, -1, 0.5f}, {right, -1, 0.5f}};
            EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ), D3D_OK);
            EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
        }
        EXPECT_EQ(effect->EndPass(), D3D_OK);
        EXPECT_EQ(effect->End(), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        const Image image = ReadBackBuffer();
        std::vector<DWORD> middles;
        for (int i = 0; i < count; ++i)
            middles.push_back(image.At(static_cast<UINT>((2 * i + 1) * static_cast<int>(kSize) / (2 * count)), kSize / 2));
        return middles;
    }
};

TEST_F(FxStripPixelTest, EffectIntAndBoolParametersReachTheirRegisters) {
    Com<ID3DXEffect> effect;
    ASSERT_TRUE(CreateEffect(m_device.Get(), kRegisterFiles, nullptr, effect));
    const struct {
        int lights;
        BOOL lit;
        int steps;
        BOOL invert;
        DWORD expected;
    } cases[] = {
        {0, TRUE, 0, FALSE, 0xFF000000},  {1, TRUE, 0, FALSE, 0xFF400000}, {3, TRUE, 0, FALSE, 0xFF804000},
        {4, TRUE, 2, FALSE, 0xFF808080},  {2, FALSE, 0, FALSE, 0xFF0000FF}, {2, TRUE, 1, TRUE, 0xFFBFBFBF},
        {4, FALSE, 0, TRUE, 0xFFFFFF00},
    };
    const int count = static_cast<int>(std::size(cases));
    const std::vector<DWORD> strips = DrawStrips(effect.Get(), count, [&](int i) {
        const int lights[4] = {cases[i].lights, 0, 0, 0};
        EXPECT_EQ(effect->SetValue("LightCount", lights, sizeof lights), D3D_OK);
        EXPECT_EQ(effect->SetBool("Lit", cases[i].lit), D3D_OK);
        EXPECT_EQ(effect->SetInt("Steps", cases[i].steps), D3D_OK);
        EXPECT_EQ(effect->SetBool("Invert", cases[i].invert), D3D_OK);
    });
    for (int i = 0; i < count; ++i) EXPECT_TRUE(ColorNear(strips[i], cases[i].expected)) << "case " << i;
}

// Volume textures in a texture3D parameter and in a generic texture
// parameter, each read through a sampler3D with its own states: point
// sampling picks a slice by depth, ADDRESSW clamps one and wraps the other.
const char* const kVolumes = R"(
texture Generic;
texture3D Typed;
float Depth;
sampler3D Clamped = sampler_state { Texture = <Generic>; MinFilter = Point; MagFilter = Point; AddressW = Clamp; };
sampler3D Wrapped = sampler_state { Texture = <Typed>; MinFilter = Point; MagFilter = Point; AddressW = Wrap; };
float4 VS(float4 p : POSITION) : POSITION { return p; }
float4 PS() : COLOR { return tex3D(Clamped, float3(0.5, 0.5, Depth)) + tex3D(Wrapped, float3(0.5, 0.5, Depth)); }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

TEST_F(FxStripPixelTest, EffectVolumeTexturesReachTheirSamplers) {
    Com<ID3DXEffect> effect;
    ASSERT_TRUE(CreateEffect(m_device.Get(), kVolumes, nullptr, effect));
    // Two slices each: red 0x40 then 0x80 in one, blue 0x20 then 0x60 in
    // the other.
    const auto volume = [&](DWORD front, DWORD back) {
        Com<IDirect3DVolumeTexture9> made;
        EXPECT_EQ(m_device->CreateVolumeTexture(1, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, made.Out(), nullptr),
                  D3D_OK);
        D3DLOCKED_BOX locked{};
        EXPECT_EQ(made->LockBox(0, &locked, nullptr, 0), D3D_OK);
        static_cast<DWORD*>(locked.pBits)[0] = front;
        static_cast<DWORD*>(locked.pBits)[locked.SlicePitch / 4] = back;
        EXPECT_EQ(made->UnlockBox(0), D3D_OK);
        return made;
    };
    Com<IDirect3DVolumeTexture9> reds = volume(0x80400000, 0x80800000), blues = volume(0x80000020, 0x80000060);
    ASSERT_EQ(effect->SetTexture("Generic", reds.Get()), D3D_OK);
    ASSERT_EQ(effect->SetTexture("Typed", blues.Get()), D3D_OK);
    IDirect3DBaseTexture9* held = nullptr;
    ASSERT_EQ(effect->GetTexture("Typed", &held), D3D_OK);
    EXPECT_EQ(held, blues.Get());

    const struct {
        float depth;
        DWORD expected;
    } cases[] = {{0.25f, 0xFF400020}, {0.75f, 0xFF800060}, {1.25f, 0xFF800020}, {-0.25f, 0xFF400060}};
    const int count = static_cast<int>(std::size(cases));
    const std::vector<DWORD> strips = DrawStrips(
        effect.Get(), count, [&](int i) { EXPECT_EQ(effect->SetFloat("Depth", cases[i].depth), D3D_OK); });
    for (int i = 0; i < count; ++i) EXPECT_TRUE(ColorNear(strips[i], cases[i].expected)) << "depth " << cases[i].depth;
}

// Structure parameters read by both stages: a matrix member moves the
// quad, the pixel stage reads members of every type and an element of an
// array of structures. Values come from initialisers, whole-structure
// SetValue and setters on member handles.
const char* const kStructs = R"(
struct Xform { float4x4 world; };
struct Tint { float4 colour; float scale; bool invert; float2 offset; };
Xform Move;
Tint Paint = { 1, 0, 0, 1,  0.5,  false,  0, 0 };
Tint Pair[2];
float4 VS(float4 p : POSITION) : POSITION { return mul(p, Move.world); }
float4 Painted() : COLOR {
    float4 c = Paint.colour * Paint.scale + float4(Paint.offset, 0, 0);
    return Paint.invert ? float4(1 - c.rgb, 1) : c;
}
float4 Second() : COLOR { return Pair[1].colour * Pair[0].scale; }
technique Painted { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Painted(); } }
technique Second { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Second(); } }
)";

class FxStructPixelTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        ASSERT_TRUE(CreateEffect(m_device.Get(), kStructs, nullptr, m_effect));
        D3DXMATRIX identity{};
        identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1;
        ASSERT_EQ(m_effect->SetMatrix(Member("Move", "world"), &identity), D3D_OK);
    }
    void TearDown() override {
        m_effect.Reset();
        GlDeviceTest::TearDown();
    }
    D3DXHANDLE Member(const char* parameter, const char* member) {
        return m_effect->GetParameterByName(m_effect->GetParameterByName(nullptr, parameter), member);
    }
    // A full-target quad through the technique: the image.
    Image Draw(const char* technique) {
        EXPECT_EQ(m_effect->SetTechnique(technique), D3D_OK);
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
        UINT passes = 0;
        EXPECT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
        EXPECT_EQ(m_effect->BeginPass(0), D3D_OK);
        EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
        EXPECT_EQ(m_effect->EndPass(), D3D_OK);
        EXPECT_EQ(m_effect->End(), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBackBuffer();
    }

    Com<ID3DXEffect> m_effect;
};

TEST_F(FxStructPixelTest, MembersReachTheShaderByHandleAndWhole) {
    // The initialiser: red at half scale.
    EXPECT_TRUE(ColorNear(Draw("Painted").At(kSize / 2, kSize / 2), 0x80800000));
    // One member by its handle.
    ASSERT_EQ(m_effect->SetFloat(Member("Paint", "scale"), 1.0f), D3D_OK);
    EXPECT_TRUE(ColorNear(Draw("Painted").At(kSize / 2, kSize / 2), 0xFFFF0000));
    // The whole structure, each member in its own type, as it lies.
    struct {
        float colour[4];
        float scale;
        BOOL invert;
        float offset[2];
    } whole = {{0, 0.25f, 0, 1}, 1.0f, TRUE, {0.5f, 0}};
    ASSERT_EQ(m_effect->SetValue("Paint", &whole, sizeof whole), D3D_OK);
    EXPECT_TRUE(ColorNear(Draw("Painted").At(kSize / 2, kSize / 2), 0xFF80BFFF));
    ASSERT_EQ(m_effect->SetBool(Member("Paint", "invert"), FALSE), D3D_OK);
    EXPECT_TRUE(ColorNear(Draw("Painted").At(kSize / 2, kSize / 2), 0xFF804000));

    // An array of structures lies element after element.
    float pair[2][8] = {{0, 0, 0, 0, 0.5f, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 0}};
    ASSERT_EQ(m_effect->SetValue("Pair", pair, sizeof pair), D3D_OK);
    EXPECT_TRUE(ColorNear(Draw("Second").At(kSize / 2, kSize / 2), 0x80008080));
}

// A matrix member is uploaded by column as a float4x4 parameter is:
// mul(p, world) with a translation in row 3 moves the quad right.
TEST_F(FxStructPixelTest, MatrixMemberKeepsItsOrientation) {
    D3DXMATRIX move{};
    move.m[0][0] = move.m[1][1] = move.m[2][2] = move.m[3][3] = 1;
    move.m[3][0] = 1;
    ASSERT_EQ(m_effect->SetMatrix(Member("Move", "world"), &move), D3D_OK);
    const Image image = Draw("Painted");
    EXPECT_TRUE(ColorNear(image.At(kSize / 4, kSize / 2), 0xFF000000));
    EXPECT_TRUE(ColorNear(image.At(3 * kSize / 4, kSize / 2), 0x80800000));
}

}  // namespace
