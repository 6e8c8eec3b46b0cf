#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "DemoSys/CKWParam.h"
#include "FontTestSupport.h"
#include "Modifier/Misc/CTextModifier.h"
#include "TextureManagerTestSupport.h"
#include "gdi/TestSupport.h"
#include "os/TestSupport.h"

// The text modifier on the recording device: its parameters, the font they
// build, and the quads its draw writes.

namespace {

using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::Time::CKWGenTimeValue;

class TextModifierTest : public RecordedCoreTest {
protected:
    TextModifierTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        plat::gdi::testing::UseFontFolders(m_scratch.Path(), {plat::gdi::testing::kLiberationFolder});
        RecordedCoreTest::SetUp();
    }
    void TearDown() override {
        if (m_core->m_bInScene) m_core->EndRender(nullptr, false);
        if (m_text != nullptr) m_factory.Destroy(static_cast<IEntity*>(m_text));
        RemoveAllTextures();
        RecordedCoreTest::TearDown();
    }

    CTextModifier& Make() {
        m_text = dynamic_cast<CTextModifier*>(m_factory.Create());
        return *m_text;
    }
    void Set(const char* name, const std::string& value) { m_text->GetParamByName(name)->SetFromText(value.c_str()); }
    std::string Value(const char* name) { return m_text->GetParamByName(name)->GetObj()->ToString(); }
    // Draws one frame's text; the quads of its first glyphs.
    std::vector<TextQuad> Drawn(size_t glyphs) {
        m_core->KWBeginRender(false);
        m_recorder->Clear();
        EXPECT_TRUE(static_cast<IEntity*>(m_text)->Update(CKWGenTimeValue<int>(0)));
        m_core->EndRender(nullptr, false);
        return LastTextQuads(*m_recorder, *m_core, glyphs);
    }
    std::vector<plat::d3d9::recording::Call> Draws() const { return m_recorder->CallsOf("DrawPrimitive"); }
    // A stage or sampler state of the first draw, the device's default where
    // nothing changed it.
    DWORD StageState(UINT type, DWORD standard) const {
        const auto states = Draws().at(0).draw->stageStates;
        const auto found = states.find({0, type});
        return found == states.end() ? standard : found->second;
    }
    DWORD SamplerState(UINT type) const {
        const auto states = Draws().at(0).draw->samplerStates;
        const auto found = states.find({0, type});
        return found == states.end() ? DWORD{D3DTEXF_POINT} : found->second;
    }
    // A character's advance in pixels: its cell without the margins.
    float Advance(int c) const {
        const vorlak::GlyphRect& g = m_text->GetFont().GetGlyph(c);
        return (g.right - g.left) * static_cast<float>(m_text->GetFont().GetAtlasSize()) -
               2.0f * static_cast<float>(m_text->GetFont().GetMargin());
    }

    plat::os::testing::TemporaryDirectory m_scratch;
    CTextModifierFactory m_factory;
    CTextModifier* m_text = nullptr;
};

// A new modifier draws "Text" in white, filtered, at (0.1, 0.1) with a font
// of height 20; position, text and colour reach the draw.
TEST_F(TextModifierTest, DrawsItsTextWhereAndHowItsParametersSay) {
    CTextModifier& text = Make();
    EXPECT_EQ(text.GetTypeName(), "Misc\\Text");
    EXPECT_EQ(text.GetFont().GetHeight(), 20);
    EXPECT_EQ(text.GetDrawFlags(), vorlak::Font::kLinearFiltering);
    std::vector<TextQuad> quads = Drawn(4);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].args[2].integer, 8) << "two triangles for each of the four letters";
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_NEAR(quads[0].left, 0.1f, 1e-3f);
    EXPECT_NEAR(quads[0].top, 0.1f, 1e-3f);
    EXPECT_EQ(SamplerState(D3DSAMP_MINFILTER), DWORD{D3DTEXF_LINEAR});
    EXPECT_EQ(SamplerState(D3DSAMP_MAGFILTER), DWORD{D3DTEXF_LINEAR});
    // Colour and alpha are the atlas's times the vertex colour's, on the
    // first text of a fresh device as on any later one.
    EXPECT_EQ(StageState(D3DTSS_COLOROP, D3DTOP_MODULATE), DWORD{D3DTOP_MODULATE});
    EXPECT_EQ(StageState(D3DTSS_COLORARG1, D3DTA_TEXTURE), DWORD{D3DTA_TEXTURE});
    EXPECT_EQ(StageState(D3DTSS_COLORARG2, D3DTA_CURRENT), DWORD{D3DTA_DIFFUSE});
    EXPECT_EQ(StageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), DWORD{D3DTOP_MODULATE});
    EXPECT_EQ(StageState(D3DTSS_ALPHAARG1, D3DTA_TEXTURE), DWORD{D3DTA_DIFFUSE});
    EXPECT_EQ(StageState(D3DTSS_ALPHAARG2, D3DTA_CURRENT), DWORD{D3DTA_TEXTURE});

    Set("X-Pos", "100");
    Set("Y-Pos", "50");
    Set("Text", "AB C");
    quads = Drawn(3);
    ASSERT_EQ(quads.size(), 3u) << "a space takes no quad";
    EXPECT_FLOAT_EQ(quads[0].left, 100.0f);
    EXPECT_FLOAT_EQ(quads[0].top, 50.0f);
    EXPECT_FLOAT_EQ(quads[1].left, 100.0f + Advance('A'));
    EXPECT_FLOAT_EQ(quads[2].left, 100.0f + Advance('A') + Advance('B') + Advance(' '));
    EXPECT_EQ(Draws()[0].args[2].integer, 6);
}

