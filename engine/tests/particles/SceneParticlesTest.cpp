#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneRenderTestSupport.h"
#include "effects/BillBoard.h"
#include "particles/PSysBasic.h"
#include "particles/PSysRain.h"
#include "particles/PSysSpark.h"
#include "resources/Material.h"
#include "scene/MeshInstance.h"
#include "scene/RenderQueue.h"
#include "scene/Scene.h"

// Particle systems and billboards in a scene on the recording device: the
// groups of the render queue they enter, and the scene's frame that updates
// and draws them (its camera at (0, 0, -10) looking at the origin).

namespace {

using ::testing::ElementsAre;
using vorlak::RenderQueue;

class SceneParticlesTest : public SceneRenderTest {
protected:
    void SetUp() override {
        SceneRenderTest::SetUp();
        Tools::Scene::CSceneRecipe recipe;
        recipe.materials = {Opaque("Stone")};
        recipe.meshes = {Box("Box", "Stone", 0.0f, 4.0f)};
        recipe.lights.resize(1);
        recipe.lights[0].name = "Sun";
        m_pScene = Make(recipe);
        ASSERT_NE(m_pScene, nullptr);
    }
    void TearDown() override {
        m_pScene.reset();
        SceneRenderTest::TearDown();
    }

    // The renderables of the group, batch by batch.
    std::vector<vorlak::Renderable*> Group(RenderQueue::RenderQueueGroupKey group) const {
        std::vector<vorlak::Renderable*> renderables;
        for (const RenderQueue::Batch& batch : m_pScene->GetRenderQueue().GetGroup(group))
            renderables.insert(renderables.end(), batch.renderables.begin(), batch.renderables.end());
        return renderables;
    }

    std::unique_ptr<vorlak::Scene> m_pScene;
};

// A system taken into the scene, and one hanging below its mesh instance,
// enter the particle group (their material's kind) and no other; the
// scene's frame brings them to its time, the one through the scene's
// objects, the other through its parent, and draws them: the basic
// system's point list and the rain's streaks. Taken out, a system is
// neither updated nor drawn.
TEST_F(SceneParticlesTest, SystemsEnterTheParticleGroupAndTheScenesFrameDrawsThem) {
    const vorlak::RandomRange<vorlak::Vector> still{vorlak::Vector(), vorlak::Vector()};
    const vorlak::RandomRange<vorlak::Color> white{vorlak::Color(1, 1, 1, 1), vorlak::Color(1, 1, 1, 1)};
    vorlak::PSysBasic basic(100, 4.0f, still, still, white, white.m_min, 0.5f, 2.0f, vorlak::RandomRange<float>(10, 10),
                            vorlak::RandomRange<float>(1, 1));
    vorlak::PSysRain rain;
    rain.m_fEmissionRate = 6.0f;
    m_pScene->AddObject(&basic);
    rain.SetParent(m_pScene->GetMeshInstance(0));
    EXPECT_THAT(Group(RenderQueue::Particles), ElementsAre(testing::_, testing::_));
    EXPECT_THAT(Group(RenderQueue::Particles), testing::UnorderedElementsAre(&basic, &rain));
    for (const auto group : {RenderQueue::SOLID, RenderQueue::ALPHA, RenderQueue::FX})
        EXPECT_THAT(Group(group), testing::Not(testing::Contains(&basic))) << group;

    Frame(*m_pScene, 1.0f);
    EXPECT_EQ(basic.m_fLastUpdateTime, 1.0f);
    EXPECT_EQ(rain.m_fLastUpdateTime, 1.0f);
    EXPECT_THAT(Calls({"DrawPrimitive"}), ElementsAre("DrawPrimitive(1,0,4)"));
    EXPECT_THAT(Calls({"DrawIndexedPrimitive"}), testing::Contains("DrawIndexedPrimitive(4,0,0,24,0,12)"));

    m_pScene->RemoveObject(&basic);
    EXPECT_THAT(Group(RenderQueue::Particles), ElementsAre(&rain));
    Frame(*m_pScene, 2.0f);
    EXPECT_EQ(basic.m_fLastUpdateTime, 1.0f);
    EXPECT_TRUE(Calls({"DrawPrimitive"}).empty());
    rain.SetParent(nullptr);
}

// A system's clock starts at 0: a scene first drawn 8 s in (a section that
// starts later, or an editor's jump of the time) steps each of its systems
// from 0 to 8 s in that frame, and each emits the particles of the whole
// step at its rate, as far as its 100 slots go.
TEST_F(SceneParticlesTest, SystemsFirstDrawnLateEmitForTheStepFromZero) {
    const vorlak::RandomRange<vorlak::Vector> still{vorlak::Vector(), vorlak::Vector()};
    const vorlak::RandomRange<vorlak::Color> white{vorlak::Color(1, 1, 1, 1), vorlak::Color(1, 1, 1, 1)};
    const auto basic = [&](float rate) {
        return std::make_unique<vorlak::PSysBasic>(100, rate, still, still, white, white.m_min, 0.5f, 2.0f,
                                                   vorlak::RandomRange<float>(10, 10), vorlak::RandomRange<float>(1, 1));
    };
    struct Case {
        const char* name;
        std::unique_ptr<vorlak::ParticleSystem> system;
        int live;
    };
    std::vector<Case> cases;
    cases.push_back({"basic, 4 a second", basic(4.0f), 32});
    cases.push_back({"basic, 20 a second", basic(20.0f), 100});
    auto sparks = std::make_unique<vorlak::PSysSpark>();
    sparks->m_fEmissionRate = 1.0f;
    sparks->m_bSelfEmission = true;
    cases.push_back({"sparks, a burst of 10 a second", std::move(sparks), 80});
    auto rain = std::make_unique<vorlak::PSysRain>();
    rain->m_fEmissionRate = 6.0f;
    cases.push_back({"rain, 6 a second", std::move(rain), 48});
    auto splash = std::make_unique<vorlak::PSysSplash>();
    splash->m_fEmissionRate = 5.0f;
    splash->m_bSelfEmission = true;
    cases.push_back({"splashes, 5 a second", std::move(splash), 40});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pScene->AddObject(c.system.get());
        Frame(*m_pScene, 8.0f);
        EXPECT_EQ(c.system->m_CParticles.GetLiveCount(), c.live);
        m_pScene->RemoveObject(c.system.get());
    }
}

