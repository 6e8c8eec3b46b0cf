#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "DiagnosticsCapture.h"
#include "ParticleTestSupport.h"
#include "Modifier/Particles/CPSysModifiers.h"
#include "Modifier/Particles/CParticleSystemManagerModifier.h"
#include "Modifier/Particles/ForceModifier.h"
#include "SceneRenderTestSupport.h"
#include "ThrownMessage.h"
#include "particles/PSysBasic.h"
#include "particles/PSysRain.h"
#include "particles/PSysSmoke.h"
#include "particles/PSysSpark.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "scene/Camera.h"
#include "scene/MeshInstance.h"
#include "scene/PositionWriter.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "texture/TextureWriter.h"

// The particle-system modifiers on the recording device, with a scene or
// mesh instance connected directly: each kind's system and the defaults it
// is given, the parameters that reach it, the scene and parent it enters and
// leaves, the capacity's bounds, the smoke's position files; the manager's
// one list entry per input and its local time; the force; and each kind set
// by its parameters and drawn in the frames of the scene it is connected
// to, its vertices where the formulas put its particles.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::DemoSys::IEntityFactory;
using Kabelwurm::Time::CKWGenTimeValue;
using vorlak::Color;
using vorlak::ParticleSystem;
using vorlak::Vector;

// Made and destroyed through a factory, as the player does.
template <class T>
class Made {
public:
    Made() : m_pModifier(static_cast<T*>(m_CFactory.Create())) {}
    ~Made() { m_CFactory.Destroy(m_pModifier); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    T* operator->() const { return m_pModifier; }
    T& operator*() const { return *m_pModifier; }

private:
    CKWEntitityFactory<T> m_CFactory;
    T* m_pModifier;
};

class ParticleModifiersTest : public SceneFileTest {
protected:
    // A scene of one box, its instance the scene's.
    std::unique_ptr<vorlak::Scene> BoxScene() {
        Tools::Scene::CSceneRecipe recipe;
        recipe.meshes.resize(1);
        recipe.meshes[0].name = "Box";
        return Load(Tools::Scene::WriteScene(recipe));
    }
};

void Set(IEntity& entity, const char* name, const std::string& value) {
    entity.GetAnimatable()->GetParamByName(name)->SetFromText(value.c_str());
}
std::string Value(IEntity& entity, const char* name) {
    return entity.GetAnimatable()->GetParamByName(name)->GetObj()->ToString();
}
D3DXVECTOR3 V(float x, float y, float z) { return {x, y, z}; }

// Each kind: two inputs, a scene and a mesh instance; its system, of its
// kind, on its one output; the defaults its system is given.
TEST_F(ParticleModifiersTest, EachKindOffersItsSystemWithItsDefaults) {
    Made<CPSysBasicModifier> basic;
    Made<CPSysRainModifier> rain;
    Made<CPSysSplashModifier> splash;
    Made<CPSysSparksModifier> sparks;
    Made<CPSysSmokeModifier> smoke;
    const std::vector<std::pair<CParticleSystemModifier*, const char*>> kinds = {
        {&*basic, "PSys\\Particle System (Basic)"},   {&*rain, "PSys\\Particle System (Rain)"},
        {&*splash, "PSys\\Particle System (Splash)"}, {&*sparks, "PSys\\Particle System (Sparks)"},
        {&*smoke, "PSys\\Particle System (Smoke)"}};
    for (const auto& [modifier, name] : kinds) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modifier->GetTypeName(), CKWString(name));
        ASSERT_EQ(modifier->GetInputSlotAmount(), 2u);
        EXPECT_EQ(modifier->GetInputSlotType(0)->GetName(), CKWString("class vorlak::Scene"));
        EXPECT_EQ(modifier->GetInputSlotType(1)->GetName(), CKWString("class vorlak::MeshInstance"));
        ASSERT_EQ(modifier->GetOutputSlotAmount(), 1u);
        EXPECT_EQ(modifier->GetOutput(0), static_cast<Kabelwurm::DemoSys::IModifierData*>(modifier->GetSystem()));
        EXPECT_EQ(modifier->GetOutput(0)->GetType()->GetName(), CKWString("class vorlak::IParticleSystem"));
        EXPECT_EQ(modifier->GetOutput(0)->GetOwner(), modifier);
        EXPECT_TRUE(modifier->Update(CKWGenTimeValue<int>(0)));
        // No blending nor texture applied yet: the default material.
        EXPECT_TRUE(modifier->GetSystem()->GetMaterial()->IsTransparent());
        EXPECT_EQ(modifier->GetSystem()->m_CTextureName, CKWString());
    }

    auto* b = dynamic_cast<vorlak::PSysBasic*>(basic->GetSystem());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_uiCapacity, 1000u);
    EXPECT_EQ(b->m_fEmissionRate, 30.0f);
    EXPECT_EQ(b->m_CDirectionRange.m_min.GetValue(), V(-0.2f, 0.5f, -0.2f));
    EXPECT_EQ(b->m_CDirectionRange.m_max.GetValue(), V(0.2f, 1.5f, 0.2f));
    EXPECT_EQ(b->m_CSpawnBox.m_max.GetValue(), V(0.3f, 0.0f, 0.0f));
    EXPECT_EQ(b->m_fParticleSize, 6.0f);

    auto* r = dynamic_cast<vorlak::PSysRain*>(rain->GetSystem());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetSplashSystem(), nullptr);
    EXPECT_EQ(Value(*rain, "Height of ground plane"), "-1.");
    EXPECT_EQ(r->m_CGroundPlane.m_CPoint.Y(), -4.0f) << "until a rain parameter changes";

    auto* s = dynamic_cast<vorlak::PSysSplash*>(splash->GetSystem());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_bSelfEmission);
    EXPECT_EQ(s->m_fEmissionRate, 124.0f);
    EXPECT_EQ(s->m_uiCapacity, 360u);
    EXPECT_EQ(s->m_CLife.m_min, 0.3f);
    EXPECT_EQ(s->m_CLife.m_max, 0.5f);
    EXPECT_EQ(s->m_CPositionSpread.GetValue(), V(10.0f, 0.0f, 10.0f));
    EXPECT_EQ(s->m_CCollisionPlane.m_fHeight, 0.0f);
    // A base parameter sets the spread back to "Pos Rand" until a splash
    // parameter changes again.
    Set(*splash, "Emission rate", "100");
    EXPECT_EQ(s->m_CPositionSpread.GetValue(), V(0.3f, 0.0f, 0.0f));
    Set(*splash, "Emission Radius", "4");
    EXPECT_EQ(s->m_CPositionSpread.GetValue(), V(4.0f, 0.0f, 4.0f));

    auto* k = dynamic_cast<vorlak::PSysSpark*>(sparks->GetSystem());
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->m_bSelfEmission);
    EXPECT_EQ(k->m_iParticlesPerSpark, 10);
    EXPECT_EQ(k->m_CSpawnBox.m_min.GetValue(), V(-10.0f, -2.0f, -10.0f));
    EXPECT_EQ(k->m_CSpawnBox.m_max.GetValue(), V(0.0f, 0.0f, 0.0f));
    Set(*sparks, "Number of Particles per spark", "4");
    EXPECT_EQ(k->m_iParticlesPerSpark, 4);

    auto* m = dynamic_cast<vorlak::PSysSmoke*>(smoke->GetSystem());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_uiCapacity, 20000u);
    EXPECT_EQ(m->m_CEmitter.m_fTurbulence, 15.0f) << "no smoke parameter is applied at construction";
    Set(*smoke, "Turbulence", "40");
    EXPECT_EQ(m->m_CEmitter.m_fTurbulence, 40.0f);
}

