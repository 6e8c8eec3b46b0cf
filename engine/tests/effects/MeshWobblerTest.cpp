#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DeformedMeshTestSupport.h"
#include "ThrownMessage.h"
#include "effects/MeshWobbler.h"

// The mesh wobbler on the recording device: the positions and normals it
// writes into a mesh instance's range of the vertex streams, against the
// wave and the face normals computed here, the meshes it refuses and what it
// gives back when it lets an instance go.

namespace {

using Tools::Scene::EShape;
using vorlak::IMeshDeformer;
using vorlak::MeshInstance;
using vorlak::MeshWobbler;
using vorlak::Vertex3;

struct Wave {
    float amplitude, frequency, phase, x, y, z;
};

// The vertex moved along its normal by the wave at d seconds.
Vertex3 Wobbled(const Vertex3& p, const Vertex3& n, const Wave& w, float d) {
    const auto c = static_cast<float>(((p.y * static_cast<long double>(w.y) + p.x * static_cast<long double>(w.x)) +
                                       p.z * static_cast<long double>(w.z)) +
                                      static_cast<long double>(w.frequency) * d + w.phase);
    const auto g = static_cast<float>(std::cos(static_cast<double>(c)) * w.amplitude);
    return Vertex3(n.x * g + p.x, n.y * g + p.y, n.z * g + p.z);
}

// Each triangle's normal, (v0 − v2) × (v1 − v2) normalised, on its three
// vertices; the last triangle of a vertex wins.
std::vector<Vertex3> FaceNormals(const std::vector<Vertex3>& positions, const std::vector<WORD>& indices) {
    std::vector<Vertex3> normals(positions.size(), Vertex3(0, 0, 0));
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vertex3 &a = positions[indices[t]], &b = positions[indices[t + 1]], &c = positions[indices[t + 2]];
        const Vertex3 e1(a.x - c.x, a.y - c.y, a.z - c.z), e2(b.x - c.x, b.y - c.y, b.z - c.z);
        Vertex3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length != 0.0f) n = Vertex3(n.x / length, n.y / length, n.z / length);
        for (size_t k = 0; k < 3; ++k) normals[indices[t + k]] = n;
    }
    return normals;
}

void ExpectSame(const std::vector<Vertex3>& actual, const std::vector<Vertex3>& expected, float tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance);
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance);
        EXPECT_NEAR(actual[i].z, expected[i].z, tolerance);
    }
}

class MeshWobblerTest : public DeformedMeshTest {
protected:
    MeshWobblerTest() : DeformedMeshTest("Ball", {EShape::Sphere, {2.0f, 2.0f, 2.0f}, 8, 5}) {}
    void TearDown() override {
        m_wobbler.SetInput(nullptr);
        DeformedMeshTest::TearDown();
    }

    void Set(const Wave& wave) {
        m_wobbler.m_CAmplitude = wave.amplitude;
        m_wobbler.m_CFrequency = wave.frequency;
        m_wobbler.m_CPhase = wave.phase;
        m_wobbler.m_CXInfluence = wave.x;
        m_wobbler.m_CYInfluence = wave.y;
        m_wobbler.m_CZInfluence = wave.z;
    }

    MeshWobbler m_wobbler;
};

// Every vertex moves along its normal by A × cos(x X + y Y + z Z + F d + P),
// d counted from the start time, and the normals are the moved faces'.
TEST_F(MeshWobblerTest, EachVertexMovesAlongItsNormalByTheWave) {
    const Wave wave{0.5f, 2.0f, 0.3f, 1.5f, 0.7f, -0.8f};
    Set(wave);
    m_wobbler.SetInput(m_mesh.get());
    m_wobbler.SetStartTime(1.0f);
    EXPECT_EQ(m_wobbler.GetVertexCount(), Source().m_CPositions.size());
    for (const float time : {1.0f, 1.5f, 3.25f}) {
        SCOPED_TRACE(time);
        m_wobbler.Deform(time);
        std::vector<Vertex3> expected;
        for (size_t i = 0; i < Source().m_CPositions.size(); ++i)
            expected.push_back(Wobbled(Source().m_CPositions[i], Source().m_CNormals[i], wave, time - 1.0f));
        ExpectSame(Drawn(*m_mesh, 0), expected, 1e-6f);
        ExpectSame(Drawn(*m_mesh, 1), FaceNormals(expected, Source().m_CIndices), 1e-5f);
    }
}

// Amplitude 0 leaves every position where it was (the normals become the
// faces'); without influences every vertex moves by the same amount.
TEST_F(MeshWobblerTest, WithoutAmplitudeNothingMovesAndWithoutInfluenceAllMoveAlike) {
    Set({0.0f, 3.0f, 1.0f, 2.0f, 2.0f, 2.0f});
    m_wobbler.SetInput(m_mesh.get());
    m_wobbler.Deform(0.7f);
    ExpectSame(Drawn(*m_mesh, 0), Source().m_CPositions, 0.0f);
    ExpectSame(Drawn(*m_mesh, 1), FaceNormals(Source().m_CPositions, Source().m_CIndices), 1e-6f);

    Set({0.5f, 3.0f, 1.0f, 0.0f, 0.0f, 0.0f});
    m_wobbler.Deform(0.7f);
    const float g = std::cos(3.0f * 0.7f + 1.0f) * 0.5f;
    const std::vector<Vertex3> drawn = Drawn(*m_mesh, 0);
    for (size_t i = 0; i < drawn.size(); ++i) {
        const Vertex3& p = Source().m_CPositions[i];
        const Vertex3& n = Source().m_CNormals[i];
        EXPECT_NEAR(drawn[i].x - p.x, n.x * g, 1e-5f);
        EXPECT_NEAR(drawn[i].y - p.y, n.y * g, 1e-5f);
        EXPECT_NEAR(drawn[i].z - p.z, n.z * g, 1e-5f);
    }
}

