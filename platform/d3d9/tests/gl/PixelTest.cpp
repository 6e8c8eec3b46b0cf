/*
 * Tests of the GL-backed D3D9 device on llvmpipe that set state, clear or draw, then read the back
 * buffer and compare chosen pixels with ColorNear or exact equality. PixelTest adds MakeTexture,
 * which fills level 0 of a managed texture through a lock, and Begin and End, which clear and
 * bracket a scene. Most tests follow one order: build and set shaders, Begin, draw with the
 * fixture's helpers, End, read back. Tests that loop call Begin on each pass, and its clear of
 * target, depth and stencil keeps passes from seeing each other's pixels, though render states set
 * in one pass carry into the next. Probes sit on both sides of each expected edge, so a one-pixel
 * shift fails a check.
 */
#include <epoxy/gl.h>

#include <array>
#include <bit>
#include <functional>

#include "D3DTest.h"
#include "RefusalCases.h"

// Pixels the GL device draws on llvmpipe, read back through
// GetRenderTargetData.

namespace {

// A full-target triangle pair in clip space at depth z.
std::vector<float> FullQuad(float z) { return {-1, -1, z, -1, 1, z, 1, 1, z, -1, -1, z, 1, 1, z, 1, -1, z}; }

// Fixture for the pixel tests; the device, shaders, window and drawing helpers all come from
// GlDeviceTest.
class PixelTest : public GlDeviceTest {
protected:
    // A MANAGED texture whose level 0 the function fills, row by row.
    Com<IDirect3DTexture9> MakeTexture(UINT width, UINT height, D3DFORMAT format,
                                       const std::function<void(BYTE* row, UINT y)>& fill) {
        Com<IDirect3DTexture9> texture;
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, texture.Out(), nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Block-compressed formats lock as rows of 4×4 blocks, so fill is called once per block
        // row: height 8 gives 2 calls and height 5 gives (5 + 3) / 4 = 2. Other formats get one
        // call per pixel row.
        const UINT rows = format == D3DFMT_DXT1 || format == D3DFMT_DXT5 ? (height + 3) / 4 : height;
        // Rows are stepped by the Pitch the lock reports, which can be wider than the row's pixel
        // data, so fill must not assume tight packing.
        for (UINT y = 0; y < rows; ++y) fill(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, y);
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    // Defaults clear colour to black, depth to 1.0 and stencil to 0. A caller with no
    // depth-stencil surface bound must pass D3DCLEAR_TARGET alone.
    void Begin(D3DCOLOR clear = kBlack, DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL) {
        ASSERT_EQ(m_device->Clear(0, nullptr, flags, clear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    }
    void End() { ASSERT_EQ(m_device->EndScene(), D3D_OK); }
};

// A clear with no rectangles fills the viewport, and rectangles are clipped to it.
TEST_F(PixelTest, ClearActsInsideTheViewportOnly) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    // Covers x 16..47 and y 8..47, so (15,30), (48,47) and (47,48) keep the first red clear.
    const D3DVIEWPORT9 viewport = {16, 8, 32, 40, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    // Write masks do not hold back a clear.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0), D3D_OK);
    // Colour writes are off, yet this still turns the whole viewport green.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    const D3DRECT rect = {0, 0, 20, 20};
    // The rectangle 0..19 is clipped to the viewport, so only x 16..19, y 8..19 turns blue.
    // (20,19) stays green and (16,8) is blue.
    ASSERT_EQ(m_device->Clear(1, &rect, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);

    const Image image = ReadBackBuffer();
    struct Probe {
        UINT x, y;
        D3DCOLOR color;
    };
    for (const Probe& probe : {Probe{0, 0, kRed}, Probe{15, 30, kRed}, Probe{16, 8, kBlue}, Probe{19, 19, kBlue},
                               Probe{20, 19, kGreen}, Probe{47, 47, kGreen}, Probe{48, 47, kRed},
                               Probe{47, 48, kRed}, Probe{63, 63, kRed}})
        EXPECT_TRUE(ColorNear(image.At(probe.x, probe.y), probe.color)) << probe.x << "," << probe.y;
}

// The scissor rectangle bounds a clear while the scissor test is on; a count
// of 0 with rectangles clears nothing, a count without rectangles the
// viewport.
TEST_F(PixelTest, ClearHonoursTheScissorAndItsRectangleCount) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    const D3DRECT rect = {0, 0, 64, 64};
    // A count of 0 ignores the rectangle, so the target stays red.
    ASSERT_EQ(m_device->Clear(0, &rect, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    // Right and bottom are exclusive: the scissor covers x 8..23 and y 8..15, so (24,15) and
    // (8,16) stay red.
    const RECT scissor = {8, 8, 24, 16};
    ASSERT_EQ(m_device->SetScissorRect(&scissor), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    const D3DRECT corner = {20, 0, 64, 64};
    // The corner 20..63 meets the scissor only at x 20..23, y 8..15, so (20,8) and (23,15) turn
    // blue while (19,15) keeps the green.
    ASSERT_EQ(m_device->Clear(1, &corner, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    // The scissor is turned off before the last clear so that only the new viewport bounds it.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
    const D3DVIEWPORT9 viewport = {40, 40, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    // A non-zero count with a null pointer clears the viewport x 40..47, y 40..47, as a count of 0
    // would.
    ASSERT_EQ(m_device->Clear(3, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);

    const Image image = ReadBackBuffer();
    struct Probe {
        UINT x, y;
        D3DCOLOR color;
    };
    for (const Probe& probe : {Probe{0, 0, kRed}, Probe{8, 8, kGreen}, Probe{19, 15, kGreen}, Probe{20, 8, kBlue},
                               Probe{23, 15, kBlue}, Probe{24, 15, kRed}, Probe{30, 30, kRed}, Probe{8, 16, kRed},
                               Probe{40, 40, kBlack}, Probe{47, 47, kBlack}, Probe{48, 48, kRed}})
        EXPECT_TRUE(ColorNear(image.At(probe.x, probe.y), probe.color)) << probe.x << "," << probe.y;
}

// The GL device refuses what the recording device refuses, by the same name,
// and accepts the rest.
TEST_F(PixelTest, CallsAreRefusedAsOnTheRecordingDevice) {
    // Each case gets a fresh device, so state or refusals left by an earlier case cannot change
    // the outcome.
    for (const RefusalCase& c : RefusalCases()) {
        ASSERT_EQ(CreateDevice(DefaultParameters()), D3D_OK);
        // A case expecting Refusal::None must return D3D_OK; any other expected refusal must
        // return D3DERR_INVALIDCALL.
        const bool refused = c.expected != plat::d3d9::Refusal::None;
        EXPECT_EQ(c.call(m_device.Get()), refused ? D3DERR_INVALIDCALL : D3D_OK) << c.name;
        // The device also records why it refused, and that reason must match the case even when
        // the call succeeded.
        EXPECT_EQ(plat::d3d9::LastRefusal(m_device.Get()), c.expected) << c.name;
    }
}

TEST_F(PixelTest, TriangleTakesItsColourFromShaderConstants) {
    // The vertex shader scales clip-space xy by vs_c[4].x, so the constant decides how much of the
    // target the quad covers.
    const auto vertex = ShaderBlob(kVs30, {kPosition}, {kPosition}, {{4, 1}},
                                   "void _entry() { out_POSITION0 = vec4(in_POSITION0.xy * vs_c[4].x, 0.5, 1.0); }");
    const auto pixel = ShaderBlob(kPs20, {}, {kColor0}, {{2, 1}}, "void _entry() { out_COLOR0 = ps_c[2]; }");
    ASSERT_EQ(m_device->CreateVertexShader(vertex.data(), m_vertexShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(m_vertexShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
    Begin();
    // The whole target, then its middle half in another colour.
    const float scales[2][4] = {{1, 0, 0, 0}, {0.5f, 0, 0, 0}};
    const float colors[2][4] = {{1.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.25f, 1.0f, 1.0f}};
    // Pass 0, with scale 1, fills the target orange (1, 0.5, 0) → 0xFFFF8000. Pass 1, with scale
    // 0.5, covers clip -0.5..0.5, which is pixels 16..47, with (0, 0.25, 1) → 0xFF0040FF. Both
    // passes sit at depth 0.5, and the equal depth passes LESSEQUAL.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(m_device->SetVertexShaderConstantF(4, scales[pass], 1), D3D_OK);
        ASSERT_EQ(m_device->SetPixelShaderConstantF(2, colors[pass], 1), D3D_OK);
        DrawTriangles(FullQuad(0.5f), 0);
    }
    End();
    const Image image = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(2, 2), 0xFFFF8000));
    EXPECT_TRUE(ColorNear(image.At(32, 32), 0xFF0040FF));
    // x = 15 lies just left of the half-size quad and x = 16 is its first column.
    EXPECT_TRUE(ColorNear(image.At(15, 32), 0xFFFF8000));
    EXPECT_TRUE(ColorNear(image.At(16, 32), 0xFF0040FF));
}

// What the device adds around a stage: colours leaving a vertex stage below
// shader model 3 are saturated, VPOS is the pixel's integer position, and
// text that does not compile fails the creation.
TEST_F(PixelTest, StagesGetTheDevicesDeclarationsAndEpilogues) {
    // The vertex stage doubles the colour and the pixel stage halves it, so the result shows
    // whether the device saturated the colour in between.
    const std::string colorTimesTwo = "void _entry() { out_POSITION0 = in_POSITION0; out_COLOR0 = in_COLOR0 * 2.0; }";
    const auto pixel = ShaderBlob(kPs20, {kColor0}, {kColor0}, {}, "void _entry() { out_COLOR0 = in_COLOR0 * 0.5; }");
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
    // For 0xC0 ≈ 0.753: under vs_2_0 the doubled 1.506 saturates to 1.0, halved to 0.5 → 0x80 in
    // every channel, alpha included. Under vs_3_0 it stays 1.506, halved back to 0xC0, with alpha
    // 1 → 0xFF.
    for (const DWORD version : {kVs20, kVs30}) {
        const auto vertex = ShaderBlob(version, {kPosition, kColor0}, {kPosition, kColor0}, {}, colorTimesTwo);
        ASSERT_EQ(m_device->CreateVertexShader(vertex.data(), m_vertexShader.Out()), D3D_OK);
        ASSERT_EQ(m_device->SetVertexShader(m_vertexShader.Get()), D3D_OK);
        Begin();
        DrawTriangles(FullQuad(0.5f), 0xFFC0C0C0);
        End();
        // A tolerance of 3 absorbs rounding of 0.5 × 255 = 127.5.
        EXPECT_TRUE(ColorNear(ReadBackBuffer().At(9, 9), version == kVs20 ? 0x80808080 : 0xFFC0C0C0, 3)) << version;
    }

    plat::d3d9::ShaderDesc desc;
    desc.version = kPs20;
    desc.outputs = {kColor0};
    desc.readsVPos = true;
    // VPOS is divided by 255, so a pixel at integer position (n, m) writes exactly n and m into
    // red and green.
    desc.source = "void _entry() { out_COLOR0 = vec4(in_VPOS / 255.0, 0.0, 1.0); }";
    const auto position = plat::d3d9::BuildShaderBlob(desc);
    ASSERT_EQ(m_device->CreatePixelShader(position.data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
    Begin();
    DrawTriangles(FullQuad(0.5f), 0);
    End();
    // Pixel (10,37) gives red 0x0A and green 0x25. EXPECT_EQ is exact because VPOS is the integer
    // position, not the centre at +0.5.
    EXPECT_EQ(ReadBackBuffer().At(10, 37), 0xFF0A2500u);

    const auto broken = ShaderBlob(kPs20, {}, {kColor0}, {}, "void _entry() { out_COLOR0 = undeclared; }");
    Com<IDirect3DPixelShader9> failed;
    // A shader whose text does not compile fails creation with INVALIDCALL and leaves the out
    // pointer null.
    EXPECT_EQ(m_device->CreatePixelShader(broken.data(), failed.Out()), D3DERR_INVALIDCALL);
    EXPECT_EQ(failed.Get(), nullptr);
}

// A pre-transformed quad from (-0.5, -0.5) to (W - 0.5, H - 0.5) with point
// sampling covers every pixel centre with its own texel.
TEST_F(PixelTest, HalfPixelQuadCopiesATextureExactly) {
    // Red and green grow with x and y by 4 per texel, so every texel is distinct and a sample
    // taken from a neighbour is caught.
    const auto texel = [](UINT x, UINT y) { return D3DCOLOR_ARGB(0xFF, x * 4, y * 4, (x * 7 + y * 13) & 0xFF); };
    Com<IDirect3DTexture9> texture = MakeTexture(kSize, kSize, D3DFMT_A8R8G8B8, [&](BYTE* row, UINT y) {
        for (UINT x = 0; x < kSize; ++x) reinterpret_cast<DWORD*>(row)[x] = texel(x, y);
    });
    UseTexturedScreenShaders();
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    Begin();
    DrawScreenQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f);
    End();
    const Image image = ReadBackBuffer();
    int wrong = 0;
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) wrong += image.At(x, y) != texel(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(image.At(0, 0), texel(0, 0)) << "row 0 of the texture is the top row of the target";
}

TEST_F(PixelTest, RenderTargetIsReadAsATexture) {
    Com<IDirect3DTexture9> target;
    Com<IDirect3DSurface9> targetSurface, backBuffer;
    ASSERT_EQ(m_device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      target.Out(), nullptr),
              D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, targetSurface.Out()), D3D_OK);
    ASSERT_EQ(m_device->GetRenderTarget(0, backBuffer.Out()), D3D_OK);

    // Into the target: blue, with a red top half.
    ASSERT_EQ(m_device->SetRenderTarget(0, targetSurface.Get()), D3D_OK);
    D3DVIEWPORT9 viewport;
    ASSERT_EQ(m_device->GetViewport(&viewport), D3D_OK);
    // Setting a render target resets the viewport to that target's size, 32 here.
    EXPECT_EQ(viewport.Width, 32u) << "a new target resets the viewport";
    // With no depth-stencil surface bound, clearing depth or stencil would be invalid, so the next
    // Begin clears the target only.
    ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
    UsePassThroughShaders();
    Begin(kBlue, D3DCLEAR_TARGET);
    // Two triangles cover clip y 0..1, the top half: rows 0..15 of the 32-row target.
    DrawTriangles({-1, 1, 0, 1, 1, 0, 1, 0, 0, -1, 1, 0, 1, 0, 0, -1, 0, 0}, kRed);
    End();

    // Onto the back buffer, through the texture, at twice the size.
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer.Get()), D3D_OK);
    UseTexturedScreenShaders();
    ASSERT_EQ(m_device->SetTexture(0, target.Get()), D3D_OK);
    // BeginScene is called directly instead of Begin: depth-stencil is still unbound, and Begin's
    // default flags would clear depth and stencil.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DrawScreenQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f);
    End();
    // Edges on rows of pixel centres follow the top-left rule: the target's
    // row 0 is covered, its row 16 is not.
    const Image image = ReadBackBuffer();
    // The back buffer is twice the target's size, so its row y shows target row y / 2: row 31 is
    // target row 15 (red) and row 32 is target row 16 (blue).
    EXPECT_TRUE(ColorNear(image.At(0, 0), kRed));
    EXPECT_TRUE(ColorNear(image.At(63, 31), kRed));
    EXPECT_TRUE(ColorNear(image.At(0, 32), kBlue));
    EXPECT_TRUE(ColorNear(image.At(63, 63), kBlue));
}

TEST_F(PixelTest, StretchRectCopiesBetweenTargets) {
    Com<IDirect3DTexture9> target;
    Com<IDirect3DSurface9> targetSurface, backBuffer;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                      target.Out(), nullptr),
              D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, targetSurface.Out()), D3D_OK);
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, targetSurface.Get()), D3D_OK);
    // The target becomes green with a red 4×4 corner at 0..3.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    const D3DRECT corner = {0, 0, 4, 4};
    ASSERT_EQ(m_device->Clear(1, &corner, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer.Get()), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);

    const RECT from = {0, 0, 8, 8}, to = {32, 32, 64, 64};
    // The 8×8 source is scaled 4 times into 32..63, so the red corner fills 32..47 and green fills
    // 48..63. Point filtering keeps the boundary sharp, and (31,31) stays black outside the
    // destination.
    ASSERT_EQ(m_device->StretchRect(targetSurface.Get(), &from, backBuffer.Get(), &to, D3DTEXF_POINT), D3D_OK);
    const Image image = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(31, 31), kBlack));
    EXPECT_TRUE(ColorNear(image.At(32, 32), kRed));
    EXPECT_TRUE(ColorNear(image.At(47, 47), kRed));
    EXPECT_TRUE(ColorNear(image.At(48, 48), kGreen));
    EXPECT_TRUE(ColorNear(image.At(63, 63), kGreen));
}

// Begin clears depth to 1.0, so the first quad at 0.5 passes the default LESSEQUAL test and writes
// 0.5.
TEST_F(PixelTest, DepthTestKeepsTheNearerSurface) {
    UsePassThroughShaders();
    Begin();
    DrawTriangles(FullQuad(0.5f), kRed);
    DrawTriangles(FullQuad(0.7f), kGreen);  // behind: LESSEQUAL refuses it
    // The back buffer is read while the scene is still open, between draws.
    EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), kRed));
    DrawTriangles(FullQuad(0.5f), kBlue);  // equal depth passes LESSEQUAL
    EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), kBlue));
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS), D3D_OK);
    DrawTriangles(FullQuad(0.5f), kRed);  // equal depth fails LESS
    EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), kBlue));
    // With the depth test off, a quad at 0.9, behind the stored 0.5, still draws.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    DrawTriangles(FullQuad(0.9f), kGreen);
    EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), kGreen));
    End();
}

