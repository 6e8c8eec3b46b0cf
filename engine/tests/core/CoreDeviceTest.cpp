/*
 * Drives vorlak::Core against a recording Direct3D 9 device that logs each call as text and can
 * fail a chosen call by its number. A test usually enumerates an adapter, clears the recording and
 * arms failures. It then creates the device or acts on the Core, and compares recorded calls, Core
 * fields and the debug and error logs. Slot 0 of m_CRenderTargets holds the back buffer, and
 * created targets take the later slots. The requested display size is global state, so TearDown
 * restores it.
 */
#include <gmock/gmock.h>

#include <string>

#include "CoreTestSupport.h"

// The Core's device, back buffer, frames and render targets against the
// recording device.

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vorlak::Core;
using vorlak::RenderTargetSlot;

class CoreDeviceTest : public RecordedCoreTest {
protected:
    // A requested display size for one test.
    void Request(unsigned short width, unsigned short height) {
        // These globals are shared by every test; a size left behind would change the back buffer
        // and viewports other tests expect.
        vorlak::RequestedDisplayWidth = width;
        vorlak::RequestedDisplayHeight = height;
    }
    void TearDown() override {
        // Restores 1024×768, the size the expected call strings assume, before the base class
        // tears the Core down.
        Request(1024, 768);
        RecordedCoreTest::TearDown();
    }

    RenderTargetSlot* Target(UINT width, UINT height, bool depth) {
        // A slot of 0 or less fails the test and yields null, since 0 is the back buffer and −1 a
        // failure.
        const int slot = m_core->CreateRenderTarget(width, height, depth);
        EXPECT_GT(slot, 0);
        return slot > 0 ? m_core->m_CRenderTargets[slot].get() : nullptr;
    }
    int UsedSlots() const {
        // Counts filled slots including the back buffer's, so a fresh device reports 1.
        int used = 0;
        for (const auto& slot : m_core->m_CRenderTargets) used += slot != nullptr;
        return used;
    }
};

TEST_F(CoreDeviceTest, CreatesTheDeviceWithItsOwnDepthSurfaceAndClearsTheBackBuffer) {
    // Only log text written after this point is compared, excluding whatever fixture setup logged.
    const size_t logged = m_log.Debug().size();
    Enumerate({plat::d3d9::recording::DefaultAdapter()});
    m_recorder->Clear();
    m_core->m_bMultithreaded = true;
    ASSERT_EQ(CreateDevice(), S_OK);
    // Device, depth surface, both bindings, then the letterboxed viewport. The clear temporarily
    // sets the full 1024×768 viewport and restores the letterbox afterwards.
    EXPECT_THAT(Calls({"CreateDevice", "CreateDepthStencilSurface", "SetRenderTarget", "SetDepthStencilSurface",
                       "SetViewport", "Clear"}),
                ElementsAre("CreateDevice(0,1,86)", "CreateDepthStencilSurface(1024,768,75,0,0,0)",
                            "SetRenderTarget(0," + Id(m_core->m_pBackBuffer->m_pSurface) + ")",
                            "SetDepthStencilSurface(" + Id(m_core->m_pBackBuffer->m_pDepthStencil) + ")",
                            "SetViewport(0,64,1024,640,0,1)",
                            "SetViewport(0,0,1024,768,0,1)", "Clear(0,null,3,4278190080,1,0)",
                            "SetViewport(0,64,1024,640,0,1)"));
    EXPECT_EQ(m_core->m_iVertexProcessing, 1);
    EXPECT_EQ(m_core->m_uiBackBufferWidth, 1024u);
    EXPECT_EQ(m_core->m_uiBackBufferHeight, 768u);
    EXPECT_FALSE(m_core->m_bFullscreen);
    // The format passed to CreateDepthStencilSurface (75) is the one kept here, D3DFMT_D24S8,
    // which gives the back buffer both depth and stencil.
    EXPECT_EQ(m_core->m_eDepthFormat, D3DFMT_D24S8);
    ASSERT_NE(m_core->m_pBackBuffer, nullptr);
    EXPECT_EQ(m_core->m_CRenderTargets[0].get(), m_core->m_pBackBuffer);
    EXPECT_EQ(m_core->m_pCurrentRenderTarget, m_core->m_pBackBuffer);
    EXPECT_TRUE(m_core->m_pBackBuffer->m_bHasDepth);
    EXPECT_TRUE(m_core->m_pBackBuffer->m_bHasStencil);
    EXPECT_EQ(UsedSlots(), 1);
    // Sixteen vertex buffers come from the vertex stream setup, the last step before completion is
    // logged.
    EXPECT_EQ(m_recorder->CallsOf("CreateVertexBuffer").size(), 16u);
    EXPECT_EQ(m_log.Debug().substr(logged),
              "[vorlak][core]: KWPREINIT\r\n"
              "[vorlak][core]: Using Hardware VP.\r\n"
              "[vorlak][core]: Creating backbuffer...[vorlak][core]: Not using multisampling.\r\n"
              "done.\r\n"
              "[vorlak][core]: Setting up Vertex Streams....done.\r\n"
              "[vorlak][core]: Initalization of core complete!\r\n");
    EXPECT_EQ(m_log.Errors(), "");
}

