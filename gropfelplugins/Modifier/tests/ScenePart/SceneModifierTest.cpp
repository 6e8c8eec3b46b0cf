#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IController.h"
#include "DrawingModifierTestSupport.h"
#include "Modifier/ScenePart/CMaterialManagerModifier.h"
#include "Modifier/ScenePart/CSceneModifier.h"
#include "PlayerHostTestSupport.h"
#include "SceneTestSupport.h"
#include "ThrownMessage.h"
#include "resources/Light.h"
#include "scene/Camera.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"

// "Scene" on the recording device with scene files made by our writer and
// served from an archive: the outputs a loaded scene gives, the scene time
// each frame draws at (speed, a controller driving the speed, looping,
// jumps), the camera, sorting and culling it passes on, and the files it
// refuses while the scene it has keeps drawing.

class MeshInstanceConsumer;
class SpeedController;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(MeshInstanceConsumer, "Test\\Mesh Instance Consumer");
KW_DECLARE_TYPE_NAME(SpeedController, "Test\\Speed");
}  // namespace Kabelwurm::Data

// A modifier that takes a mesh instance on its one slot.
class MeshInstanceConsumer : public Kabelwurm::DemoSys::CKWModifier<MeshInstanceConsumer> {
public:
    explicit MeshInstanceConsumer(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
        DeclareInput<vorlak::MeshInstance>();
    }
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }
};

// A controller of the playback speed: 100 before the time of the change,
// the speed after from then on; it remembers the times it was asked at.
class SpeedController : public Kabelwurm::DemoSys::CKWController<SpeedController> {
public:
    using CKWController::CKWController;
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override {
        asked.push_back(time.Get());
        GetTarget()->GetObj()->FromString(time.Get() < change ? "100" : after.c_str());
        return true;
    }
    int change = 1 << 30;
    std::string after = "100";
    std::vector<int> asked;
};

namespace {

using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::DemoSys::IModifierData;
using Kabelwurm::Time::CKWGenInterval;
using Tools::Scene::CSceneRecipe;

// Three boxes, a camera and two lights in a scene of the length given.
CSceneRecipe Boxes(float length = 10.0f) {
    CSceneRecipe recipe;
    recipe.length = length;
    for (const char* name : {"A", "B", "C"}) {
        recipe.meshes.emplace_back();
        recipe.meshes.back().name = name;
    }
    recipe.lights.resize(2);
    recipe.lights[0].name = "Key";
    recipe.lights[1].name = "Fill";
    return recipe;
}

class SceneModifierTest : public SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        m_scene = static_cast<CSceneModifier*>(static_cast<IEntity*>(m_factory.Create()));
        m_scene->SetHost(&m_player);
        m_scene->SetContext(&m_interval);
        m_player.entities = {m_scene};
    }
    void TearDown() override {
        m_factory.Destroy(m_scene);
        SceneFileTest::TearDown();
    }

    // Serves the files and names the first one in "FileName".
    void LoadFiles(const std::vector<std::pair<std::string, std::string>>& files) {
        ServeFromArchive(files, m_archive);
        Set("FileName", files.front().first);
    }
    void Set(const char* name, const std::string& value) {
        m_scene->GetParamByName(name)->SetFromText(value.c_str());
    }
    std::string Value(const char* name) { return m_scene->GetParamByName(name)->GetObj()->ToString(); }
    // The scene time in milliseconds the frame at the time drew.
    int DrawnAt(int milliseconds) {
        EXPECT_TRUE(static_cast<IEntity*>(m_scene)->Update(At(milliseconds)));
        return static_cast<int>(std::lround(m_scene->GetScene()->GetTime() * 1000.0f));
    }

    CSceneModifierFactory m_factory;
    CSceneModifier* m_scene = nullptr;
    TestPlayer m_player;
    CKWGenInterval<int> m_interval{1000, 100000};
};

