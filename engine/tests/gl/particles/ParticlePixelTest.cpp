#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "GlCoreTestSupport.h"
#include "particles/PSysBasic.h"
#include "particles/PSysRain.h"
#include "particles/PSysSmoke.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

// Particle systems drawn on the real device (GL on llvmpipe) through their
// scene's camera: point sprites, rain streaks, splashes and smoke puffs land
// on the pixels that the camera's geometry, worked out here, says, in their
// colours.

namespace {

using vorlak::Color;
using vorlak::RandomRange;
using vorlak::Vector;

constexpr float kAspect = 1.6f;
constexpr double kFieldOfView = 0.8;
constexpr double kEye = -10.0;

// A scene object in the scene, for the systems that draw only below a
// parent.
class Parent : public vorlak::SceneObject {};

// Where a point shows for the camera at (0, 0, -10) looking at the origin:
// its x and y divided by its depth, scaled by 1 / tan(fov / 2) (y by the
// aspect too), Direct3D's pixel i centred at screen coordinate i.
void PixelOf(const D3DXVECTOR3& point, double& px, double& py) {
    const double c = 1.0 / std::tan(kFieldOfView / 2);
    const double depth = point.z - kEye;
    px = (point.x * c / depth + 1) / 2 * kWidth;
    py = (1 - point.y * c * kAspect / depth) / 2 * kHeight;
}

class ParticlePixelTest : public GlCoreTest {
protected:
    ParticlePixelTest() : GlCoreTest(vorlak::Core::Instance()) {}
    void SetUp() override {
        GlCoreTest::SetUp();
        ChooseSettings(kWidth, kHeight);
        m_core->m_fDisplayAspect = kAspect;
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        ASSERT_EQ(m_core->m_uiViewportHeight, kHeight);
        m_pScene = std::make_unique<vorlak::Scene>();
        vorlak::Camera* camera = m_pScene->AddCamera(std::make_unique<vorlak::Camera>("Camera", 35));
        camera->SetAspect(kAspect);
        camera->SetNear(1.0f);
        camera->SetPosition(Vector(0.0f, 0.0f, static_cast<float>(kEye)));
        camera->SetTarget(Vector(0.0f, 0.0f, 0.0f));
        camera->Update(0.0f);
        m_parent.SetScene(m_pScene.get());
    }
    void TearDown() override {
        m_parent.SetScene(nullptr);
        m_pScene.reset();
        GlCoreTest::TearDown();
    }

    static DWORD At(const std::vector<DWORD>& pixels, double x, double y) {
        return pixels.at(static_cast<size_t>(std::lround(y)) * kWidth + static_cast<size_t>(std::lround(x))) |
               0xFF000000;
    }

