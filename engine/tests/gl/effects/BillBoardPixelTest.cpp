#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../TextureManagerTestSupport.h"
#include "GlCoreTestSupport.h"
#include "core/EngineMath.h"
#include "effects/BillBoard.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// Billboards and overlays drawn on the real device (GL on llvmpipe): the
// overlay covers its rectangle with its texture, and a billboard shows its
// front to the camera that looks at it.

namespace {

using Kabelwurm::Data::CKWString;
using vorlak::BillBoard;
using vorlak::Overlay;

constexpr DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                kBlack = 0xFF000000;

class BillBoardPixelTest : public GlCoreTest {
protected:
    BillBoardPixelTest() : GlCoreTest(vorlak::Core::Instance()) {}
    void SetUp() override {
        GlCoreTest::SetUp();
        ChooseSettings(kWidth, kHeight);
        m_core->m_fDisplayAspect = 1.6f;
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        ASSERT_EQ(m_core->m_uiViewportHeight, kHeight);
        // Red, green, blue and white quarters, sampled without filtering.
        auto* manager = vorlak::TextureManager::Instance();
        ASSERT_TRUE(manager->CreateTexture("quarters", 2, 2));
        m_texture = dynamic_cast<vorlak::ITexture*>(manager->Get("quarters"));
        ASSERT_NE(m_texture, nullptr);
        auto* d3dTexture = static_cast<IDirect3DTexture9*>(m_texture->GetD3DTexture());
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(d3dTexture->LockRect(0, &locked, nullptr, 0), S_OK);
        const DWORD rows[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
        for (int y = 0; y < 2; ++y) std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, rows[y], 8);
        d3dTexture->UnlockRect(0);
        m_texture->SetMinFilter(D3DTEXF_POINT);
        m_texture->SetMagFilter(D3DTEXF_POINT);
    }
    void TearDown() override {
        RemoveAllTextures();
        GlCoreTest::TearDown();
    }

    static DWORD At(const std::vector<DWORD>& pixels, UINT x, UINT y) { return pixels.at(y * kWidth + x) | 0xFF000000; }

    vorlak::ITexture* m_texture = nullptr;
};

// Scaled to half the width about the right edge's centre value 1, the quad
// covers the left half with the whole texture; the right half stays clear.
TEST_F(BillBoardPixelTest, AnOverlayCoversItsRectangleWithItsTexture) {
    Overlay overlay;
    overlay.SetTexture(m_texture);
    overlay.m_bAlphaBlend = false;
    overlay.m_xScale = 0.5f;
    overlay.m_xScaleCenter = 1.0f;
    overlay.m_bDirty = true;
    const std::vector<DWORD> pixels = Frame([&] { overlay.Render(0.0f); });
    ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
    struct Probe {
        UINT x, y;
        DWORD colour;
    };
    const Probe probes[] = {{5, 5, kRed},    {75, 5, kGreen},  {5, 95, kBlue},    {75, 95, kWhite},
                            {20, 30, kRed},  {60, 70, kWhite}, {85, 5, kBlack},   {155, 50, kBlack}};
    for (const Probe& p : probes) EXPECT_EQ(At(pixels, p.x, p.y), p.colour) << p.x << "," << p.y;
}

// A camera five units in front looks at the billboard at the origin: its
// front shows the texture the right way round; turned half about y, its back
// is culled, or mirrored when culling is off.
TEST_F(BillBoardPixelTest, ABillboardShowsItsFrontToTheCamera) {
    vorlak::Matrix view;
    vorlak::MatrixLookAt(vorlak::Vector(0, 0, -5), &view, vorlak::Vector(0, 0, 0), vorlak::Vector(0, 1, 0));
    // Parallel projection: the quad's half size of 1 fills half of the
    // width and 0.8 of the height (x 40 to 120, y 10 to 90); depth 5 lands at 0.5.
    vorlak::Matrix projection;
    projection._11 = 0.5f;
    projection._22 = 0.8f;
    projection._33 = 0.05f;
    projection._43 = 0.25f;
    m_core->SetViewTransform(view);
    m_core->SetProjectionTransform(projection);
    struct Case {
        const char* name;
        float angle;
        bool cull;
        DWORD left, right;
    };
    const Case cases[] = {{"front", 0.0f, true, kRed, kGreen},
                          {"back, culled", 3.14159265f, true, kBlack, kBlack},
                          {"back, mirrored", 3.14159265f, false, kGreen, kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BillBoard billboard;
        billboard.SetTexture(m_texture);
        billboard.SetBackfaceCulling(c.cull);
        billboard.SetRotation(vorlak::Vector(0, 1, 0), c.angle);
        const std::vector<DWORD> pixels = Frame([&] { billboard.Render(0.0f); });
        ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
        // The upper quarters, and outside the quad.
        EXPECT_EQ(At(pixels, 60, 40), c.left);
        EXPECT_EQ(At(pixels, 100, 40), c.right);
        EXPECT_EQ(At(pixels, 20, 40), kBlack);
        EXPECT_EQ(At(pixels, 80, 96), kBlack);
    }
}

}  // namespace