// Source 0x80FF0000 has alpha 0x80 ≈ 0.502 over the target cleared to 0xFF0000FF.
TEST_F(PixelTest, AlphaBlendMixesWithTheTarget) {
    UsePassThroughShaders();
    struct Case {
        DWORD source, dest, op;
        D3DCOLOR expected;
    };
    // Half-transparent red over opaque blue; alpha blends with the colour's
    // factors.
    for (const Case& c : {Case{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0xBF800080},
                          Case{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFFFF00FF},
                          Case{D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xBF800080},
                          Case{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x00FF0000},
                          Case{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x7F0000FF}}) {
        // Each case gets a fresh blue clear, and the blend states it sets stay in place for the
        // next case, which overwrites them all.
        Begin(kBlue);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_SRCBLEND, c.source), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_DESTBLEND, c.dest), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_BLENDOP, c.op), D3D_OK);
        DrawTriangles(FullQuad(0.5f), 0x80FF0000);
        End();
        EXPECT_TRUE(ColorNear(ReadBackBuffer().At(20, 20), c.expected)) << c.source << " " << c.dest << " " << c.op;
    }
}

TEST_F(PixelTest, AlphaTestDiscardsBelowTheReference) {
    UsePassThroughShaders();
    Begin(kBlue);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
    // With GREATEREQUAL against 0x80, alpha 127 is discarded and alpha 128 passes, so the
    // comparison's equal boundary is tested.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAREF, 0x80), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL), D3D_OK);
    DrawTriangles({-1, -1, 0, -1, 1, 0, 0, 1, 0, -1, -1, 0, 0, 1, 0, 0, -1, 0}, 0x7FFF0000);  // left: alpha 127
    DrawTriangles({0, -1, 0, 0, 1, 0, 1, 1, 0, 0, -1, 0, 1, 1, 0, 1, -1, 0}, 0x80FF0000);     // right: alpha 128
    End();
    const Image image = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(10, 32), kBlue));
    // Blending is off, so the passing pixel keeps its alpha 0x80 in the target.
    EXPECT_TRUE(ColorNear(image.At(50, 32), 0x80FF0000));
}

