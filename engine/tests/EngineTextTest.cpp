#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "Engine.h"
#include "FontTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "gdi/TestSupport.h"
#include "os/TestSupport.h"
#include "resources/TextureManager.h"
#include "text/Font.h"

// The engine's font on the recording device: its size from the display
// mode, the status line and the frame-rate line it draws, and an engine
// that runs on without a font when no face can be found.

namespace {

class EngineTextTest : public RecordedCoreTest {
protected:
    EngineTextTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    static void SetUpTestSuite() { s_scratch = new plat::os::testing::TemporaryDirectory(); }
    static void TearDownTestSuite() {
        delete s_scratch;
        s_scratch = nullptr;
    }
    void SetUp() override {
        UseFonts(plat::gdi::testing::kLiberationFolder);
        RecordedCoreTest::SetUp();
    }
    void TearDown() override {
        // The engine shuts the Core down and leaves the names of the
        // resources it destroyed.
        m_engine.reset();
        RemoveAllTextures();
        RecordedCoreTest::TearDown();
    }

    static void UseFonts(const std::string& folder) {
        plat::gdi::testing::UseFontFolders(s_scratch->Path(), {folder});
    }

    // An engine started on an adapter whose desktop has the height, in a
    // window (enumerating shuts the fixture's device down).
    void StartEngine(UINT desktopHeight) {
        Enumerate({plat::d3d9::StandardAdapter("Recording", {1920, desktopHeight, 60, D3DFMT_X8R8G8B8},
                                              {}, 4, 4096, 64.0f)});
        m_engine = std::make_unique<vorlak::Engine>();
        ASSERT_EQ(m_engine->Init(nullptr, m_settings, false), S_OK);
        m_core->KWBeginRender(true);
        m_recorder->Clear();
    }

    std::vector<plat::d3d9::recording::Call> Draws() const { return m_recorder->CallsOf("DrawPrimitive"); }

    static plat::os::testing::TemporaryDirectory* s_scratch;
    std::unique_ptr<vorlak::Engine> m_engine;
};

plat::os::testing::TemporaryDirectory* EngineTextTest::s_scratch = nullptr;

TEST_F(EngineTextTest, TheFontIsASixtiethOfTheDisplayModesHeightInPoints) {
    struct Case {
        UINT desktopHeight;
        int points;
    };
    for (const Case& c : {Case{768, 12}, Case{1080, 18}, Case{1200, 20}, Case{1199, 19}}) {
        StartEngine(c.desktopHeight);
        ASSERT_NE(m_engine->GetFont(), nullptr) << c.desktopHeight;
        EXPECT_EQ(m_engine->GetFont()->GetHeight(), c.points) << c.desktopHeight;
        EXPECT_EQ(std::string(m_engine->GetFont()->GetTextureName().GetText()), "Vorlak_Font_Texture");
        m_engine.reset();
        // The engine took the font's atlas along.
        EXPECT_FALSE(vorlak::TextureManager::Instance()->Contains("Vorlak_Font_Texture")) << c.desktopHeight;
    }
}

TEST_F(EngineTextTest, TheStatusLineIsDrawnAtHeightTwentyAndLogged) {
    StartEngine(768);
    m_engine->DrawStatusText("1234", 824, vorlak::Color(1, 1, 1, 1));
    const std::vector<plat::d3d9::recording::Call> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[2].integer, 8) << "four glyphs";
    const std::vector<TextQuad> quads = LastTextQuads(*m_recorder, *m_core, 1);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].left, 824.0f);
    EXPECT_FLOAT_EQ(quads[0].top, 20.0f);
    ASSERT_TRUE(draws[0].draw.has_value());
    EXPECT_EQ(draws[0].draw->samplerStates.at({0, D3DSAMP_MAGFILTER}), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_NE(m_log.Debug().find("[vorlak][status] x=824: 1234\r\n"), std::string::npos);
}

TEST_F(EngineTextTest, TheFrameRateLineIsDrawnAtTheTopLeftOnlyWhenAsked) {
    StartEngine(768);
    for (bool shown : {false, true, false}) {
        m_engine->m_bShowFrameRate = shown;
        m_recorder->Clear();
        m_core->KWBeginRender(true);
        m_engine->EndFrame(nullptr);
        const std::vector<plat::d3d9::recording::Call> draws = Draws();
        ASSERT_EQ(draws.size(), shown ? 1u : 0u);
        if (!shown) continue;
        // "Fps:  0.000" before the rate is first measured: nine glyphs
        // besides the spaces.
        EXPECT_EQ(draws[0].args[2].integer, 18);
        const std::vector<TextQuad> quads = LastTextQuads(*m_recorder, *m_core, 1);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(quads[0].left, 5.0f);
        EXPECT_FLOAT_EQ(quads[0].top, 5.0f);
    }
}

TEST_F(EngineTextTest, WithoutAnyFaceTheEngineRunsWithoutFont) {
    UseFonts(s_scratch->AddDirectory("no fonts"));
    StartEngine(768);
    EXPECT_EQ(m_engine->GetFont(), nullptr);
    EXPECT_NE(m_log.Errors().find("[vorlak]: The engine's font could not be made: Initialization of vorlak::Font "
                                  "failed.\r\n"),
              std::string::npos)
        << m_log.Errors();
    m_engine->m_bShowFrameRate = true;
    m_engine->DrawStatusText("5", 10, vorlak::Color(1, 1, 1, 1));
    m_engine->EndFrame(nullptr);
    EXPECT_TRUE(Draws().empty());
    EXPECT_NE(m_log.Debug().find("[vorlak][status] x=10: 5\r\n"), std::string::npos);
}

}  // namespace
