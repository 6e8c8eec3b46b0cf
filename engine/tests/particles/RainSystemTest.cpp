#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "particles/PSysRain.h"

// Rain and splashes on the recording device: their quad buffers, the drops
// falling from the emission plane and dying at the ground, the splashes
// they start, the streaks facing the camera and the splash quads growing
// and fading.

namespace {

using vorlak::Color;
using vorlak::CollisionPlane;
using vorlak::Particle;
using vorlak::PSysRain;
using vorlak::PSysSplash;
using vorlak::QuadVertex;
using vorlak::RandomRange;
using vorlak::Vector;

class RainSystemTest : public ParticleTest {
protected:
    // The indices last unlocked in the index buffer.
    std::vector<WORD> Indices(IDirect3DIndexBuffer9* buffer) const {
        std::vector<WORD> indices;
        for (const auto& call : m_recorder->CallsOf("Unlock"))
            if (call.args[0].integer == plat::d3d9::ObjectIdOf(buffer)) {
                indices.resize(call.data.size() / sizeof(WORD));
                std::memcpy(indices.data(), call.data.data(), indices.size() * sizeof(WORD));
            }
        return indices;
    }
};

// Capacity / 100 × 20 quads, at most 16384 (their vertices must be reached
// by 16-bit indices), none below 100 particles; the rain's indices are
// written once, two triangles a quad.
TEST_F(RainSystemTest, MakesItsQuadBuffersFromItsCapacity) {
    struct Case {
        uint32_t capacity, quads;
    };
    for (const Case c : {Case{1000, 200}, Case{1050, 200}, Case{99, 0}, Case{1048576, 16384}}) {
        SCOPED_TRACE(c.capacity);
        PSysRain rain;
        m_recorder->Clear();
        rain.SetCapacity(c.capacity);
        EXPECT_EQ(rain.m_uiVertexCount, c.quads);
        if (c.quads == 0) {
            EXPECT_EQ(rain.m_pVertexBuffer, nullptr);
            EXPECT_EQ(rain.m_pIndexBuffer, nullptr);
            EXPECT_TRUE(m_recorder->CallsOf("CreateVertexBuffer").empty());
            continue;
        }
        EXPECT_EQ(Calls({"CreateVertexBuffer"}).at(0), "CreateVertexBuffer(" + std::to_string(c.quads * 96) + ",520,322,0)");
        EXPECT_EQ(Calls({"CreateIndexBuffer"}).at(0), "CreateIndexBuffer(" + std::to_string(c.quads * 12) + ",520,101,0)");
        const std::vector<WORD> indices = Indices(rain.m_pIndexBuffer);
        ASSERT_EQ(indices.size(), c.quads * 6);
        EXPECT_THAT(std::vector<WORD>(indices.begin(), indices.begin() + 12),
                    testing::ElementsAre(0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7));
        EXPECT_EQ(indices.back(), c.quads * 4 - 1);
    }
}

// Drops start on the emission plane at the two radius samples, fall along
// its normal at the emission speed and die at the ground, exactly at its
// height too; with splashes on each drop reaching the ground starts a
// splash there, sized between 0.1 and the particle size by the splash
// system's own generator.
TEST_F(RainSystemTest, DropsFallToTheGroundAndSplashThere) {
    PSysRain rain;
    EXPECT_EQ(rain.m_CStartColor.m_min.Pack(), 0xFFD9E2FBu);
    rain.m_fEmissionRate = 4.0f;
    rain.m_fEmissionSpeed = 4.0f;
    rain.m_CEmissionPlane.m_CPoint.Y() = 2.0f;
    rain.m_CGroundPlane.m_CPoint.Y() = 0.0f;
    rain.m_CEmissionRadius = RandomRange<float>(-1.0f, 3.0f);
    rain.m_fParticleSize = 2.0f;
    rain.SetSplashEnabled(true);
    PSysSplash* splash = rain.GetSplashSystem();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->m_CParticles.GetCapacity(), 100);
    EXPECT_EQ(splash->m_CCollisionPlane.m_fHeight, 0.0f);
    EXPECT_TRUE(splash->m_bScale);
    EXPECT_EQ(splash->m_fEndSizeFactor, 6.0f);
    EXPECT_EQ(splash->m_fParticleSize, 0.5f);
    EXPECT_EQ(splash->m_CLife.m_min, 0.3f);
    EXPECT_EQ(splash->m_CLife.m_max, 1.0f);
    // Long enough to outlive the update that starts them (the rain updates
    // its splashes after its drops).
    splash->m_CLife = RandomRange<float>(2.0f, 2.0f);

    rain.Update(0.5f);
    RandomRange<float> radius(-1.0f, 3.0f);
    std::vector<D3DXVECTOR3> starts;
    for (const Particle& drop : LiveParticles(rain)) {
        const float r1 = radius.Next();
        const float r2 = radius.Next();
        starts.push_back({r2, 2.0f, r1});
        EXPECT_EQ(drop.m_CPosition, starts.back());
        EXPECT_EQ(drop.m_CVelocity, D3DXVECTOR3(0.0f, -4.0f, 0.0f));
        EXPECT_EQ(drop.m_CColor.b, rain.m_CStartColor.m_min.b);
    }
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(splash->m_CParticles.GetLiveCount(), 0);