// The shadow-quad pattern: mark pixels in the stencil without colour, then
// draw only where the mark is.
TEST_F(PixelTest, StencilLimitsDrawingToMarkedPixels) {
    UsePassThroughShaders();
    Begin(kBlack);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILENABLE, TRUE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS), D3D_OK);
    // Every left-half pixel goes from stencil 0 to 1. Colour writes are off, so the target stays
    // black.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0), D3D_OK);
    DrawTriangles({-1, -1, 0.5f, -1, 1, 0.5f, 0, 1, 0.5f, -1, -1, 0.5f, 0, 1, 0.5f, 0, -1, 0.5f}, kRed);

    ASSERT_EQ(m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF), D3D_OK);
    // The depth test is turned off so that only the stencil decides what the full-screen quad
    // covers.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILREF, 0), D3D_OK);
    // NOTEQUAL against 0 passes only where the first pass marked, the left half x 0..31. Hence
    // (31,50) is green and (32,10) is black.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP), D3D_OK);
    DrawTriangles(FullQuad(0.0f), kGreen);
    End();
    const Image image = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(10, 10), kGreen));
    EXPECT_TRUE(ColorNear(image.At(31, 50), kGreen));
    EXPECT_TRUE(ColorNear(image.At(32, 10), kBlack));
    EXPECT_TRUE(ColorNear(image.At(60, 60), kBlack));
}