// A scene on either input takes the system in (its render queue has it), a
// mesh instance becomes its parent; a disconnection takes it out of both.
TEST_F(ParticleModifiersTest, ConnectedScenesAndInstancesHoldTheSystemUntilDisconnected) {
    std::unique_ptr<vorlak::Scene> scene = BoxScene();
    vorlak::MeshInstance* box = scene->GetMeshInstance(0);
    Made<CPSysSparksModifier> sparks;
    ParticleSystem* system = sparks->GetSystem();
    for (unsigned int slot : {0u, 1u}) {
        SCOPED_TRACE(slot);
        sparks->SetInput(slot, scene.get());
        EXPECT_EQ(system->GetScene(), scene.get());
        EXPECT_TRUE(scene->GetRenderQueue().Contains(system));
        sparks->SetInput(slot, nullptr);
        EXPECT_EQ(system->GetScene(), nullptr);
        EXPECT_FALSE(scene->GetRenderQueue().Contains(system));
    }
    sparks->SetInput(1, box);
    EXPECT_EQ(system->GetParent(), box);
    EXPECT_EQ(system->GetScene(), scene.get());
    EXPECT_TRUE(scene->GetRenderQueue().Contains(system));
    sparks->SetInput(1, nullptr);
    EXPECT_EQ(system->GetParent(), nullptr);
    EXPECT_EQ(system->GetScene(), nullptr);
    EXPECT_FALSE(scene->GetRenderQueue().Contains(system));
    EXPECT_EQ(sparks->GetInput(1), nullptr);

    // Deleted while connected, the modifier lets the scene go first.
    const auto& particles = scene->GetRenderQueue().GetGroup(vorlak::RenderQueue::Particles);
    {
        Made<CPSysBasicModifier> basic;
        basic->SetInput(0, scene.get());
        ASSERT_EQ(particles.size(), 1u);
        EXPECT_EQ(particles[0].renderables, std::vector<vorlak::Renderable*>{basic->GetSystem()});
    }
    EXPECT_TRUE(particles.empty());
    EXPECT_EQ(scene->GetSceneObjects().size(), 1u) << "the box alone";
}

