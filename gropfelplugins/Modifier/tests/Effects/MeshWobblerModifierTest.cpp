#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "DemoSys/CKWParam.h"
#include "DrawingModifierTestSupport.h"
#include "Modifier/Effects/CMeshWobblerModifier.h"
#include "SceneTestSupport.h"
#include "ThrownMessage.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SubMesh.h"

// "Effects\Mesh-Wobbel" on the recording device with a mesh instance
// connected directly: its parameters, the name of the instance it wobbles,
// the deformation at the complex's local time, and what it does without an
// instance or with one it refuses.

namespace {

using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::Time::CKWGenInterval;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::EShape;
using vorlak::MeshInstance;
using vorlak::Vertex3;

class MeshWobblerModifierTest : public RecordedCoreTest {
protected:
    MeshWobblerModifierTest() : RecordedCoreTest(vorlak::Core::Instance()) {
        CSceneRecipe recipe;
        CMeshRecipe plane;
        plane.name = "Sheet";
        plane.shape = {EShape::Grid, {4.0f, 4.0f, 0.0f}, 4, 4};
        CMeshRecipe pair = plane;
        pair.name = "Pair";
        pair.materials = {"Red", "Blue"};
        recipe.meshes = {plane, pair};
        m_scene = Tools::Scene::BuildScene(recipe);
    }
    void SetUp() override {
        RecordedCoreTest::SetUp();
        m_sheet = std::make_unique<MeshInstance>("Sheet", m_scene->GetMesh(0), false);
        m_pair = std::make_unique<MeshInstance>("Pair", m_scene->GetMesh(1), false);
        m_wobbler = static_cast<CMeshWobblerModifier*>(m_factory.Create());
        m_wobbler->SetContext(&m_interval);
    }
    void TearDown() override {
        if (m_wobbler != nullptr) m_factory.Destroy(m_wobbler);
        m_sheet.reset();
        m_pair.reset();
        RecordedCoreTest::TearDown();
    }

    void Set(const char* name, const char* value) { m_wobbler->GetParamByName(name)->SetFromText(value); }
    std::string Value(const char* name) { return m_wobbler->GetParamByName(name)->GetObj()->ToString(); }
    std::vector<Vertex3> Drawn() const {
        const vorlak::SubMeshInstance& part = *m_sheet->GetSubMeshInstance(0);
        return StreamedVertices<Vertex3>(*m_core, 0, false, part.m_uiBaseVertex, part.m_uiVertexCount);
    }
    const vorlak::Geometry& Sheet() const { return *m_scene->GetMesh(0)->GetSubMesh(0)->GetGeometryAtTime(0.0f); }

    std::unique_ptr<vorlak::Scene> m_scene;
    std::unique_ptr<MeshInstance> m_sheet;
    std::unique_ptr<MeshInstance> m_pair;
    CMeshWobblerModifierFactory m_factory;
    CMeshWobblerModifier* m_wobbler = nullptr;
    CKWGenInterval<int> m_interval{1000, 9000};
};

// The kind, its one mesh-instance slot, and the wave's six values between
// -20 and 20, all 0, beside the name of the instance.
TEST_F(MeshWobblerModifierTest, TheWaveIsItsParameters) {
    EXPECT_EQ(m_wobbler->GetTypeName(), Kabelwurm::Data::CKWString("Effects\\Mesh-Wobbel"));
    ASSERT_EQ(m_wobbler->GetInputSlotAmount(), 1u);
    EXPECT_EQ(m_wobbler->GetInputSlotType(0)->GetName(), Kabelwurm::Data::CKWString("class vorlak::MeshInstance"));
    EXPECT_EQ(m_wobbler->GetOutputSlotAmount(), 0u);
    EXPECT_EQ(Value("Name"), "");
    for (const char* name : {"Amplitude", "Frequency", "Phase", "X Influence", "Y Influence", "Z Influence"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Value(name), "0.");
        EXPECT_STREQ(m_wobbler->GetParamByName(name)->GetObj()->GetRange(), "[-20.0,20.0]");
    }
    Set("Amplitude", "1.5");
    EXPECT_EQ(m_wobbler->m_CAmplitude.GetValue(), 1.5f);
}

// Connected, it shows the instance's name and wobbles it every frame at the
// time since its interval began; disconnected, the name is empty and the
// instance draws its own vertices again.
TEST_F(MeshWobblerModifierTest, ItWobblesTheConnectedInstanceAtTheLocalTime) {
    Set("Amplitude", "0.5");
    Set("Frequency", "2");
    Set("X Influence", "1");
    m_wobbler->SetInput(0, m_sheet.get());
    EXPECT_EQ(Value("Name"), "Sheet");
    EXPECT_TRUE(static_cast<IEntity*>(m_wobbler)->Update(At(2500)));
    const std::vector<Vertex3> drawn = Drawn();
    ASSERT_EQ(drawn.size(), Sheet().m_CPositions.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        const Vertex3& p = Sheet().m_CPositions[i];
        EXPECT_NEAR(drawn[i].y - p.y, std::cos(p.x + 2.0f * 1.5f) * 0.5f, 1e-5f);
    }
    m_wobbler->SetInput(0, nullptr);
    EXPECT_EQ(Value("Name"), "");
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(Drawn()[i].y, Sheet().m_CPositions[i].y);
}

// Without an instance nothing is wobbled and the answer is false, with one
// error-log line until an instance was connected again; an instance of two
// sub-meshes is refused and leaves the slot empty.
TEST_F(MeshWobblerModifierTest, WithoutAnInstanceItDrawsNothingAndSaysSoOnce) {
    IEntity* entity = m_wobbler;
    const auto lines = [this] {
        const std::string line = "[Effects\\Mesh-Wobbel]: Set an input first! (MeshDeformer)\r\n";
        size_t count = 0;
        for (size_t at = m_log.Errors().find(line); at != std::string::npos; at = m_log.Errors().find(line, at + 1))
            ++count;
        return count;
    };
    EXPECT_FALSE(entity->Update(At(1000)));
    EXPECT_FALSE(entity->Update(At(1100)));
    EXPECT_EQ(lines(), 1u);
    EXPECT_EQ(ThrownMessage([&] { m_wobbler->SetInput(0, m_pair.get()); }),
              "Can only work on meshes with one submesh (multimaterial not supported)");
    EXPECT_EQ(m_wobbler->GetInput(0), nullptr);
    EXPECT_EQ(Value("Name"), "");
    m_wobbler->SetInput(0, m_sheet.get());
    EXPECT_TRUE(entity->Update(At(1200)));
    m_wobbler->SetInput(0, nullptr);
    EXPECT_FALSE(entity->Update(At(1300)));
    EXPECT_FALSE(entity->Update(At(1400)));
    EXPECT_EQ(lines(), 2u);
}

// A wobbler deleted while connected lets the instance go first.
TEST_F(MeshWobblerModifierTest, DeletedItGivesTheInstanceItsVerticesBack) {
    Set("Amplitude", "2");
    m_wobbler->SetInput(0, m_sheet.get());
    static_cast<IEntity*>(m_wobbler)->Update(At(1000));
    EXPECT_NE(Drawn()[0].y, Sheet().m_CPositions[0].y);
    m_factory.Destroy(m_wobbler);
    m_wobbler = nullptr;
    EXPECT_EQ(Drawn()[0].y, Sheet().m_CPositions[0].y);
}

}  // namespace
