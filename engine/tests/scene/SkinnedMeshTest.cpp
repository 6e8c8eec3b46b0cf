#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "RecordTestSupport.h"
#include "SceneTestSupport.h"
#include "ThrownMessage.h"
#include "core/EngineMath.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SkinnedMesh.h"

// Skinned meshes on the recording device: the skin's records, the blend
// weights and bone indices handed to the device with the vertices, the bone
// matrices in the vertex-shader registers of their indices, and a tube
// moved and turned by two bones.

namespace {

using Kabelwurm::Data::Serialization::CKWSerializationContext;
using ::testing::HasSubstr;
using Tools::Scene::CKey;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::EShape;
using vorlak::MeshInstance;
using vorlak::SkinnedMesh;
using vorlak::SubMeshInstance;
using vorlak::VertexInfluences;

constexpr float kLength = 4.0f;
constexpr float kRadius = 0.5f;

// A tube of the radius and length with one bone per key list, read back
// from its record so that everything reading does is done.
CMeshRecipe Tube(std::vector<std::vector<CKey>> bones) {
    CMeshRecipe tube;
    tube.name = "Tube";
    tube.shape = {EShape::Tube, {kRadius, kLength, 0.0f}, 4, 2};
    tube.bones = std::move(bones);
    return tube;
}

std::unique_ptr<SkinnedMesh> ReadBack(SkinnedMesh& mesh) {
    CKWSerializationContext context("binary");
    context.SetVersion(35);
    KeptOStream out;
    mesh.Serialize(&out, &context);
    auto in = InputOf(out.bytes);
    auto read = std::make_unique<SkinnedMesh>("");
    read->Deserialize(in.get(), &context);
    return read;
}

class SkinnedMeshTest : public RecordedCoreTest {
protected:
    SkinnedMeshTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    // The tube as written by the scene writer, then changed by the test and
    // read back.
    template <class F>
    std::unique_ptr<SkinnedMesh> MakeTube(std::vector<std::vector<CKey>> bones, F change) {
        CSceneRecipe recipe;
        recipe.meshes = {Tube(std::move(bones))};
        m_written = Tools::Scene::BuildScene(recipe);
        auto* mesh = static_cast<SkinnedMesh*>(m_written->GetMesh(0));
        change(*mesh);
        return ReadBack(*mesh);
    }
    std::unique_ptr<SkinnedMesh> MakeTube(std::vector<std::vector<CKey>> bones) {
        return MakeTube(std::move(bones), [](SkinnedMesh&) {});
    }
    // The bone registers written by one draw at the time: register to value.
    std::map<UINT, std::vector<float>> BoneRegisters(SubMeshInstance& part, float time) {
        m_recorder->Clear();
        m_core->KWBeginRender(false);
        part.Render(time);
        m_core->EndRender(nullptr, false);
        std::map<UINT, std::vector<float>> registers;
        for (const auto& call : m_recorder->CallsOf("SetVertexShaderConstantF")) {
            const auto start = static_cast<UINT>(call.args[0].integer);
            const auto count = static_cast<UINT>(call.args[1].integer);
            for (UINT r = 0; r < count; ++r) {
                std::vector<float> value(4);
                std::memcpy(value.data(), call.data.data() + 16 * r, 16);
                registers[start + r] = value;
            }
        }
        return registers;
    }

    std::unique_ptr<vorlak::Scene> m_written;
};

// A key turning by the angle about z around the pivot.
CKey Turn(float time, float angle, float pivotY, float x = 0.0f) {
    CKey key;
    key.time = time;
    key.angle = angle;
    key.pivot = {0.0f, pivotY, 0.0f};
    key.position = {x, 0.0f, 0.0f};
    return key;
}

TEST(SkinTest, RecordsKeepEightInfluencesAndEveryPairIsRead) {
    DiagnosticsCapture log;
    RecordBuilder record;
    record.I32(3).I32(8);
    for (int bone = 0; bone < 8; ++bone) record.I32(bone).F32(0.125f);
    record.I32(10);
    for (int bone = 0; bone < 10; ++bone) record.I32(bone + 20).F32(0.1f);
    record.I32(3);
    for (int bone = 0; bone < 3; ++bone) record.I32(bone + 40).F32(0.25f);
    vorlak::Skin skin;
    auto in = InputOf(record.Get());
    CKWSerializationContext context("binary");
    skin.Deserialize(in.get(), &context);
    const auto& records = skin.GetInfluences();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].count, 8);
    EXPECT_EQ(records[1].influences[7].bone, 27);
    // The vertex after the long one is read from its place, its unused
    // pairs zero whatever the vertex before held.
    EXPECT_EQ(records[2].count, 3);
    EXPECT_EQ(records[2].influences[2].bone, 42);
    for (size_t i = 3; i < 8; ++i) {
        EXPECT_EQ(records[2].influences[i].bone, 0);
        EXPECT_EQ(records[2].influences[i].weight, 0.0f);
    }
    EXPECT_EQ(log.Errors(), "Number of bones in this vertex exceeds maximum number of bones allowed per vertex\r\n");

    for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"negative vertex count", RecordBuilder().I32(-1).Get()},
             {"negative influence count", RecordBuilder().I32(1).I32(-1).Get()},
             {"65 influences", RecordBuilder().I32(1).I32(65).Get() + std::string(65 * 8, '\0')},
             {"a billion vertices", RecordBuilder().I32(1000000000).I32(0).Get()},
             {"pairs cut short", RecordBuilder().I32(1).I32(2).I32(0).F32(1).Get()}}) {
        SCOPED_TRACE(what);
        auto hostile = InputOf(bytes);
        EXPECT_EQ(ThrownMessage([&] { skin.Deserialize(hostile.get(), &context); }),
                  "Corrupt or truncated file 'skin record'.");
    }
}

