#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "ThrownMessage.h"
#include "effects/BillBoard.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"
#include "scene/Scene.h"
#include "texture/TextureWriter.h"

// Billboards and overlays on the recording device: the overlay's quad laid
// out over its target, the calls of their draws, and their textures.

namespace {

using Kabelwurm::Data::CKWString;
using ::testing::Contains;
using ::testing::ElementsAre;
using vorlak::BillBoard;
using vorlak::Overlay;
using vorlak::RenderTarget;
using vorlak::TextureManager;

class BillBoardTest : public RecordedCoreTest {
protected:
    BillBoardTest() : RecordedCoreTest(vorlak::Core::Instance()) {}
    void TearDown() override {
        RemoveAllTextures();
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(
            nullptr, Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
    }
    // Serves the named PNG images of the given colours.
    void ServeImages(const std::vector<std::pair<std::string, uint32_t>>& images) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
        for (const auto& [name, colour] : images)
            members.emplace_back(name, Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, colour)));
        ServeFromArchive(members, m_archive);
    }
    std::vector<uint8_t> m_archive;
};

struct Rect {
    float left, top, right, bottom;
};

// The rectangle of the corners before rotation and offset: the half-pixel
// shift taken back.
Rect Laid(const Overlay& overlay) {
    const auto& c = overlay.GetCorners();
    return {c[0].x + 0.5f, c[0].y + 0.5f, c[3].x + 0.5f, c[3].y + 0.5f};
}

// The quad over the viewport of 1024 × 640 from row 64 (the back buffer
// letterboxed to 1.6): scale, scale centre, zoom, the rotation centre as the
// scale centre, and the offset in units of the target.
TEST_F(BillBoardTest, TheOverlayLaysItsQuadOverTheViewport) {
    ASSERT_EQ(m_core->m_uiViewportWidth, 1024u);
    ASSERT_EQ(m_core->m_uiViewportHeight, 640u);
    ASSERT_EQ(m_core->m_uiViewportY, 64u);
    struct Case {
        const char* name;
        float xScale, yScale, xScaleCenter, zoom;
        bool aboutRotationCentre;
        float rotCenterX, xPos;
        Rect expected;
        float yScaleCenter = 0.5f, yPos = 0;
    };
    const Case cases[] = {
        {"defaults cover the viewport", 1, 1, 0.5f, 1, false, 0.5f, 0, {0, 64, 1024, 704}},
        {"half about the middle", 0.5f, 1, 0.5f, 1, false, 0.5f, 0, {256, 64, 768, 704}},
        {"half about centre 1 keeps the left half", 0.5f, 1, 1, 1, false, 0.5f, 0, {0, 64, 512, 704}},
        {"half about centre 0 keeps the right half", 0.5f, 1, 0, 1, false, 0.5f, 0, {512, 64, 1024, 704}},
        {"zoom doubles both scales", 0.25f, 0.25f, 0.5f, 2, false, 0.5f, 0, {256, 224, 768, 544}},
        {"the rotation centre as scale centre", 0.5f, 1, 0.5f, 1, true, 1, 0, {0, 64, 512, 704}},
        {"offset by a quarter of the width", 0.5f, 1, 0.5f, 1, false, 0.5f, 0.25f, {512, 64, 1024, 704}},
        {"half high about centre 1, offset by a quarter of the height", 1, 0.5f, 0.5f, 1, false, 0.5f, 0,
         {0, 224, 1024, 544}, 1, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlay overlay;
        overlay.m_xScale = c.xScale;
        overlay.m_yScale = c.yScale;
        overlay.m_xScaleCenter = c.xScaleCenter;
        overlay.m_yScaleCenter = c.yScaleCenter;
        overlay.m_zoom = c.zoom;
        overlay.m_rotCenterIsScaleCenter = c.aboutRotationCentre;
        overlay.m_rotCenterX = c.rotCenterX;
        overlay.m_xPos = c.xPos;
        overlay.m_yPos = c.yPos;
        overlay.m_bDirty = true;
        overlay.UpdateGeometry();
        const Rect r = Laid(overlay);
        EXPECT_FLOAT_EQ(r.left, c.expected.left);
        EXPECT_FLOAT_EQ(r.top, c.expected.top);
        EXPECT_FLOAT_EQ(r.right, c.expected.right);
        EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom);
    }
}

