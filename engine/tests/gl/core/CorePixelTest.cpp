#include <gtest/gtest.h>

#include "GlCoreTestSupport.h"

// The Core on the real device (GL on llvmpipe, in a hidden window): a frame
// whose clear covers the letterbox bars, a picture inside the letterboxed
// viewport, presented.

namespace {

constexpr UINT kCoreSize = 64;

using CorePixelTest = GlCoreTest;

TEST_F(CorePixelTest, ClearsTheBarsAndDrawsInsideTheLetterbox) {
    ChooseSettings(kCoreSize, kCoreSize);
    m_core->m_fDisplayAspect = 4.0f / 3.0f;
    ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
    // 4:3 in a square back buffer: 53 rows from row 5.
    ASSERT_EQ(m_core->m_uiViewportY, 5u);
    ASSERT_EQ(m_core->m_uiViewportHeight, 53u);

    m_core->m_dwClearColor = D3DCOLOR_XRGB(0, 0, 255);
    m_core->KWBeginRender(true);
    // The device clears only the viewport in force: the letterboxed picture.
    ASSERT_EQ(m_core->m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0), S_OK);
    m_core->EndRender(nullptr, true);
    ASSERT_EQ(m_core->m_hrLastResult, S_OK);
    EXPECT_FALSE(m_core->m_bInScene);

    const std::vector<DWORD> pixels = ReadBackBuffer(m_core->m_pDevice);
    ASSERT_EQ(pixels.size(), size_t{kCoreSize} * kCoreSize);
    for (UINT y = 0; y < kCoreSize; ++y) {
        const DWORD expected = y >= 5 && y < 58 ? 0xFFFF0000 : 0xFF0000FF;
        for (UINT x : {0u, 31u, kCoreSize - 1})
            EXPECT_EQ(pixels[y * kCoreSize + x] | 0xFF000000, expected) << x << "," << y;
    }
}

}  // namespace
