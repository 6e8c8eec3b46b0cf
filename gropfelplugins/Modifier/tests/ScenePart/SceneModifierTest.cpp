#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IController.h"
#include "DrawingModifierTestSupport.h"
#include "Modifier/ScenePart/CCameraModifier.h"
#include "Modifier/ScenePart/CLightModifier.h"
#include "Modifier/ScenePart/CMaterialManagerModifier.h"
#include "Modifier/ScenePart/CMaterialModifier.h"
#include "Modifier/ScenePart/CMeshInstanceModifier.h"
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

// The modifiers of a scene's parts, each taking its part from the scene's
// outputs, made and connected as the editor does.
class ScenePartsTest : public SceneModifierTest {
protected:
    // Three materials on mesh "A" (one sub-mesh each), boxes "B" and "C",
    // a camera and two lights.
    void SetUp() override {
        SceneModifierTest::SetUp();
        CSceneRecipe recipe = Boxes();
        for (const char* name : {"Red", "Green", "Blue"}) {
            recipe.materials.emplace_back();
            recipe.materials.back().name = name;
        }
        recipe.meshes[0].materials = {"Red", "Green", "Blue"};
        recipe.lights[0].diffuse = 0xFF336699;
        recipe.lights[0].position = {1.0f, 2.0f, 3.0f};
        m_recipe = recipe;
        LoadFiles({{"parts.vlk", Tools::Scene::WriteScene(recipe)}, {"other.vlk", Tools::Scene::WriteScene(Boxes())}});
    }
    void TearDown() override {
        for (auto& [entity, destroy] : m_made) destroy();
        SceneModifierTest::TearDown();
    }
    // A modifier of the kind, known to the player.
    template <class T>
    T* Make() {
        auto* factory = new CKWEntitityFactory<T>();
        auto* made = static_cast<T*>(static_cast<IEntity*>(factory->Create()));
        made->SetHost(&m_player);
        m_player.entities.push_back(made);
        m_made.emplace_back(made, [this, factory, made] {
            std::erase(m_player.entities, static_cast<IEntity*>(made));
            factory->Destroy(made);
            delete factory;
        });
        return made;
    }
    static void SetParam(Kabelwurm::DemoSys::CKWAnimatable* entity, const char* name, const std::string& value) {
        entity->GetParamByName(name)->SetFromText(value.c_str());
    }
    static std::string Param(Kabelwurm::DemoSys::CKWAnimatable* entity, const char* name) {
        return entity->GetParamByName(name)->GetObj()->ToString();
    }

    CSceneRecipe m_recipe;
    std::vector<std::pair<IEntity*, std::function<void()>>> m_made;
};

// A mesh instance of three sub-meshes gives four outputs, its sub-mesh
// instances and itself, and shows its name and its own transform: no
// rotation is the axis (1, 0, 0) and the angle 0. "Do not render" hides
// and shows every sub-mesh instance; a position applies after the keys
// from the next update on.
TEST_F(ScenePartsTest, AMeshInstanceModifierOffersThePartsAndMovesAndHidesThem) {
    auto* modifier = Make<CMeshInstanceModifier>();
    EXPECT_EQ(modifier->GetTypeName(), Kabelwurm::Data::CKWString("Scene Part\\Mesh Instance"));
    EXPECT_EQ(modifier->GetOutputSlotAmount(), 0u);
    vorlak::MeshInstance* instance = m_scene->GetScene()->GetMeshInstance(0);
    modifier->SetInput(0, m_scene->GetOutput(1));
    ASSERT_EQ(modifier->GetOutputSlotAmount(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(modifier->GetOutput(i), instance->GetSubMeshInstance(i)) << i;
    EXPECT_EQ(modifier->GetOutput(3), instance);
    EXPECT_EQ(Param(modifier, "Name"), "A");
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"X-Pos", "0."}, {"Y-Scale", "1."}, {"X-Rotation-Axis", "1."}, {"Y-Rotation-Axis", "0."},
             {"Rotation angle", "0."}})
        EXPECT_EQ(Param(modifier, name), value) << name;

    SetParam(modifier, "Do not render", "true");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(instance->GetSubMeshInstance(i)->m_bVisible) << i;
    SetParam(modifier, "Do not render", "false");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(instance->GetSubMeshInstance(i)->m_bVisible) << i;

    SetParam(modifier, "Y-Pos", "2.5");
    vorlak::Matrix world;
    instance->GetWorldMatrix(&world);
    EXPECT_EQ(world._42, 0.0f);
    instance->Update(0.0f);
    instance->GetWorldMatrix(&world);
    EXPECT_EQ(world._42, 2.5f);
}

