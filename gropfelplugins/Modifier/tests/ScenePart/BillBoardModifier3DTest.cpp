#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "CoreTestSupport.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/ScenePart/CBillBoardModifier3D.h"
#include "TextureManagerTestSupport.h"
#include "core/Vector.h"
#include "effects/BillBoard.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

// "Scene Part\Billboard" on the recording device: its inputs, the scene it
// enters, its own camera and target when it stands alone, and the
// parameters that reach the billboard.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::Time::CKWGenTimeValue;

class BillBoardModifier3DTest : public RecordedCoreTest {
protected:
    BillBoardModifier3DTest() : RecordedCoreTest(vorlak::Core::Instance()) {}
    void SetUp() override {
        RecordedCoreTest::SetUp();
        m_billboard = static_cast<CBillBoardModifier3D*>(m_factory.Create());
    }
    void TearDown() override {
        m_factory.Destroy(m_billboard);
        RemoveAllTextures();
        RecordedCoreTest::TearDown();
    }
    void Set(const char* name, const char* value) { m_billboard->GetParamByName(name)->SetFromText(value); }
    bool Update(int milliseconds) {
        m_core->KWBeginRender(false);
        const bool done = m_billboard->Update(CKWGenTimeValue<int>(milliseconds));
        m_core->EndRender(nullptr, false);
        return done;
    }

    CBillBoardModifier3DFactory m_factory;
    CBillBoardModifier3D* m_billboard = nullptr;
};

// Two inputs, a scene and a mesh instance, and no output. In a scene the
// billboard is the scene's to draw: the update touches no transform.
TEST_F(BillBoardModifier3DTest, InASceneItLeavesTheDrawingToTheScene) {
    EXPECT_EQ(m_billboard->GetTypeName(), CKWString("Scene Part\\Billboard"));
    ASSERT_EQ(m_billboard->GetInputSlotAmount(), 2u);
    EXPECT_EQ(m_billboard->GetInputSlotType(0)->GetName(), CKWString("class vorlak::Scene"));
    EXPECT_EQ(m_billboard->GetInputSlotType(1)->GetName(), CKWString("class vorlak::MeshInstance"));
    EXPECT_EQ(m_billboard->GetOutputSlotAmount(), 0u);

    vorlak::Scene scene;
    m_billboard->SetInput(1, &scene);
    vorlak::BillBoard* billboard = m_billboard->GetBillBoard();
    EXPECT_EQ(billboard->GetScene(), &scene);
    EXPECT_TRUE(scene.GetRenderQueue().Contains(billboard));
    Set("Own Camera", "true");
    m_recorder->Clear();
    EXPECT_TRUE(Update(1000));
    EXPECT_TRUE(m_recorder->CallsOf("SetTransform").empty());
    m_billboard->SetInput(1, nullptr);
    EXPECT_EQ(billboard->GetScene(), nullptr);
    EXPECT_FALSE(scene.GetRenderQueue().Contains(billboard));
}

// Standing alone with "Own Camera" on, the view is that of its camera at
// (0, 2, -5) looking at the origin; it draws only once it has a target.
TEST_F(BillBoardModifier3DTest, AloneItDrawsThroughItsOwnCameraIntoItsTarget) {
    Set("Own Camera", "true");
    m_recorder->Clear();
    EXPECT_TRUE(Update(500));
    const vorlak::Matrix& view = m_core->GetViewTransform();
    EXPECT_EQ(std::memcmp(&view, m_billboard->GetCamera()->GetViewMatrix(), sizeof(D3DMATRIX)), 0);
    const vorlak::Vector eye = vorlak::Vector::Transform(view, vorlak::Vector(0.0f, 2.0f, -5.0f));
    EXPECT_NEAR(eye.X(), 0.0f, 1e-5f);
    EXPECT_NEAR(eye.Y(), 0.0f, 1e-5f);
    EXPECT_NEAR(eye.Z(), 0.0f, 1e-5f);
    const vorlak::Vector target = vorlak::Vector::Transform(view, vorlak::Vector(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(target.X(), 0.0f, 1e-5f);
    EXPECT_NEAR(target.Y(), 0.0f, 1e-5f);
    EXPECT_NEAR(target.Z(), std::sqrt(29.0f), 1e-5f);
    EXPECT_FLOAT_EQ(m_billboard->GetCamera()->GetAspect(), 1024.0f / 768.0f);
    EXPECT_TRUE(m_recorder->CallsOf("DrawPrimitive").empty()) << "no target";

    vorlak::RenderTarget target64("billboard target", 64, 64, false, false);
    m_billboard->GetBillBoard()->vorlak::Renderable::SetRenderTarget(&target64);
    m_recorder->Clear();
    EXPECT_TRUE(Update(500));
    EXPECT_EQ(m_recorder->CallsOf("DrawPrimitive").size(), 1u);
    m_billboard->GetBillBoard()->vorlak::Renderable::SetRenderTarget(nullptr);
}

// Any geometry parameter applies position, both rotations and the scale
// together; alpha blending switched on also sets the alpha to 1; the blend
// modes reach the material.
TEST_F(BillBoardModifier3DTest, ParametersReachTheBillboardTogether) {
    vorlak::BillBoard* billboard = m_billboard->GetBillBoard();
    Set("X-Pos", "1");
    EXPECT_EQ(billboard->GetPosition().GetValue(), D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    billboard->SetPosition(vorlak::Vector(5.0f, 5.0f, 5.0f));
    billboard->SetScale(vorlak::Vector(9.0f, 9.0f, 9.0f));
    Set("scale X", "2");
    EXPECT_EQ(billboard->GetPosition().GetValue(), D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    billboard->Update(0.0f);
    vorlak::Matrix world;
    billboard->GetWorldMatrix(&world);
    EXPECT_FLOAT_EQ(world._11, 2.0f);
    EXPECT_FLOAT_EQ(world._22, 1.0f);
    EXPECT_FLOAT_EQ(world._41, 1.0f);

    vorlak::Material* material = billboard->GetMaterial();
    material->SetAlpha(0.5f);
    EXPECT_TRUE(material->IsTransparent());
    Set("Enable Alphablending", "true");
    EXPECT_TRUE(material->IsTransparent());
    EXPECT_EQ(material->GetAlpha(), 1.0f);
    Set("Enable Alphablending", "false");
    EXPECT_FALSE(material->IsTransparent());
    EXPECT_EQ(material->GetBlendMode().source, D3DBLEND_SRCALPHA);
    Set("Dest blend mode", "One");
    EXPECT_EQ(material->GetBlendMode().destination, D3DBLEND_ONE);

    // The quad's faces: both drawn, then only the front.
    const auto cullMode = [&] {
        m_recorder->Clear();
        m_core->KWBeginRender(false);
        billboard->Render(0.0f);
        m_core->EndRender(nullptr, false);
        const auto draws = m_recorder->CallsOf("DrawPrimitive");
        const auto& states = draws.at(0).draw->renderStates;
        return states.count(D3DRS_CULLMODE) != 0 ? states.at(D3DRS_CULLMODE) : static_cast<DWORD>(D3DCULL_CCW);
    };
    EXPECT_EQ(cullMode(), static_cast<DWORD>(D3DCULL_NONE));
    Set("Backface culling", "true");
    EXPECT_EQ(cullMode(), static_cast<DWORD>(D3DCULL_CCW));
}

}  // namespace