TEST_F(CoreDeviceTest, FallsBackThroughTheVertexProcessingModes) {
    struct Case {
        unsigned failures;
        HRESULT result;
        int mode;
        const char* line;
    };
    // Each row fails the first n CreateDevice calls. The Core tries three modes in turn and stores
    // 1, 2 or 0 for the one that worked (hardware, mixed or software, per the log lines), or −1
    // with E_FAIL when all fail.
    const Case cases[] = {
        {1, S_OK, 2, "[vorlak][core]: Using Mixed VP.\r\n"},
        {2, S_OK, 0, "[vorlak][core]: Using Software VP.\r\n"},
        {3, E_FAIL, -1, "[vorlak][core]: Error at creating d3d device - no suitable vertex processing mode found.\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.failures);
        Enumerate({plat::d3d9::recording::DefaultAdapter()});
        m_recorder->Clear();
        for (unsigned call = 1; call <= test.failures; ++call)
            m_recorder->FailCall("CreateDevice", call, D3DERR_NOTAVAILABLE);
        const std::string before = m_log.Debug() + m_log.Errors();
        EXPECT_EQ(CreateDevice(), test.result);
        EXPECT_EQ(m_core->m_iVertexProcessing, test.mode);
        EXPECT_THAT(m_log.Debug() + m_log.Errors(), HasSubstr(test.line));
        const std::vector<std::string> expected = {"CreateDevice(0,1,82)", "CreateDevice(0,1,146)",
                                                   "CreateDevice(0,1,50)"};
        // The attempts are the failed ones plus the one that succeeded, capped at three: one
        // failure shows two calls, three failures show all three.
        const std::vector<std::string> tried(expected.begin(), expected.begin() + std::min(test.failures + 1, 3u));
        EXPECT_EQ(Calls({"CreateDevice"}), tried);
    }
}

TEST_F(CoreDeviceTest, NamesTheMultisamplingOfTheBackBuffer) {
    plat::d3d9::AdapterDesc adapter = plat::d3d9::recording::DefaultAdapter();
    // The adapter reports two quality levels for four samples, and the log names level 1, the
    // higher of the two.
    for (auto& support : adapter.multiSample)
        if (support.type == D3DMULTISAMPLE_4_SAMPLES) support.qualityLevels = 2;
    Enumerate({adapter}, D3DMULTISAMPLE_4_SAMPLES);
    ASSERT_EQ(CreateDevice(), S_OK);
    EXPECT_THAT(m_log.Debug(), HasSubstr("[vorlak][core]: Creating backbuffer...[vorlak][core]: Using multisampling. "
                                         "(4samples, quality level 1).\r\ndone.\r\n"));
    EXPECT_EQ(m_core->m_CPresentParameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
}

TEST_F(CoreDeviceTest, AFailedCreationStepIsLoggedAndReported) {
    struct Case {
        const char* method;
        unsigned call;
        const char* line;
    };
    // Each row fails one creation step. Every row ends in E_FAIL with exactly its own error line,
    // and the absence of vertex buffers shows stream setup was never reached. GetDesc is failed on
    // its first and on its second call, and each failure logs a different line.
    const Case cases[] = {
        {"GetBackBuffer", 1, "[vorlak][core]: Couldn't retrieve device's backbuffer.\r\n"},
        {"GetDesc", 1, "[vorlak][core]: Couldn't retrieve backbuffer surface descriptor.\r\n"},
        {"GetDepthStencilSurface", 1, "[vorlak][core]: Couldn't retrieve Zbuffer.\r\n"},
        {"GetDesc", 2, "[vorlak][core]: Couldn't retrieve Surface descriptor.\r\n"},
        {"CreateDepthStencilSurface", 1, "[vorlak][core]: Couldn't create new depth-stencil surface...\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        Enumerate({plat::d3d9::recording::DefaultAdapter()});
        m_recorder->Clear();
        m_recorder->FailCall(test.method, test.call, D3DERR_INVALIDCALL);
        const size_t logged = m_log.Errors().size();
        EXPECT_EQ(CreateDevice(), E_FAIL);
        EXPECT_EQ(m_log.Errors().substr(logged), test.line);
        EXPECT_TRUE(m_recorder->CallsOf("CreateVertexBuffer").empty());
    }
}

TEST_F(CoreDeviceTest, LetterboxesTheBackBufferToThePictureAspect) {
    struct Case {
        float aspect;
        unsigned short width, height;
        const char* viewport;
    };
    // The rows fit a picture aspect of 1.6 into the display. On a 4:3 display at 1024×768, the
    // height is 768 × (4/3) / 1.6 = 640, centred at y = (768 − 640) / 2 = 64. On 16:9 at 1280×720,
    // the width is 1280 × 1.6 / (16/9) = 1152, at x = 64.
    const Case cases[] = {
        {4.0f / 3.0f, 1024, 768, "SetViewport(0,64,1024,640,0,1)"},
        {4.0f / 3.0f, 800, 600, "SetViewport(0,50,800,500,0,1)"},
        {1.6f, 1280, 800, "SetViewport(0,0,1280,800,0,1)"},
        {16.0f / 9.0f, 1280, 720, "SetViewport(64,0,1152,720,0,1)"},
        {16.0f / 9.0f, 1024, 768, "SetViewport(51,0,921,768,0,1)"},
        // The height is truncated, not rounded (799.99998).
        {5.0f / 4.0f, 1280, 1024, "SetViewport(0,112,1280,799,0,1)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.viewport);
        Request(test.width, test.height);
        Enumerate({plat::d3d9::recording::DefaultAdapter()});
        m_core->m_fDisplayAspect = test.aspect;
        m_recorder->Clear();
        ASSERT_EQ(CreateDevice(), S_OK);
        const std::vector<std::string> viewports = Calls({"SetViewport"});
        // The three viewports are the letterbox, the full target for the clear, and the letterbox
        // again.
        ASSERT_EQ(viewports.size(), 3u);
        EXPECT_EQ(viewports[0], test.viewport);
        EXPECT_EQ(viewports[2], test.viewport) << "in force again after the clear";
        EXPECT_EQ(viewports[1], "SetViewport(0,0," + std::to_string(test.width) + "," + std::to_string(test.height) +
                                    ",0,1)");
        // The Core's stored viewport fields must match the viewport that was sent.
        const D3DVIEWPORT9 kept = {m_core->m_uiViewportX, m_core->m_uiViewportY, m_core->m_uiViewportWidth,
                                   m_core->m_uiViewportHeight, 0, 1};
        EXPECT_EQ("SetViewport(" + std::to_string(kept.X) + "," + std::to_string(kept.Y) + "," +
                      std::to_string(kept.Width) + "," + std::to_string(kept.Height) + ",0,1)",
                  test.viewport);
        // The letterbox is right on a display of that aspect, which a
        // fullscreen device is told to be.
        const std::vector<plat::d3d9::recording::Call> told = m_recorder->CallsOf("SetMonitorAspect");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].args.at(0).real, test.aspect);
    }
}

TEST_F(CoreDeviceTest, FrameBracketClearsWithTheClearColourAndPresents) {
    // A second KWBeginRender logs an error but leaves the scene open, and a second EndRender logs
    // another error and sends nothing. The clear carries 0xFF102030 as 4279246896, with D3DCLEAR
    // flags 7 (target, depth and stencil).
    m_core->m_dwClearColor = 0xFF102030;
    m_core->KWBeginRender(true);
    m_core->KWBeginRender(true);
    EXPECT_EQ(m_log.Errors(), "Tried to call KWBeginRender while in scene!\r\n");
    EXPECT_TRUE(m_core->m_bInScene);
    m_core->EndRender(nullptr, true);
    EXPECT_FALSE(m_core->m_bInScene);
    m_core->EndRender(nullptr, true);
    EXPECT_THAT(Calls(), ElementsAre("BeginScene()", "SetViewport(0,0,1024,768,0,1)",
                                     "Clear(0,null,7,4279246896,1,0)", "SetViewport(0,64,1024,640,0,1)",
                                     "EndScene()", "Present(null,null,0,0)"));
    EXPECT_EQ(m_log.Errors(), "Tried to call KWBeginRender while in scene!\r\n"
                              "[vorlak][core]: Tried to end rendering without ever having called begin.\r\n");

    // Presenting to another window presents to the device window too.
    m_recorder->Clear();
    // Passing false to KWBeginRender skips the clear.
    m_core->KWBeginRender(false);
    m_core->EndRender(reinterpret_cast<HWND>(0x10), true);
    EXPECT_THAT(Calls(), ElementsAre("BeginScene()", "EndScene()", "Present(null,null,1,0)", "Present(null,null,0,0)"));
}

TEST_F(CoreDeviceTest, AFailedPresentDoesNotRefuseTheNextFrames) {
    // The failure is logged and kept in m_hrLastResult, but the next frame begins, ends and
    // presents normally. Its success sets m_hrLastResult back to S_OK and adds no new error.
    m_recorder->FailCall("Present", 1, D3DERR_INVALIDCALL);
    m_core->KWBeginRender(false);
    m_core->EndRender(nullptr, true);
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Call to IDirect3DDevice9::Present failed!\r\n");
    EXPECT_EQ(m_core->m_hrLastResult, D3DERR_INVALIDCALL);
    m_core->KWBeginRender(false);
    m_core->EndRender(nullptr, true);
    EXPECT_THAT(Calls(), ElementsAre("BeginScene()", "EndScene()", "Present(null,null,0,0)", "BeginScene()",
                                     "EndScene()", "Present(null,null,0,0)"));
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Call to IDirect3DDevice9::Present failed!\r\n");
    EXPECT_EQ(m_core->m_hrLastResult, S_OK);
}

TEST_F(CoreDeviceTest, ClearingATargetWithoutDepthDropsTheDepthFlag) {
    // This target has no depth, so the ZBUFFER flag is dropped, leaving only D3DCLEAR_TARGET (1).
    RenderTargetSlot* target = Target(256, 128, false);
    m_core->SetRenderTarget(target, true);
    m_recorder->Clear();
    EXPECT_EQ(m_core->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f), S_OK);
    EXPECT_THAT(Calls(), ElementsAre("Clear(0,null,1,4278255360,1,0)"));
}

TEST_F(CoreDeviceTest, SwitchesTargetsInsideAndOutsideAScene) {
    RenderTargetSlot* target = Target(256, 128, true);
    ASSERT_NE(target, nullptr);
    // A target created with depth gets no stencil, which decides the clear flags below.
    EXPECT_FALSE(target->m_bHasStencil);
    m_recorder->Clear();

    // Outside a scene: bound, no clear.
    m_core->SetRenderTarget(target, true);
    // Outside a scene, the switch binds the texture's surface level, its depth surface and a
    // 256×128 viewport, and performs no clear.
    EXPECT_THAT(Calls({"SetRenderTarget", "SetDepthStencilSurface", "SetViewport", "BeginScene", "EndScene", "Clear"}),
                ElementsAre("SetRenderTarget(0," + LevelId(target->m_pTexture) + ")",
                            "SetDepthStencilSurface(" + Id(target->m_pDepthStencil) + ")",
                            "SetViewport(0,0,256,128,0,1)"));
    EXPECT_EQ(m_core->m_pCurrentRenderTarget, target);

    // The current target again: nothing at all.
    m_recorder->Clear();
    m_core->KWBeginRender(false);
    // Selecting the target that is already current records nothing beyond KWBeginRender's
    // BeginScene.
    m_core->SetRenderTarget(target, true);
    EXPECT_THAT(Calls(), ElementsAre("BeginScene()"));

    // Inside a scene: the scene ends, and begins again on the new target,
    // cleared with the clear colour (target, depth and stencil as it has them).
    m_recorder->Clear();
    m_core->m_dwClearColor = 0x80FFFFFF;
    // Inside a scene, the scene is ended, the back buffer and letterbox are bound, and a new scene
    // is begun. It is cleared with flags 7 under a full viewport, then the letterbox is restored;
    // 0x80FFFFFF appears as 2164260863.
    m_core->SetRenderTarget(m_core->m_pBackBuffer, true);
    EXPECT_THAT(Calls({"SetRenderTarget", "SetDepthStencilSurface", "SetViewport", "BeginScene", "EndScene", "Clear"}),
                ElementsAre("EndScene()", "SetRenderTarget(0," + Id(m_core->m_pBackBuffer->m_pSurface) + ")",
                            "SetDepthStencilSurface(" + Id(m_core->m_pBackBuffer->m_pDepthStencil) + ")",
                            "SetViewport(0,64,1024,640,0,1)", "BeginScene()", "SetViewport(0,0,1024,768,0,1)",
                            "Clear(0,null,7,2164260863,1,0)", "SetViewport(0,64,1024,640,0,1)"));
    m_recorder->Clear();
    // The stencil-less target is cleared with flags 3, target and depth only.
    m_core->SetRenderTarget(target, true);
    EXPECT_THAT(Calls({"BeginScene", "EndScene", "Clear"}),
                ElementsAre("EndScene()", "BeginScene()", "Clear(0,null,3,2164260863,1,0)"));
    EXPECT_TRUE(m_core->m_bInScene);
    EXPECT_EQ(m_log.Errors(), "");
}

TEST_F(CoreDeviceTest, AFailedSwitchInsideASceneGoesOnOnThePreviousTarget) {
    RenderTargetSlot* target = Target(256, 128, true);
    m_core->KWBeginRender(false);
    m_recorder->Clear();
    // This failure reopens the scene on the back buffer without a clear, and the current target
    // stays unchanged.
    m_recorder->FailCall("SetRenderTarget", 1, D3DERR_INVALIDCALL);
    m_core->SetRenderTarget(target, true);
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Setting Render target failed!\r\n");
    EXPECT_EQ(m_core->m_pCurrentRenderTarget, m_core->m_pBackBuffer);
    EXPECT_TRUE(m_core->m_bInScene);
    EXPECT_THAT(Calls({"SetRenderTarget", "BeginScene", "EndScene", "Clear"}),
                ElementsAre("EndScene()", "SetRenderTarget(0," + LevelId(target->m_pTexture) + ")", "BeginScene()"));
    // The frame can still be finished and presented.
    m_core->EndRender(nullptr, true);
    EXPECT_EQ(m_recorder->CallsOf("Present").size(), 1u);
    EXPECT_EQ(m_recorder->CallsOf("Present")[0].result, S_OK);

    // A failing depth surface likewise.
    m_core->KWBeginRender(false);
    // Arms the next SetDepthStencilSurface call, numbered after those already recorded.
    m_recorder->FailCall("SetDepthStencilSurface",
                         static_cast<unsigned>(m_recorder->CallsOf("SetDepthStencilSurface").size()) + 1,
                         D3DERR_INVALIDCALL);
    m_core->SetRenderTarget(target, false);
    // A failed depth binding likewise keeps the back buffer current and the scene open.
    EXPECT_EQ(m_core->m_pCurrentRenderTarget, m_core->m_pBackBuffer);
    EXPECT_TRUE(m_core->m_bInScene);
    EXPECT_THAT(m_log.Errors(), HasSubstr("[vorlak][core]: Setting Depth-stencil for Render target failed!\r\n"));
}

TEST_F(CoreDeviceTest, ATargetWithoutAFittingDepthSurfaceGetsItsOwn) {
    // The back buffer's depth surface (1024×768, not multisampled) serves a
    // smaller target; a larger one gets a cleared surface of its own.
    RenderTargetSlot* small = Target(256, 256, false);
    RenderTargetSlot* large = Target(2048, 1024, false);
    m_recorder->Clear();
    m_core->SetRenderTarget(small, false);
    // The bound back-buffer depth surface already covers 256×256, so nothing is rebound and the
    // target is not marked as having depth.
    EXPECT_TRUE(m_recorder->CallsOf("SetDepthStencilSurface").empty());
    EXPECT_FALSE(small->m_bHasDepth);

    m_recorder->Clear();
    m_core->SetRenderTarget(large, false);
    // 2048×1024 exceeds the back buffer's depth surface, so a surface is created at the target's
    // size and cleared with D3DCLEAR_ZBUFFER (2) alone.
    EXPECT_THAT(Calls({"CreateDepthStencilSurface", "SetDepthStencilSurface", "Clear"}),
                ElementsAre("CreateDepthStencilSurface(2048,1024,80,0,0,1)",
                            "SetDepthStencilSurface(" + Id(large->m_pDepthStencil) + ")", "Clear(0,null,2,0,1,0)"));
    EXPECT_TRUE(large->m_bHasDepth);
    EXPECT_NE(large->m_pDepthStencil, nullptr);

    // Its own surface now serves the small target too, and it is bound
    // again when the large one comes back.
    m_core->SetRenderTarget(small, false);
    m_recorder->Clear();
    m_core->SetRenderTarget(large, false);
    // Only the rebinding is recorded; the earlier surface is reused, not created again.
    EXPECT_THAT(Calls({"CreateDepthStencilSurface", "SetDepthStencilSurface"}),
                ElementsAre("SetDepthStencilSurface(" + Id(large->m_pDepthStencil) + ")"));

    // A target whose own surface cannot be made draws with what is bound;
    // the failure is logged once.
    RenderTargetSlot* refused = Target(4096, 64, false);
    // Arms the next CreateDepthStencilSurface call, numbered after those already made.
    m_recorder->FailCall("CreateDepthStencilSurface",
                         static_cast<unsigned>(m_recorder->CallsOf("CreateDepthStencilSurface").size()) + 1,
                         D3DERR_OUTOFVIDEOMEMORY);
    for (int round = 0; round < 2; ++round) {
        m_core->SetRenderTarget(refused, false);
        EXPECT_EQ(m_core->m_pCurrentRenderTarget, refused);
        m_core->SetRenderTarget(small, false);
    }
    // After two rounds the target still has no depth of its own, so the second selection did not
    // produce one either.
    EXPECT_FALSE(refused->m_bHasDepth);
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Creating zbuffer for rendertarget of width 4096 and height 64 failed.\r\n");

    // A multisampled back buffer's depth surface serves no target.
    plat::d3d9::AdapterDesc adapter = plat::d3d9::recording::DefaultAdapter();
    // Enumerating with four samples and creating the device again replaces the back buffer with a
    // multisampled one.
    Enumerate({adapter}, D3DMULTISAMPLE_4_SAMPLES);
    ASSERT_EQ(CreateDevice(), S_OK);
    RenderTargetSlot* target = Target(64, 64, false);
    m_recorder->Clear();
    m_core->SetRenderTarget(target, false);
    // Even 64×64 gets its own surface, made by a single CreateDepthStencilSurface call.
    EXPECT_EQ(m_recorder->CallsOf("CreateDepthStencilSurface").size(), 1u);
    EXPECT_TRUE(target->m_bHasDepth);
}

TEST_F(CoreDeviceTest, TheHundredthTargetFindsNoSlot) {
    // With slot 0 taken by the back buffer, the loop fills slots 1 to kRenderTargetSlots − 1 in
    // order, alternating depth. Index 99 is the last it fills, and the next request returns −1
    // without touching that slot.
    for (int expected = 1; expected < Core::kRenderTargetSlots; ++expected)
        ASSERT_EQ(m_core->CreateRenderTarget(16, 16, expected % 2 == 0), expected);
    const RenderTargetSlot* last = m_core->m_CRenderTargets[99].get();
    EXPECT_EQ(m_core->CreateRenderTarget(16, 16, true), -1);
    EXPECT_EQ(UsedSlots(), Core::kRenderTargetSlots);
    EXPECT_EQ(m_core->m_CRenderTargets[99].get(), last);

    // A freed slot is found again; the target current at that moment hands
    // over to the back buffer.
    m_core->SetRenderTarget(m_core->m_CRenderTargets[42].get(), false);
    // Freeing the current target leaves the back buffer current, and the next creation reuses slot
    // 42 as the free slot.
    m_core->FreeRenderTargetSlot(42);
    EXPECT_EQ(m_core->m_pCurrentRenderTarget, m_core->m_pBackBuffer);
    EXPECT_EQ(m_core->m_CRenderTargets[42], nullptr);
    EXPECT_EQ(m_core->CreateRenderTarget(16, 16, false), 42);
    // Slot 0 and indices 100 and −1 are ignored; the count stays full.
    m_core->FreeRenderTargetSlot(0);
    m_core->FreeRenderTargetSlot(100);
    m_core->FreeRenderTargetSlot(-1);
    EXPECT_EQ(UsedSlots(), Core::kRenderTargetSlots);
}

TEST_F(CoreDeviceTest, AFailedTargetCreationIsMinusOneAndTakesNoSlot) {
    // A failed texture returns −1 without logging. A failed depth surface logs the size and leaves
    // the failure in m_hrLastResult. Neither keeps a slot, so the next success takes slot 1.
    m_recorder->FailCall("CreateTexture", 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_core->CreateRenderTarget(256, 128, true), -1);
    EXPECT_EQ(m_log.Errors(), "");
    m_recorder->FailCall("CreateDepthStencilSurface", 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_core->CreateRenderTarget(256, 128, true), -1);
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Creating zbuffer for rendertarget of width 256 and height 128 failed.\r\n");
    EXPECT_EQ(UsedSlots(), 1);
    EXPECT_EQ(m_core->m_hrLastResult, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_core->CreateRenderTarget(256, 128, true), 1);
}

TEST_F(CoreDeviceTest, TransformsAreKeptAndSent) {
    // Each setter sends SetTransform with view (2), projection (3) or world (256) and keeps a
    // copy, which the getters and m_CWorldMatrix return. The preset E_FAIL survives, so these
    // calls leave m_hrLastResult alone even though SetViewTransform returns S_OK.
    vorlak::Matrix view;
    view._41 = 5;
    m_core->m_hrLastResult = E_FAIL;
    EXPECT_EQ(m_core->SetViewTransform(view), S_OK);
    EXPECT_EQ(m_core->GetViewTransform()._41, 5.0f);
    vorlak::Matrix projection;
    projection._34 = 1;
    m_core->SetProjectionTransform(projection);
    EXPECT_EQ(m_core->GetProjectionTransform()._34, 1.0f);
    m_core->SetWorldTransform(view);
    EXPECT_EQ(m_core->m_CWorldMatrix._41, 5.0f);
    EXPECT_THAT(Calls(), ElementsAre(HasSubstr("SetTransform(2,"), HasSubstr("SetTransform(3,"),
                                     HasSubstr("SetTransform(256,")));
    EXPECT_EQ(m_core->m_hrLastResult, E_FAIL) << "transform results are not kept";
}

}  // namespace