// A new scene modifier has no inputs nor outputs; a loaded scene of three
// mesh instances, a camera and two lights gives nine outputs: the modifier,
// the instances, the camera, the lights, the material manager, the scene.
TEST_F(SceneModifierTest, ALoadedSceneOffersItsPartsInOrder) {
    EXPECT_EQ(m_scene->GetTypeName(), Kabelwurm::Data::CKWString("Scene"));
    EXPECT_EQ(m_scene->GetInputSlotAmount(), 0u);
    EXPECT_EQ(m_scene->GetOutputSlotAmount(), 0u);
    EXPECT_STREQ(m_scene->GetParamByName("FileName")->GetObj()->GetRange(), "Vorlak Scene Files (*.vlk)|*.vlk");
    EXPECT_EQ(Value("Alpha Sorting Strategy"), "Center of bounding sphere");
    EXPECT_EQ(Value("Playback Speed"), "100.");
    EXPECT_EQ(Value("Current Time"), "-1");

    LoadFiles({{"boxes.vlk", Tools::Scene::WriteScene(Boxes())}});
    vorlak::Scene* scene = m_scene->GetScene();
    ASSERT_NE(scene, nullptr);
    const std::vector<IModifierData*> expected = {
        static_cast<vorlak::IAbstractRenderableModifier*>(m_scene),
        scene->GetMeshInstance(0),
        scene->GetMeshInstance(1),
        scene->GetMeshInstance(2),
        scene->GetCamera(0),
        scene->GetLight(0),
        scene->GetLight(1),
        nullptr,
        static_cast<vorlak::Scene*>(scene)};
    ASSERT_EQ(m_scene->GetOutputSlotAmount(), expected.size());
    for (unsigned int slot = 0; slot < expected.size(); ++slot) {
        SCOPED_TRACE(slot);
        if (expected[slot] != nullptr) {
            EXPECT_EQ(m_scene->GetOutput(slot), expected[slot]);
        }
        EXPECT_EQ(m_scene->GetOutput(slot)->GetOwner(), m_scene);
    }
    auto* manager = dynamic_cast<CResourceManagerModifierData*>(m_scene->GetOutput(7));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetManager(), scene->GetMaterialManager());
    EXPECT_EQ(m_scene->GetRenderable(), static_cast<vorlak::IAbstractRenderable*>(scene));
}

// The scene time of a frame: the local time at the speed, wrapped into the
// scene with "Loop Playback", else held at its ends; a scene shorter than a
// millisecond is drawn at its start.
TEST_F(SceneModifierTest, TheSceneIsDrawnAtTheLocalTimeAtTheSpeedWrappedOrHeld) {
    struct Case {
        float length;
        const char* speed;
        bool loop;
        int frame;
        int drawn;
    };
    const Case cases[] = {
        {10.0f, "100", false, 3500, 2500},  {10.0f, "50", false, 3500, 1250},   {10.0f, "-100", false, 3500, 0},
        {10.0f, "-100", true, 3500, 7500},  {4.0f, "100", true, 10000, 1000},   {4.0f, "100", false, 10000, 3999},
        {4.0f, "100", true, 9000, 0},       {4.0f, "250", true, 3000, 1000},    {0.0005f, "100", true, 3500, 0},
        {10.0f, "5000", false, 1000000, 9999},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.length) + " " + test.speed + " " + std::to_string(test.frame));
        LoadFiles({{"boxes.vlk", Tools::Scene::WriteScene(Boxes(test.length))}});
        Set("Playback Speed", test.speed);
        Set("Loop Playback", test.loop ? "true" : "false");
        EXPECT_EQ(DrawnAt(test.frame), test.drawn);
    }
}

// "Current Time" is drawn by the next frame, wrapped into the scene; the
// frame after draws the time the speed gives again.
TEST_F(SceneModifierTest, ACurrentTimeSetIsDrawnOnceByTheNextFrame) {
    LoadFiles({{"boxes.vlk", Tools::Scene::WriteScene(Boxes(4.0f))}});
    Set("Loop Playback", "true");
    EXPECT_EQ(DrawnAt(1500), 500);
    Set("Current Time", "5200");
    EXPECT_EQ(DrawnAt(1600), 1200);
    EXPECT_EQ(DrawnAt(1700), 700);
}

// Driven by a controller, the speed is integrated in steps of 10 ms from
// the interval's start, each at the speed the controller gives at the
// step's start, forwards and backwards. A frame between steps counts the
// piece up to it once: at a constant 100 the scene keeps the local time
// whatever the frames. A new interval starts again from 0.
TEST_F(SceneModifierTest, AControlledSpeedIsIntegratedStepByStep) {
    LoadFiles({{"boxes.vlk", Tools::Scene::WriteScene(Boxes(100.0f))}});
    CKWEntitityFactory<SpeedController> controllers;
    auto* speed = static_cast<SpeedController*>(static_cast<IEntity*>(controllers.Create()));
    speed->SetTarget(m_scene->GetParamByName("Playback Speed"));
    for (const int local : {0, 16, 33, 50, 67, 83, 100, 1234, 1235, 987})
        EXPECT_EQ(DrawnAt(1000 + local), local) << local;

    m_interval = CKWGenInterval<int>(2000, 50000);
    speed->change = 3000;
    speed->after = "300";
    speed->asked.clear();
    EXPECT_EQ(DrawnAt(4000), 1000 + 3000);
    ASSERT_EQ(speed->asked.size(), 200u);
    EXPECT_EQ(speed->asked.front(), 2000);
    EXPECT_EQ(speed->asked.back(), 3990);
    EXPECT_EQ(DrawnAt(4005), 4000 + 15);
    EXPECT_EQ(DrawnAt(4012), 4000 + 36);
    EXPECT_EQ(DrawnAt(3500), 4000 - 1500);
    EXPECT_EQ(DrawnAt(2500), 500);
    speed->SetTarget(nullptr);
    controllers.Destroy(speed);
}

