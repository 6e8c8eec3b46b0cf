#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "CoreTestSupport.h"
#include "SceneTestSupport.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "scene/AlphaTriSorter.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/SceneWriter.h"
#include "scene/SubMesh.h"

// The transparent-triangle sorter on the recording device: triangles of
// several instances sorted far to near and drawn from memory in batches,
// with an instance's set-up only where the instance changes; sampled
// triangles following the animation; instances that leave dropped.

namespace {

using ::testing::ElementsAre;
using vorlak::AlphaTriSorter;
using vorlak::Matrix;
using vorlak::MeshInstance;
using vorlak::SubMeshInstance;
using vorlak::Vertex3;

class AlphaTriSorterTest : public RecordedCoreTest {
protected:
    AlphaTriSorterTest() : RecordedCoreTest(vorlak::Core::Instance()) {
        m_glass.SetAlpha(0.5f);
        m_glass.SetPass(6, new vorlak::ShaderStage());
    }
    void TearDown() override {
        m_instances.clear();
        m_meshes.clear();
        RecordedCoreTest::TearDown();
    }

    // An instance of the mesh with the glass material, placed at z.
    MeshInstance& Instance(vorlak::Mesh& mesh, float z) {
        m_instances.push_back(std::make_unique<MeshInstance>("", &mesh, false));
        MeshInstance& instance = *m_instances.back();
        Matrix place;
        place.m[3][2] = z;
        instance.GetTransformKeys() = vorlak::AnimationControllerTM();
        instance.GetTransformKeys().AddKey(0.0f, place);
        instance.Update(0.0f);
        for (int index = 0; index < instance.GetRenderableCount(); ++index)
            instance.GetSubMeshInstance(index)->SetMaterial(&m_glass);
        return instance;
    }
    // A mesh of the recipe's shapes.
    vorlak::Mesh& MeshOf(const Tools::Scene::CMeshRecipe& recipe) {
        Tools::Scene::CSceneRecipe scene;
        scene.meshes = {recipe};
        m_scenes.push_back(Tools::Scene::BuildScene(scene));
        return *m_scenes.back()->GetMesh(0);
    }
    // A mesh of one sub-mesh of the given number of triangles, each of
    // three vertices of its own.
    vorlak::Mesh& MeshOfTriangles(int triangles) {
        m_meshes.push_back(std::make_unique<vorlak::Mesh>("Many"));
        vorlak::Mesh& mesh = *m_meshes.back();
        auto subMesh = std::make_unique<vorlak::SubMesh>(&mesh);
        subMesh->SetCounts(triangles, 3 * triangles, 0x002);
        auto geometry = std::make_unique<vorlak::Geometry>();
        for (int t = 0; t < triangles; ++t) {
            const auto x = static_cast<float>(t % 100);
            const auto z = static_cast<float>(t / 100);
            for (const Vertex3& corner : {Vertex3(x, 0, z), Vertex3(x + 1, 0, z), Vertex3(x, 1, z)}) {
                geometry->m_CIndices.push_back(static_cast<WORD>(geometry->m_CPositions.size()));
                geometry->m_CPositions.push_back(corner);
            }
        }
        subMesh->AddSample(0.0f, std::move(geometry));
        mesh.AddSubMesh(std::move(subMesh));
        return mesh;
    }
    std::vector<plat::d3d9::recording::Call> Render(AlphaTriSorter& sorter) {
        m_recorder->Clear();
        m_core->KWBeginRender(false);
        sorter.RenderTree(m_lights);
        m_core->EndRender(nullptr, false);
        return m_recorder->CallsOf("DrawPrimitiveUP");
    }