// A change of any emitter parameter makes the pool anew: every live
// particle goes. "Alpha" 1 keeps the material transparent; the blend modes
// reach it as Direct3D's numbers; the file names reach the system, the
// texture first.
TEST_F(ParticleModifiersTest, ParametersReachTheSystem) {
    Made<CPSysBasicModifier> basic;
    ParticleSystem* system = basic->GetSystem();
    system->Update(1.0f);
    ASSERT_GT(system->m_CParticles.GetLiveCount(), 0);
    Set(*basic, "Emission rate", "12");
    EXPECT_EQ(system->m_CParticles.GetLiveCount(), 0);
    EXPECT_EQ(system->m_fEmissionRate, 12.0f);
    Set(*basic, "Color min", "4278190335");
    EXPECT_EQ(system->m_CStartColor.m_min.Pack(), 4278190335u);
    Set(*basic, "Position y", "2");
    EXPECT_EQ(system->m_CSpawnBox.m_min.GetValue(), V(-0.3f, 2.0f, 0.0f));
    Set(*basic, "Z Test enable?", "true");
    EXPECT_TRUE(system->m_bZTest);
    Set(*basic, "Spawn Dir x", "1");
    EXPECT_EQ(system->m_CSpawnDirection.GetValue(), V(1.0f, 1.0f, 0.0f));
    Set(*basic, "Render Position", "true");
    EXPECT_TRUE(dynamic_cast<vorlak::PSysBasic*>(system)->m_bRenderPosition);

    vorlak::Material* material = system->GetMaterial();
    Set(*basic, "Alpha", "1");
    EXPECT_TRUE(material->IsTransparent());
    EXPECT_EQ(material->GetAlpha(), 1.0f);
    Set(*basic, "Source blend mode", "One");
    Set(*basic, "Blend operation", "Maximum");
    EXPECT_EQ(material->GetBlendMode().source, D3DBLEND_ONE);
    EXPECT_EQ(material->GetBlendMode().destination, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(material->GetBlendMode().operation, D3DBLENDOP_MAX);

}

// The file names reach the system, the texture first, then the alpha map
// combined with it; an empty alpha map leaves the texture alone.
TEST_F(ParticleModifiersTest, FileNamesReachTheSystemTextureFirst) {
    ServeFromArchive<std::vector<uint8_t>>(
        {{"glow.jpg", Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, 0xFFFFC000))},
         {"mask.jpg", Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, 0xFF808080))}},
        m_archive);
    Made<CPSysBasicModifier> basic;
    vorlak::ShaderStage* stage = basic->GetSystem()->GetStage();
    Set(*basic, "Filename", "glow.jpg");
    EXPECT_EQ(stage->GetTextureName(0), CKWString("glow.jpg"));
    Set(*basic, "Alphamap(Filename)", "mask.jpg");
    EXPECT_EQ(stage->GetTextureName(0), CKWString("mask.jpgglow.jpg_AUTOGENALPHA"));
}

