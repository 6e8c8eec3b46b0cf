#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ProgramPictureTestSupport.h"
#include "core/EngineMath.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SkinnedMesh.h"
#include "scene/SubMesh.h"

// Meshes drawn on the real device (GL on llvmpipe) by their sub-mesh
// instances, through the built-in lighting programs that stand in for the
// render queue: a tube bent by two bones in the skinning program, a box
// breathing between its vertex samples, and a clone that draws its source's
// sampled vertices after another instance rewrote its own. Each picture is
// checked against the triangles moved and projected on the CPU, at the
// pixels that lie clearly inside or outside them.

namespace {

using Tools::Scene::CKey;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::EShape;
using vorlak::Matrix;
using vorlak::MeshInstance;
using vorlak::SubMeshInstance;
using vorlak::Vertex3;

class MeshPixelTest : public ProgramPictureTest {
protected:
    void TearDown() override {
        m_instances.clear();
        m_scene.reset();
        ProgramPictureTest::TearDown();
    }

    // The meshes of the recipe, each with an instance.
    void Make(std::vector<CMeshRecipe> meshes) {
        CSceneRecipe recipe;
        recipe.meshes = std::move(meshes);
        m_scene = Tools::Scene::BuildScene(recipe);
        for (int index = 0; index < m_scene->GetMeshCount(); ++index)
            m_instances.push_back(std::make_unique<MeshInstance>("", m_scene->GetMesh(index), false));
    }

    // Draws the sub-mesh instance at the time with the program.
    void Draw(SubMeshInstance& part, float time, const char* program) {
        UseProgram(*part.GetWorldMatrix(time), program);
        part.Render(time);
    }

    // The screen points of the sub-mesh's triangles, each vertex moved by
    // the function first.
    template <class F>
    std::vector<ScreenPoint> Projected(const vorlak::SubMesh& subMesh, const Matrix& world, F move) const {
        const vorlak::Geometry& geometry = *subMesh.GetSamples().at(0.0f);
        std::vector<Vertex3> corners;
        for (const WORD index : geometry.m_CIndices) corners.push_back(move(index, geometry.m_CPositions[index]));
        return ProgramPictureTest::Projected(corners, world);
    }

    std::unique_ptr<vorlak::Scene> m_scene;
    std::vector<std::unique_ptr<MeshInstance>> m_instances;
};

TEST_F(MeshPixelTest, ATubeBentByTwoBonesIsDrawnWhereItsSkinPutsIt) {
    const float quarter = std::numbers::pi_v<float> / 2;
    CMeshRecipe tube;
    tube.name = "Tube";
    tube.shape = {EShape::Tube, {0.5f, 4.0f, 0.0f}, 8, 4};
    // The first bone carries the tube left; the second turns its top a
    // quarter about z around the top's centre and carries it as well.
    CKey left;
    left.time = 1.0f;
    left.position = {-1.0f, 0.0f, 0.0f};
    CKey turned = left;
    turned.angle = quarter;
    turned.pivot = {0.0f, 4.0f, 0.0f};
    tube.bones = {{CKey{}, left}, {CKey{}, turned}};
    Make({tube});
    SubMeshInstance& part = *m_instances[0]->GetSubMeshInstance(0);
    const vorlak::SubMesh& subMesh = *m_scene->GetMesh(0)->GetSubMesh(0);
    const auto& skeleton = *static_cast<vorlak::SkinnedMesh*>(m_scene->GetMesh(0))->GetSkeleton();
    const auto& skin = static_cast<vorlak::SkinnedMesh*>(m_scene->GetMesh(0))->GetSkin()->GetInfluences();

    for (const float time : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(time);
        const std::vector<DWORD> pixels = Frame([&] { Draw(part, time, "amb_diffuse_skinned.vsh"); });
        // Each vertex as the weighted sum of its position through the bones'
        // keys at the time.
        std::vector<Matrix> bones;
        for (int bone = 0; bone < skeleton.GetBoneCount(); ++bone) {
            const auto& keys = skeleton.GetBone(bone)->GetTransformKeys().GetKeys();
            Matrix blended;
            for (int e = 0; e < 16; ++e)
                (&blended.m[0][0])[e] = (&keys[0].value.m[0][0])[e] +
                                        ((&keys[1].value.m[0][0])[e] - (&keys[0].value.m[0][0])[e]) * time;
            bones.push_back(blended);
        }
        const auto skinned = [&](WORD index, const Vertex3& p) {
            Vertex3 out(0, 0, 0);
            const vorlak::VertexInfluences& record = skin[index];
            for (int k = 0; k < record.count; ++k) {
                const auto& m = bones[static_cast<size_t>(record.influences[static_cast<size_t>(k)].bone)].m;
                const float w = record.influences[static_cast<size_t>(k)].weight;
                out.x += w * (p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0]);
                out.y += w * (p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1]);
                out.z += w * (p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
            }
            return out;
        };
        ExpectPicture(pixels, Projected(subMesh, Matrix(), skinned));
    }
}