// The shadow-volume pattern: behind a drawn surface, with two-sided stencil,
// clockwise triangles take the STENCIL* operations and counter-clockwise
// ones the CCW_STENCIL* operations; triangles in front leave the count.
TEST_F(PixelTest, TwoSidedStencilCountsDepthFailuresByWinding) {
    UsePassThroughShaders();
    Begin(kBlack);
    // The red quad writes depth 0.5, and the volume triangles at 0.7 lie behind it and fail the
    // LESS test.
    DrawTriangles(FullQuad(0.5f), kRed);
    const std::pair<D3DRENDERSTATETYPE, DWORD> volume[] = {
        {D3DRS_ZWRITEENABLE, FALSE},         {D3DRS_ZFUNC, D3DCMP_LESS},
        {D3DRS_COLORWRITEENABLE, 0},         {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_STENCILENABLE, TRUE},         {D3DRS_TWOSIDEDSTENCILMODE, TRUE},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},  {D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR},
        {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_DECR}};
    // Colour and depth writes are off and culling is off, so only stencil changes, and both
    // windings draw.
    for (const auto& [state, value] : volume) ASSERT_EQ(m_device->SetRenderState(state, value), D3D_OK);
    // At row 32 this covers x 16..31, so (24,32) fails depth as a clockwise triangle and is
    // incremented to 1.
    const std::vector<float> clockwiseLeft = {-1, 1, 0.7f, 0, 1, 0.7f, 0, -1, 0.7f};
    // At row 32 this covers x 48..63, so (56,32) is decremented from 0. DECR wraps rather than
    // clamps, giving 0xFF with an 8-bit stencil.
    const std::vector<float> counterClockwiseRight = {0, 1, 0.7f, 1, -1, 0.7f, 1, 1, 0.7f};
    // At depth 0.3 this passes the depth test. STENCILPASS is still KEEP, so the pixels it covers
    // keep their count.
    const std::vector<float> clockwiseInFront = {-1, 1, 0.3f, 1, 1, 0.3f, 1, -1, 0.3f};
    DrawTriangles(clockwiseLeft, kRed);
    DrawTriangles(counterClockwiseRight, kRed);
    DrawTriangles(clockwiseInFront, kRed);

    ASSERT_EQ(m_device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    // Depth is off and EQUAL picks one count per draw: green where the stencil is 1, then blue
    // where it is 0xFF.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILREF, 1), D3D_OK);
    DrawTriangles(FullQuad(0.0f), kGreen);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILREF, 0xFF), D3D_OK);
    DrawTriangles(FullQuad(0.0f), kBlue);
    End();
    const Image image = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(24, 32), kGreen));   // behind, clockwise: counted up
    EXPECT_TRUE(ColorNear(image.At(56, 32), kBlue));    // behind, counter-clockwise: down, wrapping
    // (20,50) lies outside all three triangles, so its stencil stays 0, neither draw matches, and
    // the red quad shows.
    EXPECT_TRUE(ColorNear(image.At(20, 50), kRed));     // no volume behind: 0
}