    vorlak::Material m_glass{"Glass"};
    vorlak::SceneLights m_lights;
    std::vector<std::unique_ptr<vorlak::Scene>> m_scenes;
    std::vector<std::unique_ptr<vorlak::Mesh>> m_meshes;
    std::vector<std::unique_ptr<MeshInstance>> m_instances;
};

Tools::Scene::CMeshRecipe Plane() {
    Tools::Scene::CMeshRecipe plane;
    plane.name = "Plane";
    plane.shape.kind = Tools::Scene::EShape::Plane;
    return plane;
}

// The depth of each triangle drawn, read from the vertices handed over.
std::vector<float> DrawnDepths(const std::vector<plat::d3d9::recording::Call>& draws) {
    std::vector<float> depths;
    for (const auto& draw : draws) {
        const size_t vertices = draw.data.size() / sizeof(AlphaTriSorter::Vertex);
        for (size_t v = 0; v + 2 < vertices; v += 3) {
            AlphaTriSorter::Vertex corners[3];
            std::memcpy(corners, draw.data.data() + v * sizeof(AlphaTriSorter::Vertex), sizeof corners);
            depths.push_back((corners[0].position.z + corners[1].position.z + corners[2].position.z) / 3.0f);
        }
    }
    return depths;
}

// Two flat quads lying in depth, the second 0.1 further: their triangles
// alternate from far to near, and each change of instance sets the next
// one up.
TEST_F(AlphaTriSorterTest, InterleavedTrianglesOfTwoInstancesAreDrawnFarToNear) {
    vorlak::Mesh& plane = MeshOf(Plane());
    MeshInstance& first = Instance(plane, 0.0f);
    MeshInstance& second = Instance(plane, 0.1f);
    AlphaTriSorter sorter;
    ASSERT_TRUE(sorter.AddSubMeshInstance(first.GetSubMeshInstance(0)));
    ASSERT_TRUE(sorter.AddSubMeshInstance(second.GetSubMeshInstance(0)));
    ASSERT_EQ(sorter.GetTriangleCount(), 4u);
    sorter.Sort(Matrix());
    // Far to near: second, first, second, first.
    std::vector<SubMeshInstance*> order;
    for (const uint32_t index : sorter.GetOrder()) order.push_back(sorter.GetTriangles()[index].instance);
    EXPECT_THAT(order, ElementsAre(second.GetSubMeshInstance(0), first.GetSubMeshInstance(0),
                                   second.GetSubMeshInstance(0), first.GetSubMeshInstance(0)));
    const auto draws = Render(sorter);
    EXPECT_EQ(sorter.GetInstanceChanges(), 4);
    ASSERT_EQ(draws.size(), 4u);
    // The vertices are the mesh's; the world matrix of each instance's
    // set-up places them, far to near.
    std::vector<float> depths = DrawnDepths(draws);
    ASSERT_EQ(depths.size(), 4u);
    for (size_t t = 0; t < 4; ++t) depths[t] += order[t] == second.GetSubMeshInstance(0) ? 0.1f : 0.0f;
    EXPECT_TRUE(std::is_sorted(depths.rbegin(), depths.rend()));
}

// One instance of 20,000 triangles: three draws from memory of 9999, 9999
// and 2 triangles, and one set-up.
TEST_F(AlphaTriSorterTest, LargeInstancesAreDrawnInBatches) {
    MeshInstance& many = Instance(MeshOfTriangles(20000), 0.0f);
    AlphaTriSorter sorter;
    ASSERT_TRUE(sorter.AddSubMeshInstance(many.GetSubMeshInstance(0)));
    sorter.Sort(Matrix());
    const auto draws = Render(sorter);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].Text(), "DrawPrimitiveUP(4,9999,32)");
    EXPECT_EQ(draws[1].Text(), "DrawPrimitiveUP(4,9999,32)");
    EXPECT_EQ(draws[2].Text(), "DrawPrimitiveUP(4,2,32)");
    EXPECT_EQ(sorter.GetInstanceChanges(), 1);
    const std::vector<float> depths = DrawnDepths(draws);
    EXPECT_TRUE(std::is_sorted(depths.rbegin(), depths.rend()));
}

// Sampled triangles follow the animation, static ones keep their place; an
// instance that left is no longer drawn, and one without geometry is not
// taken.
TEST_F(AlphaTriSorterTest, SampledTrianglesMoveAndInstancesThatLeaveAreDropped) {
    Tools::Scene::CMeshRecipe breathing = Plane();
    breathing.breathing = {{0.0f, 1.0f}, {1.0f, 3.0f}};
    MeshInstance& growing = Instance(MeshOf(breathing), 0.0f);
    MeshInstance& still = Instance(MeshOf(Plane()), 0.0f);
    AlphaTriSorter sorter;
    ASSERT_TRUE(sorter.AddSubMeshInstance(growing.GetSubMeshInstance(0)));
    ASSERT_TRUE(sorter.AddSubMeshInstance(still.GetSubMeshInstance(0)));
    const std::vector<AlphaTriSorter::Triangle_> before = sorter.GetTriangles();
    sorter.Update(0.5f);
    const std::vector<AlphaTriSorter::Triangle_>& after = sorter.GetTriangles();
    for (size_t t = 0; t < after.size(); ++t) {
        const float scale = after[t].instance == growing.GetSubMeshInstance(0) ? 2.0f : 1.0f;
        for (size_t corner = 0; corner < 3; ++corner) {
            EXPECT_FLOAT_EQ(after[t].positions[corner].x, before[t].positions[corner].x * scale);
            EXPECT_FLOAT_EQ(after[t].positions[corner].z, before[t].positions[corner].z * scale);
        }
    }
    sorter.RemoveInstance(growing.GetSubMeshInstance(0));
    EXPECT_EQ(sorter.GetTriangleCount(), 2u);
    sorter.Sort(Matrix());
    EXPECT_EQ(Render(sorter).size(), 1u);

    vorlak::Mesh& empty = MeshOfTriangles(0);
    EXPECT_FALSE(sorter.AddSubMeshInstance(Instance(empty, 0.0f).GetSubMeshInstance(0)));
}

}  // namespace
