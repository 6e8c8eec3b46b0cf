/*
 * Renders small scenes through the fixed-function path of a real device and compares read-back
 * pixels with colours computed on the CPU. Of and Argb convert between packed colours and 0–1
 * floats, Map applies a formula per channel, and the matrix and vector helpers rebuild the
 * transform and lighting maths the device is expected to follow. FixedFunctionTest adds helpers
 * that fill a texture, draw a screen quad, set stage states and wrap one draw in Clear,
 * BeginScene, EndScene and a back-buffer read. Within a test the cases share one device, so a
 * state set by one case stays set for the next unless it is reset.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "D3DTest.h"
#include "d3d9/StateTables.h"

// The fixed-function pipeline on llvmpipe: texture-stage operations and
// arguments, lighting against the Direct3D 9 equations computed here,
// alpha test, point sizes, reflection vectors into cube maps, and stages
// generated beside an application's shader.

namespace {

struct Color {
    float r, g, b, a;
};

// Unpacks A8R8G8B8 into 0–1 floats: 0x804020FF gives r 0.251, g 0.125, b 1 and a 0.502.
Color Of(D3DCOLOR c) {
    return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}

// Saturates each channel and rounds to the nearest byte, so a formula result of 1.3 compares as
// 255 and 0.5 as 128, just as a target that stores bytes would hold them.
D3DCOLOR Argb(Color c) {
    const auto byte = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Applies f channel by channel, alpha included.
Color Map(Color a, Color b, const std::function<float(float, float)>& f) {
    return {f(a.r, b.r), f(a.g, b.g), f(a.b, b.b), f(a.a, b.a)};
}

Color Splat(float v) { return {v, v, v, v}; }

using Matrix = std::array<float, 16>;

// Left-handed perspective, row vectors, as D3D applications build it.
Matrix Perspective(float fovY, float aspect, float zn, float zf) {
    // With fovY 1, aspect 1, zn 0.1 and zf 100: y ≈ 1.830 and q ≈ 1.001. The 1 in the third row's
    // last column copies z into w for the perspective divide, and the fourth row's −zn·q maps z =
    // zn to depth 0 and z = zf to depth 1.
    const float y = 1.0f / std::tan(fovY / 2.0f), x = y / aspect, q = zf / (zf - zn);
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0};
}

void SetMatrix(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which, const Matrix& m) {
    D3DMATRIX matrix;
    // D3DMATRIX holds 16 floats row by row, the same layout as Matrix, so a raw copy carries the
    // rows over unchanged.
    std::memcpy(matrix.m, m.data(), sizeof(matrix.m));
    ASSERT_EQ(device->SetTransform(which, &matrix), D3D_OK);
}

struct Vec3 {
    float x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalize(Vec3 a) { return (1.0f / std::sqrt(Dot(a, a))) * a; }

class FixedFunctionTest : public GlDeviceTest {
protected:
    // A 4x4 managed A8R8G8B8 texture in one colour, so any coordinate or filter reads that colour.
    // Rows are addressed through Pitch, which may be wider than 16 bytes.
    Com<IDirect3DTexture9> SolidTexture(D3DCOLOR color) {
        Com<IDirect3DTexture9> texture;
        EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = color;
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    // A pre-transformed quad over the target in one vertex colour.
    void DrawColouredQuad(D3DCOLOR diffuse, float x0 = -0.5f, float x1 = kSize - 0.5f) {
        struct Vertex {
            float x, y, z, rhw;
            D3DCOLOR diffuse;
            float u, v;
        };
        // Edges at −0.5 and kSize − 0.5 fall half-way between pixel centres, so the default quad
        // covers every pixel exactly once. x0 and x1 let a test draw strips that meet on such a
        // boundary.
        const float y1 = kSize - 0.5f;
        const Vertex quad[4] = {{x0, -0.5f, 0.5f, 1, diffuse, 0, 0},
                                {x1, -0.5f, 0.5f, 1, diffuse, 1, 0},
                                {x0, y1, 0.5f, 1, diffuse, 0, 1},
                                {x1, y1, 0.5f, 1, diffuse, 1, 1}};
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    }

    // Sets the states in list order and stops the test at the first one refused; states not listed
    // keep whatever earlier cases left.
    void Stage(DWORD stage, std::initializer_list<std::pair<D3DTEXTURESTAGESTATETYPE, DWORD>> states) {
        for (const auto& [type, value] : states) ASSERT_EQ(m_device->SetTextureStageState(stage, type, value), D3D_OK);
    }

    // Clears colour to black and depth to 1 before each draw, so pixels the draw misses read back
    // as black; the back buffer is read after EndScene.
    Image Frame(const std::function<void()>& draw) {
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        draw();
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBackBuffer();
    }
};

// Every stage operation on a known texel, vertex colour and factor; then the
// argument modifiers, the TEMP register and the stage constant.
TEST_F(FixedFunctionTest, StageOperationsCombineTheirArguments) {
    // The channels differ from each other and from 0.5, so a swapped argument or channel shows: t
    // = (0.8, 0.4, 0.2, a 0.6), d = (0.251, 0.125, 1, a 0.502), f = (0.125, 0.753, 0.376, a
    // 0.251).
    constexpr D3DCOLOR kTexel = 0x99CC6633, kDiffuse = 0x804020FF, kFactor = 0x4020C060;
    const Color t = Of(kTexel), d = Of(kDiffuse), f = Of(kFactor);
    const auto mul = [](float a, float b) { return a * b; };
    // Weighs a by s and b by 1 − s, the form of the BLEND…ALPHA operations.
    const auto blend = [](Color a, Color b, float s) {
        return Map(a, b, [s](float x, float y) { return x * s + y * (1 - s); });
    };
    // LERP: arg0·arg1 + (1 − arg0)·arg2, with the factor as arg0.
    const Color lerp = {f.r * t.r + (1 - f.r) * d.r, f.g * t.g + (1 - f.g) * d.g, f.b * t.b + (1 - f.b) * d.b,
                        f.a * t.a + (1 - f.a) * d.a};
    struct Case {
        const char* name;
        DWORD op;
        DWORD arg1, arg2, arg0;
        Color expected;
        bool colourOnly;
    };
    // In stage 0 CURRENT is the diffuse colour, so BLENDCURRENTALPHA expects the same as
    // BLENDDIFFUSEALPHA. DOTPRODUCT3 sums to 4 × (−0.187) ≈ −0.75 here and saturates to black in
    // every channel, alpha included. Cases marked colour-only have colour formulas that read
    // alpha, so their alpha operation just selects arg1.
    const Case cases[] = {
        {"SELECTARG1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, t, false},
        {"SELECTARG2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, d, false},
        {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, Map(t, d, mul), false},
        {"MODULATE2X", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         Map(t, d, [](float a, float b) { return 2 * a * b; }), false},
        {"MODULATE4X", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         Map(t, d, [](float a, float b) { return 4 * a * b; }), false},
        {"ADD", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR, 0, Map(t, f, std::plus<float>()), false},
        {"ADDSIGNED", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_TFACTOR, 0,
         Map(t, f, [](float a, float b) { return a + b - 0.5f; }), false},
        {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_TFACTOR, 0,
         Map(t, f, [](float a, float b) { return 2 * (a + b - 0.5f); }), false},
        {"SUBTRACT", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, Map(t, d, std::minus<float>()), false},
        {"ADDSMOOTH", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         Map(t, d, [](float a, float b) { return a + b - a * b; }), false},
        {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, 0, blend(t, f, d.a), false},
        {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, blend(d, f, t.a), false},
        {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, blend(t, d, f.a), false},
        {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0,
         Map(d, f, [&](float a, float b) { return a + b * (1 - t.a); }), false},
        {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, 0, blend(t, f, d.a), false},
        {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         Map(t, d, [&](float a, float b) { return a + t.a * b; }), true},
        {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         Map(t, d, [&](float a, float b) { return a * b + t.a; }), true},
        {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         Map(t, d, [&](float a, float b) { return a + (1 - t.a) * b; }), true},
        {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         Map(t, d, [&](float a, float b) { return (1 - a) * b + t.a; }), true},
        {"DOTPRODUCT3", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         Splat(4 * ((t.r - 0.5f) * (d.r - 0.5f) + (t.g - 0.5f) * (d.g - 0.5f) + (t.b - 0.5f) * (d.b - 0.5f))), false},
        {"MULTIPLYADD", D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR,
         Map(f, Map(t, d, mul), std::plus<float>()), false},
        {"LERP", D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, lerp, false},
        {"BUMPENVMAP keeps the current value", D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_TFACTOR, 0, d, false},
        {"COMPLEMENT", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0, 0,
         Map(t, t, [](float a, float) { return 1 - a; }), false},
        {"ALPHAREPLICATE", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, 0, 0, Splat(t.a), false},
        {"COMPLEMENT of ALPHAREPLICATE", D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT, 0,
         0, Splat(1 - d.a), false},
        {"SPECULAR of unlit vertices is black", D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_SPECULAR, 0, Color{d.r, d.g, d.b, d.a},
         false},
    };
    Com<IDirect3DTexture9> texture = SolidTexture(kTexel);
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor), D3D_OK);
    for (const Case& c : cases) {
        Stage(0, {{D3DTSS_COLOROP, c.op},
                  {D3DTSS_COLORARG1, c.arg1},
                  {D3DTSS_COLORARG2, c.arg2},
                  {D3DTSS_COLORARG0, c.arg0},
                  {D3DTSS_ALPHAOP, c.colourOnly ? DWORD{D3DTOP_SELECTARG1} : c.op},
                  {D3DTSS_ALPHAARG1, c.arg1},
                  {D3DTSS_ALPHAARG2, c.arg2},
                  {D3DTSS_ALPHAARG0, c.arg0}});
        Color expected = c.expected;
        // Colour-only cases select the texel alpha, 0.6.
        if (c.colourOnly) expected.a = Of(kTexel).a;
        const Image image = Frame([&] { DrawColouredQuad(kDiffuse); });
        // A tolerance of 3 per channel absorbs rounding between the device's arithmetic and the
        // float formula.
        EXPECT_TRUE(ColorNear(image.At(32, 32), Argb(expected), 3)) << c.name;
    }
    // The caps report DISABLE and the operations shown to work here; bump
    // mapping only keeps the current value and is not reported.
    D3DCAPS9 caps;
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    // Caps bit n − 1 stands for operation n, so DISABLE (1) is bit 0. The modifier cases reuse
    // SELECTARG1 and set the same bit again.
    DWORD shown = 1u << (D3DTOP_DISABLE - 1);
    for (const Case& c : cases)
        if (c.op != D3DTOP_BUMPENVMAP) shown |= 1u << (c.op - 1);
    // Equality, not a mask: any operation reported beyond these fails the test.
    EXPECT_EQ(caps.TextureOpCaps, shown);
}

// A second stage reads the first through CURRENT or TEMP and the stage's own
// constant; a disabled stage ends the cascade.
TEST_F(FixedFunctionTest, StagesCascadeThroughCurrentAndTemp) {
    // d = (0.251, 0.502, 0.753) and k = (0.125, 0.878, 0.251), so the first case's sum saturates:
    // (0.376, 1.380 → 1, 1.004 → 1). Every colour has alpha FF.
    constexpr D3DCOLOR kTexel = 0xFF808080, kDiffuse = 0xFF4080C0, kConstant = 0xFF20E040;
    Com<IDirect3DTexture9> texture = SolidTexture(kTexel);
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    const Color d = Of(kDiffuse), k = Of(kConstant);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        Color expected;
    };
    // States carry over from case to case, so the third case sets stage 0's RESULTARG back to
    // CURRENT after the second moved it to TEMP. The second case expects the grey texel times d:
    // (0.126, 0.252, 0.378).
    const Case cases[] = {
        {"stage 1 adds its constant to CURRENT",
         [&] {
             Stage(0, {{D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_COLORARG1, D3DTA_DIFFUSE}});
             Stage(1, {{D3DTSS_COLOROP, D3DTOP_ADD},
                       {D3DTSS_COLORARG1, D3DTA_CURRENT},
                       {D3DTSS_COLORARG2, D3DTA_CONSTANT},
                       {D3DTSS_CONSTANT, kConstant},
                       {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
                       {D3DTSS_ALPHAARG1, D3DTA_CURRENT}});
         },
         Map(d, k, std::plus<float>())},
        {"stage 0 writes TEMP, CURRENT stays the diffuse colour",
         [&] {
             Stage(0, {{D3DTSS_COLOROP, D3DTOP_SELECTARG1},
                       {D3DTSS_COLORARG1, D3DTA_TEXTURE},
                       {D3DTSS_RESULTARG, D3DTA_TEMP}});
             Stage(1, {{D3DTSS_COLOROP, D3DTOP_MODULATE},
                       {D3DTSS_COLORARG1, D3DTA_TEMP},
                       {D3DTSS_COLORARG2, D3DTA_CURRENT}});
         },
         Map(Of(kTexel), d, [](float a, float b) { return a * b; })},
        {"a disabled stage 1 ends the cascade before stage 2",
         [&] {
             Stage(0, {{D3DTSS_COLOROP, D3DTOP_SELECTARG1},
                       {D3DTSS_COLORARG1, D3DTA_DIFFUSE},
                       {D3DTSS_RESULTARG, D3DTA_CURRENT}});
             Stage(1, {{D3DTSS_COLOROP, D3DTOP_DISABLE}});
             Stage(2, {{D3DTSS_COLOROP, D3DTOP_SELECTARG1},
                       {D3DTSS_COLORARG1, D3DTA_CONSTANT},
                       {D3DTSS_CONSTANT, kConstant}});
         },
         d},
    };
    for (const Case& c : cases) {
        c.setUp();
        Color expected = c.expected;
        // Alpha is always taken as the diffuse alpha, which is 1 here.
        expected.a = d.a;
        const Image image = Frame([&] { DrawColouredQuad(kDiffuse); });
        EXPECT_TRUE(ColorNear(image.At(32, 32), Argb(expected), 3)) << c.name;
    }
}

// Texture transforms act on (u, v, 1, 0): the third row translates 2D
// coordinates; a projected transform divides by its last component, the
// third of three or w of four.
TEST_F(FixedFunctionTest, TextureTransformsMoveAndProjectCoordinates) {
    constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
    Com<IDirect3DTexture9> texture;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Red top left, green top right, blue bottom left, white bottom right, so each screen quadrant
    // maps to one texel and a moved coordinate shows as a different colour.
    const D3DCOLOR texels[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
    for (UINT y = 0; y < 2; ++y) std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels[y], 8);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    Stage(0, {{D3DTSS_COLOROP, D3DTOP_SELECTARG1}});
    struct Vertex {
        float x, y, z, u, v;
    };
    // With no transforms set, corners at ±1 fill the target, with u running 0→1 left to right and
    // v 0→1 top to bottom.
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    // (u, v, 1, 0) times this matrix adds the third row's 0.5 to u. The top-left sample's u of
    // 0.25 becomes 0.75, the green texel, and the right-hand 0.75 becomes 1.25, which wraps to
    // 0.25: red on top, blue at the bottom right.
    Matrix translate = {1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1};
    // The third component becomes 2, and a projected COUNT3 divides u and v by it: (0.75, 0.75)
    // becomes (0.375, 0.375), still inside the red texel, so every sample reads red.
    Matrix halve = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // The last column gives w = 1·2 + 0·1 = 2 while the third component stays 1, so only a divide
    // by w, not by the third, halves the coordinates into the red texel.
    Matrix halveByW = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1};
    struct Case {
        const char* name;
        DWORD flags;
        Matrix matrix;
        D3DCOLOR topLeft, topRight, bottomRight;
    };
    // DISABLE ignores the matrix, so the first case shows the plain layout.
    for (const Case& c : {Case{"no transform", D3DTTFF_DISABLE, translate, kRed, kGreen, kWhite},
                          Case{"u moved by half", D3DTTFF_COUNT2, translate, kGreen, kRed, kBlue},
                          Case{"projected by 2", D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, halve, kRed, kRed, kRed},
                          Case{"projected by w", D3DTTFF_COUNT4 | D3DTTFF_PROJECTED, halveByW, kRed, kRed, kRed}}) {
        SetMatrix(m_device.Get(), D3DTS_TEXTURE0, c.matrix);
        Stage(0, {{D3DTSS_TEXTURETRANSFORMFLAGS, c.flags}});
        const Image image = Frame([&] {
            ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
        });
        EXPECT_TRUE(ColorNear(image.At(16, 16), c.topLeft)) << c.name;
        EXPECT_TRUE(ColorNear(image.At(48, 16), c.topRight)) << c.name;
        EXPECT_TRUE(ColorNear(image.At(48, 48), c.bottomRight)) << c.name;
    }
}

// round(alpha × 255) against the reference, by function, with no shader
// bound.
TEST_F(FixedFunctionTest, AlphaTestCutsAtItsReference) {
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAREF, 0x80), D3D_OK);
    // Both first arguments take the diffuse colour, so a fragment's alpha is exactly the vertex
    // alpha, 0x7F, 0x80 or 0x81, against the reference 0x80.
    Stage(0, {{D3DTSS_COLORARG1, D3DTA_DIFFUSE}, {D3DTSS_ALPHAARG1, D3DTA_DIFFUSE}});
    struct Case {
        D3DCMPFUNC func;
        bool below, at, above;  // alpha 0x7F, 0x80, 0x81
    };
    for (const Case& c : {Case{D3DCMP_GREATEREQUAL, false, true, true}, Case{D3DCMP_GREATER, false, false, true},
                          Case{D3DCMP_LESS, true, false, false}, Case{D3DCMP_EQUAL, false, true, false},
                          Case{D3DCMP_NOTEQUAL, true, false, true}, Case{D3DCMP_NEVER, false, false, false}}) {
        ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAFUNC, c.func), D3D_OK);
        const Image image = Frame([&] {
            // The strips meet half-way between pixel centres at 20.5 and 41.5, so the samples at x
            // 10, 30 and 52 each lie inside one strip.
            DrawColouredQuad(0x7FFF0000, -0.5f, 20.5f);
            DrawColouredQuad(0x80FF0000, 20.5f, 41.5f);
            DrawColouredQuad(0x81FF0000, 41.5f, 63.5f);
        });
        // Only the colour bits are compared: a fragment the test cuts leaves the cleared black, so
        // the red bits alone show whether it passed.
        EXPECT_EQ((image.At(10, 32) & 0xFFFFFF) == 0xFF0000, c.below) << "function " << c.func;
        EXPECT_EQ((image.At(30, 32) & 0xFFFFFF) == 0xFF0000, c.at) << "function " << c.func;
        EXPECT_EQ((image.At(52, 32) & 0xFFFFFF) == 0xFF0000, c.above) << "function " << c.func;
    }
}

// Point sizes: the state, the vertex's own size, the clamp to the minimum and
// maximum, and the distance scale Vh·S·sqrt(1/(A + B·De + C·De²)).
TEST_F(FixedFunctionTest, PointSpritesTakeDirect3DsSize) {
    // Float states are passed as their raw bits in the DWORD.
    const auto floatBits = [](float v) {
        DWORD bits;
        std::memcpy(&bits, &v, sizeof(bits));
        return bits;
    };
    const auto litPixels = [](const Image& image) {
        return std::count_if(image.pixels.begin(), image.pixels.end(), [](DWORD p) { return (p & 0xFFFFFF) != 0; });
    };
    struct Point {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    // Centred on a pixel corner, so that no edge of an even-sized square
    // passes through pixel centres.
    const Point screenPoint = {32.5f, 32.5f, 0.5f, 1, 0xFFFFFFFF};
    struct Case {
        const char* name;
        float size, minimum, maximum;
        long pixels;
    };
    D3DCAPS9 caps;
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    // Asserts the cap first, so the last case can rely on 64 as the upper clamp even though
    // D3DRS_POINTSIZE_MAX is 100.
    ASSERT_EQ(caps.MaxPointSize, 64.0f);
    // Each count is the square of the final side, 8 → 64, 16 → 256 and 6 → 36, because the
    // square's edges fall half-way between pixel centres.
    for (const Case& c : {Case{"size 8", 8, 1, 64, 64}, Case{"size 100 clamped to 16", 100, 1, 16, 256},
                          Case{"size 1 raised to 6", 1, 6, 64, 36},
                          // 64 pixels from 0.5 to 64.5 leave out column and
                          // row 0; 100 would cover the whole target.
                          Case{"size 100 clamped to the caps' 64", 100, 1, 100, 63 * 63}}) {
        ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSIZE, floatBits(c.size)), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSIZE_MIN, floatBits(c.minimum)), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSIZE_MAX, floatBits(c.maximum)), D3D_OK);
        const Image image = Frame([&] {
            ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &screenPoint, sizeof(Point)), D3D_OK);
        });
        EXPECT_EQ(litPixels(image), c.pixels) << c.name;
    }
    // Resets the clamps so that later points are limited only by the caps' 64.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSIZE_MIN, floatBits(0)), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSIZE_MAX, floatBits(64)), D3D_OK);

    // A sprite of 16 pixels reads its texture with (0, 0) at its top left.
    Com<IDirect3DTexture9> texture;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const D3DCOLOR quadrants[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
    for (UINT y = 0; y < 2; ++y) std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, quadrants[y], 8);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    Stage(0, {{D3DTSS_COLOROP, D3DTOP_SELECTARG1}});
    ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSIZE, floatBits(16)), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE), D3D_OK);
    const Image sprite = Frame([&] {
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &screenPoint, sizeof(Point)), D3D_OK);
    });
    // A 16-pixel sprite centred on (32.5, 32.5) spans 24.5 to 40.5, so pixels 25 to 40 are inside
    // and 24 just outside; 26 and 39 fall in opposite quadrants.
    EXPECT_TRUE(ColorNear(sprite.At(26, 26), quadrants[0][0]));
    EXPECT_TRUE(ColorNear(sprite.At(39, 26), quadrants[0][1]));
    EXPECT_TRUE(ColorNear(sprite.At(26, 39), quadrants[1][0]));
    EXPECT_TRUE(ColorNear(sprite.At(39, 39), quadrants[1][1]));
    EXPECT_EQ(sprite.At(24, 24) & 0xFFFFFF, 0u) << "outside the sprite";
    ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, nullptr), D3D_OK);
    // Undoes the sprite states before the scaled points below.
    Stage(0, {{D3DTSS_COLOROP, D3DTOP_MODULATE}});

    // The vertex's size 4 at distance 4 on a 64-pixel viewport: A = 64 gives
    // 64 · 4 · sqrt(1/64) = 32, C = 16 gives 64 · 4 · sqrt(1/(16 · 16)) = 16.
    // The point projects onto the pixel corner (32.5, 32.5).
    struct Sized {
        float x, y, z, size;
        D3DCOLOR color;
    };
    // At depth 4 with fovY 1, half the view's height is 4·tan(0.5) spread over 32 pixels, so
    // 4·tan(0.5)/64 is half a pixel. Moving right by it and down by it, since −y is down on
    // screen, puts the point on the named corner.
    const float corner = 0.015625f * 4.0f * std::tan(0.5f);
    const Sized worldPoint = {corner, -corner, 4, 4, 0xFFFFFFFF};
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE), D3D_OK);
    SetMatrix(m_device.Get(), D3DTS_PROJECTION, Perspective(1.0f, 1.0f, 0.1f, 100.0f));
    struct Scale {
        float a, b, c;
        long side;
    };
    // B stays 0 in both cases; sides 32 and 16 light 1024 and 256 pixels.
    for (const Scale& s : {Scale{64, 0, 0, 32}, Scale{0, 0, 16, 16}}) {
        ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSCALE_A, floatBits(s.a)), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSCALE_B, floatBits(s.b)), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSCALE_C, floatBits(s.c)), D3D_OK);
        const Image image = Frame([&] {
            ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE), D3D_OK);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &worldPoint, sizeof(Sized)), D3D_OK);
        });
        EXPECT_EQ(litPixels(image), s.side * s.side) << "A " << s.a << " C " << s.c;
    }
}

// The reflection of the view vector picks the cube face a mirror shows: a
// surface facing the viewer shows what is behind the viewer (−Z), one seen
// edge-on what lies ahead (+Z), one turned by 45° what lies to the side.
TEST_F(FixedFunctionTest, ReflectionVectorPicksTheMirroredCubeFace) {
    Com<IDirect3DCubeTexture9> cube;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube.Out(), nullptr), D3D_OK);
    // Six distinct colours in D3DCUBEMAP_FACES order, so the expected colour is looked up by face.
    const D3DCOLOR faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (DWORD face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = faces[face];
        ASSERT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0), D3D_OK);
    }
    ASSERT_EQ(m_device->SetTexture(0, cube.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    SetMatrix(m_device.Get(), D3DTS_PROJECTION, Perspective(1.0f, 1.0f, 0.1f, 100.0f));
    struct Case {
        const char* name;
        DWORD coordinates;
        Vec3 normal;
        D3DCOLOR expected;
    };
    // The quad sits at z 3 and is seen along +Z. Reflecting the eye vector (0, 0, 1) gives (0, 0,
    // −1) for the normal (0, 0, −1). The edge-on normal (1, 0, 0) leaves it at +Z. The normal (h,
    // 0, −h) turns it to (2h², 0, 1 − 2h²) = (1, 0, 0), which is +X.
    const float h = std::sqrt(0.5f);
    constexpr DWORD kReflection = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
    for (const Case& c :
         {Case{"facing the viewer", kReflection, {0, 0, -1}, faces[D3DCUBEMAP_FACE_NEGATIVE_Z]},
          Case{"edge-on", kReflection, {1, 0, 0}, faces[D3DCUBEMAP_FACE_POSITIVE_Z]},
          Case{"turned right", kReflection, {h, 0, -h}, faces[D3DCUBEMAP_FACE_POSITIVE_X]},
          Case{"turned up", kReflection, {0, h, -h}, faces[D3DCUBEMAP_FACE_POSITIVE_Y]},
          // The other generated coordinates: the normal itself, and the
          // position ahead of the viewer.
          Case{
              "camera-space normal", D3DTSS_TCI_CAMERASPACENORMAL, {0, 0.8f, -0.6f}, faces[D3DCUBEMAP_FACE_POSITIVE_Y]},
          Case{"camera-space position",
               D3DTSS_TCI_CAMERASPACEPOSITION,
               {0, 0, -1},
               faces[D3DCUBEMAP_FACE_POSITIVE_Z]}}) {
        // TEXCOORDINDEX carries the generation mode in its high bits and coordinate set 0 in its
        // low bits; the vertices have no texture coordinates of their own.
        Stage(0, {{D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_TEXCOORDINDEX, c.coordinates}});
        struct Vertex {
            float x, y, z, nx, ny, nz;
        };
        std::vector<Vertex> quad;
        for (const auto& [x, y] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}})
            quad.push_back({x, y, 3, c.normal.x, c.normal.y, c.normal.z});
        const Image image = Frame([&] {
            ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex)), D3D_OK);
        });
        EXPECT_TRUE(ColorNear(image.At(32, 32), c.expected)) << c.name;
    }
}

// A sphere lit per vertex against Direct3D 9's lighting equations evaluated
// here at the surface point seen through each sampled pixel.
TEST_F(FixedFunctionTest, LitSphereMatchesTheLightingEquations) {
    const Vec3 centre = {0, 0, 5};
    const float radius = 1.5f;
    const float fov = 1.0f;
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    std::vector<Vertex> vertices;
    // 48 rings from pole to pole and 96 segments around; segment 96 repeats segment 0's angle,
    // which closes the seam.
    const int rings = 48, segments = 96;
    const auto point = [&](int ring, int segment) {
        const float theta = static_cast<float>(M_PI) * ring / rings;
        const float phi = 2.0f * static_cast<float>(M_PI) * segment / segments;
        const Vec3 n = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        const Vec3 p = centre + radius * n;
        return Vertex{p.x, p.y, p.z, n.x, n.y, n.z};
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            const Vertex a = point(ring, segment), b = point(ring, segment + 1);
            const Vertex c = point(ring + 1, segment), d = point(ring + 1, segment + 1);
            // {a, c, b} and {b, c, d} split each cell into two triangles. Culling is turned off
            // below, so the winding of either does not matter.
            vertices.insert(vertices.end(), {a, c, b, b, c, d});
        }

    D3DMATERIAL9 material{};
    material.Diffuse = {0.9f, 0.8f, 0.7f, 1.0f};
    material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    material.Specular = {0.6f, 0.6f, 0.6f, 1.0f};
    material.Emissive = {0.05f, 0.0f, 0.1f, 0.0f};
    material.Power = 4.0f;
    // 0x20 per channel is a global ambient of 0.125.
    const D3DCOLOR globalAmbient = 0xFF202020;

    const auto makeLight = [](D3DLIGHTTYPE type) {
        D3DLIGHT9 light{};
        light.Type = type;
        light.Diffuse = {1.0f, 0.9f, 0.8f, 1.0f};
        light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        light.Ambient = {0.1f, 0.2f, 0.3f, 1.0f};
        light.Range = 100.0f;
        return light;
    };
    D3DLIGHT9 directional = makeLight(D3DLIGHT_DIRECTIONAL);
    directional.Direction = {1.0f, -1.0f, 1.0f};
    D3DLIGHT9 pointLight = makeLight(D3DLIGHT_POINT);
    pointLight.Position = {-2.0f, 2.0f, 2.0f};
    pointLight.Attenuation0 = 0.2f;
    pointLight.Attenuation1 = 0.15f;
    D3DLIGHT9 spot = makeLight(D3DLIGHT_SPOT);
    spot.Position = {0.0f, 0.0f, 0.0f};
    spot.Direction = {0.1f, 0.0f, 1.0f};
    spot.Attenuation0 = 1.0f;
    spot.Theta = 0.2f;
    spot.Phi = 0.7f;
    spot.Falloff = 1.0f;

    // Direct3D 9's equations in camera space (the view is the identity): the
    // lit colour and the specular colour, each saturated, then added.
    const auto reference = [&](const D3DLIGHT9& light, bool localViewer, Vec3 p, Vec3 n) {
        Vec3 toLight;
        float attenuation = 1.0f;
        if (light.Type == D3DLIGHT_DIRECTIONAL) {
            // Direction points away from the light, so the vector towards it is the negated
            // direction.
            toLight = Normalize({-light.Direction.x, -light.Direction.y, -light.Direction.z});
        } else {
            const Vec3 offset = Vec3{light.Position.x, light.Position.y, light.Position.z} - p;
            const float distance = std::sqrt(Dot(offset, offset));
            toLight = (1.0f / distance) * offset;
            // Beyond Range the light adds nothing, not even its ambient part. Attenuation2 stays 0
            // from the value-initialised light. At (0, 0, 3.5), the sphere's nearest point, the
            // point light is 3.2 away, so it gets 1/(0.2 + 0.15·3.2) ≈ 1.47, more than 1.
            attenuation = distance > light.Range ? 0.0f
                                                 : 1.0f / (light.Attenuation0 + light.Attenuation1 * distance +
                                                           light.Attenuation2 * distance * distance);
            if (light.Type == D3DLIGHT_SPOT) {
                const float rho =
                    Dot(Normalize({light.Direction.x, light.Direction.y, light.Direction.z}), -1.0f * toLight);
                // Theta and Phi are full cone angles, so their halves are compared. Inside 0.1 rad
                // the light is full, beyond 0.35 rad it is none, and in between the ratio is
                // raised to Falloff 1, a linear ramp.
                const float inner = std::cos(light.Theta / 2), outer = std::cos(light.Phi / 2);
                attenuation *= rho > inner    ? 1.0f
                               : rho <= outer ? 0.0f
                                              : std::pow((rho - outer) / (inner - outer), light.Falloff);
            }
        }
        const float lambert = std::max(Dot(n, toLight), 0.0f);
        // Without a local viewer, the viewer lies along the view axis.
        const Vec3 toViewer = localViewer ? Normalize(-1.0f * p) : Vec3{0, 0, -1};
        const Vec3 halfway = Normalize(toViewer + toLight);
        // The side facing away from the light gets no highlight.
        const float specular = lambert > 0 ? std::pow(std::max(Dot(n, halfway), 0.0f), material.Power) : 0.0f;
        const Color ambient = Of(globalAmbient);
        // Emissive, ambient and diffuse are summed and saturated, the specular term is saturated
        // on its own, and then both are added. The sum may exceed 1, and Argb saturates it.
        const auto channel = [&](float ga, float la, float ld, float ls, float ma, float md, float ms, float me) {
            const float lit =
                std::clamp(me + ma * (ga + attenuation * la) + md * attenuation * lambert * ld, 0.0f, 1.0f);
            return lit + std::clamp(ms * attenuation * specular * ls, 0.0f, 1.0f);
        };
        return Color{channel(ambient.r, light.Ambient.r, light.Diffuse.r, light.Specular.r, material.Ambient.r,
                             material.Diffuse.r, material.Specular.r, material.Emissive.r),
                     channel(ambient.g, light.Ambient.g, light.Diffuse.g, light.Specular.g, material.Ambient.g,
                             material.Diffuse.g, material.Specular.g, material.Emissive.g),
                     channel(ambient.b, light.Ambient.b, light.Diffuse.b, light.Specular.b, material.Ambient.b,
                             material.Diffuse.b, material.Specular.b, material.Emissive.b),
                     1.0f};
    };

    ASSERT_EQ(m_device->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_AMBIENT, globalAmbient), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_SPECULARENABLE, TRUE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    SetMatrix(m_device.Get(), D3DTS_PROJECTION, Perspective(fov, 1.0f, 0.5f, 50.0f));
    // The same 1/tan(fov/2) as the projection's y scale, used to turn a pixel back into a view
    // ray.
    const float scale = 1.0f / std::tan(fov / 2);
    struct Case {
        const char* name;
        D3DLIGHT9 light;
        bool localViewer;
    };
    for (const Case& c : {Case{"directional", directional, true}, Case{"point", pointLight, true},
                          Case{"spot", spot, true}, Case{"point without a local viewer", pointLight, false}}) {
        ASSERT_EQ(m_device->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer), D3D_OK);
        ASSERT_EQ(m_device->SetLight(0, &c.light), D3D_OK);
        ASSERT_EQ(m_device->LightEnable(0, TRUE), D3D_OK);
        const Image image = Frame([&] {
            ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3),
                                                vertices.data(), sizeof(Vertex)),
                      D3D_OK);
        });
        int checked = 0;
        for (int py = 18; py <= 46; py += 4)
            for (int px = 18; px <= 46; px += 4) {
                // The ray through the pixel's centre meets the sphere at p.
                const Vec3 ray = Normalize({(2.0f * px / kSize - 1.0f) / scale, (1.0f - 2.0f * py / kSize) / scale, 1});
                // For a ray from the origin, |t·ray − centre|² = r² gives t² − 2bt + |c|² − r² = 0
                // with discriminant b² − |c|² + r². The nearer root, b − √disc, is the visible
                // point.
                const float b = Dot(ray, centre), disc = b * b - Dot(centre, centre) + radius * radius;
                if (disc < 0.3f) continue;  // off the sphere or at its rim
                const Vec3 p = (b - std::sqrt(disc)) * ray;
                const Vec3 n = (1.0f / radius) * (p - centre);
                // A tolerance of 6: the device lights vertices and interpolates across each
                // triangle, while the reference is evaluated at the exact point.
                EXPECT_TRUE(ColorNear(image.At(px, py), Argb(reference(c.light, c.localViewer, p, n)), 6))
                    << c.name << " at " << px << "," << py;
                ++checked;
            }
        // At least 21 of the 64 samples must lie well inside the sphere.
        EXPECT_GT(checked, 20) << c.name;
    }
}

// Lit colours take each material colour from its source: the material, or
// the vertex's diffuse or specular colour while COLORVERTEX is on and the
// vertices carry that colour.
TEST_F(FixedFunctionTest, MaterialColoursComeFromTheirSources) {
    constexpr D3DCOLOR kDiffuse = 0x80C04020, kSpecular = 0x40206080;
    const Color vd = Of(kDiffuse), vs = Of(kSpecular);
    D3DMATERIAL9 material{};
    material.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_EQ(m_device->SetMaterial(&material), D3D_OK);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    // The light shines along +Z onto normals facing −Z, so N·L is 1. With no ambient set, the lit
    // colour equals the diffuse source itself.
    light.Direction = {0, 0, 1};
    ASSERT_EQ(m_device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(m_device->LightEnable(0, TRUE), D3D_OK);
    // The material's diffuse colour repeated as a Color, for the expectations.
    const Color md = {0.25f, 0.5f, 0.75f, 1.0f};
    struct Vertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR diffuse, specular;
    };
    std::vector<Vertex> quad;
    for (const auto& [x, y] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}})
        quad.push_back({x, y, 0.5f, 0, 0, -1, kDiffuse, kSpecular});
    struct Case {
        const char* name;
        std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
        DWORD fvf;
        Color expected;
    };
    constexpr DWORD kBoth = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;
    // The emissive case adds the vertex colour to the lit material diffuse, each channel
    // saturated: (0.753 + 0.25 → 1, 0.251 + 0.5, 0.125 + 0.75) = (1, 0.751, 0.875).
    const Case cases[] = {
        {"diffuse from the vertex colour by default", {}, kBoth, vd},
        {"COLORVERTEX off: the material", {{D3DRS_COLORVERTEX, FALSE}}, kBoth, md},
        {"diffuse from the material", {{D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}}, kBoth, md},
        {"diffuse from the specular colour", {{D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR2}}, kBoth, vs},
        {"vertices without colours: the material", {}, D3DFVF_XYZ | D3DFVF_NORMAL, md},
        {"emissive from the vertex colour, unlit diffuse",
         {{D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}},
         kBoth,
         Color{std::min(1.0f, vd.r + md.r), std::min(1.0f, vd.g + md.g), std::min(1.0f, vd.b + md.b), md.a}},
        {"lighting off: the vertex colour", {{D3DRS_LIGHTING, FALSE}, {D3DRS_COLORVERTEX, FALSE}}, kBoth, vd},
    };
    Stage(0,
          {{D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_COLORARG1, D3DTA_DIFFUSE}, {D3DTSS_ALPHAARG1, D3DTA_DIFFUSE}});
    for (const Case& c : cases) {
        for (const auto& [state, value] : c.states) ASSERT_EQ(m_device->SetRenderState(state, value), D3D_OK);
        // Without the colour flags a vertex is only position and normal, six floats, so each
        // Vertex is cut to its first 24 bytes.
        const UINT stride = c.fvf == kBoth ? sizeof(Vertex) : 6 * sizeof(float);
        std::vector<BYTE> vertices;
        for (const Vertex& v : quad)
            vertices.insert(vertices.end(), reinterpret_cast<const BYTE*>(&v),
                            reinterpret_cast<const BYTE*>(&v) + stride);
        const Image image = Frame([&] {
            ASSERT_EQ(m_device->SetFVF(c.fvf), D3D_OK);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices.data(), stride), D3D_OK);
        });
        EXPECT_TRUE(ColorNear(image.At(32, 32), Argb(c.expected), 3)) << c.name;
        // Puts each changed state back to its default, so the next case starts from the defaults
        // plus its own list.
        for (const auto& [state, value] : c.states)
            ASSERT_EQ(m_device->SetRenderState(state, plat::d3d9::DefaultRenderState(state, true)), D3D_OK);
    }
}

// Pre-transformed vertices skip a bound vertex shader; an application's
// shader of one stage pairs with a generated stage for the other.
TEST_F(FixedFunctionTest, GeneratedStagesPairWithApplicationShaders) {
    // The shader places every vertex at (5, 5) in clip space, off the target, so a quad that still
    // shows green proves the shader was skipped.
    const auto offScreen = ShaderBlob(kVs30, {kPosition, kColor0}, {kPosition, kColor0}, {},
                                      "void _entry() { out_POSITION0 = vec4(5.0, 5.0, 0.5, 1.0); out_COLOR0 = "
                                      "in_COLOR0; }");
    Com<IDirect3DVertexShader9> vertexShader;
    ASSERT_EQ(m_device->CreateVertexShader(offScreen.data(), vertexShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(vertexShader.Get()), D3D_OK);
    Image image = Frame([&] { DrawColouredQuad(0xFF00FF00); });
    EXPECT_TRUE(ColorNear(image.At(32, 32), 0xFF00FF00)) << "the vertex shader ran on pre-transformed vertices";

    // Vertex shader with the generated pixel stage: stage 0 modulates no
    // texture with the diffuse colour.
    UsePassThroughShaders();
    // Unbinding only the pixel shader leaves the pass-through vertex shader, whose colour output
    // feeds the generated pixel stage.
    ASSERT_EQ(m_device->SetPixelShader(nullptr), D3D_OK);
    // The triangle covers the side of the diagonal where y ≥ x in clip space; pixel (8, 32) sits
    // at (−0.75, 0), inside it.
    image = Frame([&] { DrawTriangles({-1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f}, 0xFF2040C0); });
    EXPECT_TRUE(ColorNear(image.At(8, 32), 0xFF2040C0));

    // Generated vertex stage with the application's pixel shader.
    const auto pixel = ShaderBlob(kPs20, {kColor0}, {kColor0}, {}, "void _entry() { out_COLOR0 = in_COLOR0.bgra; }");
    Com<IDirect3DPixelShader9> pixelShader;
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(nullptr), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(pixelShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    image = Frame([&] { DrawTriangles({-1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f}, 0xFF2040C0); });
    // The shader swizzles to bgra, so 0x2040C0 arrives with red and blue swapped as 0xC04020.
    // Lighting is off, so the generated vertex stage passes the vertex colour unchanged.
    EXPECT_TRUE(ColorNear(image.At(8, 32), 0xFFC04020));
}

// Frames that repeat their states compile nothing new: the generated stages
// are kept by state key.
TEST_F(FixedFunctionTest, RepeatedStatesCompileNothing) {
    const auto liveShaders = [] {
        int count = 0;
        // Counts GL shader objects by probing names 1 to 4095 with glIsShader; names above that
        // range are not counted.
        for (GLuint name = 1; name < 4096; ++name) count += glIsShader(name) ? 1 : 0;
        return count;
    };
    const auto frame = [&] {
        Frame([&] {
            for (DWORD op : {D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_SUBTRACT}) {
                for (BOOL lighting : {TRUE, FALSE}) {
                    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, lighting), D3D_OK);
                    Stage(0, {{D3DTSS_COLOROP, op}});
                    DrawTriangles({-1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f}, 0xFF2040C0);
                }
            }
        });
    };
    // The first frame compiles whatever its six combinations of operation and lighting need;
    // frames two and three must find each one already kept.
    frame();
    const int afterFirst = liveShaders();
    frame();
    frame();
    // An equal count means the later frames neither created nor deleted a shader object.
    EXPECT_EQ(liveShaders(), afterFirst);
}

}  // namespace
