/*
 * Tests mesh instances and their sub-mesh instances on the recording device fixture. Scenes are
 * built from mesh recipes and instances are made from their meshes. The checks then read the
 * recorder's calls and the contents of the core's static and dynamic vertex streams. Each test
 * clears the recorder right before the step it measures, so only that step's calls are counted.
 * Draw wraps one Render in a begin/end frame, and Streamed reads one instance's vertex range back
 * from a stream.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "RecordTestSupport.h"
#include "SceneTestSupport.h"
#include "core/EngineMath.h"
#include "resources/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SubMesh.h"

// Mesh instances and their sub-mesh instances on the recording device: the
// vertices and indices they hand to the device, their draws, clones that
// share the buffers, sampled vertices rewritten in their own range of the
// dynamic streams, frustum culling, and sub-meshes without vertices.

namespace {

using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::EShape;
using vorlak::Mesh;
using vorlak::MeshInstance;
using vorlak::SubMesh;
using vorlak::SubMeshInstance;
using vorlak::Vertex2;
using vorlak::Vertex3;

class MeshInstanceTest : public RecordedCoreTest {
protected:
    MeshInstanceTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    // The meshes of the recipe, without instances.
    std::unique_ptr<vorlak::Scene> Meshes(std::vector<CMeshRecipe> meshes) {
        CSceneRecipe recipe;
        recipe.meshes = std::move(meshes);
        return Tools::Scene::BuildScene(recipe);
    }
    template <class T>
    std::vector<T> Streamed(UINT stream, const SubMeshInstance& instance, bool dynamic = false) {
        return StreamedVertices<T>(*m_core, stream, dynamic, instance.m_uiBaseVertex, instance.m_uiVertexCount);
    }
    std::vector<plat::d3d9::recording::Call> Draws() const { return m_recorder->CallsOf("DrawIndexedPrimitive"); }
    // Draws inside a frame.
    void Draw(SubMeshInstance& instance, float time) {
        // Render runs between KWBeginRender and EndRender so its calls land inside a frame.
        m_core->KWBeginRender(false);
        instance.Render(time);
        m_core->EndRender(nullptr, false);
    }
};

// One sub-mesh per material name, so three names give three renderables.
CMeshRecipe MaterialBox(const std::vector<std::string>& materials = {"default"}) {
    CMeshRecipe box;
    box.name = "Box";
    box.materials = materials;
    return box;
}

// A sampled quad that doubles its size from time 0 to time 1.
CMeshRecipe Breathing(const std::string& name) {
    CMeshRecipe plane;
    plane.name = name;
    plane.shape.kind = EShape::Plane;
    // Each pair is (time, scale), so time 0.5 gives scale 1.5 and time 0.75 gives 1.75.
    plane.breathing = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    return plane;
}

// Flattens positions to x, y, z triples so they compare with stream contents.
std::vector<float> Floats(const std::vector<Vertex3>& vertices) {
    std::vector<float> out;
    for (const Vertex3& v : vertices) out.insert(out.end(), {v.x, v.y, v.z});
    return out;
}

TEST_F(MeshInstanceTest, EachSubMeshInstanceHandsItsGeometryToTheDeviceOnce) {
    auto scene = Meshes({MaterialBox({"Red", "Green", "Blue"})});
    Mesh* mesh = scene->GetMesh(0);
    m_recorder->Clear();
    MeshInstance instance("Box", mesh, false);
    EXPECT_EQ(mesh->GetInstanceCount(), 1);
    ASSERT_EQ(instance.GetRenderableCount(), 3);
    // Indexes past either end give null instead of failing.
    EXPECT_EQ(instance.GetRenderable(3), nullptr);
    EXPECT_EQ(instance.GetRenderable(-1), nullptr);
    // One index buffer and one declaration per sub-mesh; the static streams
    // hold the vertices one sub-mesh after the other.
    EXPECT_EQ(m_recorder->CallsOf("CreateIndexBuffer").size(), 3u);
    EXPECT_EQ(m_recorder->CallsOf("CreateVertexDeclaration").size(), 3u);
    // The first base vertex is read rather than assumed to be 0; each later part must start where
    // the previous one ended.
    UINT next = instance.GetSubMeshInstance(0)->m_uiBaseVertex;
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const SubMeshInstance& part = *instance.GetSubMeshInstance(index);
        const vorlak::Geometry& geometry = *mesh->GetSubMesh(index)->GetGeometryAtTime(0.0f);
        EXPECT_EQ(part.GetOwner(), &instance);
        EXPECT_EQ(part.m_uiBaseVertex, next);
        next += part.m_uiVertexCount;
        EXPECT_EQ(part.m_uiVertexCount, geometry.m_CPositions.size());
        EXPECT_EQ(part.m_uiPrimitiveCount, 4u);
        // Position 12 bytes, normal 12 bytes and two texture floats 8 bytes, the same strides the
        // dynamic locks use below.
        EXPECT_EQ(part.m_uiVertexSize, 12u + 12u + 8u);
        EXPECT_EQ(Streamed<float>(0, part), Floats(geometry.m_CPositions));
        EXPECT_EQ(Streamed<float>(1, part), Floats(geometry.m_CNormals));
        EXPECT_EQ(IndicesOf(part.m_pIndexBuffer), geometry.m_CIndices);
    }
}

TEST_F(MeshInstanceTest, ASubMeshInstanceDrawsItsTrianglesWithItsOwnBuffers) {
    auto scene = Meshes({MaterialBox()});
    MeshInstance instance("Box", scene->GetMesh(0), false);
    MeshInstance second("Box", scene->GetMesh(0), false);
    SubMeshInstance& part = *second.GetSubMeshInstance(0);
    // The first instance's vertices come first in the static streams, so the second one starts
    // past 0.
    ASSERT_GT(part.m_uiBaseVertex, 0u);
    m_recorder->Clear();
    Draw(part, 0.0f);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    // The base vertex goes to the device as it is.
    EXPECT_EQ(draws[0].Text(), "DrawIndexedPrimitive(4," + std::to_string(part.m_uiBaseVertex) + ",0,24,0,12)");
    const auto& state = *draws[0].draw;
    EXPECT_EQ(state.indices, plat::d3d9::ObjectIdOf(part.m_pIndexBuffer));
    EXPECT_EQ(state.declaration, plat::d3d9::ObjectIdOf(part.m_pVertexDeclaration));
    ASSERT_FALSE(state.streams.empty());
    // A mesh without sampled geometry draws from static stream 0.
    EXPECT_EQ(state.streams[0].buffer, plat::d3d9::ObjectIdOf(m_core->m_CVertexStreams.m_pStaticBuffers[0]));
}

TEST_F(MeshInstanceTest, ClonesShareTheBuffersAndAreNamedByTheInstanceCount) {
    auto scene = Meshes({MaterialBox({"Red", "Green"})});
    Mesh* mesh = scene->GetMesh(0);
    auto instance = std::make_unique<MeshInstance>("Box", mesh, false);
    m_recorder->Clear();
    std::unique_ptr<MeshInstance> first = instance->Clone();
    std::unique_ptr<MeshInstance> second = instance->Clone();
    // The clone names count instances of the mesh, and the instance count includes the source.
    EXPECT_EQ(first->GetName(), Kabelwurm::Data::CKWString("Box_Instance1"));
    EXPECT_EQ(second->GetName(), Kabelwurm::Data::CKWString("Box_Instance2"));
    EXPECT_EQ(mesh->GetInstanceCount(), 3);
    // Nothing is uploaded again.
    EXPECT_TRUE(m_recorder->CallsOf("CreateIndexBuffer").empty());
    // No Lock either, so cloning writes nothing to the vertex streams.
    EXPECT_TRUE(m_recorder->CallsOf("Lock").empty());
    ASSERT_EQ(first->GetRenderableCount(), 2);
    for (int index = 0; index < 2; ++index) {
        const SubMeshInstance& clone = *first->GetSubMeshInstance(index);
        const SubMeshInstance& source = *instance->GetSubMeshInstance(index);
        EXPECT_EQ(clone.m_uiBaseVertex, source.m_uiBaseVertex);
        EXPECT_EQ(clone.m_pIndexBuffer, source.m_pIndexBuffer);
        // Clone parts report shared and keep the source's base vertex and index buffer, but each
        // is owned by its clone.
        EXPECT_EQ(clone.GetShared(), 1);
        EXPECT_EQ(clone.GetOwner(), first.get());
        EXPECT_EQ(clone.GetSubMesh(), mesh->GetSubMesh(index));
    }
    // The buffers live as long as the last instance that draws them.
    IDirect3DIndexBuffer9* shared = first->GetSubMeshInstance(0)->m_pIndexBuffer;
    // Destroying the source drops the count to 2, while the shared index buffer stays readable and
    // drawable through the clone.
    instance.reset();
    EXPECT_EQ(mesh->GetInstanceCount(), 2);
    EXPECT_EQ(IndicesOf(shared), mesh->GetSubMesh(0)->GetGeometryAtTime(0.0f)->m_CIndices);
    m_recorder->Clear();
    Draw(*first->GetSubMeshInstance(0), 0.0f);
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(MeshInstanceTest, ANewRenderTargetGoesToEverySubMeshInstanceOnce) {
    auto scene = Meshes({MaterialBox({"Red", "Green"})});
    MeshInstance instance("Box", scene->GetMesh(0), false);
    vorlak::RenderTarget target("<TARGET>", 64, 64, false, false);
    instance.SetRenderTarget(&target);
    for (int index = 0; index < 2; ++index) {
        // Setting a target reaches every part and raises its flag.
        EXPECT_EQ(instance.GetSubMeshInstance(index)->GetRenderTarget(), &target);
        EXPECT_TRUE(instance.GetSubMeshInstance(index)->GetFlag());
    }
    instance.GetSubMeshInstance(0)->SetFlag(false);
    // Setting the same target again leaves part 0's cleared flag as it is.
    instance.SetRenderTarget(&target);
    EXPECT_FALSE(instance.GetSubMeshInstance(0)->GetFlag());
    // The target is declared after the instance and so is destroyed before it; the parts are
    // pointed away from it first.
    instance.SetRenderTarget(nullptr);
}

TEST_F(MeshInstanceTest, InstancesOutsideTheFrustumByMoreThanTheirRadiusAreCulled) {
    CMeshRecipe far = MaterialBox();
    auto scene = Meshes({far});
    Mesh* mesh = scene->GetMesh(0);
    const float radius = mesh->GetSubMesh(0)->GetRadius();
    vorlak::Camera camera("Eye", 35);
    camera.SetAspect(1.0f);
    camera.SetNear(1.0f);
    camera.SetPosition(vorlak::Vector(0, 0, 0));
    camera.SetTarget(vorlak::Vector(0, 0, 1));
    // Camera at the origin looking along +z with its near plane at z 1.
    camera.Update(0.0f);
    camera.ExtractFrustum();
    const struct {
        float z;
        bool inside;
    } cases[] = {{10.0f, true}, {1.0f - radius + 0.01f, true}, {1.0f - radius - 0.01f, false}, {-50.0f, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.z);
        MeshInstance instance("Box", mesh, false);
        vorlak::Matrix place;
        place.m[3][2] = test.z;
        // Clearing first leaves the placement as the only transform key.
        instance.GetTransformKeys().ClearKeys();
        instance.GetTransformKeys().AddKey(0.0f, place);
        SubMeshInstance& part = *instance.GetSubMeshInstance(0);
        part.IsInFrustum(&camera, 0.0f);
        EXPECT_EQ(part.m_bInFrustum, test.inside);
        // Hidden instances keep the flag they had.
        part.m_bInFrustum = true;
        // With the instance hidden, IsInFrustum leaves m_bInFrustum as set by hand.
        instance.SetVisible(0);
        part.IsInFrustum(&camera, 0.0f);
        EXPECT_TRUE(part.m_bInFrustum);
    }
}

TEST_F(MeshInstanceTest, SampledVerticesAreRewrittenInTheirOwnRangeBeforeEachDraw) {
    auto scene = Meshes({Breathing("A"), Breathing("B")});
    MeshInstance a("A", scene->GetMesh(0), false);
    MeshInstance b("B", scene->GetMesh(1), false);
    SubMeshInstance& partA = *a.GetSubMeshInstance(0);
    SubMeshInstance& partB = *b.GetSubMeshInstance(0);
    ASSERT_EQ(partA.m_uiVertexCount, 4u);
    // B's range follows A's four vertices in the streams.
    EXPECT_EQ(partB.m_uiBaseVertex, partA.m_uiBaseVertex + 4);
    const std::vector<Vertex3>& rest = scene->GetMesh(0)->GetSubMesh(0)->GetGeometryAtTime(0.0f)->m_CPositions;

    m_recorder->Clear();
    Draw(partA, 0.5f);
    // Positions, normals and texture coordinates: each stream's range of
    // the instance, discarding only that range.
    const auto locks = m_recorder->CallsOf("Lock");
    ASSERT_EQ(locks.size(), 3u);
    const UINT strides[] = {12, 12, 8};
    for (size_t i = 0; i < locks.size(); ++i) {
        SCOPED_TRACE(i);
        // Each lock's offset and size are the stride times A's base vertex and times its 4
        // vertices, with the discard flag.
        EXPECT_EQ(locks[i].args[1].integer, static_cast<int64_t>(strides[i] * partA.m_uiBaseVertex));
        EXPECT_EQ(locks[i].args[2].integer, static_cast<int64_t>(strides[i] * 4));
        EXPECT_EQ(locks[i].args[3].integer, D3DLOCK_DISCARD);
    }
    std::vector<float> expected;
    // Time 0.5 gives scale 1.5 of the time-0 positions.
    for (const Vertex3& v : rest) expected.insert(expected.end(), {v.x * 1.5f, v.y * 1.5f, v.z * 1.5f});
    EXPECT_EQ(Streamed<float>(0, partA, true), expected);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].draw->streams[0].buffer,
              plat::d3d9::ObjectIdOf(m_core->m_CVertexStreams.m_pDynamicBuffers[0]));

    // Another instance's upload leaves the range alone.
    Draw(partB, 1.0f);
    // B's upload at time 1 leaves A's range holding the 1.5 scale.
    EXPECT_EQ(Streamed<float>(0, partA, true), expected);

    // A clone draws what its source uploaded last, without uploading.
    std::unique_ptr<MeshInstance> clone = a.Clone();
    m_recorder->Clear();
    Draw(*clone->GetSubMeshInstance(0), 0.75f);
    EXPECT_TRUE(m_recorder->CallsOf("Lock").empty());
    ASSERT_EQ(Draws().size(), 1u);
    // A quad: 4 vertices and 2 triangles at the source's base vertex.
    EXPECT_EQ(Draws()[0].Text(), "DrawIndexedPrimitive(4," + std::to_string(partA.m_uiBaseVertex) + ",0,4,0,2)");
}

TEST_F(MeshInstanceTest, ClonesOfSampledMeshesHaveWorkingVerticesOfTheirOwn) {
    auto scene = Meshes({Breathing("A")});
    MeshInstance instance("A", scene->GetMesh(0), false);
    std::unique_ptr<MeshInstance> clone = instance.Clone();
    // Both working copies are updated at the same time, so their positions must be equal.
    instance.GetSubMeshInstance(0)->UpdateSampledGeometry(0.5f);
    SubMeshInstance& part = *clone->GetSubMeshInstance(0);
    part.UpdateSampledGeometry(0.5f);
    const std::vector<Vertex3>& working = part.GetWorkingGeometry().m_CPositions;
    ASSERT_EQ(working.size(), 4u);
    EXPECT_EQ(Floats(working), Floats(instance.GetSubMeshInstance(0)->GetWorkingGeometry().m_CPositions));
    const Vertex3& corner = scene->GetMesh(0)->GetSubMesh(0)->GetGeometryAtTime(1.0f)->m_CPositions[3];
    // At time 0.5 the scale is 1.5, which is 0.75 of the time-1 scale 2.
    EXPECT_FLOAT_EQ(working[3].x, corner.x * 0.75f);
    // The clone's working geometry carries its own normals as well as its positions.
    EXPECT_EQ(part.GetWorkingGeometry().m_CNormals.size(), 4u);
}

TEST_F(MeshInstanceTest, ASubMeshWithoutVerticesGetsNoBuffersAndDrawsNothing) {
    Mesh mesh("Empty");
    vorlak::SubMesh* empty = mesh.AddSubMesh(std::make_unique<SubMesh>(&mesh));
    {
        const std::string record = RecordBuilder().Text("Nothing").I32(7).I32(0).Get();
        auto in = InputOf(record);
        Kabelwurm::Data::Serialization::CKWSerializationContext context("binary");
        empty->Deserialize(in.get(), &context);
    }
    m_recorder->Clear();
    MeshInstance instance("Empty", &mesh, false);
    SubMeshInstance& part = *instance.GetSubMeshInstance(0);
    EXPECT_EQ(part.m_pIndexBuffer, nullptr);
    EXPECT_EQ(part.m_uiPrimitiveCount, 0u);
    // Making an instance of a sub-mesh without vertices issues no device call at all.
    EXPECT_TRUE(m_recorder->Calls().empty());
    Draw(part, 0.0f);
    std::unique_ptr<MeshInstance> clone = instance.Clone();
    Draw(*clone->GetSubMeshInstance(0), 0.0f);
    // Neither the instance nor its clone draws anything.
    EXPECT_TRUE(Draws().empty());
}

}  // namespace