// "Number Of Particles" is held to 1 to 1,048,576 and written back, with one
// error line; the pool and the vertex buffer follow the value taken.
TEST_F(ParticleModifiersTest, TheNumberOfParticlesIsHeldToItsBounds) {
    struct Case {
        const char* given;
        const char* shown;
        uint32_t capacity;
        bool logged;
    };
    const Case cases[] = {{"5000", "5000", 5000, false},
                          {"4294967295", "1048576", 1048576, true},
                          {"1048577", "1048576", 1048576, true},
                          {"0", "1", 1, true}};
    Made<CPSysRainModifier> rain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        DiagnosticsCapture log;
        Set(*rain, "Number Of Particles", c.given);
        EXPECT_EQ(Value(*rain, "Number Of Particles"), c.shown);
        EXPECT_EQ(rain->GetSystem()->m_uiCapacity, c.capacity);
        EXPECT_EQ(rain->GetSystem()->m_CParticles.GetCapacity(), static_cast<int32_t>(c.capacity));
        EXPECT_EQ(std::count(log.Errors().begin(), log.Errors().end(), '\n'), c.logged ? 1 : 0) << log.Errors();
    }
}

// The rain's own parameters reach it only once one changes; "Enable Splash"
// makes the splash system, which the later splash sizes and maps reach.
TEST_F(ParticleModifiersTest, TheRainsSplashesComeWithTheSwitch) {
    ServeFromArchive<std::vector<uint8_t>>(
        {{"drop.jpg", Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, 0xFF8080FF))}}, m_archive);
    Made<CPSysRainModifier> rain;
    auto* system = dynamic_cast<vorlak::PSysRain*>(rain->GetSystem());
    Set(*rain, "Starting splash size", "0.25");
    EXPECT_EQ(system->m_fSplashStartSize, 0.25f);
    Set(*rain, "Length of trail", "2");
    EXPECT_EQ(system->m_fTrailLength, 2.0f);
    EXPECT_EQ(system->m_CGroundPlane.m_CPoint.Y(), -1.0f);
    EXPECT_EQ(system->m_CEmissionPlane.m_CPoint.Y(), 3.0f);
    EXPECT_EQ(system->GetSplashSystem(), nullptr);
    Set(*rain, "Enable Splash", "true");
    vorlak::PSysSplash* splash = system->GetSplashSystem();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->m_fParticleSize, 0.25f);
    EXPECT_EQ(splash->m_CCollisionPlane.m_fHeight, -1.0f);
    Set(*rain, "Ending splash size", "3");
    EXPECT_EQ(splash->m_fEndSizeFactor, 3.0f);
    Set(*rain, "Splash map", "drop.jpg");
    EXPECT_EQ(splash->m_CTextureName, CKWString("drop.jpg"));
    EXPECT_EQ(system->m_CSplashTexture, CKWString("drop.jpg"));
}

// The smoke reads its position file through the stream dispatcher and
// selects its set; a file that does not load keeps the sets and fails the
// change with "Could not load vpos desc file...". The transform: rotation by
// the Euler angles in degrees, then the position added, whatever the
// rotation.
TEST_F(ParticleModifiersTest, TheSmokeLoadsItsShapesAndPlacesThem) {
    ServeFromArchive<std::string>(
        {{"shapes.VPOS", Tools::Scene::EncodePositionFile({{{1, 0, 0}}, {{0, 0, 1}, {0, 1, 0}}})}}, m_archive);
    Made<CPSysSmokeModifier> smoke;
    auto* system = dynamic_cast<vorlak::PSysSmoke*>(smoke->GetSystem());
    DiagnosticsCapture log;
    Set(*smoke, "VPos Filename", "shapes.VPOS");
    EXPECT_THAT(log.Debug(), testing::HasSubstr("[PSysSmokeModifier]: Loading particle smoke desc file 'shapes.VPOS'\r\n"));
    ASSERT_EQ(system->m_CPositionSets.size(), 2u);
    Set(*smoke, "VPos Target Index", "7");
    EXPECT_EQ(system->m_iSelectedSet, 1);
    EXPECT_EQ(system->m_CEmitter.m_CTargets.size(), 2u);
    EXPECT_EQ(ThrownMessage([&] { Set(*smoke, "VPos Filename", "missing.VPOS"); }), "Could not load vpos desc file...");
    EXPECT_EQ(system->m_CPositionSets.size(), 2u);

    Set(*smoke, "Y-Rot", "90");
    const Vector turned = Vector::Transform(system->m_CTransform, Vector(1, 2, 0));
    EXPECT_NEAR(turned.X(), 0.0f, 1e-6f);
    EXPECT_EQ(turned.Y(), 2.0f) << "a quarter turn about y";
    EXPECT_NEAR(std::fabs(turned.Z()), 1.0f, 1e-6f);
    EXPECT_EQ(Vector::Transform(system->m_CTransform, Vector()).GetValue(), V(0, 0, 0)) << "turned, not moved";
    Set(*smoke, "X-Scale", "3");
    Set(*smoke, "X-Pos", "2");
    EXPECT_EQ(Vector::Transform(system->m_CTransform, Vector()).GetValue(), V(2, 0, 0));
    EXPECT_EQ(system->m_CEmitter.m_CTransform._41, 2.0f);
    Set(*smoke, "Render VPos Targets", "true");
    EXPECT_TRUE(system->m_bShowTargets);
}