TEST_F(SkinnedMeshTest, TheFirstFourInfluencesOfEachVertexGoToTheBlendStreams) {
    DiagnosticsCapture log;
    auto mesh = MakeTube({{}, {}}, [](SkinnedMesh& written) {
        auto& records = written.GetSkin()->GetInfluences();
        records[0] = {2, {{{2, 0.7f}, {5, 0.3f}}}};
        // Bones outside the registers move nothing.
        records[1] = {3, {{{48, 0.5f}, {-1, 0.25f}, {1, 0.25f}}}};
        records[2] = {5, {{{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.4f}, {4, 0.5f}}}};
        // The last vertices have no record.
        records.resize(records.size() - 2);
    });
    const int vertices = mesh->GetSubMesh(0)->GetVertexCount();
    EXPECT_EQ(log.Errors(), "[vorlak][skin]: Mesh 'Tube' has " + std::to_string(vertices - 2) + " skin records for " +
                                std::to_string(vertices) +
                                " vertices; the vertices without a record are not moved by bones.\r\n");
    // What the skin's storage may still hold beyond its records is not read.
    auto& records = mesh->GetSkin()->GetInfluences();
    records.insert(records.end(), 2, VertexInfluences{1, {{{1, 1.0f}}}});
    records.resize(records.size() - 2);
    MeshInstance instance("Tube", mesh.get(), false);
    const SubMeshInstance& part = *instance.GetSubMeshInstance(0);
    const auto base = part.m_uiBaseVertex;
    const auto weights = StreamedVertices<float>(*m_core, 6, false, base, static_cast<UINT>(vertices));
    const auto indices = StreamedVertices<float>(*m_core, 7, false, base, static_cast<UINT>(vertices));
    const auto four = [](const std::vector<float>& all, size_t vertex) {
        return std::vector<float>(all.begin() + static_cast<long>(4 * vertex), all.begin() + static_cast<long>(4 * vertex + 4));
    };
    EXPECT_EQ(four(weights, 0), (std::vector<float>{0.7f, 0.3f, 0, 0}));
    EXPECT_EQ(four(indices, 0), (std::vector<float>{2, 5, 0, 0}));
    EXPECT_EQ(four(weights, 1), (std::vector<float>{0, 0, 0.25f, 0}));
    EXPECT_EQ(four(indices, 1), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(four(weights, 2), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    for (size_t vertex : {static_cast<size_t>(vertices - 2), static_cast<size_t>(vertices - 1)}) {
        EXPECT_EQ(four(weights, vertex), (std::vector<float>{0, 0, 0, 0}));
        EXPECT_EQ(four(indices, vertex), (std::vector<float>{0, 0, 0, 0}));
    }
    EXPECT_EQ(part.m_uiVertexSize, 12u + 12u + 8u + 16u + 16u);
}

TEST_F(SkinnedMeshTest, BoneMatricesGoToTheRegistersOfTheirIndex) {
    DiagnosticsCapture log;
    CKey moved;
    moved.position = {1, 2, 3};
    auto mesh = MakeTube({{moved}, {moved}, {moved}, {moved}}, [](SkinnedMesh& written) {
        written.GetSkeleton()->GetBone(1)->SetBoneIndex(3);
        written.GetSkeleton()->GetBone(2)->SetBoneIndex(-1);
        written.GetSkeleton()->GetBone(3)->SetBoneIndex(48);
    });
    EXPECT_THAT(log.Errors(), HasSubstr("[vorlak][skeleton]: Bone index -1 is outside 0 to 47"));
    EXPECT_THAT(log.Errors(), HasSubstr("[vorlak][skeleton]: Bone index 48 is outside 0 to 47"));
    MeshInstance instance("Tube", mesh.get(), false);
    SubMeshInstance& part = *instance.GetSubMeshInstance(0);
    // The bones place the vertices: the instance's own matrix is the identity.
    const vorlak::Matrix identity;
    EXPECT_EQ(std::memcmp(part.GetWorldMatrix(0.0f), &identity, sizeof(D3DMATRIX)), 0);
    const auto registers = BoneRegisters(part, 0.0f);
    const std::vector<float> transposed[4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
    for (UINT r = 0; r < 4; ++r) {
        ASSERT_TRUE(registers.count(64 + r)) << r;
        EXPECT_EQ(registers.at(64 + r), transposed[r]);
        ASSERT_TRUE(registers.count(76 + r)) << r;
        EXPECT_EQ(registers.at(76 + r), transposed[r]);
    }
    // Nothing in between, below or beyond.
    for (const auto& [reg, value] : registers) EXPECT_TRUE((reg >= 64 && reg < 68) || (reg >= 76 && reg < 80)) << reg;
}

TEST_F(SkinnedMeshTest, TwoBonesMoveAndTurnATube) {
    const float quarter = std::numbers::pi_v<float> / 2;
    // The first bone moves the tube 1 along x; the second turns its top by
    // a quarter about z around the top's centre, moving with the first.
    CKey start, moved;
    moved.time = 1.0f;
    moved.position = {1, 0, 0};
    auto mesh = MakeTube({{start, moved}, {Turn(0.0f, 0.0f, kLength), Turn(1.0f, quarter, kLength, 1.0f)}});
    MeshInstance instance("Tube", mesh.get(), false);
    SubMeshInstance& part = *instance.GetSubMeshInstance(0);
    const UINT vertices = part.m_uiVertexCount;
    const auto positions = StreamedVertices<float>(*m_core, 0, false, part.m_uiBaseVertex, vertices);
    const auto weights = StreamedVertices<float>(*m_core, 6, false, part.m_uiBaseVertex, vertices);
    const auto indices = StreamedVertices<float>(*m_core, 7, false, part.m_uiBaseVertex, vertices);

    for (const float time : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(time);
        const auto registers = BoneRegisters(part, time);
        // Each vertex as the skinning shader moves it: the weighted sum of
        // its position times the bones' matrices, read back from the
        // transposed registers.
        for (UINT v = 0; v < vertices; ++v) {
            float moved3[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const float w = weights[4 * v + k];
                if (w == 0.0f) continue;
                const UINT first = 64 + 4 * static_cast<UINT>(indices[4 * v + k]);
                for (int c = 0; c < 3; ++c) {
                    const std::vector<float>& row = registers.at(first + static_cast<UINT>(c));
                    moved3[c] += w * (positions[3 * v] * row[0] + positions[3 * v + 1] * row[1] +
                                      positions[3 * v + 2] * row[2] + row[3]);
                }
            }
            const float x = positions[3 * v], y = positions[3 * v + 1], z = positions[3 * v + 2];
            if (y == 0.0f) {
                // The bottom ring follows the first bone alone.
                EXPECT_NEAR(moved3[0], x + time, 1e-5f);
                EXPECT_NEAR(moved3[1], 0.0f, 1e-5f);
                EXPECT_NEAR(moved3[2], z, 1e-5f);
            } else if (y == kLength && time == 1.0f) {
                // The top ring, turned a quarter: x becomes y.
                EXPECT_NEAR(moved3[0], 1.0f, 1e-5f);
                EXPECT_NEAR(moved3[1], kLength + x, 1e-5f);
                EXPECT_NEAR(moved3[2], z, 1e-5f);
            } else if (time == 0.0f) {
                EXPECT_NEAR(moved3[0], x, 1e-5f);
                EXPECT_NEAR(moved3[1], y, 1e-5f);
            }
        }
    }
}

TEST_F(SkinnedMeshTest, ASampledSkinnedMeshIsDrawnWithoutItsSkin) {
    DiagnosticsCapture log;
    // Sampled from its record on: made so by the writer's breathing.
    CSceneRecipe recipe;
    recipe.meshes = {Tube({{}, {}})};
    recipe.meshes[0].breathing = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    auto scene = Tools::Scene::BuildScene(recipe);
    auto sampled = ReadBack(*static_cast<SkinnedMesh*>(scene->GetMesh(0)));
    EXPECT_EQ(sampled->GetFlags(), 3);
    MeshInstance instance("Tube", sampled.get(), false);
    const auto registers = BoneRegisters(*instance.GetSubMeshInstance(0), 0.5f);
    EXPECT_EQ(registers.count(64), 0u);
    EXPECT_THAT(log.Errors(), HasSubstr("Cannot skin vsampled meshs yet! Ignoring skin!\r\n"));
}

}  // namespace
