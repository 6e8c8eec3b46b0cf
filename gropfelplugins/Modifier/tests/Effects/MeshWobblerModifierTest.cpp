#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DeformedMeshTestSupport.h"
#include "DemoSys/CKWParam.h"
#include "DrawingModifierTestSupport.h"
#include "Modifier/Effects/CMeshWobblerModifier.h"
#include "ThrownMessage.h"

// "Effects\Mesh-Wobbel" on the recording device with a mesh instance
// connected directly: its parameters, the name of the instance it wobbles,
// the deformation at the complex's local time, and what it does without an
// instance or with one it refuses.

namespace {

using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::Time::CKWGenInterval;
using Tools::Scene::EShape;
using vorlak::Vertex3;

class MeshWobblerModifierTest : public DeformedMeshTest {
protected:
    MeshWobblerModifierTest() : DeformedMeshTest("Sheet", {EShape::Grid, {4.0f, 4.0f, 0.0f}, 4, 4}) {}
    void SetUp() override {
        DeformedMeshTest::SetUp();
        m_wobbler = static_cast<CMeshWobblerModifier*>(m_factory.Create());
        m_wobbler->SetContext(&m_interval);
    }
    void TearDown() override {
        if (m_wobbler != nullptr) m_factory.Destroy(m_wobbler);
        DeformedMeshTest::TearDown();
    }

    void Set(const char* name, const char* value) { m_wobbler->GetParamByName(name)->SetFromText(value); }
    std::string Value(const char* name) { return m_wobbler->GetParamByName(name)->GetObj()->ToString(); }
    std::vector<Vertex3> Drawn() const { return DeformedMeshTest::Drawn(*m_mesh, 0); }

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
    m_wobbler->SetInput(0, m_mesh.get());
    EXPECT_EQ(Value("Name"), "Sheet");
    EXPECT_TRUE(static_cast<IEntity*>(m_wobbler)->Update(At(2500)));
    const std::vector<Vertex3> drawn = Drawn();
    ASSERT_EQ(drawn.size(), Source().m_CPositions.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        const Vertex3& p = Source().m_CPositions[i];
        EXPECT_NEAR(drawn[i].y - p.y, std::cos(p.x + 2.0f * 1.5f) * 0.5f, 1e-5f);
    }
    m_wobbler->SetInput(0, nullptr);
    EXPECT_EQ(Value("Name"), "");
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(Drawn()[i].y, Source().m_CPositions[i].y);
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
    m_wobbler->SetInput(0, m_mesh.get());
    EXPECT_TRUE(entity->Update(At(1200)));
    m_wobbler->SetInput(0, nullptr);
    EXPECT_FALSE(entity->Update(At(1300)));
    EXPECT_FALSE(entity->Update(At(1400)));
    EXPECT_EQ(lines(), 2u);
}

// A wobbler deleted while connected lets the instance go first.
TEST_F(MeshWobblerModifierTest, DeletedItGivesTheInstanceItsVerticesBack) {
    Set("Amplitude", "2");
    m_wobbler->SetInput(0, m_mesh.get());
    static_cast<IEntity*>(m_wobbler)->Update(At(1000));
    EXPECT_NE(Drawn()[0].y, Source().m_CPositions[0].y);
    m_factory.Destroy(m_wobbler);
    m_wobbler = nullptr;
    EXPECT_EQ(Drawn()[0].y, Source().m_CPositions[0].y);
}

}  // namespace