// The manager: forty inputs for particle systems, its dummy camera at
// (0, 3, -20) looking at the origin on its output; each input holds one
// entry of its list, so a system on two inputs is there twice until each
// input lets it go, and an input connected anew lets its old system go
// first; disconnecting an empty input changes nothing.
TEST_F(ParticleModifiersTest, TheManagerHoldsOneEntryPerInput) {
    Made<CParticleSystemManagerModifier> manager;
    Made<CPSysBasicModifier> first;
    Made<CPSysSparksModifier> second;
    EXPECT_EQ(manager->GetTypeName(), CKWString("PSys\\Particle System Manager"));
    ASSERT_EQ(manager->GetInputSlotAmount(), 40u);
    EXPECT_EQ(manager->GetInputSlotType(39)->GetName(), CKWString("class vorlak::IParticleSystem"));
    ASSERT_EQ(manager->GetOutputSlotAmount(), 1u);
    auto* camera = dynamic_cast<vorlak::Camera*>(manager->GetOutput(0));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetName(), CKWString("ParticleSystemManager cam"));
    EXPECT_TRUE(camera->IsManual());
    EXPECT_EQ(camera->GetPosition().GetValue(), V(0, 3, -20));
    EXPECT_EQ(camera->GetTarget().GetValue(), V(0, 0, 0));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1024.0f / 768.0f) << "the back buffer's, as a scene's cameras have";

    const auto entries = [&] {
        const auto& systems = manager->GetManager().GetSystems();
        return std::vector<vorlak::IParticleSystem*>(systems.begin(), systems.end());
    };
    vorlak::IParticleSystem* a = first->GetSystem();
    vorlak::IParticleSystem* b = second->GetSystem();
    manager->SetInput(0, a);
    manager->SetInput(1, a);
    manager->SetInput(2, b);
    EXPECT_THAT(entries(), testing::ElementsAre(a, a, b));
    manager->SetInput(0, nullptr);
    EXPECT_THAT(entries(), testing::ElementsAre(a, b));
    EXPECT_EQ(manager->GetInput(0), nullptr);
    manager->SetInput(1, nullptr);
    EXPECT_THAT(entries(), testing::ElementsAre(b));
    EXPECT_EQ(manager->GetInput(1), nullptr);
    manager->SetInput(2, a);
    EXPECT_THAT(entries(), testing::ElementsAre(a));
    manager->SetInput(5, nullptr);
    EXPECT_THAT(entries(), testing::ElementsAre(a));
    manager->SetInput(2, nullptr);
    EXPECT_TRUE(entries().empty());

    Set(*manager, "Enable dummy camera", "false");
    EXPECT_EQ(manager->GetManager().GetCamera(), nullptr);
    Set(*manager, "Enable dummy camera", "true");
    EXPECT_EQ(manager->GetManager().GetCamera(), camera);
    EXPECT_EQ(camera->GetPosition().GetValue(), V(0, 3, -20));
}

// Each frame the systems are advanced to the complex's local time, the
// time less the start of the interval, and drawn; the offset moves every
// system's spawn position.
TEST_F(ParticleModifiersTest, TheManagerAdvancesItsSystemsToTheLocalTime) {
    Made<CParticleSystemManagerModifier> manager;
    Made<CPSysBasicModifier> basic;
    const Kabelwurm::Time::CKWGenInterval<int> interval(2000, 9000);
    manager->SetContext(&interval);
    manager->SetInput(3, basic->GetSystem());
    m_core->KWBeginRender(false);
    EXPECT_TRUE(manager->Update(CKWGenTimeValue<int>(3500)));
    m_core->EndRender(nullptr, false);
    EXPECT_EQ(basic->GetSystem()->m_fLastUpdateTime, 1.5f);
    EXPECT_EQ(basic->GetSystem()->m_CParticles.GetLiveCount(), 45) << "30 a second";
    EXPECT_EQ(manager->GetManager().GetTime(), 1.5f);
    Set(*manager, "pos y", "4");
    EXPECT_EQ(basic->GetSystem()->GetPosition()->GetValue(), V(0, 4, 0));
    manager->SetInput(3, nullptr);
}