    std::unique_ptr<vorlak::Scene> m_pScene;
    Parent m_parent;
};

// Opaque point sprites of 0.4 units, 100 × 0.4 / 10 = 4 pixels across at
// depth 10, each in its own colour at the pixel its position projects to.
TEST_F(ParticlePixelTest, PointSpritesShowAtTheirProjectedPositions) {
    const RandomRange<Vector> box{Vector(-3.0f, -1.5f, 0.0f), Vector(3.0f, 1.5f, 0.0f)};
    const RandomRange<Vector> still{Vector(), Vector()};
    const RandomRange<Color> colours{Color(1, 0, 0, 1), Color(0, 1, 1, 1)};
    vorlak::PSysBasic system(10, 5.0f, box, still, colours, Color(0, 0, 0, 1), 100.0f, 0.4f,
                             RandomRange<float>(10, 10), RandomRange<float>(1, 1));
    system.SetScene(m_pScene.get());
    system.Update(1.0f);
    const std::vector<DWORD> pixels = Frame([&] { system.Render(1.0f); });
    ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
    std::vector<std::pair<double, double>> centres;
    for (uint32_t slot = 0; slot < 10; ++slot) {
        if (!system.m_CParticles.IsUsed(slot)) continue;
        const vorlak::Particle& particle = system.m_CParticles[slot];
        double px = 0, py = 0;
        PixelOf(particle.m_CPosition, px, py);
        for (const auto& [x, y] : centres) ASSERT_GT(std::hypot(x - px, y - py), 6.0) << "sprites apart";
        centres.emplace_back(px, py);
        const D3DCOLORVALUE& c = particle.m_CColor;
        EXPECT_EQ(At(pixels, px, py), Color::PackChannels(c.r, c.g, c.b, 1.0f)) << px << "," << py;
        EXPECT_EQ(At(pixels, px + 4, py), 0xFF000000u) << "beyond the sprite";
    }
    EXPECT_EQ(centres.size(), 5u);
    system.SetScene(nullptr);
}

// A drop at (0, 0.2, 0) falling at 6 with a trail of 0.15 draws a streak
// up to (0, 1.1, 0), 0.4 units wide: light blue along it, black beside it
// and above it.
TEST_F(ParticlePixelTest, RainStreaksReachBackAlongTheirFall) {
    vorlak::PSysRain rain;
    rain.SetParent(&m_parent);
    rain.m_CEmissionPlane.m_CPoint.Y() = 0.2f;
    rain.m_CEmissionRadius = RandomRange<float>(0.0f, 0.0f);
    rain.m_fHeadWidth = rain.m_fTailWidth = 0.2f;
    rain.m_fTrailLength = 0.15f;
    rain.m_fEmissionRate = 1.0f;
    rain.Update(1.0f);
    ASSERT_EQ(rain.m_CParticles.GetLiveCount(), 1);
    const std::vector<DWORD> pixels = Frame([&] { rain.Render(1.0f); });
    ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
    for (const float y : {0.3f, 0.65f, 1.0f}) {
        double px = 0, py = 0;
        PixelOf({0.0f, y, 0.0f}, px, py);
        EXPECT_EQ(At(pixels, px, py), 0xFFD9E2FBu) << y;
        EXPECT_EQ(At(pixels, px + 6, py), 0xFF000000u) << y;
    }
    double px = 0, py = 0;
    PixelOf({0.0f, 1.3f, 0.0f}, px, py);
    EXPECT_EQ(At(pixels, px, py), 0xFF000000u) << "above the tail";
    rain.SetParent(nullptr);
}

// Puffs blend over black with their alpha: grey 1 at age 0 and z = 0 shows
// 0.33 of white, at z = 10 three quarters of that.
TEST_F(ParticlePixelTest, SmokePuffsBlendWithTheirAlpha) {
    vorlak::PSysSmoke smoke;
    smoke.SetParent(&m_parent);
    smoke.m_fParticleSize = 0.6f;
    const auto puff = [](D3DXVECTOR3 position) {
        vorlak::SmokeParticle p{};
        p.position = position;
        p.brightness = 1.0f;
        return p;
    };
    smoke.m_CEmitter.m_CPuffs = {puff({-2.0f, 0.0f, 0.0f}), puff({2.0f, 0.0f, 10.0f})};
    const std::vector<DWORD> pixels = Frame([&] { smoke.Render(0.0f); });
    ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
    struct Probe {
        D3DXVECTOR3 at;
        double alpha;
    };
    for (const Probe& p : {Probe{{-2.0f, 0.0f, 0.0f}, 0.33}, Probe{{2.0f, 0.0f, 10.0f}, 0.33 * 30.0 / 40.0}}) {
        double px = 0, py = 0;
        PixelOf(p.at, px, py);
        const DWORD pixel = At(pixels, px, py);
        for (const int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>(pixel >> shift & 0xFF), 255 * p.alpha, 2.0);
    }
    EXPECT_EQ(At(pixels, 80, 20), 0xFF000000u);
    smoke.SetParent(nullptr);
}

// A splash in the plane z = 0 (facing the camera), of size 1 and at the
// start of its life, covers the square from (-0.5, -0.5) to (1.5, 1.5)
// around its centre (0.5, 0.5, 0) in its colour, drawn through the view
// and projection in force: its two triangles fill the square, and nothing
// beyond it is drawn.
TEST_F(ParticlePixelTest, SplashesFillTheirSquareInTheirPlane) {
    vorlak::PSysSplash splash;
    splash.m_CCollisionPlane.m_iKind = vorlak::CollisionPlane::kAxisZ;
    splash.m_CStartColor = RandomRange<Color>(Color(1, 0.5f, 0, 1), Color(1, 0.5f, 0, 1));
    splash.Emit(Vector(0.5f, 0.5f, 0.0f), 1.0f);
    vorlak::Camera* camera = m_pScene->GetCurrentCamera();
    m_core->SetViewTransform(*camera->GetViewMatrix());
    m_core->SetProjectionTransform(*camera->GetProjectionMatrix());
    const std::vector<DWORD> pixels = Frame([&] { splash.Render(0.0f); });
    ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
    const DWORD orange = Color::PackChannels(1, 0.5f, 0, 1);
    for (const float x : {-0.4f, 0.5f, 1.4f})
        for (const float y : {-0.4f, 0.5f, 1.4f}) {
            double px = 0, py = 0;
            PixelOf({x, y, 0.0f}, px, py);
            EXPECT_EQ(At(pixels, px, py), orange) << x << "," << y;
        }
    for (const D3DXVECTOR3& outside : {D3DXVECTOR3(-0.7f, 0.5f, 0), D3DXVECTOR3(1.7f, 0.5f, 0), D3DXVECTOR3(0.5f, 1.7f, 0),
                                       D3DXVECTOR3(0.5f, -0.7f, 0)}) {
        double px = 0, py = 0;
        PixelOf(outside, px, py);
        EXPECT_EQ(At(pixels, px, py), 0xFF000000u) << outside.x << "," << outside.y;
    }
}

}  // namespace