// A positive depth bias moves a surface away from the eye: at the depth of
// what is drawn it no longer passes LESSEQUAL.
TEST_F(PixelTest, DepthBiasPushesSurfacesBack) {
    UsePassThroughShaders();
    for (const float bias : {0.0f, 0.00001f}) {
        Begin();
        DrawTriangles(FullQuad(0.5f), kRed);
        // D3DRS_DEPTHBIAS takes the bits of a float, hence the bit_cast. With bias 0 the second
        // quad ties at 0.5 and passes LESSEQUAL (green). With 0.00001 it lands just past 0.5 and
        // fails (red).
        ASSERT_EQ(m_device->SetRenderState(D3DRS_DEPTHBIAS, std::bit_cast<DWORD>(bias)), D3D_OK);
        DrawTriangles(FullQuad(0.5f), kGreen);
        // Render states outlive Begin's clear, so the bias is reset before the next pass draws its
        // red reference quad.
        ASSERT_EQ(m_device->SetRenderState(D3DRS_DEPTHBIAS, 0), D3D_OK);
        End();
        EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), bias == 0.0f ? kGreen : kRed)) << bias;
    }
}

// Clockwise on screen is the front: CULL_CCW keeps it, CULL_CW drops it.
TEST_F(PixelTest, CullModeFollowsScreenWinding) {
    UsePassThroughShaders();
    // Both triangles cover the upper-right half, where (50,10) lies, and differ only in vertex
    // order.
    const std::vector<float> clockwise = {-1, 1, 0, 1, 1, 0, 1, -1, 0};  // top left, top right, bottom right
    const std::vector<float> counterClockwise = {-1, 1, 0, 1, -1, 0, 1, 1, 0};
    struct Case {
        DWORD cull;
        const std::vector<float>& triangle;
        bool drawn;
    };
    // CULL_CCW drops counter-clockwise triangles and CULL_CW drops clockwise ones; CULL_NONE draws
    // both.
    for (const Case& c : {Case{D3DCULL_CCW, clockwise, true}, Case{D3DCULL_CCW, counterClockwise, false},
                          Case{D3DCULL_CW, clockwise, false}, Case{D3DCULL_CW, counterClockwise, true},
                          Case{D3DCULL_NONE, counterClockwise, true}}) {
        // The cull mode set in one case carries into the next Begin; each case sets its own before
        // drawing.
        Begin();
        ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, c.cull), D3D_OK);
        DrawTriangles(c.triangle, kRed);
        End();
        EXPECT_TRUE(ColorNear(ReadBackBuffer().At(50, 10), c.drawn ? kRed : kBlack)) << "cull " << c.cull;
    }
}