// The force keeps its own defaults until a parameter changes; then every
// value reaches it. "Name" is the entity's own name.
TEST_F(ParticleModifiersTest, TheForceTakesItsParametersWhenTheyChange) {
    Made<ForceModifier> force;
    EXPECT_EQ(force->GetTypeName(), CKWString("PSys\\Force"));
    EXPECT_EQ(force->GetInputSlotAmount(), 0u);
    ASSERT_EQ(force->GetOutputSlotAmount(), 1u);
    EXPECT_EQ(force->GetOutput(0)->GetType()->GetName(), CKWString("class vorlak::Force"));
    EXPECT_EQ(Value(*force, "Strength (radius)"), "0.");
    EXPECT_EQ(force->GetForce().m_fStrength, 1.0f);
    Set(*force, "Type", "Gravity");
    EXPECT_EQ(force->GetForce().m_iType, vorlak::Force::kGravity);
    EXPECT_EQ(force->GetForce().m_fStrength, 0.0f);
    Set(*force, "Y-Pos", "-9.5");
    Set(*force, "Enabled", "false");
    EXPECT_EQ(force->GetForce().m_CPosition.GetValue(), V(0, -9.5f, 0));
    EXPECT_FALSE(force->GetForce().m_bEnabled);
    Set(*force, "Name", "Wind");
    EXPECT_EQ(force->GetName(), CKWString("Wind"));
}

// A scene of one box, turned a quarter about y (x, y, z becomes z, y, -x)
// and moved to (3, 0, 0), seen by the scene's camera from (0, 0, -10); each
// kind, set by its parameters and connected into the scene or below the
// box, is drawn in the scene's frames at 0.5 s and 1 s. Two particles (or
// bursts) a second: the first frame emits one at its spawn point, the
// second moves it on by half a second and emits the next.
class ParticleModifierFramesTest : public SceneRenderTest {
protected:
    void SetUp() override {
        SceneRenderTest::SetUp();
        Tools::Scene::CSceneRecipe recipe;
        recipe.materials = {Opaque("Stone")};
        recipe.meshes = {Box("Box", "Stone", 3.0f)};
        recipe.meshes[0].keys[0].axis = {0.0f, 1.0f, 0.0f};
        recipe.meshes[0].keys[0].angle = 1.5707964f;
        m_pScene = Make(recipe);
        ASSERT_NE(m_pScene, nullptr);
    }
    void TearDown() override {
        m_pScene.reset();
        SceneRenderTest::TearDown();
    }

    // Sets the values in order, connects the system into the scene (slot 0)
    // or below the box (slot 1), draws the two frames and disconnects; the
    // recorder holds the second frame's calls.
    void DrawTwoFrames(CParticleSystemModifier& modifier, const std::vector<std::pair<const char*, std::string>>& values,
                       unsigned int slot) {
        for (const auto& [name, value] : values) Set(modifier, name, value);
        modifier.SetInput(slot, slot == 0 ? static_cast<Kabelwurm::DemoSys::IModifierData*>(m_pScene.get())
                                          : m_pScene->GetMeshInstance(0));
        Frame(*m_pScene, 0.5f);
        Frame(*m_pScene, 1.0f);
        modifier.SetInput(slot, nullptr);
    }

    std::unique_ptr<vorlak::Scene> m_pScene;
};

MATCHER_P2(IsAtPoint, expected, tolerance, "") {
    return std::fabs(arg.x - expected.X()) <= tolerance && std::fabs(arg.y - expected.Y()) <= tolerance &&
           std::fabs(arg.z - expected.Z()) <= tolerance;
}

