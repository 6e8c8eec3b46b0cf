#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ProgramPictureTestSupport.h"
#include "effects/MeshWobbler.h"
#include "effects/Ribbon.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SubMesh.h"

// A ribbon and a wobbled mesh drawn on the real device (GL on llvmpipe)
// through a built-in lighting program, each picture checked against the
// geometry worked out on the CPU: a square tube growing along a straight
// path and then of fixed length, and a sphere whose vertices the wobbler
// moved along their normals.

namespace {

using vorlak::Ribbon;
using vorlak::RibbonElement;
using vorlak::Vertex3;

class RibbonPixelTest : public ProgramPictureTest {
protected:
    void SetUp() override {
        ProgramPictureTest::SetUp();
        Look(vorlak::Vector(4, 0, -14), vorlak::Vector(4, 0, 0));
    }

    // Two frames of the ribbon's window up to the time, the first to build
    // or restore its rings; the second's picture.
    std::vector<DWORD> Picture(Ribbon& ribbon, float time) {
        std::vector<DWORD> pixels;
        for (int frame = 0; frame < 2; ++frame)
            pixels = Frame([&] {
                ribbon.SetTimeWindow(0.0f, time);
                UseProgram(vorlak::Matrix(), "amb_diffuse.vsh");
                ribbon.Render(time);
            });
        return pixels;
    }

    // The four sides of the square tube of half-width 1 about the x axis
    // from x = from to x = to, as triangles.
    std::vector<ScreenPoint> Tube(float from, float to) const {
        std::vector<Vertex3> corners;
        const auto side = [&](const Vertex3& a, const Vertex3& b) {
            // The quad from a and b at `from` to the same at `to`.
            const Vertex3 c(to, a.y, a.z), d(to, b.y, b.z);
            corners.insert(corners.end(), {a, b, c, b, d, c});
        };
        side(Vertex3(from, -1, -1), Vertex3(from, 1, -1));
        side(Vertex3(from, 1, -1), Vertex3(from, 1, 1));
        side(Vertex3(from, 1, 1), Vertex3(from, -1, 1));
        side(Vertex3(from, -1, 1), Vertex3(from, -1, -1));
        return Projected(corners);
    }
};

// A square tube along x with an element a second from x = 0 to x = 8: up to
// the head between two elements, the whole path, and 3 long behind its head.
TEST_F(RibbonPixelTest, ASquareTubeGrowsAlongItsPathAndThenKeepsItsLength) {
    Ribbon ribbon;
    ribbon.SetShape(vorlak::RibbonShape::kQuad);
    ribbon.AllocateBuffers();
    ribbon.CheckResize(9 * 8, ribbon.GetVertexCapacity());
    for (int i = 0; i <= 8; ++i) {
        RibbonElement element;
        element.m_CPosition = vorlak::Vector(static_cast<float>(i), 0.0f, 0.0f);
        element.m_fTime = static_cast<float>(i);
        ribbon.AppendElement(element);
    }
    ribbon.ComputeFrames();
    ribbon.BuildRings();
    ribbon.UploadGeometry();
    {
        SCOPED_TRACE("growing");
        ExpectPicture(Picture(ribbon, 2.5f), Tube(0.0f, 2.5f));
    }
    {
        SCOPED_TRACE("whole");
        ExpectPicture(Picture(ribbon, 20.0f), Tube(0.0f, 8.0f));
    }
    ribbon.SetType(Ribbon::kFixedLength);
    ribbon.SetLength(3.0f);
    {
        SCOPED_TRACE("fixed length");
        ExpectPicture(Picture(ribbon, 6.5f), Tube(3.5f, 6.5f));
    }
}

class MeshWobblerPixelTest : public ProgramPictureTest {};

// A sphere wobbled by a wave across x is drawn where the wave moved its
// vertices, which is not where the sphere was.
TEST_F(MeshWobblerPixelTest, AWobbledSphereIsDrawnWhereTheWaveMovedItsVertices) {
    Tools::Scene::CSceneRecipe recipe;
    recipe.meshes.resize(1);
    recipe.meshes[0].name = "Ball";
    recipe.meshes[0].shape = {Tools::Scene::EShape::Sphere, {2.5f, 0.0f, 0.0f}, 16, 10};
    recipe.meshes[0].keys.resize(1);
    recipe.meshes[0].keys[0].position = {0.0f, 2.0f, 0.0f};
    const std::unique_ptr<vorlak::Scene> scene = Tools::Scene::BuildScene(recipe);
    vorlak::MeshInstance ball("Ball", scene->GetMesh(0), false);
    vorlak::MeshWobbler wobbler;
    wobbler.m_CAmplitude = 0.8f;
    wobbler.m_CXInfluence = 1.5f;
    wobbler.m_CPhase = 0.4f;
    wobbler.SetInput(&ball);
    wobbler.Deform(0.0f);
    vorlak::SubMeshInstance& part = *ball.GetSubMeshInstance(0);
    const std::vector<DWORD> pixels = Frame([&] {
        UseProgram(*part.GetWorldMatrix(0.0f), "amb_diffuse.vsh");
        part.Render(0.0f);
    });
    const vorlak::Geometry& geometry = *scene->GetMesh(0)->GetSubMesh(0)->GetGeometryAtTime(0.0f);
    std::vector<Vertex3> wobbled, still;
    for (const WORD index : geometry.m_CIndices) {
        const Vertex3& p = geometry.m_CPositions[index];
        const Vertex3& n = geometry.m_CNormals[index];
        const float g = std::cos(p.x * 1.5f + 0.4f) * 0.8f;
        wobbled.emplace_back(p.x + n.x * g, p.y + n.y * g, p.z + n.z * g);
        still.push_back(p);
    }
    const std::vector<ScreenPoint> moved = Projected(wobbled, *part.GetWorldMatrix(0.0f));
    ExpectPicture(pixels, moved);
    // The wave changes the picture.
    size_t differing = 0;
    const auto sure = SurePixels(Projected(still, *part.GetWorldMatrix(0.0f)));
    for (const auto& [pixel, inside] : sure) differing += ((pixels[pixel] | 0xFF000000) == kDrawn) != inside;
    EXPECT_GT(differing, 20u);
    wobbler.SetInput(nullptr);
}

}  // namespace