// "Camera" makes that camera current; one the scene has not changes
// nothing. "Alpha Sorting Strategy" and "Culling" reach the scene; set
// before a file, the strategy leaves the scene loaded afterwards its own.
// "Loop Playback" is copied into each scene loaded.
TEST_F(SceneModifierTest, CameraSortingCullingAndLoopReachTheScene) {
    CSceneRecipe recipe = Boxes();
    recipe.cameras.resize(2);
    recipe.cameras[0].name = "Front";
    recipe.cameras[1].name = "Side";
    Set("Alpha Sorting Strategy", "Assigned id");
    Set("Loop Playback", "true");
    Set("Camera", "1");
    LoadFiles({{"two.vlk", Tools::Scene::WriteScene(recipe)}});
    vorlak::Scene* scene = m_scene->GetScene();
    EXPECT_EQ(scene->GetCurrentCamera(), scene->GetCamera(1));
    EXPECT_EQ(scene->GetAlphaSortingStrategy(), vorlak::Scene::kDefaultAlphaSorting);
    EXPECT_TRUE(scene->GetLoop());
    Set("Camera", "0");
    EXPECT_EQ(scene->GetCurrentCamera(), scene->GetCamera(0));
    Set("Camera", "2");
    EXPECT_EQ(scene->GetCurrentCamera(), scene->GetCamera(0));
    Set("Alpha Sorting Strategy", "Triangle based sorting");
    EXPECT_EQ(scene->GetAlphaSortingStrategy(), 6);
    Set("Culling", "false");
    EXPECT_FALSE(scene->GetCulling());
}

// A missing file, a file that is no scene file and a file cut short fail
// the change with their texts and keep the scene, its outputs and what is
// connected to them; a scene read whole replaces the old one, whose
// consumers are disconnected first.
TEST_F(SceneModifierTest, OnlyASceneReadWholeReplacesTheScene) {
    const std::string good = Tools::Scene::WriteScene(Boxes());
    std::string foreign = good;
    foreign[6] = 'X';
    CSceneRecipe one;
    one.meshes.resize(1);
    LoadFiles({{"boxes.vlk", good},
               {"one.vlk", Tools::Scene::WriteScene(one)},
               {"foreign.vlk", foreign},
               {"cut.vlk", good.substr(0, good.size() / 2)}});
    vorlak::Scene* first = m_scene->GetScene();
    CKWEntitityFactory<MeshInstanceConsumer> consumers;
    auto* consumer = static_cast<MeshInstanceConsumer*>(static_cast<IEntity*>(consumers.Create()));
    m_player.entities.push_back(consumer);
    consumer->SetInput(0, m_scene->GetOutput(1));

    EXPECT_NE(ThrownMessage([&] { Set("FileName", "missing.vlk"); }), "<nothing thrown>");
    EXPECT_EQ(ThrownMessage([&] { Set("FileName", "foreign.vlk"); }),
              "[ScenePlugin]: Loading scene 'foreign.vlk' failed.");
    EXPECT_EQ(ThrownMessage([&] { Set("FileName", "cut.vlk"); }), "Corrupt or truncated file 'cut.vlk'.");
    EXPECT_EQ(m_scene->GetScene(), first);
    EXPECT_EQ(m_scene->GetOutputSlotAmount(), 9u);
    EXPECT_EQ(consumer->GetInput(0), first->GetMeshInstance(0));
    EXPECT_EQ(DrawnAt(1500), 500);

    Set("FileName", "one.vlk");
    EXPECT_NE(m_scene->GetScene(), first);
    EXPECT_EQ(m_scene->GetOutputSlotAmount(), 5u);
    EXPECT_EQ(consumer->GetInput(0), nullptr);
    consumers.Destroy(consumer);
}

// Without a scene nothing is drawn and the answer is false, with one
// error-log line until a scene is loaded; a consumer that draws the scene
// itself leaves the frame without drawing.
TEST_F(SceneModifierTest, WithoutASceneItDrawsNothingAndSaysSoOnce) {
    IEntity* entity = m_scene;
    // Caught once the log is there.
    const DiagnosticsCapture log;
    const auto lines = [&log] {
        const std::string line = "[ScenePlugin]: Please load a scene!\r\n";
        size_t count = 0;
        for (size_t at = log.Errors().find(line); at != std::string::npos; at = log.Errors().find(line, at + 1))
            ++count;
        return count;
    };
    EXPECT_FALSE(entity->Update(At(1000)));
    EXPECT_FALSE(entity->Update(At(1100)));
    EXPECT_EQ(lines(), 1u);
    LoadFiles({{"boxes.vlk", Tools::Scene::WriteScene(Boxes())}});
    EXPECT_EQ(DrawnAt(1200), 200);
    m_scene->SetSelfRendering(false);
    EXPECT_TRUE(m_scene->Render(At(1700)));
    EXPECT_EQ(m_scene->GetScene()->GetTime(), 0.2f);
    m_scene->SetContext(nullptr);
    m_scene->SetSelfRendering(true);
    EXPECT_FALSE(entity->Update(At(1800)));
    EXPECT_EQ(lines(), 1u);
}

}  // namespace