// DXT1 with colour 0 red and colour 1 blue; the top row of the block picks
// colour 1.
TEST_F(PixelTest, CompressedTextureDecodesBlocks) {
    const std::array<BYTE, 8> block = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x00, 0x00, 0x00};
    Com<IDirect3DTexture9> texture = MakeTexture(
        8, 8, D3DFMT_DXT1, [&](BYTE* row, UINT) { std::memcpy(row, block.data(), 8), std::memcpy(row + 8, block.data(), 8); });
    UseTexturedScreenShaders();
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    Begin();
    // The quad covers pixels 0..7 with one texel each. Rows 0 and 4 are the top rows of the two
    // block rows; rows 1 and 7 lie below them.
    DrawScreenQuad(-0.5f, -0.5f, 7.5f, 7.5f);
    End();
    const Image image = ReadBackBuffer();
    for (UINT x = 0; x < 8; ++x) {
        // A tolerance of 8 allows for the expansion of DXT1's 5:6:5 endpoint colours to 8 bits.
        EXPECT_TRUE(ColorNear(image.At(x, 0), kBlue, 8)) << x;
        EXPECT_TRUE(ColorNear(image.At(x, 4), kBlue, 8)) << x;
        EXPECT_TRUE(ColorNear(image.At(x, 1), kRed, 8)) << x;
        EXPECT_TRUE(ColorNear(image.At(x, 7), kRed, 8)) << x;
    }
}