// The basic system: spawned at (1, 2, 0), flying along +x at one unit a
// second, white fading to nothing over its life of 10 s from birth. In the
// scene it flies in world space; below the box only the box's turn acts on
// spawn point and direction, not its move.
TEST_F(ParticleModifierFramesTest, TheBasicSystemFliesFromItsSpawnPointTurnedByItsParent) {
    const std::vector<std::pair<const char*, std::string>> values = {
        {"Position x", "1"},    {"Position y", "2"},  {"Pos Rand x", "0"},     {"Spawn Dir x", "1"},
        {"Spawn Dir y", "0"},   {"Rand x", "0"},      {"Rand y", "0"},         {"Rand z", "0"},
        {"Emission rate", "2"}, {"Life span min", "10"}, {"Life span max", "10"}, {"Color at death", "0"}};
    struct Case {
        unsigned int slot;
        Vector spawn, velocity;
    };
    for (const Case& c : {Case{0, {1, 2, 0}, {1, 0, 0}}, Case{1, {0, 2, -1}, {0, 0, -1}}}) {
        SCOPED_TRACE(c.slot);
        Made<CPSysBasicModifier> basic;
        DrawTwoFrames(*basic, values, c.slot);
        const auto draws = PointDraws(*m_recorder);
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].size(), 2u);
        const auto& older = draws[0][0];
        EXPECT_THAT(older, IsAtPoint(c.spawn + c.velocity * 0.5f, 1e-6f));
        EXPECT_THAT(draws[0][1], IsAtPoint(c.spawn, 1e-6f));
        // f = age / life: 0.05 of the way to nothing at half a second.
        EXPECT_EQ(older.colour, Color::PackChannels(0.95f, 0.95f, 0.95f, 0.95f));
        EXPECT_EQ(draws[0][1].colour, 0xFFFFFFFFu);
    }
}

// Sparks below the box burst at the box's origin plus their spawn point,
// (3, 1, 0); the older burst's four sparks have flown for half a second
// inside the upward cone: at most 0.71 a second sideways, up to 1.5 a
// second upwards.
TEST_F(ParticleModifierFramesTest, SparksBurstAtTheirParentsOriginInsideTheCone) {
    Made<CPSysSparksModifier> sparks;
    DrawTwoFrames(*sparks,
                  {{"Position x", "0"},
                   {"Position y", "1"},
                   {"Position z", "0"},
                   {"Pos Rand x", "0"},
                   {"Pos Rand y", "0"},
                   {"Pos Rand z", "0"},
                   {"Emission rate", "2"},
                   {"Life span min", "10"},
                   {"Life span max", "10"},
                   {"Number of Particles per spark", "4"}},
                  1);
    const auto draws = PointDraws(*m_recorder);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 8u);
    const Vector burst(3, 1, 0);
    for (size_t i = 0; i < 4; ++i) {
        const Vector moved = Vector(draws[0][i].x, draws[0][i].y, draws[0][i].z) - burst;
        EXPECT_LE(std::hypot(moved.X(), moved.Z()), 0.5f * 0.7072f) << i;
        EXPECT_GE(moved.Y(), 0.0f) << i;
        EXPECT_LE(moved.Y(), 0.5f * 1.5f) << i;
        EXPECT_GT(std::hypot(moved.X(), moved.Y(), moved.Z()), 0.0f) << i;
        EXPECT_THAT(draws[0][i + 4], IsAtPoint(burst, 1e-6f)) << i;
    }
}

// Rain below the box: drops start at (0, 2, 0) and fall at 4 a second, so
// the older one is at the origin; each streak is 0.2 wide at the drop and
// 0.1 wide at its tail, half a second of its fall back, facing the camera
// (right is +x, up +y), in the colour of "Color min" and "Color max".
TEST_F(ParticleModifierFramesTest, RainFallsFromItsPlaneInStreaksFacingTheCamera) {
    Made<CPSysRainModifier> rain;
    DrawTwoFrames(*rain,
                  {{"Emission rate", "2"},
                   {"Color min", "4292469499"},
                   {"Color max", "4292469499"},
                   {"Emission Radius [from]", "0"},
                   {"Emission Radius [to]", "0"},
                   {"Height of emission plane", "2"},
                   {"Height of ground plane", "-10"},
                   {"Emission speed", "4"},
                   {"Length of trail", "0.5"},
                   {"Width at startpoint of rain drop", "0.1"},
                   {"Width at endpoint of rain drop", "0.05"}},
                  1);
    const auto draws = QuadDraws(*m_recorder);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 8u);
    for (size_t drop = 0; drop < 2; ++drop) {
        SCOPED_TRACE(drop);
        const Vector head(0, drop == 0 ? 0.0f : 2.0f, 0), tail = head + Vector(0, 2, 0);
        const vorlak::QuadVertex* quad = &draws[0][drop * 4];
        EXPECT_THAT(quad[0], IsAtPoint(head + Vector(-0.1f, -0.1f, 0), 1e-6f));
        EXPECT_THAT(quad[1], IsAtPoint(head + Vector(0.1f, -0.1f, 0), 1e-6f));
        EXPECT_THAT(quad[2], IsAtPoint(tail + Vector(-0.05f, 0.05f, 0), 1e-6f));
        EXPECT_THAT(quad[3], IsAtPoint(tail + Vector(0.05f, 0.05f, 0), 1e-6f));
        for (int v = 0; v < 4; ++v) EXPECT_EQ(quad[v].colour, 0xFFD9E2FBu);
    }
}

