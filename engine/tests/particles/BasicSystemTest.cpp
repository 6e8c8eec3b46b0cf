#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "Data/KWTruncate.h"
#include "ParticleTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "particles/PSysBasic.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "resources/TextureManager.h"
#include "texture/TextureWriter.h"

// The basic particle system on the recording device: emission at its rate
// with the fraction carried, the new particles' values drawn from the
// ranges in their order, the parent's turn, ageing and death, the colour
// over life, the draw through the scene's camera, and the capacity's bounds.

namespace {

using vorlak::Color;
using vorlak::Particle;
using vorlak::PointVertex;
using vorlak::PSysBasic;
using vorlak::RandomRange;
using vorlak::Vector;

using BasicSystemTest = ParticleTest;

// Particles of ten seconds at the rate, all from the origin.
std::unique_ptr<PSysBasic> AtRate(float rate, uint32_t count = 1000) {
    const RandomRange<Vector> point{Vector(), Vector()};
    const RandomRange<Color> white(Color(1, 1, 1, 1), Color(1, 1, 1, 1));
    return std::make_unique<PSysBasic>(count, rate, point, point, white, Color(1, 1, 1, 0), 0.5f, 4.0f,
                                       RandomRange<float>(10, 10), RandomRange<float>(1, 1));
}

// The packing of a colour's channels: each times 255 truncated.
DWORD Pack(float r, float g, float b, float a) {
    using Kabelwurm::Data::KWTruncateLow32;
    return KWTruncateLow32(a * 255.0) << 24 | KWTruncateLow32(r * 255.0) << 16 | KWTruncateLow32(g * 255.0) << 8 |
           KWTruncateLow32(b * 255.0);
}

// 2.5 particles per step of 0.25 s: 2, 3, 2, 3 (the half carried).
TEST_F(BasicSystemTest, EmitsAtItsRateCarryingTheFraction) {
    auto system = AtRate(10.0f);
    const int expected[] = {2, 5, 7, 10};
    for (int step = 0; step < 4; ++step) {
        system->Update(0.25f * static_cast<float>(step + 1));
        EXPECT_EQ(system->m_CParticles.GetLiveCount(), expected[step]) << step;
    }
}

// The time running back (the editor scrubbing) emits nothing and leaves the
// carried fraction as it was; the particles grow younger, and those younger
// than 0 die.
TEST_F(BasicSystemTest, SteppingBackEmitsNothingAndKeepsTheFraction) {
    auto system = AtRate(1.0f);
    system->Update(0.5f);
    EXPECT_EQ(system->m_CParticles.GetLiveCount(), 0);
    EXPECT_FLOAT_EQ(system->m_fEmissionRemainder, 0.5f);
    system->Update(-0.25f);
    EXPECT_EQ(system->m_CParticles.GetLiveCount(), 0);
    EXPECT_FLOAT_EQ(system->m_fEmissionRemainder, 0.5f);
    system->Update(0.25f);
    EXPECT_EQ(system->m_CParticles.GetLiveCount(), 1) << "the half carried and the half of this step";

    auto many = AtRate(10.0f);
    many->Update(0.5f);
    ASSERT_EQ(many->m_CParticles.GetLiveCount(), 5);
    many->Update(0.4f);
    EXPECT_EQ(many->m_CParticles.GetLiveCount(), 0) << "each 0.1 s younger than at birth";
}

// Each new particle takes its spawn point, direction, mass, colour and life
// from the ranges in that order, and then flies at its velocity times
// 1 / mass; the pool is filled from slot 0.
TEST_F(BasicSystemTest, NewParticlesFollowTheRangesInTheirOrder) {
    const RandomRange<Vector> box(Vector(-1, 0, -2), Vector(1, 2, 2));
    const RandomRange<Vector> directions(Vector(0, 1, 0), Vector(0.5f, 2, 0.25f));
    const RandomRange<Color> colours(Color(1, 0, 0, 1), Color(0, 1, 0.5f, 0.5f));
    const RandomRange<float> life(5, 10), mass(1, 2);
    PSysBasic system(100, 4.0f, box, directions, colours, Color(0, 0, 0, 0), 0.5f, 4.0f, life, mass);
    system.Update(1.0f);
    system.Update(1.5f);

    RandomRange<Vector> b = box, d = directions;
    RandomRange<Color> c = colours;
    RandomRange<float> l = life, m = mass;
    const std::vector<Particle> live = LiveParticles(system);
    ASSERT_EQ(live.size(), 6u);
    for (size_t i = 0; i < live.size(); ++i) {
        SCOPED_TRACE(i);
        const Vector p = b.Next();
        const Vector v = d.Next();
        const float speed = 1.0f / m.Next();
        const Color colour = c.Next();
        const float lifeTime = l.Next();
        // The first four lived through the step of 0.5 s.
        const float step = i < 4 ? 0.5f : 0.0f;
        EXPECT_EQ(live[i].m_CStartPosition, p.GetValue());
        EXPECT_EQ(live[i].m_COrigin, p.GetValue());
        EXPECT_EQ(live[i].m_CVelocity, v.GetValue());
        EXPECT_EQ(live[i].m_CPosition.x, p.X() + v.X() * speed * step);
        EXPECT_EQ(live[i].m_CPosition.y, p.Y() + v.Y() * speed * step);
        EXPECT_EQ(live[i].m_CPosition.z, p.Z() + v.Z() * speed * step);
        EXPECT_EQ(live[i].m_fSpeedFactor, speed);
        EXPECT_EQ(live[i].m_CColor.r, colour.r);
        EXPECT_EQ(live[i].m_CColor.g, colour.g);
        EXPECT_EQ(live[i].m_CColor.b, colour.b);
        EXPECT_EQ(live[i].m_CColor.a, colour.a);
        EXPECT_EQ(live[i].m_fLife, lifeTime);
        EXPECT_EQ(live[i].m_fAge, step);
    }
}

// Below a parent, spawn points and directions turn with the parent's
// rotation; its translation moves neither.
TEST_F(BasicSystemTest, TheParentsTurnTurnsSpawnPointsAndDirections) {
    vorlak::Matrix translated;
    translated._41 = 5.0f;
    translated._43 = -3.0f;
    // A quarter turn about y: (x, y, z) becomes (z, y, -x).
    vorlak::Matrix turned;
    turned._11 = 0.0f, turned._13 = -1.0f, turned._31 = 1.0f, turned._33 = 0.0f;
    turned._41 = 7.0f;
    struct Case {
        const char* name;
        const vorlak::Matrix* parent;
        bool turns;
    };
    const Case cases[] = {{"no parent", nullptr, false}, {"a moved parent", &translated, false},
                          {"a turned parent", &turned, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RandomRange<Vector> box(Vector(1, 2, 3), Vector(2, 3, 5));
        const RandomRange<Vector> directions(Vector(0, 1, 1), Vector(1, 1, 2));
        const RandomRange<Color> white(Color(1, 1, 1, 1), Color(1, 1, 1, 1));
        Placed parent;
        parent.SetScene(m_pScene.get());
        if (c.parent != nullptr) parent.m_CWorld = *c.parent;
        PSysBasic system(10, 2.0f, box, directions, white, white.m_min, 0.5f, 4.0f, RandomRange<float>(10, 10),
                         RandomRange<float>(1, 1));
        if (c.parent != nullptr) system.SetParent(&parent);
        system.Update(1.0f);
        RandomRange<Vector> b = box, d = directions;
        for (const Particle& particle : LiveParticles(system)) {
            const Vector p = b.Next(), v = d.Next();
            const D3DXVECTOR3 expectedPoint = c.turns ? D3DXVECTOR3(p.Z(), p.Y(), -p.X()) : p.GetValue();
            const D3DXVECTOR3 expectedVelocity = c.turns ? D3DXVECTOR3(v.Z(), v.Y(), -v.X()) : v.GetValue();
            EXPECT_EQ(particle.m_CPosition, expectedPoint);
            EXPECT_EQ(particle.m_CVelocity, expectedVelocity);
        }
        system.SetParent(nullptr);
        parent.SetScene(nullptr);
    }
}

// Until the fade start (in seconds, not a share of the life) a particle
// keeps its colour; then it moves towards the colour at death by
// (age - fade start) / life, so that a life of 10 with fade start 0.5
// jumps to 0.45 at age 5.
TEST(ParticleColour, MovesTowardsTheColourAtDeathAfterTheFadeStart) {
    const D3DCOLORVALUE death{0.0f, 0.0f, 1.0f, 0.0f};
    struct Case {
        float fadeStart, age, f;
        bool own;
    };
    const Case cases[] = {{0.5f, 4.9f, 0, true}, {0.5f, 5.0f, 0.45f, false}, {0.5f, 9.5f, 0.9f, false},
                          {0.0f, 0.0f, 0.0f, false}, {0.0f, 2.5f, 0.25f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fadeStart << " at " << c.age);
        Particle particle;
        particle.m_fLife = 10.0f;
        particle.m_fAge = c.age;
        particle.m_CColor = {1.0f, 0.5f, 0.0f, 1.0f};
        const float f = (c.age - c.fadeStart) / 10.0f;
        if (!c.own) {
            EXPECT_FLOAT_EQ(f, c.f);
        }
        const DWORD expected = c.own ? Pack(1.0f, 0.5f, 0.0f, 1.0f)
                                     : Pack((0.0f - 1.0f) * f + 1.0f, (0.0f - 0.5f) * f + 0.5f, (1.0f - 0.0f) * f + 0.0f,
                                            (0.0f - 1.0f) * f + 1.0f);
        EXPECT_EQ(vorlak::FadedColour(particle, c.fadeStart, death), expected);
    }
}

// Drawn through the scene's camera: view, projection and the identity as
// world transform, then one point list of the live particles in slot order
// with their faded colours, as point sprites of the particle size; a
// particle that passed its life in this update is freed and not drawn.
TEST_F(BasicSystemTest, DrawsTheLiveParticlesThroughTheScenesCamera) {
    const RandomRange<Vector> box(Vector(-1, -1, 0), Vector(1, 1, 0));
    const RandomRange<Vector> up(Vector(0, 1, 0), Vector(0, 1, 0));
    const RandomRange<Color> colours(Color(1, 0, 0, 1), Color(1, 1, 0, 1));
    PSysBasic system(50, 2.0f, box, up, colours, Color(0, 0, 1, 0), 0.5f, 3.0f, RandomRange<float>(0.75f, 2.0f),
                     RandomRange<float>(1, 1));
    system.SetScene(m_pScene.get());
    system.Update(1.0f);
    system.Update(2.0f);
    m_recorder->Clear();
    Frame([&] { system.Render(2.5f); });

    const std::vector<Particle> live = LiveParticles(system);
    ASSERT_LT(live.size(), 6u) << "some passed their life";
    ASSERT_FALSE(live.empty());
    const auto draws = PointDraws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        const PointVertex& vertex = draws[0][i];
        EXPECT_EQ(vertex.x, live[i].m_CPosition.x);
        EXPECT_EQ(vertex.y, live[i].m_CPosition.y);
        EXPECT_EQ(vertex.z, live[i].m_CPosition.z);
        EXPECT_EQ(vertex.colour, vorlak::FadedColour(live[i], 0.5f, {0, 0, 1, 0}));
    }
    const auto draw = m_recorder->CallsOf("DrawPrimitive").at(0);
    EXPECT_EQ(draw.draw->fvf, vorlak::ParticleSystem::kFVF);
    EXPECT_EQ(draw.draw->streams[0].stride, 16u);
    const auto& states = draw.draw->renderStates;
    EXPECT_EQ(states.at(D3DRS_POINTSPRITEENABLE), 1u);
    EXPECT_EQ(states.at(D3DRS_POINTSCALEENABLE), 1u);
    EXPECT_EQ(states.at(D3DRS_POINTSIZE), std::bit_cast<DWORD>(3.0f));
    EXPECT_EQ(states.at(D3DRS_POINTSCALE_C), std::bit_cast<DWORD>(1.0f));
    EXPECT_EQ(states.at(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(states.at(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(states.at(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(states.at(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(states.at(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(states.at(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(states.at(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    const std::vector<std::string> transforms = Calls({"SetTransform"});
    ASSERT_EQ(transforms.size(), 3u);
    EXPECT_EQ(transforms[0].rfind("SetTransform(2,", 0), 0u) << "the view";
    EXPECT_EQ(transforms[1].rfind("SetTransform(3,", 0), 0u) << "the projection";
    EXPECT_EQ(transforms[2], "SetTransform(256,1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)");
    EXPECT_EQ(std::memcmp(&m_core->GetViewTransform(), m_pCamera->GetViewMatrix(), sizeof(D3DMATRIX)), 0);
    EXPECT_EQ(m_core->m_dwCurrentRenderStates[D3DRS_POINTSPRITEENABLE], 0u);
    EXPECT_EQ(system.GetMaterial()->GetEffectMaterialFlag(), 2) << "the render queue's particle group";
    system.SetScene(nullptr);
}

// The draw's own update at the time of the last update moves nothing and
// emits nothing; particles born with a life below 0 die in it, before they
// are drawn.
TEST_F(BasicSystemTest, TheDrawsUpdateAtTheSameTimeOnlyEndsTheLifeless) {
    const RandomRange<Vector> box{Vector(-1, 0, 0), Vector(1, 0, 0)};
    const RandomRange<Vector> up{Vector(0, 1, 0), Vector(0, 1, 0)};
    const RandomRange<Color> white{Color(1, 1, 1, 1), Color(1, 1, 1, 1)};
    struct Case {
        float life;
        size_t drawn;
    };
    for (const Case c : {Case{5.0f, 6}, Case{-1.0f, 0}}) {
        SCOPED_TRACE(c.life);
        PSysBasic system(10, 4.0f, box, up, white, white.m_min, 0.5f, 2.0f, RandomRange<float>(c.life, c.life),
                         RandomRange<float>(1, 1));
        system.SetScene(m_pScene.get());
        system.Update(1.0f);
        system.Update(1.5f);
        const std::vector<Particle> before = LiveParticles(system);
        m_recorder->Clear();
        Frame([&] { system.Render(1.5f); });
        const auto draws = PointDraws();
        ASSERT_EQ(draws.size(), c.drawn == 0 ? 0u : 1u);
        if (c.drawn == 0) {
            EXPECT_EQ(system.m_CParticles.GetLiveCount(), 0);
        } else {
            ASSERT_EQ(draws[0].size(), c.drawn);
            const std::vector<Particle> after = LiveParticles(system);
            for (size_t i = 0; i < after.size(); ++i) {
                EXPECT_EQ(after[i].m_CPosition, before[i].m_CPosition);
                EXPECT_EQ(after[i].m_fAge, before[i].m_fAge);
                EXPECT_EQ(draws[0][i].y, before[i].m_CPosition.y);
            }
        }
        system.SetScene(nullptr);
    }
}

// Without a scene, or with a scene without a camera, nothing is drawn, the
// spawn position neither; with a camera the position is drawn after the
// particles as one opaque red point from memory, which unbinds stream 0.
TEST_F(BasicSystemTest, DrawsItsSpawnPositionOnlyThroughACamera) {
    auto system = AtRate(10.0f);
    system->m_bRenderPosition = true;
    system->SetPosition(Vector(1.0f, 2.0f, 3.0f));
    vorlak::Scene cameraless;
    for (vorlak::Scene* scene : {static_cast<vorlak::Scene*>(nullptr), &cameraless}) {
        system->SetScene(scene);
        m_recorder->Clear();
        Frame([&] { system->Render(1.0f); });
        EXPECT_TRUE(m_recorder->CallsOf("DrawPrimitive").empty());
        EXPECT_TRUE(m_recorder->CallsOf("DrawPrimitiveUP").empty());
    }
    system->SetScene(m_pScene.get());
    m_recorder->Clear();
    Frame([&] { system->Render(2.0f); });
    EXPECT_EQ(PointDraws().at(0).size(), 20u);
    const auto marker = m_recorder->CallsOf("DrawPrimitiveUP");
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].Text(), "DrawPrimitiveUP(1,1,16)");
    ASSERT_EQ(marker[0].data.size(), sizeof(PointVertex));
    PointVertex vertex;
    std::memcpy(&vertex, marker[0].data.data(), sizeof vertex);
    EXPECT_EQ(vertex.x, 1.0f);
    EXPECT_EQ(vertex.y, 2.0f);
    EXPECT_EQ(vertex.z, 3.0f);
    EXPECT_EQ(vertex.colour, 0xFFFF0000u);
    EXPECT_EQ(m_core->m_pAppliedVertexBuffers[0], nullptr);
    EXPECT_EQ(m_core->m_pCurrentVertexBuffers[0], nullptr);
    EXPECT_EQ(m_core->m_uiAppliedStrides[0], 0u);
    system->SetScene(nullptr);
}

// More live particles than the vertex buffer holds are drawn in batches of
// its size, each locked with DISCARD, the live particles in slot order
// across the free slots between them and across the batches' ends.
TEST_F(BasicSystemTest, DrawsInBatchesOfTheVertexBuffersSize) {
    auto system = AtRate(25.0f, 10);
    system->m_uiCapacity = 25;
    system->AllocateParticles(25);
    system->SetPositionRandom(Vector(5, 5, 5));
    system->SetScene(m_pScene.get());
    system->Update(1.0f);
    ASSERT_EQ(system->m_CParticles.GetLiveCount(), 25);
    m_recorder->Clear();
    Frame([&] { system->Render(1.0f); });
    EXPECT_THAT(Calls({"DrawPrimitive"}),
                testing::ElementsAre("DrawPrimitive(1,0,10)", "DrawPrimitive(1,0,10)", "DrawPrimitive(1,0,5)"));
    for (const auto& lock : m_recorder->CallsOf("Lock")) EXPECT_EQ(lock.args.at(3).integer, D3DLOCK_DISCARD);

    for (const uint32_t slot : {3u, 4u, 12u}) system->m_CParticles.Delete(slot);
    m_recorder->Clear();
    Frame([&] { system->Render(1.0f); });
    std::vector<D3DXVECTOR3> drawn;
    for (const auto& draw : PointDraws())
        for (const vorlak::PointVertex& v : draw) drawn.emplace_back(v.x, v.y, v.z);
    std::vector<D3DXVECTOR3> live;
    for (const Particle& particle : LiveParticles(*system)) live.push_back(particle.m_CPosition);
    EXPECT_EQ(PointDraws().size(), 3u);
    EXPECT_EQ(drawn, live);
    system->SetScene(nullptr);
}

// The capacity is held to 1 to 1,048,576 particles, with one error line
// when it is not, and the buffer's size follows it; a capacity of 0 given
// to the pool directly keeps the buffer and emits nothing.
TEST_F(BasicSystemTest, HoldsItsCapacityToItsBounds) {
    struct Case {
        uint32_t requested, taken;
        bool logged;
    };
    const Case cases[] = {{0, 1, true}, {5, 5, false}, {1048576, 1048576, false}, {1048577, 1048576, true},
                          {0xFFFFFFFFu, 1048576, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        DiagnosticsCapture log;
        auto system = AtRate(10.0f, 3);
        m_recorder->Clear();
        EXPECT_EQ(system->SetCapacity(c.requested), c.taken);
        EXPECT_EQ(system->m_uiCapacity, c.taken);
        EXPECT_EQ(system->m_CParticles.GetCapacity(), static_cast<int32_t>(c.taken));
        EXPECT_EQ(Calls({"CreateVertexBuffer"}).at(0).rfind("CreateVertexBuffer(" + std::to_string(c.taken * 16) + ",", 0),
                  0u);
        EXPECT_EQ(log.Errors(), c.logged ? "[vorlak][particles]: A capacity of " + std::to_string(c.requested) +
                                               " particles is outside 1 to 1048576; " + std::to_string(c.taken) +
                                               " is used.\r\n"
                                         : "");
    }

    auto system = AtRate(10.0f, 3);
    IDirect3DVertexBuffer9* buffer = system->m_pVertexBuffer.get();
    system->m_uiCapacity = 0;
    system->AllocateParticles(0);
    system->CreateVertexBuffer();
    EXPECT_EQ(system->m_pVertexBuffer.get(), buffer);
    system->SetScene(m_pScene.get());
    m_recorder->Clear();
    Frame([&] { system->Render(1.0f); });
    EXPECT_EQ(system->m_CParticles.GetLiveCount(), 0);
    EXPECT_TRUE(PointDraws().empty() || PointDraws()[0].empty());
    system->SetScene(nullptr);
}

// A vertex buffer the device refused leaves the system without one: it
// emits and ages, and draws nothing.
TEST_F(BasicSystemTest, WithoutAVertexBufferDrawsNothing) {
    m_recorder->FailCall("CreateVertexBuffer", 2, D3DERR_OUTOFVIDEOMEMORY);
    auto system = AtRate(10.0f);
    ASSERT_EQ(system->m_pVertexBuffer, nullptr);
    EXPECT_EQ(m_core->m_hrLastResult, D3DERR_OUTOFVIDEOMEMORY);
    system->SetScene(m_pScene.get());
    m_recorder->Clear();
    Frame([&] { system->Render(1.0f); });
    EXPECT_EQ(system->m_CParticles.GetLiveCount(), 10);
    EXPECT_TRUE(m_recorder->CallsOf("Lock").empty());
    EXPECT_TRUE(m_recorder->CallsOf("DrawPrimitive").empty());
    system->SetScene(nullptr);
}

// Setting the spawn position or its spread starts the spawn box's
// generator afresh: the same positions follow each such call.
TEST_F(BasicSystemTest, SettingTheSpawnBoxStartsItsSequenceAfresh) {
    auto system = AtRate(1.0f);
    system->SetPositionRandom(Vector(1.0f, 2.0f, 3.0f));
    system->SetPosition(Vector(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(system->m_CSpawnBox.m_min.GetValue(), D3DXVECTOR3(4.0f, -2.0f, -3.0f));
    EXPECT_EQ(system->m_CSpawnBox.m_max.GetValue(), D3DXVECTOR3(6.0f, 2.0f, 3.0f));
    const Vector first = system->m_CSpawnBox.Next();
    system->m_CSpawnBox.Next();
    system->SetPositionRandom(Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(system->m_CSpawnBox.m_uState, vorlak::kRandomSeed);
    EXPECT_EQ(system->m_CSpawnBox.Next().GetValue(), first.GetValue());

    system->SetDirectionRandom(Vector(0.5f, 0.0f, 0.0f));
    system->SetDirection(Vector(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(system->m_CDirectionRange.m_min.GetValue(), D3DXVECTOR3(-0.5f, 1.0f, 0.0f));
    EXPECT_EQ(system->m_CDirectionRange.m_max.GetValue(), D3DXVECTOR3(0.5f, 1.0f, 0.0f));
}

class ParticleTextureTest : public BasicSystemTest {
protected:
    void TearDown() override {
        RemoveAllTextures();
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(
            nullptr, Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
        BasicSystemTest::TearDown();
    }
    std::vector<uint8_t> m_archive;
};

// The texture goes to the first layer of the drawing pass; the same name
// again loads nothing, a missing one is logged and changes nothing, and an
// alpha map combines with it into a texture of both names.
TEST_F(ParticleTextureTest, TexturesAndAlphaMapsGoToTheDrawingPass) {
    ServeFromArchive<std::vector<uint8_t>>(
        {{"spark.png", Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, 0xFFFF8000))},
         {"mask.png", Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, 0xFF808080))}},
        m_archive);
    auto system = AtRate(1.0f);
    vorlak::ShaderStage* stage = system->GetStage();
    ASSERT_NE(stage, nullptr);
    system->SetAlphaMap("");
    EXPECT_EQ(stage->GetLayerCount(), 0);
    system->SetTexture("spark.png");
    EXPECT_EQ(stage->GetTextureName(0), Kabelwurm::Data::CKWString("spark.png"));
    EXPECT_NE(stage->GetTexture(0), nullptr);
    m_recorder->Clear();
    system->SetTexture("SPARK.png");
    EXPECT_TRUE(m_recorder->Calls().empty()) << "the same name loads nothing";

    DiagnosticsCapture log;
    system->SetTexture("missing.png");
    EXPECT_THAT(log.Errors(), testing::HasSubstr("missing.png"));
    EXPECT_EQ(system->m_CTextureName, Kabelwurm::Data::CKWString("spark.png"));

    system->SetAlphaMap("mask.png");
    EXPECT_EQ(stage->GetTextureName(0), Kabelwurm::Data::CKWString("mask.pngspark.png_AUTOGENALPHA"));
    EXPECT_EQ(system->m_CAlphaMapName, Kabelwurm::Data::CKWString("mask.png"));
    EXPECT_TRUE(vorlak::TextureManager::Instance()->Contains("mask.pngspark.png_AUTOGENALPHA"));
}

}  // namespace