// A half turn about the middle swaps the corners; the texture rectangle goes
// with them.
TEST_F(BillBoardTest, TheOverlayRotatesAboutItsCentreWithItsTextureRectangle) {
    Overlay overlay;
    overlay.m_angle = 3.14159265f;
    overlay.m_u = 0.25f;
    overlay.m_uvWidth = 0.5f;
    overlay.m_bDirty = true;
    overlay.UpdateGeometry();
    const auto& c = overlay.GetCorners();
    EXPECT_NEAR(c[0].x + 0.5f, 1024.0f, 1e-3f);
    EXPECT_NEAR(c[0].y + 0.5f, 704.0f, 1e-3f);
    EXPECT_NEAR(c[3].x + 0.5f, 0.0f, 1e-3f);
    EXPECT_NEAR(c[3].y + 0.5f, 64.0f, 1e-3f);
    EXPECT_FLOAT_EQ(c[0].u, 0.25f);
    EXPECT_FLOAT_EQ(c[1].u, 0.75f);
    EXPECT_FLOAT_EQ(c[2].v, 1.0f);
}

// Nothing is written while nothing changed; another output target, or
// another viewport, lays the quad out again over it.
TEST_F(BillBoardTest, TheOverlayLaysItsQuadOutAgainForAnotherTargetOrViewport) {
    Overlay overlay;
    overlay.m_xScale = 0.5f;
    overlay.m_bDirty = true;
    overlay.UpdateGeometry();
    m_recorder->Clear();
    overlay.UpdateGeometry();
    EXPECT_TRUE(Calls({"Lock"}).empty());

    RenderTarget target("overlay target", 64, 32, false, false);
    overlay.SetRenderTarget(&target);
    overlay.UpdateGeometry();
    EXPECT_EQ(Calls({"Lock"}).size(), 1u);
    Rect r = Laid(overlay);
    // The target's size, from the viewport's corner.
    EXPECT_FLOAT_EQ(r.left, 16.0f);
    EXPECT_FLOAT_EQ(r.right, 48.0f);
    EXPECT_FLOAT_EQ(r.top, 64.0f);
    EXPECT_FLOAT_EQ(r.bottom, 96.0f);

    overlay.SetRenderTarget(nullptr);
    ASSERT_EQ(m_core->SetViewport(false, 0, 0, 200, 100), S_OK);
    overlay.UpdateGeometry();
    r = Laid(overlay);
    EXPECT_FLOAT_EQ(r.left, 50.0f);
    EXPECT_FLOAT_EQ(r.right, 150.0f);
    EXPECT_FLOAT_EQ(r.bottom, 100.0f);
}

// The overlay's draw: its own buffer of 28-byte vertices as a strip of two
// triangles, blending as its switch says, alpha test, no depth, vertex
// colours, the address modes of sampler 0, the input target's texture on
// stage 0.
TEST_F(BillBoardTest, TheOverlayDrawsItsBufferWithItsStates) {
    Overlay overlay;
    RenderTarget input("input", 32, 32, false, false);
    overlay.SetInput(&input);
    overlay.m_bAlphaBlend = true;
    overlay.m_addressU = D3DTADDRESS_CLAMP;
    overlay.m_addressV = D3DTADDRESS_MIRROR;
    m_core->KWBeginRender(false);
    m_recorder->Clear();
    overlay.Render(0.5f);
    m_core->EndRender(nullptr, false);
    const std::vector<std::string> calls = Calls({"DrawPrimitive", "SetStreamSource", "SetTexture", "SetRenderState",
                                                  "SetSamplerState", "Lock"});
    EXPECT_THAT(Calls({"DrawPrimitive"}), ElementsAre("DrawPrimitive(5,0,2)"));
    EXPECT_THAT(Calls({"SetStreamSource"}),
                Contains("SetStreamSource(0," + Id(overlay.GetVertexBuffer()) + ",0,28)"));
    // The whole buffer, discarded.
    EXPECT_THAT(Calls({"Lock"}), ElementsAre("Lock(" + Id(overlay.GetVertexBuffer()) + ",0,112,8192)"));
    const std::string inputTexture = Id(input.GetTexture()->GetD3DTexture());
    EXPECT_THAT(Calls({"SetTexture"}), Contains("SetTexture(0," + inputTexture + ")"));
    for (const char* state : {"SetRenderState(27,1)", "SetRenderState(15,1)", "SetRenderState(24,1)",
                              "SetRenderState(25,7)", "SetRenderState(14,0)", "SetRenderState(7,0)",
                              "SetRenderState(141,1)", "SetRenderState(145,1)", "SetSamplerState(0,1,3)",
                              "SetSamplerState(0,2,2)"})
        EXPECT_THAT(calls, Contains(state));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors();
}

