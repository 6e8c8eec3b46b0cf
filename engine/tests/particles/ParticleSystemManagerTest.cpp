#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "ParticleTestSupport.h"
#include "ThrownMessage.h"
#include "particles/PSysBasic.h"
#include "particles/PSysRain.h"
#include "particles/ParticleSystemManager.h"

// The particle-system manager: one time for every enabled system, its
// camera's view and projection, the common offset of the emitters, and the
// list the systems enter and leave.

namespace {

using vorlak::IParticleSystem;
using vorlak::ParticleSystemManager;
using vorlak::PSysBasic;
using vorlak::PSysSplash;
using vorlak::Vector;

// The systems of the manager in its order.
std::vector<IParticleSystem*> Systems(const ParticleSystemManager& manager) {
    return {manager.GetSystems().begin(), manager.GetSystems().end()};
}

// Counts its updates and draws, at the times given.
class Counted : public PSysBasic {
public:
    void Update(float time) override { updates.push_back(time); }
    void Render(float time) override { draws.push_back(time); }
    std::vector<float> updates, draws;
};

using ParticleSystemManagerTest = ParticleTest;

// Every enabled system is updated with the time and drawn at it, in the
// order added (twice when added twice); a disabled one neither, and before
// any update the time is 0. The camera is updated after the systems and
// its view and projection are loaded before they draw.
TEST_F(ParticleSystemManagerTest, UpdatesAndDrawsTheEnabledSystemsAtOneTime) {
    Counted first, second, disabled;
    disabled.m_bEnabled = false;
    ParticleSystemManager manager;
    manager.Add(&first);
    manager.Add(&disabled);
    manager.Add(&second);
    manager.Add(&first);
    manager.Render();
    EXPECT_THAT(first.draws, testing::ElementsAre(0.0f, 0.0f));
    first.draws.clear();
    second.draws.clear();

    manager.SetCamera(m_pCamera);
    m_pCamera->SetPosition(Vector(0.0f, 3.0f, -20.0f));
    m_recorder->Clear();
    manager.Update(2.5f);
    manager.Render();
    EXPECT_THAT(first.updates, testing::ElementsAre(2.5f, 2.5f));
    EXPECT_THAT(first.draws, testing::ElementsAre(2.5f, 2.5f));
    EXPECT_THAT(second.updates, testing::ElementsAre(2.5f));
    EXPECT_THAT(second.draws, testing::ElementsAre(2.5f));
    EXPECT_TRUE(disabled.updates.empty());
    EXPECT_TRUE(disabled.draws.empty());
    EXPECT_EQ(m_core->GetCameraPosition().Y(), 3.0f) << "the camera brought to the time";
    EXPECT_EQ(std::memcmp(&m_core->GetViewTransform(), m_pCamera->GetViewMatrix(), sizeof(D3DMATRIX)), 0);
    EXPECT_EQ(std::memcmp(&m_core->GetProjectionTransform(), m_pCamera->GetProjectionMatrix(), sizeof(D3DMATRIX)), 0);
    EXPECT_EQ(Calls({"SetTransform"}).size(), 2u);
}

// The offset moves every system's spawn position, disabled ones too, by its
// change: the same offset twice moves nothing the second time.
TEST_F(ParticleSystemManagerTest, MovesEveryEmitterByTheChangeOfTheOffset) {
    PSysBasic basic;
    PSysSplash splash;
    splash.m_bEnabled = false;
    basic.SetPosition(Vector(1.0f, 2.0f, 3.0f));
    ParticleSystemManager manager;
    manager.Add(&basic);
    manager.Add(&splash);
    manager.SetOffset(Vector(10.0f, 0.0f, 0.0f));
    manager.SetOffset(Vector(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(basic.GetPosition()->GetValue(), D3DXVECTOR3(11.0f, 2.0f, 3.0f));
    EXPECT_EQ(splash.GetPosition()->GetValue(), D3DXVECTOR3(10.0f, 0.0f, 0.0f));
    manager.SetOffset(Vector(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(basic.GetPosition()->GetValue(), D3DXVECTOR3(1.0f, 1.0f, 3.0f));
    EXPECT_EQ(basic.m_CSpawnBox.m_min.GetValue(), D3DXVECTOR3(1.0f, 1.0f, 3.0f)) << "the box follows";
}

// Removing takes every entry of the system out; one not there throws and
// changes nothing; one entry of a system goes alone with RemoveOne.
TEST_F(ParticleSystemManagerTest, RemovesWhatWasAdded) {
    PSysBasic a, b;
    ParticleSystemManager manager;
    manager.Add(&a);
    manager.Add(&b);
    manager.Add(&a);
    manager.Remove(nullptr);
    manager.Remove(&a);
    EXPECT_THAT(Systems(manager), testing::ElementsAre(&b));
    EXPECT_EQ(ThrownMessage([&] { manager.Remove(&a); }),
              "Particlesystem to remove wasn't registered with Particle system manager.");
    EXPECT_THAT(Systems(manager), testing::ElementsAre(&b));
    manager.Add(&a);
    manager.Add(&b);
    manager.RemoveOne(&b);
    EXPECT_THAT(Systems(manager), testing::ElementsAre(&a, &b));
    manager.RemoveAll();
    EXPECT_EQ(manager.GetSystems().Size(), 0u);
}

}  // namespace