    // Half a second later they are exactly on the ground: they die and
    // splash; the two new drops are in the air.
    rain.Update(1.0f);
    EXPECT_EQ(rain.m_CParticles.GetLiveCount(), 2);
    const std::vector<Particle> splashes = LiveParticles(*splash);
    ASSERT_EQ(splashes.size(), 2u);
    uint32_t sizes = vorlak::kRandomSeed;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(splashes[i].m_CPosition, D3DXVECTOR3(starts[i].x, 0.0f, starts[i].z));
        EXPECT_EQ(splashes[i].m_fSize, vorlak::RandomBetween(sizes, 0.1f, 2.0f));
    }

    // Off, the drops vanish at the ground without splashing.
    rain.SetSplashEnabled(false);
    rain.Update(1.5f);
    EXPECT_EQ(rain.GetSplashSystem(), splash);
    EXPECT_EQ(splash->m_CParticles.GetLiveCount(), 2);
}

// The splash system is made at the first switching on, with the sizes and
// maps set by then.
TEST_F(RainSystemTest, MakesItsSplashesWhenTheyAreFirstSwitchedOn) {
    PSysRain rain;
    rain.SetCapacity(300);
    rain.Update(1.0f);
    EXPECT_EQ(rain.GetSplashSystem(), nullptr);
    rain.m_fSplashStartSize = 0.25f;
    rain.m_fSplashEndSize = 3.0f;
    rain.m_CGroundPlane.m_CPoint.Y() = -2.0f;
    rain.SetSplashEnabled(true);
    ASSERT_NE(rain.GetSplashSystem(), nullptr);
    EXPECT_EQ(rain.GetSplashSystem()->m_fParticleSize, 0.25f);
    EXPECT_EQ(rain.GetSplashSystem()->m_fEndSizeFactor, 3.0f);
    EXPECT_EQ(rain.GetSplashSystem()->m_CCollisionPlane.m_fHeight, -2.0f);
    EXPECT_EQ(rain.GetSplashSystem()->m_uiCapacity, 300u);
}