// "Bold" builds the font bold and sets bit 0 of the draw flags; a later
// "Font Height" builds it plain at the new height while the draw flags keep
// bold and filtering. "X Spacing" widens each advance by twice its value.
TEST_F(TextModifierTest, FlagsHeightAndSpacingRebuildOrWidenTheFont) {
    Make();
    const float plain = Advance('m');
    Set("Bold", "true");
    EXPECT_EQ(m_text->GetDrawFlags(), vorlak::Font::kBold | vorlak::Font::kLinearFiltering);
    EXPECT_GT(Advance('m'), plain) << "a bold letter is wider";
    Set("Font Height", "40");
    EXPECT_EQ(m_text->GetFont().GetHeight(), 40);
    EXPECT_EQ(m_text->GetDrawFlags(), vorlak::Font::kBold | vorlak::Font::kLinearFiltering);
    Set("Font Height", "20");
    EXPECT_NEAR(Advance('m'), plain, 1e-3f) << "built plain again at the first height";
    Set("Filtered", "false");
    EXPECT_EQ(m_text->GetDrawFlags(), vorlak::Font::kBold);

    Set("Text", "mm");
    Set("X Spacing", "3");
    const std::vector<TextQuad> quads = Drawn(2);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_NEAR(quads[1].left - quads[0].left, Advance('m') + 6.0f, 1e-3f);
}

// A height below 1 or above the largest is held to it and written back, with
// one error line; the font is built at the held height.
TEST_F(TextModifierTest, AFontHeightOutsideItsRangeIsHeld) {
    Make();
    struct Case {
        const char* set;
        int held;
    };
    for (const Case& c : {Case{"0", 1}, Case{"-7", 1}, Case{"5000", CTextModifier::kMaxFontHeight}, Case{"35", 35}}) {
        SCOPED_TRACE(c.set);
        const size_t before = m_log.Errors().size();
        Set("Font Height", c.set);
        EXPECT_EQ(Value("Font Height"), std::to_string(c.held));
        EXPECT_EQ(m_text->GetFont().GetHeight(), c.held);
        const bool held = std::string(c.set) != std::to_string(c.held);
        EXPECT_EQ(m_log.Errors().find("Font Height " + std::string(c.set) + " is outside 1 to 1000", before) !=
                      std::string::npos,
                  held)
            << m_log.Errors();
    }
}

// Made before the device (as the kinds are described before the display is
// set up), the modifier logs nothing and builds its font at its first draw.
TEST_F(TextModifierTest, MadeWithoutADeviceItBuildsItsFontAtTheFirstDraw) {
    m_core->Shutdown();
    const size_t before = m_log.Errors().size();
    Make();
    EXPECT_EQ(m_log.Errors().substr(before), "");
    EXPECT_EQ(m_text->GetFont().GetAtlasSize(), 0u);
    Enumerate({plat::d3d9::recording::DefaultAdapter()});
    ASSERT_EQ(CreateDevice(), S_OK);
    const std::vector<TextQuad> quads = Drawn(4);
    EXPECT_EQ(quads.size(), 4u);
    EXPECT_EQ(m_text->GetFont().GetHeight(), 20);
    EXPECT_NE(m_recorder->CallsOf("SetVertexDeclaration").size(), 0u);
    EXPECT_EQ(m_log.Errors().substr(before), "");
}

}  // namespace
