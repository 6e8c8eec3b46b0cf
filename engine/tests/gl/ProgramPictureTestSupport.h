#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "GlCoreTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "core/EngineMath.h"
#include "resources/ShaderManager.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"

// Pictures of triangles drawn on the real device (GL on llvmpipe) through a
// built-in lighting program that gives every vertex the emissive colour
// alone, checked against the same triangles projected on the CPU at the
// pixels that lie clearly inside or outside them.

// A point on the screen, in pixels.
struct ScreenPoint {
    float x, y;
};

// A square device of kSize pixels with the built-in programs and a camera
// at (0, 2, -10) looking at (0, 2, 0).
class ProgramPictureTest : public GlCoreTest {
protected:
    static constexpr UINT kSize = 64;
    // The colour the programs give every vertex: the emissive term alone.
    static constexpr float kEmissive[4] = {1.0f, 0.25f, 0.0f, 1.0f};
    static constexpr DWORD kDrawn = 0xFFFF4000;

    ProgramPictureTest() : GlCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        GlCoreTest::SetUp();
        ChooseSettings(kSize, kSize);
        m_core->m_fDisplayAspect = vorlak::Core::kPictureAspect;
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        ASSERT_EQ(m_core->m_uiViewportHeight, kSize);
        // The caches know what the device holds, as after the engine's start.
        m_core->SetDefaultStates();
        m_shaders.CreateShaders(vorlak::ShaderManager::BuildShaderTable(), {});
        m_camera.SetAspect(1.0f);
        Look(vorlak::Vector(0, 2, -10), vorlak::Vector(0, 2, 0));
    }
    void TearDown() override {
        m_shaders.DestroyAll();
        // Making the shaders made the normalisation cube texture.
        RemoveAllTextures();
        GlCoreTest::TearDown();
    }

    void Look(const vorlak::Vector& eye, const vorlak::Vector& target) {
        m_camera.SetPosition(eye);
        m_camera.SetTarget(target);
        m_camera.Update(0.0f);
        vorlak::MatrixMultiply(&m_viewProjection, *m_camera.GetViewMatrix(), *m_camera.GetProjectionMatrix());
    }

    // The program and its constants for a draw: world × view × projection
    // in c0 to c3, no lights, black ambient and diffuse terms, the emissive
    // colour; no culling, depth or blending.
    void UseProgram(const vorlak::Matrix& world, const char* program) {
        vorlak::Shader* shader = m_shaders.GetShader(program);
        ASSERT_NE(shader, nullptr);
        vorlak::Matrix worldViewProjection;
        vorlak::MatrixMultiply(&worldViewProjection, world, m_viewProjection);
        worldViewProjection.Transpose();
        m_core->KWSetVSConstantFloat(0, &worldViewProjection.m[0][0], 4);
        const vorlak::Matrix identity;
        m_core->KWSetVSConstantFloat(4, &identity.m[0][0], 4);
        m_core->SetStandardVSConstants();
        const float black[4] = {0, 0, 0, 1};
        m_core->KWSetVSConstantFloat(17, black, 1);
        m_core->KWSetVSConstantFloat(19, black, 1);
        m_core->KWSetVSConstantFloat(41, kEmissive, 1);
        const int noLights[4] = {0, 0, 1, 0};
        m_core->KWSetVSConstantInt(0, noLights, 1);
        m_core->KWSetVertexShader(shader->m_pVertexShader);
        m_core->KWSetPixelShader(nullptr);
        m_core->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_core->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_core->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_core->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        m_core->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_core->SetRenderState(D3DRS_ZENABLE, FALSE);
        m_core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }

    // The screen points of triangles given by their corners (three a
    // triangle) in world space.
    std::vector<ScreenPoint> Projected(const std::vector<vorlak::Vertex3>& corners,
                                       const vorlak::Matrix& world = vorlak::Matrix()) const {
        vorlak::Matrix worldViewProjection;
        vorlak::MatrixMultiply(&worldViewProjection, world, m_viewProjection);
        const auto& m = worldViewProjection.m;
        std::vector<ScreenPoint> points;
        for (const vorlak::Vertex3& p : corners) {
            float clip[4];
            for (int c = 0; c < 4; ++c) clip[c] = p.x * m[0][c] + p.y * m[1][c] + p.z * m[2][c] + m[3][c];
            points.push_back({(clip[0] / clip[3] + 1) / 2 * kSize, (1 - clip[1] / clip[3]) / 2 * kSize});
        }
        return points;
    }

    // The pixels whose centres, and the centres of their four neighbours,
    // are all inside or all outside the triangles: true inside, false
    // outside; the others are left out.
    static std::vector<std::pair<size_t, bool>> SurePixels(const std::vector<ScreenPoint>& corners) {
        const auto inside = [&](float x, float y) {
            for (size_t t = 0; t + 2 < corners.size(); t += 3) {
                const ScreenPoint &a = corners[t], &b = corners[t + 1], &c = corners[t + 2];
                const float d1 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                const float d2 = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
                const float d3 = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
                if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) return true;
            }
            return false;
        };
        std::vector<std::pair<size_t, bool>> sure;
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x) {
                const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
                const bool centre = inside(fx, fy);
                bool same = true;
                for (const auto& [dx, dy] : {std::pair{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}})
                    same = same && inside(fx + dx, fy + dy) == centre;
                if (same) sure.emplace_back(size_t{y} * kSize + x, centre);
            }
        return sure;
    }

    // The picture matches the triangles at every sure pixel, with enough of
    // both kinds to tell a shape.
    static void ExpectPicture(const std::vector<DWORD>& pixels, const std::vector<ScreenPoint>& triangles) {
        ASSERT_EQ(pixels.size(), size_t{kSize} * kSize);
        size_t in = 0, out = 0;
        for (const auto& [pixel, inside] : SurePixels(triangles)) {
            (inside ? in : out) += 1;
            EXPECT_EQ(pixels[pixel] | 0xFF000000, inside ? kDrawn : 0xFF000000)
                << "pixel " << pixel % kSize << "," << pixel / kSize;
        }
        EXPECT_GT(in, 40u);
        EXPECT_GT(out, 400u);
    }

    vorlak::ShaderManager m_shaders;
    vorlak::Camera m_camera{"Eye", 35};
    vorlak::Matrix m_viewProjection;
};