// A free billboard is rebuilt from its parts and drawn from the pool with
// its world matrix; under a parent (the scene draws it) it only draws.
TEST_F(BillBoardTest, AFreeBillboardIsRebuiltAndDrawnOneUnderAParentOnlyDrawn) {
    vorlak::Scene scene;  // outlives the billboards in it
    BillBoard billboard;
    billboard.SetPosition(vorlak::Vector(1, 2, 3));
    billboard.SetScale(vorlak::Vector(2, 2, 2));
    m_core->KWBeginRender(false);
    m_recorder->Clear();
    billboard.Render(0.0f);
    const vorlak::Matrix* world = billboard.GetWorldMatrix(0.0f);
    EXPECT_FLOAT_EQ(world->_11, 2.0f);
    EXPECT_FLOAT_EQ(world->_41, 1.0f);
    EXPECT_FLOAT_EQ(world->_43, 3.0f);
    EXPECT_THAT(Calls({"DrawPrimitive"}),
                ElementsAre("DrawPrimitive(5," + std::to_string(billboard.m_uiBaseVertex) + ",2)"));
    EXPECT_THAT(Calls({"SetTransform"}), Contains(::testing::StartsWith("SetTransform(256,")));

    BillBoard parent;
    parent.SetScene(&scene);
    billboard.SetParent(&parent);
    ASSERT_EQ(billboard.GetParent(), &parent);
    billboard.SetPosition(vorlak::Vector(5, 5, 5));
    m_recorder->Clear();
    billboard.Render(0.0f);
    EXPECT_FLOAT_EQ(billboard.GetWorldMatrix(0.0f)->_41, 1.0f) << "rebuilt under a parent";
    EXPECT_EQ(Calls({"DrawPrimitive"}).size(), 1u);
    EXPECT_TRUE(Calls({"SetTransform"}).empty());
    billboard.SetParent(nullptr);
    m_core->EndRender(nullptr, false);
}

// Update multiplies the own transform by the parent's: translations add up.
TEST_F(BillBoardTest, TheWorldMatrixFollowsTheParent) {
    vorlak::Scene scene;
    BillBoard parent;
    parent.SetScene(&scene);
    parent.SetPosition(vorlak::Vector(10, 0, 0));
    parent.Update(0.0f);
    BillBoard child;
    child.SetParent(&parent);
    child.SetPosition(vorlak::Vector(0, 1, 0));
    child.Update(0.0f);
    vorlak::Matrix world;
    child.GetWorldMatrix(&world);
    EXPECT_FLOAT_EQ(world._41, 10.0f);
    EXPECT_FLOAT_EQ(world._42, 1.0f);
    child.SetParent(nullptr);
}

// A texture by name is loaded once and named in layer 0 of the drawing
// stage; the same name again changes nothing, a missing file changes nothing
// and answers false; a cube texture is refused.
TEST_F(BillBoardTest, TexturesAreTakenByNameOnlyWhenTheyLoad) {
    ServeImages({{"red.png", 0xFFFF0000}, {"green.png", 0xFF00FF00}});
    BillBoard billboard;
    EXPECT_TRUE(billboard.SetTextureName("red.png"));
    EXPECT_EQ(billboard.GetStage()->GetTextureName(0), CKWString("red.png"));
    TextureManager::Instance()->Remove("red.png");
    EXPECT_TRUE(billboard.SetTextureName("red.png"));
    EXPECT_FALSE(TextureManager::Instance()->Contains("red.png")) << "the same name loaded again";

    EXPECT_FALSE(billboard.SetTextureName("absent.png"));
    EXPECT_EQ(billboard.GetTextureName(), CKWString("red.png"));
    EXPECT_EQ(billboard.GetStage()->GetTextureName(0), CKWString("red.png"));

    EXPECT_TRUE(billboard.SetTextureName("green.png"));
    EXPECT_EQ(billboard.GetStage()->GetTextureName(0), CKWString("green.png"));

    vorlak::CubeTexture cube("cube", 4);
    EXPECT_EQ(ThrownMessage([&] { billboard.SetTexture(&cube); }), "Can't set a cube texture as billboard texture...");
    EXPECT_EQ(billboard.GetStage()->GetTextureName(0), CKWString("green.png"));
}

// An alpha map makes a blended texture of the current one; with either
// missing, one error line and the stage stays.
TEST_F(BillBoardTest, AnAlphaMapBlendsTheTextureOrLeavesItWhenOneIsMissing) {
    ServeImages({{"red.png", 0xFFFF0000}, {"mask.png", 0xFF808080}});
    BillBoard billboard;
    billboard.SetAlphaMap("mask.png");
    EXPECT_THAT(m_log.Errors(), ::testing::HasSubstr("mask.png"));
    EXPECT_FALSE(billboard.GetMaterial()->IsTransparent());

    ASSERT_TRUE(billboard.SetTextureName("red.png"));
    billboard.SetAlphaMap("absent.png");
    EXPECT_EQ(billboard.GetStage()->GetTextureName(0), CKWString("red.png"));

    billboard.SetAlphaMap("mask.png");
    EXPECT_TRUE(billboard.GetMaterial()->IsTransparent());
    EXPECT_THAT(billboard.GetStage()->GetTextureName(0).GetText(), ::testing::HasSubstr("_AUTOGENALPHA"));
    EXPECT_EQ(billboard.GetStage()->GetAlphaOperation(0).operation, D3DTOP_MODULATE);
}

}  // namespace
