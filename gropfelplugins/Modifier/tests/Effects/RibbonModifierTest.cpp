#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "Modifier/Effects/CRibbonModifier.h"
#include "PlayerHostTestSupport.h"
#include "SceneTestSupport.h"
#include "ThrownMessage.h"
#include "effects/AnimatedRibbon.h"
#include "resources/Material.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"

// "Effects\Ribbon" on the recording device, with ribbon files made by our
// writer and a scene or mesh instance connected directly: the ribbons it
// loads and the materials it offers, the parameters that reach every
// ribbon, the scene and parent it hangs them into and takes them out of,
// and the files it refuses while keeping the ribbons it has.

class MaterialConsumer;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(MaterialConsumer, "Test\\Material Consumer");
}

// A modifier that takes a material on its one slot.
class MaterialConsumer : public Kabelwurm::DemoSys::CKWModifier<MaterialConsumer> {
public:
    explicit MaterialConsumer(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
        DeclareInput<vorlak::Material>();
    }
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }
};

namespace {

using Kabelwurm::DemoSys::CKWEntitityFactory;
using Tools::Scene::CRibbonRecipe;
using Tools::Scene::CSceneRecipe;
using vorlak::AnimatedRibbon;

class RibbonModifierTest : public SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        m_ribbon = static_cast<CRibbonModifier*>(m_factory.Create());
        m_ribbon->SetHost(&m_player);
        m_player.entities = {m_ribbon};
    }
    void TearDown() override {
        m_factory.Destroy(m_ribbon);
        SceneFileTest::TearDown();
    }

    // Serves the files and names the first one in "Filename".
    void LoadFiles(const std::vector<std::pair<std::string, std::string>>& files) {
        ServeFromArchive(files, m_archive);
        Set("Filename", files.front().first);
    }
    void Set(const char* name, const std::string& value) {
        m_ribbon->GetParamByName(name)->SetFromText(value.c_str());
    }
    std::string Value(const char* name) { return m_ribbon->GetParamByName(name)->GetObj()->ToString(); }
    const std::vector<std::unique_ptr<AnimatedRibbon>>& Ribbons() const { return m_ribbon->GetRibbons(); }

    CKWEntitityFactory<CRibbonModifier> m_factory;
    CRibbonModifier* m_ribbon = nullptr;
    TestPlayer m_player;
};

// Three ribbons of two materials and one without, the last a fixed-length
// ribbon with its own cameras and lights.
CSceneRecipe Three() {
    CSceneRecipe recipe;
    recipe.materials.resize(2);
    recipe.materials[0].name = "Red";
    recipe.materials[1].name = "Blue";
    recipe.ribbons.resize(3);
    recipe.ribbons[0].material = "Red";
    recipe.ribbons[1].material = "Blue";
    CRibbonRecipe& last = recipe.ribbons[2];
    last.material = "Red";
    last.type = 2;
    last.length = 4.5f;
    last.speed = 0.25f;
    last.ownCameras = true;
    last.ownLights = true;
    return recipe;
}

// A new modifier: a scene slot and a mesh-instance slot, no outputs, a
// growing line; a file's ribbons bring their materials as outputs in order
// and the parameters show the last ribbon's values.
TEST_F(RibbonModifierTest, LoadedRibbonsOfferTheirMaterialsAndShowTheLastOnesValues) {
    EXPECT_EQ(m_ribbon->GetTypeName(), Kabelwurm::Data::CKWString("Effects\\Ribbon"));
    ASSERT_EQ(m_ribbon->GetInputSlotAmount(), 2u);
    EXPECT_EQ(m_ribbon->GetInputSlotType(0)->GetName(), Kabelwurm::Data::CKWString("class vorlak::Scene"));
    EXPECT_EQ(m_ribbon->GetInputSlotType(1)->GetName(), Kabelwurm::Data::CKWString("class vorlak::MeshInstance"));
    EXPECT_EQ(m_ribbon->GetOutputSlotAmount(), 0u);
    EXPECT_EQ(Value("Ribbon Type"), "Grow");
    EXPECT_EQ(Value("Ribbon Shape"), "Line");
    EXPECT_STREQ(m_ribbon->GetParamByName("Filename")->GetObj()->GetRange(), "Ribbon Files (*.rbp)|*.rbp");

    LoadFiles({{"Trails.rbp", Tools::Scene::WriteRibbons(Three())}});
    ASSERT_EQ(Ribbons().size(), 3u);
    ASSERT_EQ(m_ribbon->GetOutputSlotAmount(), 3u);
    vorlak::MaterialManagerSingleton* shared = vorlak::MaterialManagerSingleton::Instance();
    EXPECT_EQ(m_ribbon->GetOutput(0), static_cast<Kabelwurm::DemoSys::IModifierData*>(
                                          dynamic_cast<vorlak::Material*>(shared->Get("Red"))));
    EXPECT_EQ(m_ribbon->GetOutput(1), static_cast<Kabelwurm::DemoSys::IModifierData*>(
                                          dynamic_cast<vorlak::Material*>(shared->Get("Blue"))));
    EXPECT_EQ(Value("Ribbon Type"), "Fixed Length");
    EXPECT_EQ(Value("Ribbon Length"), "4.5");
    EXPECT_EQ(Value("Animation Speed"), "0.25");
    EXPECT_EQ(Value("Owns Lights"), "true");
    EXPECT_EQ(Value("Owns Cameras"), "true");
    EXPECT_EQ(Value("Ribbon Shape"), "Line");
}