TEST_F(MeshPixelTest, ABreathingBoxIsDrawnBetweenItsSamples) {
    CMeshRecipe box;
    box.name = "Box";
    box.shape.size = {2.0f, 2.0f, 2.0f};
    box.breathing = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    box.keys.resize(1);
    box.keys[0].position = {0.0f, 2.0f, 0.0f};
    Make({box});
    SubMeshInstance& part = *m_instances[0]->GetSubMeshInstance(0);
    const vorlak::SubMesh& subMesh = *m_scene->GetMesh(0)->GetSubMesh(0);
    for (const float time : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(time);
        const std::vector<DWORD> pixels = Frame([&] { Draw(part, time, "amb_diffuse.vsh"); });
        const float scale = 1.0f + time;
        ExpectPicture(pixels, Projected(subMesh, *part.GetWorldMatrix(time), [&](WORD, const Vertex3& p) {
                          return Vertex3(p.x * scale, p.y * scale, p.z * scale);
                      }));
    }
}

TEST_F(MeshPixelTest, ACloneDrawsItsSourcesVerticesAfterAnotherInstanceRewroteItsOwn) {
    CMeshRecipe box;
    box.name = "Box";
    box.breathing = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    box.keys.resize(1);
    box.keys[0].position = {-2.5f, 2.0f, 0.0f};
    CMeshRecipe other = box;
    other.name = "Other";
    other.keys[0].position = {0.0f, 20.0f, 0.0f};
    Make({box, other});
    std::unique_ptr<MeshInstance> clone = m_instances[0]->Clone();
    clone->GetTransformKeys().ClearKeys();
    Matrix right;
    right.m[3][0] = 2.5f;
    right.m[3][1] = 2.0f;
    clone->GetTransformKeys().AddKey(0.0f, right);
    const vorlak::SubMesh& subMesh = *m_scene->GetMesh(0)->GetSubMesh(0);
    // The source at its largest, the other instance (out of view) small,
    // then the clone, which uploads nothing.
    const std::vector<DWORD> pixels = Frame([&] {
        Draw(*m_instances[0]->GetSubMeshInstance(0), 1.0f, "amb_diffuse.vsh");
        Draw(*m_instances[1]->GetSubMeshInstance(0), 0.0f, "amb_diffuse.vsh");
        Draw(*clone->GetSubMeshInstance(0), 0.0f, "amb_diffuse.vsh");
    });
    const auto doubled = [](WORD, const Vertex3& p) { return Vertex3(p.x * 2, p.y * 2, p.z * 2); };
    std::vector<ScreenPoint> both = Projected(subMesh, *m_instances[0]->GetSubMeshInstance(0)->GetWorldMatrix(1.0f), doubled);
    const std::vector<ScreenPoint> cloned = Projected(subMesh, right, doubled);
    both.insert(both.end(), cloned.begin(), cloned.end());
    ExpectPicture(pixels, both);
    clone.reset();
}

}  // namespace