// Billboards enter the opaque or the transparent group by their material
// and own their renderable: an opaque one is drawn in the light's pass (its
// material's) with its world matrix, the transparent ones are ordered far
// to near by the depth of their own origin.
TEST_F(SceneParticlesTest, BillboardsAreSortedAndPlacedByTheirOwnWorldMatrix) {
    vorlak::BillBoard opaque, near, far;
    opaque.SetPosition(vorlak::Vector(0.0f, 0.0f, 1.0f));
    near.SetPosition(vorlak::Vector(-1.0f, 0.0f, 2.0f));
    far.SetPosition(vorlak::Vector(1.0f, 0.0f, 6.0f));
    for (vorlak::BillBoard* transparent : {&near, &far}) transparent->GetMaterial()->SetTransparent(true);
    for (vorlak::BillBoard* billboard : {&opaque, &near, &far}) {
        EXPECT_EQ(billboard->GetOwner(), billboard);
        m_pScene->AddObject(billboard);
    }
    EXPECT_THAT(Group(RenderQueue::SOLID), testing::Contains(&opaque));
    EXPECT_THAT(Group(RenderQueue::ALPHA), testing::UnorderedElementsAre(&near, &far));

    Frame(*m_pScene, 0.5f);
    EXPECT_THAT(m_pScene->GetRenderQueue().GetAlphaOrder(), ElementsAre(&far, &near));
    vorlak::Matrix world;
    far.GetWorldMatrix(&world);
    EXPECT_EQ(world._41, 1.0f);
    EXPECT_EQ(world._43, 6.0f);
    EXPECT_THAT(Calls({"SetTransform"}), testing::Contains("SetTransform(256,1,0,0,0,0,1,0,0,0,0,1,0,0,0,1,1)"))
        << "the opaque billboard's world";
    for (vorlak::BillBoard* billboard : {&opaque, &near, &far}) m_pScene->RemoveObject(billboard);
}

}  // namespace
