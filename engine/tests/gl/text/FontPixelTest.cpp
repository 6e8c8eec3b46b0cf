/*
 * Renders text through the GL core on a real back buffer and checks every pixel against a
 * reference built on the CPU. The reference reads the font's atlas alpha, walks a pen the way the
 * font places glyphs, and composites each glyph cell over black in the text colour. The suite-wide
 * scratch directory feeds font lookup in each test's set-up. That set-up also fixes the viewport
 * to the whole back buffer, so one atlas texel maps to one screen pixel. Each case clears, draws
 * one string, reads the pixels back and allows at most 2 of difference per channel.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "GlCoreTestSupport.h"
#include "gdi/TestSupport.h"
#include "os/TestSupport.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"
#include "text/Font.h"

// Text drawn on GL (llvmpipe): every pixel of the back buffer against the
// atlas composited on the CPU at the places the pen puts the glyphs.

namespace {

// Fixture on the engine's single Core instance. Set-up order matters: font folders, then settings
// and aspect, then the device.
class FontPixelTest : public GlCoreTest {
protected:
    FontPixelTest() : GlCoreTest(vorlak::Core::Instance()) {}

    // The temporary directory is made once for the whole suite and shared by every test through
    // s_scratch.
    static void SetUpTestSuite() {
        GlCoreTest::SetUpTestSuite();
        s_scratch = new plat::os::testing::TemporaryDirectory();
    }
    static void TearDownTestSuite() {
        delete s_scratch;
        s_scratch = nullptr;
    }
    // The viewport assertions below are what let the reference index pixels as y * kWidth + x with
    // no scaling.
    void SetUp() override {
        GlCoreTest::SetUp();
        // Font lookup is pointed at the scratch directory and the Liberation folder before any
        // font is created.
        plat::gdi::testing::UseFontFolders(s_scratch->Path(), {plat::gdi::testing::kLiberationFolder});
        ChooseSettings(kWidth, kHeight);
        // The picture's own aspect: the viewport is the whole back buffer.
        m_core->m_fDisplayAspect = vorlak::Core::kPictureAspect;
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        ASSERT_EQ(m_core->m_uiViewportWidth, kWidth);
        ASSERT_EQ(m_core->m_uiViewportHeight, kHeight);
    }
    void TearDown() override {
        // The shared texture manager outlives a test, so its textures, the font atlas among them,
        // are dropped before the base teardown runs.
        vorlak::TextureManager::Instance()->DestroyAll();
        GlCoreTest::TearDown();
    }

    // The atlas's 4-bit alpha values, row by row.
    static std::vector<int> AtlasAlpha(const vorlak::Font& font) {
        // Returns an empty vector when the atlas is missing or cannot be locked; the caller's size
        // assertion turns that into a failure.
        std::vector<int> alpha;
        auto* atlas = dynamic_cast<vorlak::Texture*>(vorlak::TextureManager::Instance()->Get(font.GetTextureName()));
        if (atlas == nullptr) return alpha;
        D3DLOCKED_RECT locked{};
        // Each texel is 16 bits with alpha in the top 4. Rows are stepped by Pitch, not by side *
        // 2, because a locked row may be wider than the texels it holds. For example, 0xF000 gives
        // 15 and 0x7FFF gives 7.
        if (FAILED(atlas->GetD3DTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return alpha;
        const UINT side = font.GetAtlasSize();
        for (UINT y = 0; y < side; ++y)
            for (UINT x = 0; x < side; ++x)
                alpha.push_back(
                    reinterpret_cast<const uint16_t*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x] >>
                    12);
        atlas->GetD3DTexture()->UnlockRect(0);
        return alpha;
    }

    // Owned by the suite: created in SetUpTestSuite, deleted and nulled in TearDownTestSuite.
    static plat::os::testing::TemporaryDirectory* s_scratch;
};

plat::os::testing::TemporaryDirectory* FontPixelTest::s_scratch = nullptr;

TEST_F(FontPixelTest, GlyphsLandAtThePenInTheTextColour) {
    vorlak::Font font;
    font.Create("Arial", 12, 0, 1.0f);
    const std::vector<int> alpha = AtlasAlpha(font);
    const int side = static_cast<int>(font.GetAtlasSize());
    // Fails on an unread atlas, and guarantees every cell index below lies inside the vector.
    ASSERT_EQ(alpha.size(), static_cast<size_t>(side * side));

    struct Case {
        const char* text;
        float x, y;
        vorlak::Color colour;
        int spacing;
    };
    // White plain text, red text with extra spacing, and cyan text across a line break.
    for (const Case& c : {Case{"Hi!", 10, 20, vorlak::Color(1, 1, 1, 1), 0},
                          Case{"AVA", 33, 7, vorlak::Color(1, 0, 0, 1), 2},
                          Case{"a\nZ", 100, 40, vorlak::Color(0, 1, 1, 1), 0}}) {
        SCOPED_TRACE(c.text);
        font.m_spacing = c.spacing;
        // Black clear colour, so the reference can start every pixel at 0 and blend over it.
        m_core->m_dwClearColor = D3DCOLOR_XRGB(0, 0, 0);
        m_core->KWBeginRender(true);
        // The engine's default states, as after any overlay: the device's
        // stage arguments are then known to the state cache, and the text's
        // own reach the device.
        m_core->SetDefaultStates();
        font.DrawText(c.x, c.y, c.colour, c.text, 0);
        m_core->EndRender(nullptr, true);
        const std::vector<DWORD> pixels = ReadBackBuffer(m_core->m_pDevice);
        ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);

        // The reference: each glyph's cell composited over black at the pen,
        // one texel per pixel.
        std::vector<std::array<float, 3>> reference(pixels.size(), {0, 0, 0});
        // The pen replays the font's layout: a newline sends x back to the start and moves y down
        // by the space glyph's height in texels.
        float penX = c.x, penY = c.y;
        int drawn = 0;
        for (const char* at = c.text; *at != '\0'; ++at) {
            const vorlak::GlyphRect& space = font.GetGlyph(' ');
            if (*at == '\n') {
                penX = c.x;
                // With a space glyph 0.05 of a 256-texel atlas high, the next line starts 12.8
                // pixels lower.
                penY += (space.bottom - space.top) * static_cast<float>(side);
                continue;
            }
            const vorlak::GlyphRect& g = font.GetGlyph(*at);
            // Glyph rectangles are in 0..1 atlas units; multiplying by side and rounding gives
            // texel coordinates, so left 0.25 on a 256 atlas is texel 64.
            const int cellLeft = static_cast<int>(std::lround(g.left * static_cast<float>(side)));
            const int cellTop = static_cast<int>(std::lround(g.top * static_cast<float>(side)));
            const int cellWidth = static_cast<int>(std::lround((g.right - g.left) * static_cast<float>(side)));
            const int cellHeight = static_cast<int>(std::lround((g.bottom - g.top) * static_cast<float>(side)));
            for (int v = 0; v < cellHeight; ++v)
                for (int u = 0; u < cellWidth; ++u) {
                    // The pen is truncated to whole pixels, and texels that fall off the buffer
                    // are skipped.
                    const int px = static_cast<int>(penX) + u, py = static_cast<int>(penY) + v;
                    if (px < 0 || py < 0 || px >= static_cast<int>(kWidth) || py >= static_cast<int>(kHeight)) continue;
                    const float a = static_cast<float>(alpha[static_cast<size_t>((cellTop + v) * side + cellLeft + u)]) / 15;
                    std::array<float, 3>& out = reference[static_cast<size_t>(py) * kWidth + px];
                    const float channels[3] = {c.colour.r, c.colour.g, c.colour.b};
                    // Source-over blending of the 0..15 alpha scaled to 0..1. Neighbouring cells
                    // overlap where their margins meet, so a later cell blends over an earlier
                    // one.
                    for (int k = 0; k < 3; ++k) out[k] = channels[k] * 255 * a + out[k] * (1 - a);
                    // Counts texels with any coverage, to show the case put real ink on screen.
                    drawn += a > 0 ? 1 : 0;
                }
            // The advance drops the margin on both sides and adds the spacing on both. A 14-texel
            // cell with margin 2 and spacing 2 advances 14 - 4 + 4 = 14.
            penX += static_cast<float>(cellWidth - 2 * font.GetMargin() + 2 * c.spacing);
        }
        // Keeps an all-black render from passing against a nearly black reference.
        ASSERT_GT(drawn, 20);
        int wrong = 0;
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x) {
                const DWORD pixel = pixels[y * kWidth + x];
                // Read-back pixels hold red, green and blue in bits 16, 8 and 0.
                const int got[3] = {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                                    static_cast<int>(pixel & 0xFF)};
                const std::array<float, 3>& want = reference[y * kWidth + x];
                for (int k = 0; k < 3; ++k)
                    if (std::abs(got[k] - static_cast<int>(std::lround(want[k]))) > 2 && ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << got[k] << " against "
                                      << want[k];
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