// Splashes in the scene lie flat at their spawn point (-2, 1, 0), 0.5 in
// size, and over their life of 1 s grow to six times that and fade: the
// older one, half way, is 3.5 times its size with half its alpha.
TEST_F(ParticleModifierFramesTest, SplashesGrowAndFadeWhereTheyAreSpawned) {
    Made<CPSysSplashModifier> splash;
    DrawTwoFrames(*splash,
                  {{"Position x", "-2"},
                   {"Position y", "1"},
                   {"Emission rate", "2"},
                   {"Particles size", "0.5"},
                   {"Life span min", "1"},
                   {"Life span max", "1"},
                   {"Emission Radius", "0"},
                   {"Height of emission plane", "0"}},
                  0);
    const auto draws = QuadDraws(*m_recorder);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 8u);
    struct Expected {
        float half;
        DWORD colour;
    };
    const Expected splashes[] = {{0.5f * 3.5f, 0x7FFFFFFF}, {0.5f, 0xFFFFFFFF}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const float h = splashes[i].half;
        const vorlak::QuadVertex* quad = &draws[0][i * 4];
        EXPECT_THAT(quad[0], IsAtPoint(Vector(-2 - h, 1, -h), 1e-5f));
        EXPECT_THAT(quad[1], IsAtPoint(Vector(-2 + h, 1, -h), 1e-5f));
        EXPECT_THAT(quad[2], IsAtPoint(Vector(-2 + h, 1, h), 1e-5f));
        EXPECT_THAT(quad[3], IsAtPoint(Vector(-2 - h, 1, h), 1e-5f));
        for (int v = 0; v < 4; ++v) EXPECT_EQ(quad[v].colour, splashes[i].colour);
    }
}

// Smoke below the box, without turbulence: the puffs start at the box's
// origin; the 9 of the first frame (a step of 0.01 s of the smoke's clock)
// have flown a smoke second at 100 a second straight towards their targets
// near the file's one point (0, 20, 0), the 1000 of the second frame sit at
// the origin. Alpha: (1 - age / 8 + 0.1) × 30 / (|z| + 30) × 0.3.
TEST_F(ParticleModifierFramesTest, SmokeLeavesItsParentsOriginForItsShape) {
    ServeFromArchive<std::string>({{"point.VPOS", Tools::Scene::EncodePositionFile({{{0, 20, 0}}})}}, m_archive);
    Made<CPSysSmokeModifier> smoke;
    DrawTwoFrames(*smoke, {{"VPos Filename", "point.VPOS"}, {"Turbulence", "0"}}, 1);
    const auto draws = PointDraws(*m_recorder);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 1009u);
    const Vector origin(3, 0, 0);
    for (size_t i = 0; i < 9; ++i) {
        const Vector flown = Vector(draws[0][i].x, draws[0][i].y, draws[0][i].z) - origin;
        EXPECT_NEAR(std::hypot(flown.X(), flown.Y(), flown.Z()), 100.0f, 1e-3f) << i;
        // Towards (0, 20, 0) give or take 7.5 in each axis, seen from (3, 0, 0).
        EXPECT_GT(flown.Y(), 100.0f * 12.5f / std::hypot(10.5f, 12.5f, 7.5f)) << i;
    }
    for (size_t i = 9; i < draws[0].size(); ++i) EXPECT_THAT(draws[0][i], IsAtPoint(origin, 1e-6f)) << i;
    const auto alphaOf = [](float age, float z) {
        return Color::PackChannels(0, 0, 0, ((8 - age) * 0.125f + 0.1f) * (30 / (std::fabs(z) + 30)) * 0.3f) >> 24;
    };
    // The grey, moved again by the box's update in the frame's culling, may
    // pass 1: colours are packed unclamped, so it sets the alpha's lowest bit.
    for (size_t i = 0; i < draws[0].size(); ++i)
        ASSERT_EQ(draws[0][i].colour >> 24 | 1, alphaOf(i < 9 ? 1.0f : 0.0f, draws[0][i].z) | 1) << i;
}

}  // namespace
