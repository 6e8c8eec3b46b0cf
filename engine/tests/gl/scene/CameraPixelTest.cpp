#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GlCoreTestSupport.h"
#include "core/Vector.h"
#include "scene/Camera.h"

// A camera's view and projection on the real device (GL on llvmpipe): a
// small quad around a point lands on the pixel that the camera's geometry,
// worked out here, says.

namespace {

constexpr UINT kCameraSize = 64;
constexpr DWORD kColour = 0xFF20E040;

struct ColouredVertex {
    float x, y, z;
    DWORD colour;
};

struct V3 {
    double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Unit(V3 a) {
    const double l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// Where a point shows on the screen for an eye looking at a target with up
// y, a horizontal field of view and an aspect: its coordinates along the
// camera's axes, divided by the depth and scaled by 1 / tan(fov / 2).
void ExpectedPixel(V3 point, V3 eye, V3 target, double fieldOfView, double aspect, double& px, double& py) {
    const V3 z = Unit(Sub(target, eye));
    const V3 x = Unit(Cross({0, 1, 0}, z));
    const V3 y = Cross(z, x);
    const V3 d = Sub(point, eye);
    const double c = 1.0 / std::tan(fieldOfView / 2);
    const double ndcX = Dot(d, x) * c / Dot(d, z);
    const double ndcY = Dot(d, y) * c * aspect / Dot(d, z);
    px = (ndcX + 1) / 2 * kCameraSize;
    py = (1 - ndcY) / 2 * kCameraSize;
}

class CameraPixelTest : public GlCoreTest {};

TEST_F(CameraPixelTest, APointSeenByTheCameraLandsOnItsPixel) {
    ChooseSettings(kCameraSize, kCameraSize);
    // The picture aspect: no letterbox bars in the back buffer.
    m_core->m_fDisplayAspect = vorlak::Core::kPictureAspect;
    ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
    ASSERT_EQ(m_core->m_uiViewportHeight, kCameraSize);
    ASSERT_EQ(m_core->m_uiViewportWidth, kCameraSize);
    IDirect3DDevice9* device = m_core->m_pDevice;

    const struct {
        V3 eye, target, point;
        double aspect;
    } cases[] = {
        {{0, 0, -10}, {0, 0, 0}, {0, 0, 0}, 1.0},
        {{1, 2, -8}, {0, 0, 0}, {1.5, -0.8, 1}, 1.25},
        {{-6, 3, 4}, {0, 1, 0}, {-0.5, 1.8, 1.2}, 0.8},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.point.x << "," << test.point.y << "," << test.point.z);
        vorlak::Camera camera("Probe", 32);
        camera.SetAspect(static_cast<float>(test.aspect));
        camera.SetNear(1.0f);
        camera.SetFar(100.0f);
        const auto f = [](double v) { return static_cast<float>(v); };
        camera.SetPosition(vorlak::Vector(f(test.eye.x), f(test.eye.y), f(test.eye.z)));
        camera.SetTarget(vorlak::Vector(f(test.target.x), f(test.target.y), f(test.target.z)));
        camera.Update(0.0f);

        // A quad of 0.4 units a side around the point, facing the eye: a few
        // pixels across.
        const V3 z = Unit(Sub(test.target, test.eye));
        const V3 x = Unit(Cross({0, 1, 0}, z));
        const V3 y = Cross(z, x);
        std::vector<ColouredVertex> quad;
        for (const auto& [sx, sy] : {std::pair{-1, -1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{1, 1}}) {
            const double h = 0.2;
            quad.push_back({f(test.point.x + h * (sx * x.x + sy * y.x)), f(test.point.y + h * (sx * x.y + sy * y.y)),
                            f(test.point.z + h * (sx * x.z + sy * y.z)), kColour});
        }

        m_core->KWBeginRender(false);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
        m_core->SetWorldTransform(vorlak::Matrix());
        m_core->SetViewTransform(*camera.GetViewMatrix());
        m_core->SetProjectionTransform(*camera.GetProjectionMatrix());
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(ColouredVertex)), S_OK);
        m_core->EndRender(nullptr, false);

        double px = 0, py = 0;
        ExpectedPixel(test.point, test.eye, test.target, 0.8, test.aspect, px, py);
        ASSERT_GT(px, 4);
        ASSERT_LT(px, kCameraSize - 5);
        ASSERT_GT(py, 4);
        ASSERT_LT(py, kCameraSize - 5);
        const std::vector<DWORD> pixels = ReadBackBuffer(device);
        ASSERT_EQ(pixels.size(), size_t{kCameraSize} * kCameraSize);
        // The coloured pixels are centred on the point; Direct3D 9 puts the
        // centre of pixel i at screen coordinate i.
        double sumX = 0, sumY = 0;
        int count = 0;
        for (UINT iy = 0; iy < kCameraSize; ++iy)
            for (UINT ix = 0; ix < kCameraSize; ++ix)
                if ((pixels[iy * kCameraSize + ix] | 0xFF000000) == kColour) {
                    sumX += ix;
                    sumY += iy;
                    ++count;
                }
        ASSERT_GE(count, 4);
        ASSERT_LE(count, 64);
        EXPECT_NEAR(sumX / count, px, 0.6);
        EXPECT_NEAR(sumY / count, py, 0.6);
    }
}

}  // namespace