// A scene loaded anew disconnects the mesh-instance modifier and, through
// it, whoever holds one of the sub-mesh instances it offered; a material
// manager connected again disconnects the material modifiers of its first
// connection, and offers each material once.
TEST_F(ScenePartsTest, AReloadedSceneLeavesNoConsumerOfItsParts) {
    auto* instances = Make<CMeshInstanceModifier>();
    auto* onSubMesh = Make<MeshInstanceConsumer>();
    instances->SetInput(0, m_scene->GetOutput(1));
    onSubMesh->SetInput(0, instances->GetOutput(3));
    auto* manager = Make<CMaterialManagerModifier>();
    auto* material = Make<CMaterialModifier>();
    manager->SetInput(0, m_scene->GetOutput(7));
    const unsigned int materials = manager->GetOutputSlotAmount();
    ASSERT_GE(materials, 3u);
    material->SetInput(0, manager->GetOutput(0));
    ASSERT_NE(material->GetMaterial(), nullptr);

    manager->SetInput(0, m_scene->GetOutput(7));
    EXPECT_EQ(manager->GetOutputSlotAmount(), materials);
    EXPECT_EQ(material->GetMaterial(), nullptr);
    EXPECT_EQ(material->GetInput(0), nullptr);

    material->SetInput(0, manager->GetOutput(0));
    Set("FileName", "other.vlk");
    EXPECT_EQ(instances->GetInput(0), nullptr);
    EXPECT_EQ(instances->GetOutputSlotAmount(), 0u);
    EXPECT_EQ(onSubMesh->GetInput(0), nullptr);
    EXPECT_EQ(manager->GetInput(0), nullptr);
    EXPECT_EQ(material->GetMaterial(), nullptr);
}

// "Static" places the camera at the positions every frame, where it no
// longer follows its keys; without it the positions are offsets to the
// animated ones. "FOV" is in degrees. The custom rotation is let go by the
// camera when it is disconnected, replaced or the modifier is deleted.
TEST_F(ScenePartsTest, ACameraModifierPlacesOffsetsAndTurnsTheCamera) {
    auto* modifier = Make<CCameraModifier>();
    vorlak::Camera* camera = m_scene->GetScene()->GetCamera(0);
    DrawnAt(1000);
    modifier->SetInput(0, m_scene->GetOutput(4));
    EXPECT_EQ(Param(modifier, "Name"), "Camera01");
    EXPECT_EQ(Param(modifier, "Z-Pos"), "-10.");
    EXPECT_NEAR(std::stod(Param(modifier, "FOV")), 0.8 * 180.0 / M_PI, 1e-4);
    EXPECT_TRUE(camera->IsOffsetMode());

    SetParam(modifier, "X-Pos", "0");
    SetParam(modifier, "Y-Pos", "0");
    SetParam(modifier, "Z-Pos", "5");
    SetParam(modifier, "Target-ZPos", "0");
    static_cast<IEntity*>(modifier)->Update(At(1000));
    EXPECT_EQ(camera->GetPositionOffset().Z(), 5.0f);
    camera->Update(0.0f);
    EXPECT_EQ(camera->GetPosition().Z(), -10.0f);

    SetParam(modifier, "Static", "true");
    static_cast<IEntity*>(modifier)->Update(At(1000));
    camera->Update(0.0f);
    EXPECT_TRUE(camera->IsManual());
    EXPECT_EQ(camera->GetPosition().Z(), 5.0f);

    SetParam(modifier, "FOV", "90");
    EXPECT_NEAR(camera->GetFieldOfView(), M_PI / 2.0, 1e-6);

    SetParam(modifier, "Y-Asis-Rotation", "30");
    EXPECT_NE(camera->GetExtraRotation(), nullptr);
    modifier->ClearInput(0);
    EXPECT_EQ(camera->GetExtraRotation(), nullptr);
    EXPECT_FALSE(camera->IsManual());

    modifier->SetInput(0, m_scene->GetOutput(4));
    SetParam(modifier, "Y-Asis-Rotation", "40");
    Set("FileName", "other.vlk");
    EXPECT_EQ(modifier->GetInput(0), nullptr);
    camera = m_scene->GetScene()->GetCamera(0);
    modifier->SetInput(0, m_scene->GetOutput(4));
    SetParam(modifier, "Y-Asis-Rotation", "50");
    EXPECT_NE(camera->GetExtraRotation(), nullptr);
    m_made.back().second();
    m_made.pop_back();
    EXPECT_EQ(camera->GetExtraRotation(), nullptr);
}

// The light's colours are the modifier's times the multiplier, alpha
// included; its position is written by the next frame, not at once.
TEST_F(ScenePartsTest, ALightModifierRecoloursAndMovesTheLight) {
    auto* modifier = Make<CLightModifier>();
    vorlak::Light* light = m_scene->GetScene()->GetLight(0);
    modifier->SetInput(0, m_scene->GetOutput(5));
    EXPECT_EQ(Param(modifier, "Name"), "Key");
    EXPECT_EQ(Param(modifier, "Y-Pos"), "2.");
    EXPECT_NEAR(static_cast<vorlak::Color*>(modifier->GetParamByName("Diffuse")->GetObj())->g, 0x66 / 255.0, 1e-6);

    SetParam(modifier, "Diffuse", std::to_string(0xFFFF8000u));
    SetParam(modifier, "Multiplier", "2");
    EXPECT_FLOAT_EQ(light->m_CLight.Diffuse.r, 2.0f);
    EXPECT_FLOAT_EQ(light->m_CLight.Diffuse.g, 256.0f / 255.0f);
    EXPECT_FLOAT_EQ(light->m_CLight.Diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(light->m_CLight.Diffuse.a, 2.0f);

    SetParam(modifier, "X-Pos", "7");
    EXPECT_EQ(light->m_CLight.Position.x, 1.0f);
    static_cast<IEntity*>(modifier)->Update(At(1000));
    EXPECT_EQ(light->m_CLight.Position.x, 7.0f);
    SetParam(modifier, "Enabled", "false");
    EXPECT_FALSE(light->IsEnabled());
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