// Each parameter reaches every ribbon.
TEST_F(RibbonModifierTest, ParametersReachEveryRibbon) {
    LoadFiles({{"Trails.rbp", Tools::Scene::WriteRibbons(Three())}});
    Set("Ribbon Shape", "Star5");
    Set("Ribbon Type", "Grow");
    Set("Ribbon Length", "12");
    Set("Animation Speed", "2");
    Set("Owns Lights", "false");
    Set("Owns Cameras", "false");
    for (const auto& ribbon : Ribbons()) {
        EXPECT_EQ(ribbon->GetShape().GetType(), vorlak::RibbonShape::kStar5);
        EXPECT_EQ(ribbon->GetType(), vorlak::Ribbon::kGrow);
        EXPECT_EQ(ribbon->GetLength(), 12.0f);
        EXPECT_EQ(ribbon->GetAnimationSpeed(), 2.0f);
        EXPECT_FALSE(ribbon->GetOwnsLights());
        EXPECT_FALSE(ribbon->GetOwnsCameras());
    }
}

// A connected scene takes every ribbon in (its queue draws them), a mesh
// instance in a scene becomes their parent; disconnecting takes them out of
// the scene and away from the parent.
TEST_F(RibbonModifierTest, ConnectedScenesAndInstancesTakeTheRibbonsUntilDisconnected) {
    LoadFiles({{"Trails.rbp", Tools::Scene::WriteRibbons(Three())}});
    vorlak::Scene scene;
    m_ribbon->SetInput(0, &scene);
    EXPECT_TRUE(m_ribbon->IsConnected());
    for (const auto& ribbon : Ribbons()) {
        EXPECT_EQ(ribbon->GetScene(), &scene);
        EXPECT_TRUE(scene.GetRenderQueue().Contains(ribbon.get()));
    }
    m_ribbon->SetInput(0, nullptr);
    EXPECT_FALSE(m_ribbon->IsConnected());
    for (const auto& ribbon : Ribbons()) {
        EXPECT_EQ(ribbon->GetScene(), nullptr);
        EXPECT_FALSE(scene.GetRenderQueue().Contains(ribbon.get()));
    }

    CSceneRecipe recipe;
    recipe.meshes.resize(1);
    recipe.meshes[0].name = "Box";
    std::unique_ptr<vorlak::Scene> boxes = Load(Tools::Scene::WriteScene(recipe));
    ASSERT_NE(boxes, nullptr);
    vorlak::MeshInstance* box = boxes->GetMeshInstance(0);
    m_ribbon->SetInput(1, box);
    EXPECT_TRUE(m_ribbon->IsConnected());
    for (const auto& ribbon : Ribbons()) {
        EXPECT_EQ(ribbon->GetParent(), box);
        EXPECT_TRUE(boxes->GetRenderQueue().Contains(ribbon.get()));
    }
    m_ribbon->SetInput(1, nullptr);
    for (const auto& ribbon : Ribbons()) {
        EXPECT_EQ(ribbon->GetParent(), nullptr);
        EXPECT_FALSE(boxes->GetRenderQueue().Contains(ribbon.get()));
    }
    EXPECT_TRUE(box->GetChildren().empty());
}

// An empty name, a mistyped name, a file that is no ribbon file and a file
// cut short keep the ribbons there are; the last three fail the change. A
// file read whole replaces them: the old materials are taken from their
// consumers first.
TEST_F(RibbonModifierTest, OnlyAFileReadWholeReplacesTheRibbons) {
    const std::string good = Tools::Scene::WriteRibbons(Three());
    CSceneRecipe one = Three();
    one.ribbons.resize(1);
    std::string foreign = good;
    foreign[1] = 0;
    LoadFiles({{"Trails.rbp", good}, {"One.rbp", Tools::Scene::WriteRibbons(one)}, {"Foreign.rbp", foreign},
               {"Cut.rbp", good.substr(0, good.size() - 3)}});
    vorlak::Scene scene;
    m_ribbon->SetInput(0, &scene);
    CKWEntitityFactory<MaterialConsumer> consumers;
    auto* consumer = static_cast<MaterialConsumer*>(consumers.Create());
    m_player.entities.push_back(consumer);
    consumer->SetInput(0, m_ribbon->GetOutput(0));
    const AnimatedRibbon* first = Ribbons()[0].get();

    Set("Filename", "");
    EXPECT_EQ(Ribbons()[0].get(), first);
    EXPECT_NE(ThrownMessage([&] { Set("Filename", "Trials.rbp"); }), "");
    EXPECT_EQ(ThrownMessage([&] { Set("Filename", "Foreign.rbp"); }),
              "[Effects\\Ribbon]: Could not load ribbon file 'Foreign.rbp'.");
    EXPECT_EQ(ThrownMessage([&] { Set("Filename", "Cut.rbp"); }), "Corrupt or truncated file 'Cut.rbp'.");
    ASSERT_EQ(Ribbons().size(), 3u);
    EXPECT_EQ(Ribbons()[0].get(), first);
    EXPECT_EQ(m_ribbon->GetOutputSlotAmount(), 3u);
    EXPECT_TRUE(scene.GetRenderQueue().Contains(first));
    EXPECT_NE(consumer->GetInput(0), nullptr);

    Set("Filename", "One.rbp");
    ASSERT_EQ(Ribbons().size(), 1u);
    EXPECT_EQ(m_ribbon->GetOutputSlotAmount(), 1u);
    EXPECT_EQ(consumer->GetInput(0), nullptr);
    for (int group = 0; group < vorlak::RenderQueue::kGroups; ++group)
        for (const vorlak::RenderQueue::Batch& batch :
             scene.GetRenderQueue().GetGroup(static_cast<vorlak::RenderQueue::RenderQueueGroupKey>(group)))
            EXPECT_TRUE(batch.renderables.empty()) << "group " << group;
    m_ribbon->SetInput(0, nullptr);
    consumers.Destroy(consumer);
}

}  // namespace
