#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3DTest.h"
#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxParser.h"
#include "d3dx9/fx/FxTranslator.h"

// Translated effect shaders on the GL device: the matrix orientation of
// mul(v, M), values meeting by semantic between stages that declare them in
// different orders, the private intrinsics against CPU values, the
// half-pixel-exact copy and the pixel position.

namespace {

using namespace plat::d3dx9::fx;

class FxShaderPixelTest : public GlDeviceTest {
protected:
    // Translates and binds both stages of the first pass.
    void Use(const std::string& source) {
        m_effect = ReadEffect("pixel.fx", source, nullptr);
        for (const FxState& state : m_effect.techniques.at(0).passes.at(0).states) {
            if (state.kind == FxStateKind::VertexShader) m_vs = TranslateShader(m_effect, state.shader, "P");
            if (state.kind == FxStateKind::PixelShader) m_ps = TranslateShader(m_effect, state.shader, "P");
        }
        ASSERT_EQ(m_device->CreateVertexShader(m_vs.blob.data(), m_vertexShader.Out()), D3D_OK) << m_vs.desc.source;
        ASSERT_EQ(m_device->CreatePixelShader(m_ps.blob.data(), m_pixelShader.Out()), D3D_OK) << m_ps.desc.source;
        ASSERT_EQ(m_device->SetVertexShader(m_vertexShader.Get()), D3D_OK);
        ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
    }

    // Writes a parameter's registers of the vertex stage.
    void SetVertexConstant(const std::string& name, const std::vector<float>& registers) {
        for (const FxConstantBinding& binding : m_vs.constants)
            if (m_effect.parameters[binding.parameter].name == name) {
                ASSERT_EQ(registers.size(), binding.count * 4u);
                ASSERT_EQ(m_device->SetVertexShaderConstantF(binding.start, registers.data(), binding.count), D3D_OK);
                return;
            }
        FAIL() << name << " has no registers";
    }

    void Begin() {
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    }
    void End() { ASSERT_EQ(m_device->EndScene(), D3D_OK); }

    static std::vector<float> Quad(float x0, float y0, float x1, float y1) {
        return {x0, y0, 0.5f, x1, y0, 0.5f, x0, y1, 0.5f, x1, y0, 0.5f, x1, y1, 0.5f, x0, y1, 0.5f};
    }

    FxEffect m_effect;
    FxTranslatedShader m_vs;
    FxTranslatedShader m_ps;
};

const char* const kPassThroughVs = R"(
struct VOut { float4 p : POSITION; float4 c : COLOR0; };
VOut VS(float4 p : POSITION, float4 c : COLOR0) { VOut o; o.p = p; o.c = c; return o; }
)";

// mul(v, M) is the row vector v times M whether M is stored column-major
// (registers hold its columns, as the effect uploads them) or row-major.
TEST_F(FxShaderPixelTest, MulIsRowVectorTimesMatrix) {
    // Translation by +0.75 in x, row-vector form: the translation in row 3.
    const float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.75f, 0, 0, 1}};
    for (const bool rowMajor : {false, true}) {
        SCOPED_TRACE(rowMajor ? "row_major" : "column_major");
        Use(std::string(rowMajor ? "row_major " : "") + R"(float4x4 M;
struct VOut { float4 p : POSITION; float4 c : COLOR0; };
VOut VS(float4 p : POSITION, float4 c : COLOR0) { VOut o; o.p = mul(p, M); o.c = c; return o; }
float4 PS(float4 c : COLOR0) : COLOR { return c; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)");
        std::vector<float> registers;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) registers.push_back(rowMajor ? m[r][c] : m[c][r]);
        SetVertexConstant("M", registers);
        Begin();
        // The left half of the target, moved right by three eighths of it.
        DrawTriangles(Quad(-1, -1, 0, 1), 0xFF00FF00);
        End();
        const Image image = ReadBackBuffer();
        EXPECT_EQ(image.At(4, 32), 0xFF000000u);
        EXPECT_EQ(image.At(40, 32), 0xFF00FF00u);
        EXPECT_EQ(image.At(60, 32), 0xFF000000u);
    }
}

// Each value reaches the pixel stage by its semantic, whatever order the
// two stages declare them in and however many components they use.
TEST_F(FxShaderPixelTest, ValuesMeetBySemantic) {
    Use(R"(
struct VOut { float4 p : POSITION; float4 t1 : TEXCOORD1; float4 c : COLOR0; float2 t5 : TEXCOORD5; };
VOut VS(float4 p : POSITION) {
    VOut o; o.p = p; o.t1 = float4(0.2, 0.9, 0.9, 0.9); o.c = float4(0.9, 0.4, 0.9, 0.9); o.t5 = float2(0.9, 0.6); return o; }
struct PIn { float2 t5 : TEXCOORD5; float4 c : COLOR0; float t1 : TEXCOORD1; };
float4 PS(PIn i) : COLOR { return float4(i.t1, i.c.y, i.t5.y, 1); }
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)");
    Begin();
    DrawTriangles(Quad(-1, -1, 1, 1), 0);
    End();
    EXPECT_TRUE(ColorNear(ReadBackBuffer().At(20, 20), 0xFF336699));
}