// A mesh of other than one sub-mesh is refused before anything is taken:
// the wobbler is left without input and vertices, the instance it had draws
// its own vertices again, and deforming asks for an input.
TEST_F(MeshWobblerTest, AMeshOfSeveralSubMeshesIsRefusedAndLeavesNoInput) {
    Set({0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f});
    m_wobbler.SetInput(m_mesh.get());
    m_wobbler.Deform(1.0f);
    EXPECT_EQ(ThrownMessage([&] { m_wobbler.SetInput(m_pair.get()); }),
              "Can only work on meshes with one submesh (multimaterial not supported)");
    EXPECT_EQ(m_wobbler.GetInput(), nullptr);
    EXPECT_EQ(m_wobbler.GetVertexCount(), 0u);
    EXPECT_TRUE(m_wobbler.GetSourceVertices().empty());
    EXPECT_TRUE(m_wobbler.GetOutputVertices().empty());
    ExpectSame(Drawn(*m_mesh, 0), Source().m_CPositions, 0.0f);
    EXPECT_EQ(ThrownMessage([&] { m_wobbler.Deform(1.0f); }), "Set an input first! (MeshDeformer)");
}

// Let go, the instance draws its own vertices; a clone, which draws its
// source's range, wobbles with it.
TEST_F(MeshWobblerTest, LettingGoGivesTheVerticesBackAndClonesWobbleAlong) {
    std::unique_ptr<MeshInstance> clone = m_mesh->Clone();
    Set({0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f});
    m_wobbler.SetInput(m_mesh.get());
    m_wobbler.Deform(2.0f);
    const std::vector<Vertex3> wobbled = Drawn(*m_mesh, 0);
    EXPECT_NE(wobbled[0].x, Source().m_CPositions[0].x);
    ExpectSame(Drawn(*clone, 0), wobbled, 0.0f);
    m_wobbler.SetInput(nullptr);
    ExpectSame(Drawn(*m_mesh, 0), Source().m_CPositions, 0.0f);
    ExpectSame(Drawn(*m_mesh, 1), Source().m_CNormals, 0.0f);
    clone.reset();
}

// A ball animated by vertex samples, scaled 1 at time 0 and 2 at time 1.
class SampledMeshWobblerTest : public DeformedMeshTest {
protected:
    SampledMeshWobblerTest()
        : DeformedMeshTest("Ball", {EShape::Sphere, {2.0f, 2.0f, 2.0f}, 8, 5}, {{0.0f, 1.0f}, {1.0f, 2.0f}}) {}
};

// Held by the wobbler, a sampled instance draws the deformation of its
// vertices at time 0 instead of writing its samples over it; let go, it
// draws its samples at the time again.
TEST_F(SampledMeshWobblerTest, ASampledInstanceDrawsTheDeformationWhileHeld) {
    MeshWobbler wobbler;
    wobbler.m_CAmplitude = 0.5f;
    wobbler.SetInput(m_mesh.get());
    wobbler.Deform(0.0f);
    vorlak::SubMeshInstance& part = *m_mesh->GetSubMeshInstance(0);
    std::vector<Vertex3> wobbled;
    for (size_t i = 0; i < Source().m_CPositions.size(); ++i)
        wobbled.push_back(Wobbled(Source().m_CPositions[i], Source().m_CNormals[i], {0.5f, 0, 0, 0, 0, 0}, 0.0f));
    part.UploadSkinnedVertices(0.5f);
    ExpectSame(Drawn(*m_mesh, 0), wobbled, 1e-6f);

    wobbler.SetInput(nullptr);
    part.UploadSkinnedVertices(0.5f);
    std::vector<Vertex3> sampled;
    for (const Vertex3& p : Source().m_CPositions) sampled.emplace_back(p.x * 1.5f, p.y * 1.5f, p.z * 1.5f);
    ExpectSame(Drawn(*m_mesh, 0), sampled, 1e-5f);
}

// A triangle without area gives its vertices no normal, unless a later
// triangle gives them its own.
TEST(MeshWobblerNormals, ADegenerateTriangleLeavesZeroNormalsUnlessALaterOneSetsThem) {
    std::vector<IMeshDeformer::Vertex> vertices = {
        {Vertex3(0, 0, 0), Vertex3(9, 9, 9)}, {Vertex3(1, 0, 0), Vertex3(9, 9, 9)}, {Vertex3(2, 0, 0), Vertex3(9, 9, 9)},
        {Vertex3(1, 0, 1), Vertex3(9, 9, 9)}, {Vertex3(2, 0, 1), Vertex3(9, 9, 9)}};
    const WORD indices[] = {0, 1, 2, 1, 3, 4};
    IMeshDeformer::RebuildNormals(vertices.data(), 2, indices);
    const auto normal = [&](size_t i) {
        const Vertex3& n = vertices[i].normal;
        return std::vector<float>{n.x, n.y, n.z};
    };
    EXPECT_EQ(normal(0), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(normal(2), (std::vector<float>{0, 0, 0}));
    // (v1 − v4) × (v3 − v4) = (-1, 0, -1) × (-1, 0, 0) = (0, 1, 0).
    EXPECT_EQ(normal(1), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(normal(4), (std::vector<float>{0, 1, 0}));
}

}  // namespace
