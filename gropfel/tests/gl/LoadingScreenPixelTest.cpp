#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CLoadingScreen.h"
#include "GlCoreTestSupport.h"
#include "effects/BillBoard.h"
#include "resources/TextureManager.h"
#include "ui/EmbeddedResources.h"

// The loading screen on GL (llvmpipe): the background picture over the
// screen and the bar growing from the left in the picture's trough as the
// messages of a script are read, redrawn at most every 10 ms.

namespace {

constexpr UINT kWidth = 160;
constexpr UINT kHeight = 100;
// The middle row of the bar: 90.1 % to 94.4 % of the height.
constexpr UINT kBarRow = 92;

class LoadingScreenPixelTest : public GlCoreTest {
protected:
    LoadingScreenPixelTest() : GlCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        GlCoreTest::SetUp();
        plat::ui::RegisterEmbeddedResources();
        ChooseSettings(kWidth, kHeight);
        m_core->m_fDisplayAspect = vorlak::Core::kPictureAspect;
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
    }
    void TearDown() override {
        vorlak::TextureManager::Instance()->DestroyAll();
        GlCoreTest::TearDown();
    }

    static int Brightness(DWORD pixel) {
        return static_cast<int>(std::max({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF}));
    }
};

TEST_F(LoadingScreenPixelTest, TheBarGrowsFromTheLeftAsMessagesAreRead) {
    CLoadingScreen screen(100);
    struct Step {
        // Messages read by then, the time of the last, and whether it drew.
        int messages;
        uint32_t now;
        bool drawn;
    };
    // The first message draws; later ones only when more than 10 ms have
    // passed since the last drawing.
    int read = 0;
    uint32_t before = 5000;
    for (const Step& step : {Step{1, 5000, true}, Step{2, 5004, false}, Step{3, 5010, false}, Step{4, 5011, true},
                             Step{30, 5021, false}, Step{51, 6000, true}}) {
        // The messages before a step's last come at the time of the step
        // before, without drawing.
        for (; read < step.messages - 1; ++read) EXPECT_FALSE(screen.OnMessage(before)) << read;
        EXPECT_EQ(screen.OnMessage(step.now), step.drawn) << step.messages;
        ++read;
        before = step.now;
        // The messages before the last one, of a hundred, times 0.845.
        EXPECT_FLOAT_EQ(screen.GetProgress(), static_cast<float>((step.messages - 1) / 100.0 * 0.845))
            << step.messages;
        if (!step.drawn) continue;
        const std::vector<DWORD> pixels = ReadBackBuffer(m_core->m_pDevice);
        ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
        // The bar's right edge: 7.3 % of the width plus its progress.
        const double edge = (0.073 + screen.GetProgress()) * kWidth;
        for (UINT x = 14; x < 150; x += 4) {
            const int bright = Brightness(pixels[kBarRow * kWidth + x]);
            if (x + 1 < edge) {
                EXPECT_GT(bright, 150) << "x " << x << " under the bar, " << step.messages << " messages";
            } else if (x > edge + 1) {
                EXPECT_LT(bright, 60) << "x " << x << " in the empty trough, " << step.messages << " messages";
            }
        }
        // The picture fills the screen above the trough.
        for (UINT y : {5u, 50u, 80u})
            for (UINT x : {5u, 80u, 155u}) EXPECT_GT(Brightness(pixels[y * kWidth + x]), 30) << x << "," << y;
    }
}

TEST_F(LoadingScreenPixelTest, AScriptWithoutWholeMessagesStillHasAProgress) {
    // Fewer than three semicolons count as one message.
    CLoadingScreen screen(0);
    EXPECT_TRUE(screen.OnMessage(100));
    EXPECT_TRUE(screen.OnMessage(200));
    EXPECT_FLOAT_EQ(screen.GetProgress(), 0.845f);
    EXPECT_TRUE(std::isfinite(screen.GetBar().m_xScale.GetValue()));
}

}  // namespace