// The streaks face the camera: the head is the drop's position widened by
// the camera's right and up times the head width, the tail its position
// back along the velocity times the trail length widened by the tail width.
TEST_F(RainSystemTest, DrawsStreaksFacingTheCamera) {
    Placed parent;
    parent.SetScene(m_pScene.get());
    PSysRain rain;
    rain.m_fEmissionRate = 2.0f;
    rain.m_fTrailLength = 0.5f;
    rain.Update(1.0f);
    m_recorder->Clear();
    Frame([&] { rain.Render(1.0f); });
    EXPECT_TRUE(m_recorder->CallsOf("DrawIndexedPrimitive").empty()) << "a rain without a parent";

    rain.SetParent(&parent);
    m_recorder->Clear();
    Frame([&] { rain.Render(1.0f); });
    EXPECT_THAT(Calls({"DrawIndexedPrimitive"}), testing::ElementsAre("DrawIndexedPrimitive(4,0,0,8,0,4)"));
    const auto draws = QuadDraws();
    ASSERT_EQ(draws.size(), 1u);
    const vorlak::Matrix& view = *m_pCamera->GetViewMatrix();
    const std::vector<Particle> drops = LiveParticles(rain);
    for (size_t i = 0; i < drops.size(); ++i) {
        const D3DXVECTOR3& p = drops[i].m_CPosition;
        const D3DXVECTOR3& v = drops[i].m_CVelocity;
        const float tail[3] = {p.x - v.x * 0.5f, p.y - v.y * 0.5f, p.z - v.z * 0.5f};
        const float right[3] = {view._11, view._21, view._31}, up[3] = {view._12, view._22, view._32};
        const float head[3] = {p.x, p.y, p.z};
        const struct {
            const float* at;
            float width, r, u, texU, texV;
        } corners[4] = {{head, 0.04f, -1, -1, 0, 0}, {head, 0.04f, 1, -1, 1, 0}, {tail, 0.03f, -1, 1, 0, 1},
                        {tail, 0.03f, 1, 1, 1, 1}};
        for (int k = 0; k < 4; ++k) {
            const QuadVertex& vertex = draws[0][i * 4 + static_cast<size_t>(k)];
            const auto& c = corners[k];
            const float* axis = &vertex.x;
            for (int a = 0; a < 3; ++a)
                EXPECT_EQ(axis[a], c.at[a] + c.r * (right[a] * c.width) + c.u * (up[a] * c.width)) << i << k << a;
            EXPECT_EQ(vertex.colour, 0xFFD9E2FBu);
            EXPECT_EQ(vertex.u, c.texU);
            EXPECT_EQ(vertex.v, c.texV);
        }
    }
    const auto draw = m_recorder->CallsOf("DrawIndexedPrimitive").at(0);
    EXPECT_EQ(draw.draw->fvf, PSysRain::kQuadFVF);
    EXPECT_EQ(draw.draw->streams[0].stride, 24u);
    const auto& states = draw.draw->renderStates;
    EXPECT_EQ(states.count(D3DRS_ZENABLE), 0u) << "on, as by default";
    EXPECT_EQ(states.at(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(states.count(D3DRS_POINTSPRITEENABLE), 0u) << "off, as by default";
    rain.SetParent(nullptr);
    parent.SetScene(nullptr);
}

// A rain below 100 particles has no quads to draw with: it draws nothing.
TEST_F(RainSystemTest, BelowAHundredParticlesDrawsNothing) {
    Placed parent;
    parent.SetScene(m_pScene.get());
    PSysRain rain;
    rain.SetCapacity(50);
    rain.SetParent(&parent);
    rain.m_fEmissionRate = 10.0f;
    rain.Update(1.0f);
    m_recorder->Clear();
    Frame([&] { rain.Render(1.0f); });
    EXPECT_EQ(rain.m_CParticles.GetLiveCount(), 10);
    EXPECT_TRUE(m_recorder->CallsOf("Lock").empty());
    EXPECT_TRUE(m_recorder->CallsOf("DrawIndexedPrimitive").empty());
    rain.SetParent(nullptr);
    parent.SetScene(nullptr);
}

// Splash quads lie in the collision plane, grow from their size to the end
// size factor times it over their life and fade with the life left, their
// alpha never below 25; a plane of no known axis gives quads of no size.
// More splashes than a batch holds are drawn in batches, each writing its
// own indices.
TEST_F(RainSystemTest, SplashesGrowAndFadeInTheirPlane) {
    struct Case {
        int32_t kind;
        D3DXVECTOR3 a, b;
    };
    const Case cases[] = {{CollisionPlane::kAxisX, {0, 1, 0}, {0, 0, 1}},
                          {CollisionPlane::kAxisY, {1, 0, 0}, {0, 0, 1}},
                          {CollisionPlane::kAxisZ, {1, 0, 0}, {0, 1, 0}},
                          {3, {0, 0, 0}, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PSysSplash splash;
        splash.m_CCollisionPlane.m_iKind = c.kind;
        splash.m_bScale = true;
        splash.m_fEndSizeFactor = 6.0f;
        splash.m_CLife = RandomRange<float>(1.0f, 1.0f);
        // Three splashes, of ages 0.95, 0.5 and 0.
        for (float step : {0.45f, 0.5f, 0.0f}) {
            splash.Emit(Vector(1.0f, 2.0f, 3.0f), 0.5f);
            splash.Update(step);
            splash.m_fLastUpdateTime = 0.0f;
        }
        std::vector<Particle> live = LiveParticles(splash);
        ASSERT_EQ(live.size(), 3u);
        m_recorder->Clear();
        Frame([&] { splash.Render(0.0f); });
        const auto draws = QuadDraws();
        ASSERT_EQ(draws.size(), 1u);
        for (size_t i = 0; i < live.size(); ++i) {
            const float left = (live[i].m_fLife - live[i].m_fAge) / live[i].m_fLife;
            const float g = 5.0f * (1.0f - left) + 1.0f;
            const DWORD alpha = static_cast<DWORD>(std::max(left, 0.1f) * 255.0f);
            const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                const QuadVertex& vertex = draws[0][i * 4 + static_cast<size_t>(k)];
                const float* axis = &vertex.x;
                const float p[3] = {1, 2, 3}, a[3] = {c.a.x, c.a.y, c.a.z}, b[3] = {c.b.x, c.b.y, c.b.z};
                for (int d = 0; d < 3; ++d)
                    EXPECT_EQ(axis[d], p[d] + signs[k][0] * (a[d] * 0.5f * g) + signs[k][1] * (b[d] * 0.5f * g));
                EXPECT_EQ(vertex.colour >> 24, alpha);
                EXPECT_EQ(vertex.colour & 0xFFFFFF, 0xFFFFFFu);
            }
        }
        EXPECT_EQ(draws[0][0].colour >> 24, 25u) << "the oldest keeps alpha 25";
    }

    PSysSplash many;
    many.m_fEmissionRate = 50.0f;
    many.m_bSelfEmission = true;
    many.Update(1.0f);
    ASSERT_EQ(many.m_CParticles.GetLiveCount(), 50);
    many.m_uiVertexCount = 20;
    m_recorder->Clear();
    Frame([&] { many.Render(1.0f); });
    EXPECT_THAT(Calls({"DrawIndexedPrimitive"}),
                testing::ElementsAre("DrawIndexedPrimitive(4,0,0,80,0,40)", "DrawIndexedPrimitive(4,0,0,80,0,40)",
                                     "DrawIndexedPrimitive(4,0,0,40,0,20)"));
    const std::vector<WORD> indices = Indices(many.m_pIndexBuffer);
    EXPECT_THAT(std::vector<WORD>(indices.begin(), indices.begin() + 12),
                testing::ElementsAre(0, 3, 1, 1, 3, 2, 4, 7, 5, 5, 7, 6));
}

}  // namespace