struct IntrinsicCase {
    const char* name;
    const char* expression;
    // The colour D3D9's definition of the intrinsic gives.
    DWORD expected;
};

const IntrinsicCase kIntrinsics[] = {
    // lit: (1, max(n.l, 0), n.l < 0 || n.h < 0 ? 0 : n.h^m, 1).
    {"LitLighted", "lit(0.5, 0.8, 2.0)", 0xFFFF80A3},
    {"LitFacingAway", "lit(-0.2, 0.8, 2.0)", 0xFFFF0000},
    {"LitHalfVectorAway", "float4(lit(0.6, -0.1, 2.0).yzw, 1)", 0xFF9900FF},
    // fmod keeps the sign of x: fmod(-3.5, 2) = -1.5 (floor-based: 0.5),
    // fmod(-0.75, 2) = -0.75.
    {"FmodNegative", "float4((fmod(-3.5, 2.0) + 2.0) / 2.0, (fmod(float2(3.5, -0.75), 2.0) + 1.0) / 4.0, 1)", 0xFF409F10},
    // lerp of matrices, element by element.
    {"MatrixLerp",
     "float4(lerp(float2x2(0, 0.2, 0.4, 0.6), float2x2(1, 1, 1, 1), 0.5)[0], "
     "lerp(float2x2(0, 0.2, 0.4, 0.6), float2x2(1, 1, 1, 1), 0.5)[1])",
     0xCC8099B3},
};

class FxIntrinsicPixelTest : public FxShaderPixelTest, public ::testing::WithParamInterface<IntrinsicCase> {};

TEST_P(FxIntrinsicPixelTest, MatchesTheDefinition) {
    const IntrinsicCase& c = GetParam();
    Use(std::string(kPassThroughVs) + "float4 PS(float4 c : COLOR0) : COLOR { return " + c.expression + "; }\n" +
        "technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n");
    Begin();
    DrawTriangles(Quad(-1, -1, 1, 1), 0);
    End();
    EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), c.expected)) << m_ps.desc.source;
}

INSTANTIATE_TEST_SUITE_P(Cases, FxIntrinsicPixelTest, ::testing::ValuesIn(kIntrinsics),
                         [](const auto& info) { return std::string(info.param.name); });

// A pre-transformed quad from (-0.5, -0.5) to (63.5, 63.5) through effect
// shaders copies a point-sampled texture texel for texel.
TEST_F(FxShaderPixelTest, HalfPixelQuadCopiesExactly) {
    Use(R"(
float4 ToClip;
texture Image;
sampler Point = sampler_state { Texture = <Image>; MinFilter = Point; MagFilter = Point; };
void VS(float4 p : POSITIONT, float2 uv : TEXCOORD0, out float4 position : POSITION, out float2 coord : TEXCOORD0) {
    position = float4(p.xy * ToClip.xy + ToClip.zw, 0, 1);
    coord = uv;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Point, uv); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)");
    const auto texel = [](UINT x, UINT y) { return D3DCOLOR_ARGB(0xFF, x * 4, y * 4, (x * 7 + y * 13) & 0xFF); };
    Com<IDirect3DTexture9> texture;
    ASSERT_EQ(m_device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_ps.samplers.size(), 1u);
    ASSERT_EQ(m_device->SetTexture(m_ps.samplers[0].registerIndex, texture.Get()), D3D_OK);
    SetVertexConstant("ToClip", {2.0f / kSize, -2.0f / kSize, -1.0f, 1.0f});
    Begin();
    DrawScreenQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f);
    End();
    const Image image = ReadBackBuffer();
    int wrong = 0;
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) wrong += image.At(x, y) != texel(x, y);
    EXPECT_EQ(wrong, 0);
}

// VPOS is the pixel's integer position.
TEST_F(FxShaderPixelTest, PixelPosition) {
    Use(std::string(kPassThroughVs) +
        "float4 PS(float2 pixel : VPOS) : COLOR { return float4(pixel / 255.0, 0, 1); }\n"
        "technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }\n");
    Begin();
    DrawTriangles(Quad(-1, -1, 1, 1), 0);
    End();
    EXPECT_EQ(ReadBackBuffer().At(10, 37), 0xFF0A2500u) << m_vs.desc.source << m_ps.desc.source;
}

}  // namespace