// Each face of a 1×1 cube holds its own colour; a direction reads its face.
TEST_F(PixelTest, CubeMapReadsTheFaceOfEachDirection) {
    Com<IDirect3DCubeTexture9> cube;
    // An edge of 1 and one level give each face a single texel, so any direction toward a face
    // reads that face's colour.
    ASSERT_EQ(m_device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube.Out(), nullptr), D3D_OK);
    const D3DCOLOR colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    // Face indices 0..5 follow D3DCUBEMAP_FACES: +X, −X, +Y, −Y, +Z, −Z.
    for (DWORD face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
        *static_cast<DWORD*>(locked.pBits) = colors[face];
        ASSERT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0), D3D_OK);
    }
    const auto vertex = ShaderBlob(kVs30, {kPosition}, {kPosition}, {}, "void _entry() { out_POSITION0 = in_POSITION0; }");
    // The shader samples with ps_c[0].xyz as the direction. The sampler is bound at 3 to match
    // SetTexture(3).
    const auto pixel = ShaderBlob(kPs20, {}, {kColor0}, {{0, 1}},
                                  "layout(binding = 3) uniform samplerCube s3;\n"
                                  "void _entry() { out_COLOR0 = texture(s3, ps_c[0].xyz); }\n",
                                  {{3, plat::d3d9::kSamplerCube}});
    ASSERT_EQ(m_device->CreateVertexShader(vertex.data(), m_vertexShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(m_vertexShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(3, cube.Get()), D3D_OK);
    // In each direction one axis clearly dominates, in face order. The small other components keep
    // the face choice unambiguous, unlike an exact axis.
    const float directions[6][4] = {{1, 0.1f, 0.2f, 0}, {-1, 0.2f, 0.1f, 0}, {0.1f, 1, 0.2f, 0},
                                    {0.2f, -1, 0.1f, 0}, {0.1f, 0.2f, 1, 0}, {0.2f, 0.1f, -1, 0}};
    for (int face = 0; face < 6; ++face) {
        Begin();
        ASSERT_EQ(m_device->SetPixelShaderConstantF(0, directions[face], 1), D3D_OK);
        DrawTriangles(FullQuad(0.5f), 0);
        End();
        EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), colors[face])) << "face " << face;
    }
}

// Vertices written through DISCARD and NOOVERWRITE locks: each lock
// replaces its own range only.
TEST_F(PixelTest, BufferLocksReplaceTheirRangeOnly) {
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    const auto quad = [](float left, float right, D3DCOLOR color) {
        return std::array<Vertex, 6>{Vertex{left, 1, 0.5f, color},  Vertex{right, 1, 0.5f, color},
                                     Vertex{right, -1, 0.5f, color}, Vertex{left, 1, 0.5f, color},
                                     Vertex{right, -1, 0.5f, color}, Vertex{left, -1, 0.5f, color}};
    };
    // Each Vertex is 16 bytes, so one quad is 96 bytes and the buffer holds two quads back to
    // back.
    constexpr UINT kQuadBytes = 6 * sizeof(Vertex);
    Com<IDirect3DVertexBuffer9> buffer;
    ASSERT_EQ(m_device->CreateVertexBuffer(2 * kQuadBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                           D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, buffer.Out(), nullptr),
              D3D_OK);
    // Each lock covers one quad's 96 bytes at the given offset.
    const auto write = [&](UINT offset, DWORD flags, const std::array<Vertex, 6>& vertices) {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(offset, kQuadBytes, &data, flags), D3D_OK);
        std::memcpy(data, vertices.data(), kQuadBytes);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    };
    UsePassThroughShaders();
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    // EXPECT rather than ASSERT inside this lambda, because it returns an Image and gtest's ASSERT
    // macros need a void function.
    const auto draw = [&] {
        Begin();
        EXPECT_EQ(m_device->SetStreamSource(0, buffer.Get(), 0, sizeof(Vertex)), D3D_OK);
        // Four triangles take 12 vertices, so one draw uses both quads: left half, then right
        // half.
        EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), D3D_OK);
        End();
        return ReadBackBuffer();
    };

    // The quad's vertices run clockwise, so default culling keeps them.
    write(0, D3DLOCK_DISCARD, quad(-1, 0, kRed));
    write(kQuadBytes, D3DLOCK_NOOVERWRITE, quad(0, 1, kGreen));
    Image image = draw();
    EXPECT_TRUE(ColorNear(image.At(10, 32), kRed));
    EXPECT_TRUE(ColorNear(image.At(50, 32), kGreen));

    write(kQuadBytes, D3DLOCK_DISCARD, quad(0, 1, kBlue));  // a sub-range: the left quad survives
    image = draw();
    EXPECT_TRUE(ColorNear(image.At(10, 32), kRed));
    EXPECT_TRUE(ColorNear(image.At(50, 32), kBlue));

    // A write-only buffer still reads back what was written.
    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer. Vertex 6 is the first vertex of the second
    // quad.
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const Vertex*>(data)[0].color, kRed);
    EXPECT_EQ(static_cast<const Vertex*>(data)[6].color, kBlue);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
}

