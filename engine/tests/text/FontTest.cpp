/*
 * Checks fonts against the recording device and the GDI layer. Each test builds fonts through the
 * fixture, which keeps them alive until teardown and runs every test inside an open frame with a
 * cleared recorder. GdiMeasure measures the same face and pixel height through its own drawing
 * context, so expected cell sizes, margins and pen advances come from GDI rather than from fixed
 * numbers. Drawing tests clear the recorder, call DrawText or Render, and then read the
 * DrawPrimitive calls and the quads recovered from the last vertices written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "FontTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "ThrownMessage.h"
#include "gdi/Gdi.h"
#include "gdi/TestSupport.h"
#include "os/TestSupport.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"
#include "text/Font.h"

// Fonts on the recording device: the atlas painted through the GDI layer
// (its cells against what the layer measures for the same font), shrinking
// at the device's texture limit, atlas and material names, failures, and the
// quads a text becomes.

namespace {

using vorlak::Font;
using vorlak::GlyphRect;

// What the GDI layer measures of a font: the cell of each character.
class GdiMeasure {
public:
    // A negative height asks GDI for a character height in pixels. Face, weight, quality and pitch
    // match what Font::Create passes, so the extents measured here are the ones the atlas was laid
    // out with.
    GdiMeasure(int pixels, bool bold) : m_dc(CreateCompatibleDC(nullptr)) {
        m_font = CreateFontA(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH, "Arial");
        m_previous = SelectObject(m_dc, m_font);
    }
    // The previous object is selected back before the font is deleted, so the font is no longer
    // selected into the context when DeleteObject runs.
    ~GdiMeasure() {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_font);
        DeleteDC(m_dc);
    }
    SIZE Cell(char c) const {
        SIZE size{};
        // A failed measurement is reported as a test failure but still returns the zeroed size, so
        // the comparisons that follow also fail rather than crash.
        EXPECT_TRUE(GetTextExtentPoint32A(m_dc, &c, 1, &size));
        return size;
    }

private:
    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_previous;
};

// Fixture that records the core's device calls. The scratch folder lives for the whole suite,
// while fonts, textures and the open frame are undone after each test.
class FontTest : public RecordedCoreTest {
protected:
    FontTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    static void SetUpTestSuite() { s_scratch = new plat::os::testing::TemporaryDirectory(); }
    static void TearDownTestSuite() {
        delete s_scratch;
        s_scratch = nullptr;
    }
    void SetUp() override {
        // The GDI layer is pointed at the font folders before the core is set up.
        plat::gdi::testing::UseFontFolders(s_scratch->Path(), {plat::gdi::testing::kLiberationFolder});
        RecordedCoreTest::SetUp();
        // Texts are drawn inside a frame.
        m_core->KWBeginRender(false);
        // Clears the calls made while opening the frame, so a test sees only the calls it causes.
        m_recorder->Clear();
    }
    void TearDown() override {
        // The frame is ended only if the test left it open.
        if (m_core->m_bInScene) m_core->EndRender(nullptr, false);
        // Fonts go before the remaining textures. Each font destructor removes its own atlas and
        // gives back its number, so the next test's first font gets number 1 and the unbracketed
        // atlas name again.
        m_fonts.clear();
        RemoveAllTextures();
        RecordedCoreTest::TearDown();
    }

    // Each font is owned by the fixture until TearDown. The unique_ptr keeps the returned
    // reference valid when the vector grows. The size factor is 1, so cells in the atlas equal
    // drawn pixels.
    Font& MakeFont(int points, uint8_t style = 0) {
        m_fonts.push_back(std::make_unique<Font>());
        m_fonts.back()->Create("Arial", points, style, 1.0f);
        return *m_fonts.back();
    }

    // The cell of a character in atlas texels.
    static float CellWidth(const Font& font, int c) {
        const GlyphRect& g = font.GetGlyph(c);
        return (g.right - g.left) * static_cast<float>(font.GetAtlasSize());
    }
    static float CellHeight(const Font& font, int c) {
        const GlyphRect& g = font.GetGlyph(c);
        return (g.bottom - g.top) * static_cast<float>(font.GetAtlasSize());
    }

    std::vector<TextQuad> LastQuads(size_t count) const { return LastTextQuads(*m_recorder, *m_core, count); }

    std::vector<plat::d3d9::recording::Call> Draws() const { return m_recorder->CallsOf("DrawPrimitive"); }

    static plat::os::testing::TemporaryDirectory* s_scratch;
    std::vector<std::unique_ptr<Font>> m_fonts;
};

plat::os::testing::TemporaryDirectory* FontTest::s_scratch = nullptr;

// Each case converts points to pixels at 96 dots per inch, for example 12 pt × 4/3 = 16 px and 48
// pt × 4/3 = 64 px. It then checks the margin (three tenths of the height of 'x', rounded up),
// each cell's height against GDI's, and each cell's width as the GDI advance plus a margin on both
// sides.
TEST_F(FontTest, AtlasCellsAreTheLayersCellsWithMarginsAndOneHeight) {
    // Points at 96 dots per inch: a point is 4/3 of a pixel.
    struct Case {
        int points;
        uint8_t style;
        int pixels;
    };
    for (const Case& c : {Case{12, 0, 16}, Case{12, Font::kBold, 16}, Case{9, 0, 12}, Case{30, 0, 40},
                          Case{48, Font::kBold, 64}}) {
        SCOPED_TRACE(std::to_string(c.points) + " pt, style " + std::to_string(c.style));
        const Font& font = MakeFont(c.points, c.style);
        const GdiMeasure gdi(c.pixels, (c.style & Font::kBold) != 0);
        const float side = static_cast<float>(font.GetAtlasSize());
        EXPECT_EQ(font.GetMargin(), static_cast<int>(std::ceil(0.3f * static_cast<float>(gdi.Cell('x').cy))));
        for (int ch = Font::kFirstCharacter; ch <= Font::kLastCharacter; ++ch) {
            const SIZE cell = gdi.Cell(static_cast<char>(ch));
            EXPECT_FLOAT_EQ(CellHeight(font, ch), static_cast<float>(cell.cy)) << ch;
            EXPECT_FLOAT_EQ(CellWidth(font, ch), static_cast<float>(cell.cx + 2 * font.GetMargin())) << ch;
            const GlyphRect& g = font.GetGlyph(ch);
            // The glyph without its margins lies inside the atlas and
            // overlaps no other glyph.
            const float inLeft = g.left * side + static_cast<float>(font.GetMargin());
            const float inRight = g.right * side - static_cast<float>(font.GetMargin());
            EXPECT_GE(inLeft, 0.0f);
            EXPECT_LE(inRight, side);
            EXPECT_GE(g.top, 0.0f);
            EXPECT_LE(g.bottom, 1.0f);
            for (int other = Font::kFirstCharacter; other < ch; ++other) {
                const GlyphRect& o = font.GetGlyph(other);
                // Two inner rectangles are apart when one lies wholly above the other or wholly to
                // one side of it.
                const bool apart = g.top >= o.bottom || o.top >= g.bottom ||
                                   inLeft >= o.right * side - static_cast<float>(font.GetMargin()) ||
                                   o.left * side + static_cast<float>(font.GetMargin()) >= inRight;
                EXPECT_TRUE(apart) << ch << " overlaps " << other;
            }
        }
    }
}

// The atlas starts at 128 and doubles, so its side is a power of two. x & (x - 1) is zero only for
// powers of two. Bold is compared on the summed inner widths, without margins.
TEST_F(FontTest, AtlasGrowsInPowersOfTwoFrom128AndBoldIsWider) {
    const Font& small = MakeFont(12);
    const Font& bold = MakeFont(12, Font::kBold);
    const Font& large = MakeFont(48);
    for (const Font* font : {&small, &bold, &large}) {
        EXPECT_GE(font->GetAtlasSize(), 128u);
        EXPECT_EQ(font->GetAtlasSize() & (font->GetAtlasSize() - 1), 0u);
    }
    EXPECT_GT(large.GetAtlasSize(), small.GetAtlasSize());
    float regularWidth = 0, boldWidth = 0;
    for (int ch = Font::kFirstCharacter; ch <= Font::kLastCharacter; ++ch) {
        regularWidth += CellWidth(small, ch) - 2.0f * static_cast<float>(small.GetMargin());
        boldWidth += CellWidth(bold, ch) - 2.0f * static_cast<float>(bold.GetMargin());
    }
    EXPECT_GT(boldWidth, regularWidth);

    // The atlas texture: A4R4G4B4, one level, white texels with alpha.
    auto* atlas = dynamic_cast<vorlak::Texture*>(vorlak::TextureManager::Instance()->Get(large.GetTextureName()));
    ASSERT_NE(atlas, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(atlas->GetD3DTexture()->GetLevelDesc(0, &desc), S_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(desc.Width, large.GetAtlasSize());
    EXPECT_EQ(desc.Height, large.GetAtlasSize());
    EXPECT_EQ(atlas->GetD3DTexture()->GetLevelCount(), 1u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(atlas->GetD3DTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    int covered = 0;
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x) {
            const uint16_t texel =
                reinterpret_cast<const uint16_t*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x];
            // A texel with no coverage is all zero. Every other texel must have all twelve colour
            // bits set, with only its alpha varying.
            if (texel == 0) continue;
            ++covered;
            ASSERT_EQ(texel & 0x0FFF, 0x0FFF) << x << "," << y;
        }
    atlas->GetD3DTexture()->UnlockRect(0);
    // Over a thousand covered texels shows that glyphs were painted, not just laid out.
    EXPECT_GT(covered, 1000);
}

TEST_F(FontTest, ShrinksAtTheDeviceTextureLimitAndGivesUpBelowAPixel) {
    // A font that needs a 1024 atlas where the device takes 256 at most.
    m_core->m_CDeviceCaps.MaxTextureWidth = 256;
    // Once the atlas is clamped to 256 texels, the size factor starts at 256/1024 = 0.25 and only
    // falls by a tenth on each retry, so it stays at or below 0.25 but above zero.
    const Font& font = MakeFont(64);
    EXPECT_EQ(font.GetAtlasSize(), 256u);
    EXPECT_LE(font.GetSizeFactor(), 0.25f);
    EXPECT_GT(font.GetSizeFactor(), 0.0f);
    const float height = CellHeight(font, 'A');
    for (int ch = Font::kFirstCharacter; ch <= Font::kLastCharacter; ++ch) {
        // All cells of one font share a height, so the line height does not depend on the
        // character.
        EXPECT_EQ(CellHeight(font, ch), height);
        EXPECT_LE(font.GetGlyph(ch).bottom, 1.0f);
        EXPECT_LE(font.GetGlyph(ch).right * 256.0f - static_cast<float>(font.GetMargin()), 256.0f);
    }

    // No font of a pixel fits four texels: the shrinking ends with a
    // failure instead of going on for ever.
    m_core->m_CDeviceCaps.MaxTextureWidth = 4;
    Font tiny;
    // With a 4-texel limit the factor keeps falling until the pixel height drops below 1. The GDI
    // font then cannot be made, and this message is thrown rather than the one for a bad point
    // size.
    EXPECT_EQ(ThrownMessage([&] { tiny.Create("Arial", 12, 0, 1.0f); }), "Initialization of Font failed.");
    EXPECT_NE(m_log.Errors().find("[vorlak]<Font>: Creating GDI Font failed!\r\n"), std::string::npos);
    // Create threw before reaching the vertex buffer, so the font has none.
    EXPECT_EQ(tiny.GetVertexBuffer(), nullptr);
}

TEST_F(FontTest, LivingFontsHaveTheirOwnAtlasAndMaterialNames) {
    auto first = std::make_unique<Font>();
    auto second = std::make_unique<Font>();
    first->Create("Arial", 12, 0, 1.0f);
    second->Create("Arial", 12, 0, 1.0f);
    // Font number 1 gets the unbracketed atlas name, and every other number gets a bracketed name
    // with the number appended. Materials are always bracketed and numbered.
    EXPECT_EQ(std::string(first->GetTextureName().GetText()), "Vorlak_Font_Texture");
    EXPECT_EQ(std::string(second->GetTextureName().GetText()), "<Vorlak_Font_Texture_2>");
    EXPECT_EQ(std::string(first->GetMaterial()->GetName().GetText()), "<Vorlak_Font_Material_1>");
    EXPECT_EQ(std::string(second->GetMaterial()->GetName().GetText()), "<Vorlak_Font_Material_2>");
    vorlak::TextureManager* textures = vorlak::TextureManager::Instance();
    vorlak::Ressource* secondAtlas = textures->Get(second->GetTextureName());
    ASSERT_NE(secondAtlas, nullptr);

    // The first goes and takes its atlas along; a new font takes the free
    // number, and the second font's atlas stays registered.
    first.reset();
    EXPECT_FALSE(textures->Contains("Vorlak_Font_Texture"));
    Font third;
    third.Create("Arial", 12, 0, 1.0f);
    // Number 1 was given back when the first font was destroyed, and it is the lowest free number.
    EXPECT_EQ(third.GetInstance(), 1);
    EXPECT_EQ(std::string(third.GetTextureName().GetText()), "Vorlak_Font_Texture");
    EXPECT_EQ(textures->Get("<Vorlak_Font_Texture_2>"), secondAtlas);
    Font fourth;
    // The number is taken at construction, without Create. With 1 and 2 held, the lowest free
    // number is 3.
    EXPECT_EQ(fourth.GetInstance(), 3);
}

TEST_F(FontTest, CreatingAgainReplacesTheAtlasAndKeepsTheStage) {
    Font& font = MakeFont(12);
    // The font's stage lives in pass 1 of its material.
    vorlak::ShaderStage* stage = font.GetMaterial()->GetPass(1);
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(font.GetMaterial()->IsTransparent());
    EXPECT_EQ(stage->GetAlphaOperation(0).operation, D3DTOP_MODULATE);
    const UINT smallSide = font.GetAtlasSize();

    font.Create("Arial", 40, Font::kItalic, 1.0f);
    EXPECT_GT(font.GetAtlasSize(), smallSide);
    // A second Create reuses the existing stage and only points it at the new atlas, which
    // replaced the old one under the same name.
    EXPECT_EQ(font.GetMaterial()->GetPass(1), stage);
    vorlak::ITexture* atlas = stage->GetTexture(0);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas, vorlak::TextureManager::Instance()->Get(font.GetTextureName()));
    EXPECT_EQ(atlas->m_uiWidth, font.GetAtlasSize());
}

// A Create that throws before the vertex-buffer step leaves the old buffer in place, so the font
// keeps drawing with its previous atlas.
TEST_F(FontTest, AFailedCreateKeepsTheFontDrawable) {
    Font& font = MakeFont(12);
    IDirect3DVertexBuffer9* buffer = font.GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    struct Case {
        int points;
        const char* thrown;
    };
    // No character height of 0 or below, nor one the layer cannot make.
    for (const Case& c : {Case{0, "Initialization of vorlak::Font failed."},
                          Case{-12, "Initialization of vorlak::Font failed."},
                          Case{100000, "Initialization of vorlak::Font failed."}}) {
        EXPECT_EQ(ThrownMessage([&] { font.Create("Arial", c.points, 0, 1.0f); }), c.thrown) << c.points;
        EXPECT_EQ(font.GetVertexBuffer(), buffer);
    }
    EXPECT_NE(m_log.Errors().find("[vorlak]: Could not create font, return value: "), std::string::npos);
    m_recorder->Clear();
    font.DrawText(0, 0, vorlak::Color(1, 1, 1, 1), "ok", 0);
    EXPECT_EQ(Draws().size(), 1u);
}

// Worked example with spacing 3: B's quad starts at 10 + advance('A') + 6. The code advances by
// cell width − 2 × (margin − spacing), which equals advance + 2 × spacing. Characters outside the
// alphabet (0x01, 0xC4, tab) neither draw nor move the pen. A newline returns the pen to x and
// drops it one line height. Spaces move the pen but make no quad.
TEST_F(FontTest, TextBecomesOneDrawOfQuadsAlongThePen) {
    Font& font = MakeFont(12);
    const GdiMeasure gdi(16, false);
    const float margin = static_cast<float>(font.GetMargin());
    const float line = CellHeight(font, ' ');

    struct Glyph {
        char character;
        // What stands before it on its line, and the line.
        std::string before;
        int line;
    };
    struct Case {
        const char* text;
        int spacing;
        std::vector<Glyph> glyphs;
    };
    const float x = 10.0f, y = 30.0f;
    for (const Case& c : {
             Case{"AB", 0, {{'A', "", 0}, {'B', "A", 0}}},
             Case{"AB", 3, {{'A', "", 0}, {'B', "A", 0}}},
             Case{"A B", 2, {{'A', "", 0}, {'B', "A ", 0}}},
             Case{"A\x01\xC4\tB", 0, {{'A', "", 0}, {'B', "A", 0}}},
             Case{"Ab\nc", 0, {{'A', "", 0}, {'b', "A", 0}, {'c', "", 1}}},
             Case{"W\n\nW", 1, {{'W', "", 0}, {'W', "", 2}}},
             Case{"  ", 0, {}},
             Case{"", 0, {}},
         }) {
        SCOPED_TRACE(c.text);
        font.m_spacing = c.spacing;
        m_recorder->Clear();
        font.DrawText(x, y, vorlak::Color(1, 0, 0, 1), c.text, 0);
        const std::vector<plat::d3d9::recording::Call> draws = Draws();
        // Texts with no visible glyph must not issue any draw.
        if (c.glyphs.empty()) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].args[0].integer, D3DPT_TRIANGLELIST);
        EXPECT_EQ(draws[0].args[1].integer, 0);
        // Each glyph is two triangles.
        EXPECT_EQ(draws[0].args[2].integer, static_cast<int64_t>(2 * c.glyphs.size()));
        const std::vector<TextQuad> quads = LastQuads(c.glyphs.size());
        ASSERT_EQ(quads.size(), c.glyphs.size());
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            const Glyph& glyph = c.glyphs[i];
            // Each character before it on the line moves the pen by its
            // advance and twice the spacing; the quad is the glyph's cell.
            float pen = x;
            for (char before : glyph.before) pen += static_cast<float>(gdi.Cell(before).cx + 2 * c.spacing);
            EXPECT_FLOAT_EQ(quads[i].left, pen) << i;
            EXPECT_FLOAT_EQ(quads[i].right - quads[i].left,
                            static_cast<float>(gdi.Cell(glyph.character).cx) + 2 * margin)
                << i;
            EXPECT_FLOAT_EQ(quads[i].top, y + line * static_cast<float>(glyph.line)) << i;
            EXPECT_FLOAT_EQ(quads[i].bottom - quads[i].top, line) << i;
        }
    }
    // Spacing is put back to zero after the loop.
    font.m_spacing = 0;
}

TEST_F(FontTest, TextStatesAndFilteringReachTheDraw) {
    Font& font = MakeFont(12);
    // Flags 8 and 9 both have bit 8 set and must select linear filtering. Flag 0 must select point
    // filtering.
    for (int flags : {0, 8, 9}) {
        m_recorder->Clear();
        font.DrawText(0, 0, vorlak::Color(1, 1, 1, 1), "x", flags);
        const std::vector<plat::d3d9::recording::Call> draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_TRUE(draws[0].draw.has_value());
        const plat::d3d9::recording::DrawState& state = *draws[0].draw;
        const DWORD filter = (flags & 8) != 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        auto sampler = [&](UINT type) {
            auto found = state.samplerStates.find({0, type});
            // A sampler state the draw never recorded counts as point filtering, the device
            // default.
            return found == state.samplerStates.end() ? DWORD{D3DTEXF_POINT} : found->second;
        };
        EXPECT_EQ(sampler(D3DSAMP_MINFILTER), filter) << flags;
        EXPECT_EQ(sampler(D3DSAMP_MAGFILTER), filter) << flags;
        auto renderState = [&](UINT type) {
            auto found = state.renderStates.find(type);
            // A render state the draw never recorded reads as a sentinel value, so it can never
            // pass as set.
            return found == state.renderStates.end() ? DWORD{0xDEAD} : found->second;
        };
        EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
        EXPECT_EQ(renderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
        EXPECT_EQ(renderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(state.fvf, Font::kVertexFormat);
        ASSERT_EQ(state.streams.size(), 1u);
        EXPECT_EQ(state.streams[0].stride, Font::kVertexSize);
        EXPECT_EQ(state.textures.at(0), plat::d3d9::ObjectIdOf(font.GetMaterial()->GetPass(1)->GetTexture(0)->GetD3DTexture()));
    }
    // Blending is off again after the text.
    EXPECT_EQ(m_core->m_dwCurrentRenderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));
}

// Every tenth glyph is followed by a space and a newline, which add no quads, so the quad count
// equals c.glyphs. 2047 glyphs (12282 vertices) still draw. At 2048 the vertex limit is passed and
// the text is dropped with no draw.
TEST_F(FontTest, ATextOfTwoThousandFortyEightGlyphsDrawsNothing) {
    Font& font = MakeFont(12);
    struct Case {
        size_t glyphs;
        size_t draws;
    };
    for (const Case& c : {Case{2047, 1}, Case{2048, 0}, Case{5000, 0}}) {
        m_recorder->Clear();
        // Spaces and newlines in between make no quads.
        std::string text;
        for (size_t i = 0; i < c.glyphs; ++i) text += i % 10 == 9 ? "x \n" : "x";
        font.DrawText(0, 0, vorlak::Color(1, 1, 1, 1), text.c_str(), 0);
        const std::vector<plat::d3d9::recording::Call> draws = Draws();
        ASSERT_EQ(draws.size(), c.draws) << c.glyphs;
        if (c.draws == 1) {
            EXPECT_EQ(draws[0].args[2].integer, static_cast<int64_t>(2 * c.glyphs));
        }
    }
}

// A font that was never created has no vertex buffer, so DrawText returns at once. Render on a
// plain font is expected to throw. Font2D's Render draws its own text at its own position, so its
// first quad starts at (40, 50).
TEST_F(FontTest, AFontWithoutAtlasDrawsNothingAndFont2DDrawsItsOwnText) {
    Font empty;
    m_recorder->Clear();
    empty.DrawText(0, 0, vorlak::Color(1, 1, 1, 1), "nothing", 0);
    EXPECT_TRUE(Draws().empty());
    EXPECT_THROW(empty.Render(0.0f), Kabelwurm::Data::CKWException) << "a plain font has no geometry of its own";

    vorlak::Font2D label;
    label.Create("Arial", 12, 0, 1.0f);
    label.m_x = 40;
    label.m_y = 50;
    label.m_text = "Hi";
    m_recorder->Clear();
    label.Render(1.0f);
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<TextQuad> quads = LastQuads(2);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].left, 40.0f);
    EXPECT_FLOAT_EQ(quads[0].top, 50.0f);
}

}  // namespace
