#include <gtest/gtest.h>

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

const char* const kCorpus = R"(#include "C:\Effects\Shared\common.fxh"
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

class FxEffectPixelTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        m_include.files["C:\\Effects\\Shared\\common.fxh"] = kCommon;
        ID3DXBuffer* errors = nullptr;
        const HRESULT result = D3DXCreateEffect(m_device.Get(), kCorpus, static_cast<UINT>(std::strlen(kCorpus)), nullptr,
                                                &m_include, 0, nullptr, m_effect.Out(), &errors);
        std::string messages = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        if (errors) errors->Release();
        ASSERT_EQ(result, D3D_OK) << messages;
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

}  // namespace