// The base vertex goes beyond what 16-bit indices reach, with 16-bit and
// 32-bit indices.
TEST_F(PixelTest, IndexedDrawAddsALargeBaseVertex) {
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    // 70000 exceeds 65535, the largest 16-bit value, so the base is not representable in 16 bits.
    constexpr UINT kBase = 70000;
    // Every filler vertex is red at the origin. A base cut to 16 bits, 70000 − 65536 = 4464, would
    // fetch only these, draw degenerate triangles, and leave the centre black.
    std::vector<Vertex> vertices(kBase + 4, Vertex{0, 0, 0, kRed});
    vertices[kBase + 0] = {-1, 1, 0.5f, kGreen};
    vertices[kBase + 1] = {1, 1, 0.5f, kGreen};
    vertices[kBase + 2] = {1, -1, 0.5f, kGreen};
    vertices[kBase + 3] = {-1, -1, 0.5f, kGreen};
    Com<IDirect3DVertexBuffer9> buffer;
    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
    ASSERT_EQ(m_device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer.Out(), nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices.data(), bytes);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    UsePassThroughShaders();
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffer.Get(), 0, sizeof(Vertex)), D3D_OK);

    const WORD quad16[6] = {0, 1, 2, 0, 2, 3};
    const DWORD quad32[6] = {0, 1, 2, 0, 2, 3};
    // The same four indices are tried in both formats, each with a new index buffer that
    // SetIndices puts in place of the last.
    for (const D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        const bool wide = format == D3DFMT_INDEX32;
        Com<IDirect3DIndexBuffer9> indices;
        ASSERT_EQ(m_device->CreateIndexBuffer(wide ? sizeof(quad32) : sizeof(quad16), D3DUSAGE_WRITEONLY, format,
                                              D3DPOOL_MANAGED, indices.Out(), nullptr),
                  D3D_OK);
        ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, wide ? static_cast<const void*>(quad32) : quad16, wide ? sizeof(quad32) : sizeof(quad16));
        ASSERT_EQ(indices->Unlock(), D3D_OK);
        ASSERT_EQ(m_device->SetIndices(indices.Get()), D3D_OK);
        Begin();
        // Base 70000 is added to indices 0..3, reaching the four green vertices; MinIndex 0 and
        // NumVertices 4 describe indices before the base is added.
        ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kBase, 0, 4, 0, 2), D3D_OK);
        End();
        EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), kGreen)) << format;
    }
}

// One flip, at Present: D3D's row 0 shows at the top of the window.
TEST_F(PixelTest, PresentShowsRowZeroAtTheTopOfTheWindow) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    // A one-row clear marks D3D's row 0 red on black.
    const D3DRECT top = {0, 0, kSize, 1};
    ASSERT_EQ(m_device->Clear(1, &top, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // GL counts window rows from the bottom.
    DWORD rows[2] = {};
    // Framebuffer 0 is the window's, which Present has just filled.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Row kSize − 1 is the window's top row in GL's bottom-up counting. GL_BGRA unsigned bytes
    // land in a DWORD as 0xAARRGGBB on little-endian hosts, the layout of D3DCOLOR.
    glReadPixels(5, kSize - 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &rows[0]);
    glReadPixels(5, kSize - 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &rows[1]);
    // Alpha is forced to opaque, so only the colour channels of the window are compared.
    EXPECT_TRUE(ColorNear(rows[0] | 0xFF000000, kRed));
    EXPECT_TRUE(ColorNear(rows[1] | 0xFF000000, kBlack));
    // The back buffer keeps its content across Present.
    EXPECT_TRUE(ColorNear(ReadBackBuffer().At(5, 0), kRed));
}

TEST_F(PixelTest, MultisampledBackBufferIsResolvedForReading) {
    D3DPRESENT_PARAMETERS parameters = DefaultParameters();
    // D3D9 allows a multisampled back buffer only with the DISCARD swap effect.
    parameters.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    ASSERT_EQ(CreateDevice(parameters), D3D_OK);
    UsePassThroughShaders();
    Begin(kBlue);
    // The triangle covers the upper-right half, whose hypotenuse runs along pixels where x equals
    // y.
    DrawTriangles({-1, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f}, kRed);
    End();
    const Image image = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(60, 2), kRed));
    EXPECT_TRUE(ColorNear(image.At(2, 60), kBlue));
    // On the diagonal the samples mix.
    const DWORD edge = image.At(40, 40);
    EXPECT_NE(edge & 0x00FF0000, 0u);
    EXPECT_NE(edge & 0x000000FF, 0u);
}

// The engine releases some buffers after its device, and the program may do
// so after its window is gone.
TEST_F(PixelTest, ObjectsOutliveTheirDeviceAndWindow) {
    Com<IDirect3DTexture9> texture;
    Com<IDirect3DVertexBuffer9> buffer;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, buffer.Out(), nullptr), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    // Drops the fixture's device while the texture, still set on stage 0, and the buffer remain
    // alive.
    m_device.Reset();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK) << "the upload still finds its context";
    ASSERT_EQ(DestroyWindow(m_window), TRUE);
    // Cleared so the fixture's pointer no longer names the destroyed window.
    m_window = nullptr;
    // A count of 0 shows the test held the last reference. The wrapper is then detached so it does
    // not release a second time.
    EXPECT_EQ(texture->Release(), 0u);
    texture.Detach();
    EXPECT_EQ(buffer->Release(), 0u);
    buffer.Detach();
}

}  // namespace
