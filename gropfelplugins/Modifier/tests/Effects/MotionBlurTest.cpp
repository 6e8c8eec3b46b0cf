#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Effects/MotionBlur.h"
#include "SceneTestSupport.h"
#include "renderable/Renderable.h"
#include "resources/Material.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"

// "Effects\Per-Mesh-Motionblur" on the recording device with scenes of our
// writer: the post effect it is for the scene of its mesh instance while it
// is connected, and the trail copies it draws: how many, at which times and
// alphas, once per light in the light pass, and the material as it was
// afterwards.

namespace {

using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::IEntity;
using Tools::Scene::CSceneRecipe;

class MotionBlurTest : public SceneFileTest {
protected:
    // A box of two sub-meshes whose material has a light-pass stage, moving
    // along x over 10 s, lit by two lights.
    void SetUp() override {
        SceneFileTest::SetUp();
        CSceneRecipe recipe;
        recipe.materials.resize(1);
        recipe.materials[0].name = "Lit";
        recipe.materials[0].morePasses = {{1, "amb_diffuse.vsh", ""}};
        recipe.meshes.resize(1);
        recipe.meshes[0].name = "Mover";
        recipe.meshes[0].materials = {"Lit", "Lit"};
        Tools::Scene::CKey from, to;
        to.time = 10.0f;
        to.position = {10.0f, 0.0f, 0.0f};
        recipe.meshes[0].keys = {from, to};
        recipe.lights.resize(2);
        recipe.lights[0].name = "Key";
        recipe.lights[1].name = "Fill";
        m_scene = Load(Tools::Scene::WriteScene(recipe));
        ASSERT_NE(m_scene, nullptr);
        m_blur = static_cast<MotionBlur*>(static_cast<IEntity*>(m_factory.Create()));
    }
    void TearDown() override {
        if (m_blur != nullptr) m_factory.Destroy(m_blur);
        m_scene.reset();
        SceneFileTest::TearDown();
    }
    vorlak::MeshInstance* Instance() const { return m_scene->GetMeshInstance(0); }
    size_t Registered() const {
        return static_cast<size_t>(std::count(m_scene->GetPostEffects().begin(), m_scene->GetPostEffects().end(),
                                              static_cast<vorlak::IScenePostEffect*>(m_blur)));
    }
    size_t Draws() const { return Calls({"DrawIndexedPrimitive"}).size(); }

    CKWEntitityFactory<MotionBlur> m_factory;
    MotionBlur* m_blur = nullptr;
    std::unique_ptr<vorlak::Scene> m_scene;
};

// Connected, the motion blur is one post effect of the instance's scene and
// holds the instance's renderables; connected again, still one; let go,
// none, and a second disconnection changes nothing. Deleted while
// connected, it leaves the scene's post effects.
TEST_F(MotionBlurTest, ItIsAPostEffectOfTheSceneOnlyWhileConnected) {
    EXPECT_EQ(m_blur->GetTypeName(), Kabelwurm::Data::CKWString("Effects\\Per-Mesh-Motionblur"));
    EXPECT_EQ(m_blur->GetOutputSlotAmount(), 0u);
    m_blur->SetInput(0, Instance());
    EXPECT_EQ(Registered(), 1u);
    EXPECT_EQ(m_blur->GetRenderables().size(), 2u);
    m_blur->SetInput(0, Instance());
    EXPECT_EQ(Registered(), 1u);
    EXPECT_EQ(m_blur->GetRenderables().size(), 2u);
    m_blur->SetInput(0, nullptr);
    EXPECT_EQ(Registered(), 0u);
    EXPECT_TRUE(m_blur->GetRenderables().empty());
    m_blur->SetInput(0, nullptr);
    EXPECT_EQ(Registered(), 0u);

    m_blur->SetInput(0, Instance());
    m_factory.Destroy(m_blur);
    m_blur = nullptr;
    EXPECT_TRUE(m_scene->GetPostEffects().empty());
}

// With the defaults, at 1 s each renderable gets ten copies 0.05 s apart
// from 0.5 s on, each drawn once per light; at 0.12 s only the copies at 0,
// 0.05 and 0.1 are drawn. "# Frames" 0 draws nothing. The material's alpha
// and transparency are as they were afterwards.
TEST_F(MotionBlurTest, EachRenderableLeavesItsCopiesOncePerLight) {
    m_blur->SetInput(0, Instance());
    vorlak::Material* material = Instance()->GetRenderable(0)->GetMaterial();
    ASSERT_NE(material, nullptr);
    const bool transparent = material->IsTransparent();
    const float alpha = material->GetAlpha();
    struct Case {
        const char* frames;
        float time;
        size_t copies;
    };
    for (const Case& test : {Case{"10", 1.0f, 10}, Case{"10", 0.12f, 3}, Case{"0", 1.0f, 0}, Case{"4", 0.3f, 4}}) {
        SCOPED_TRACE(std::string(test.frames) + " at " + std::to_string(test.time));
        m_blur->GetParamByName("# Frames")->SetFromText(test.frames);
        m_recorder->Clear();
        m_blur->Apply(test.time);
        EXPECT_EQ(Draws(), test.copies * 2 * 2);
        EXPECT_EQ(material->IsTransparent(), transparent);
        EXPECT_EQ(material->GetAlpha(), alpha);
    }
}

// A frame count beyond 1024 ("-1" is 4294967295) is held to 1024 as it is
// set, connected or not, written back and named in the error log once;
// 1024 itself is taken as it is.
TEST_F(MotionBlurTest, AFrameCountBeyondTheLimitIsHeld) {
    // Caught once the log is there.
    const DiagnosticsCapture log;
    const std::string line = "[Per-Mesh-Motionblur]: # Frames 4294967295 is above 1024; 1024 is used.";
    m_blur->GetParamByName("# Frames")->SetFromText("-1");
    EXPECT_EQ(std::string(m_blur->GetParamByName("# Frames")->GetObj()->ToString()), "1024");
    EXPECT_NE(log.Errors().find(line), std::string::npos) << log.Errors();
    m_blur->SetInput(0, Instance());
    m_blur->GetParamByName("# Frames")->SetFromText("1024");
    m_recorder->Clear();
    m_blur->Apply(100.0f);
    EXPECT_EQ(Draws(), 1024u * 2 * 2);
    m_blur->Apply(100.0f);
    EXPECT_EQ(log.Errors().find(line), log.Errors().rfind(line));
    EXPECT_EQ(log.Errors().find("is above"), log.Errors().rfind("is above")) << log.Errors();
}

}  // namespace
