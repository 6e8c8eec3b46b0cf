/*
 * Round-trips scenes through the loader and the scene exporter and compares the results.
 * Everything builds one recipe that grows with the format version, and the tools' scene writer
 * turns it into bytes. LoadWithAssets loads those bytes with the one texture and one effect the
 * materials name. WrittenBack exports the loaded scene again, together with its clones.
 * ExpectSameScene then compares two loaded scenes: records as serialized bytes, mesh geometry
 * value by value, and transform keys within a tolerance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "RecordTestSupport.h"
#include "SceneTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "import/SceneExporter.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SkinnedMesh.h"
#include "texture/TextureWriter.h"

// A scene written by the project's scene writer loads, and written back
// and loaded again it holds the same meshes, instances, cameras, lights,
// materials and transforms: byte for byte where nothing is packed, within
// the packing's error where the streams are packed.

namespace {

using Kabelwurm::Data::Serialization::CKWSerializationContext;
using Tools::Scene::CKey;
using Tools::Scene::CMaterialRecipe;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::EShape;
using vorlak::Scene;

// Every kind of thing the writer makes.
CSceneRecipe Everything(int version, bool compressed) {
    CSceneRecipe recipe;
    recipe.version = version;
    recipe.compressed = compressed;
    recipe.length = 12.5f;
    recipe.sceneValue = 0xC0FFEE;

    CMaterialRecipe stone;
    stone.name = "Stone";
    stone.diffuse = 0xFF806040;
    stone.specular = 0xFFFFFFFF;
    stone.power = 12.0f;
    stone.texture = "wood.png";
    // Glass starts as a copy of Stone, so it keeps the colours and power and changes only name,
    // alpha, pass and shader; clearing the texture leaves it untextured.
    CMaterialRecipe glass = stone;
    glass.name = "Glass";
    glass.alpha = 0.5f;
    glass.pass = 1;
    glass.shader = "envmap.vsh";
    glass.texture.clear();
    // Skinned meshes' materials take the skinned shaders when they load.
    CMaterialRecipe skin = stone;
    skin.name = "Skin";
    skin.shader = "amb_diffuse_skinned.vsh";
    recipe.materials = {stone, glass, skin};
    // From version 27 on, the recipe adds an effect material, and the Ring mesh below uses it
    // instead of Stone.
    if (version >= 27) {
        CMaterialRecipe glow;
        glow.name = "Glow";
        glow.effect = true;
        glow.effectFile = "glow.fx";
        const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        // The first parameter is the four tint floats as 16 raw bytes; the second is the texture
        // name with its terminating zero, 9 bytes for the 8 characters.
        glow.parameters = {std::string(reinterpret_cast<const char*>(tint), 16), std::string("wood.png", 9)};
        recipe.materials.push_back(glow);
    }

    // Builds a mesh of one generated shape whose submeshes take the named materials, in order.
    const auto mesh = [](const char* name, EShape shape, std::vector<std::string> materials) {
        CMeshRecipe out;
        out.name = name;
        out.shape.kind = shape;
        out.materials = std::move(materials);
        return out;
    };
    CMeshRecipe box = mesh("Box", EShape::Box, {"Stone", "Glass"});
    box.tangents = true;
    CKey turned;
    turned.time = 2.0f;
    turned.axis = {0, 1, 0};
    turned.angle = 1.0f;
    turned.position = {1, 2, 3};
    // Two transform keys: a default key, and one at time 2 turned by 1 about y and moved to (1, 2,
    // 3).
    box.keys = {CKey{}, turned};
    CMeshRecipe ball = mesh("Ball", EShape::Sphere, {"Stone"});
    ball.parent = "Box";
    ball.color = 0xFF20C040;
    // The Ring's size overrides the shape's default: 2 and 0.5 for the first two components, 0 for
    // the third.
    CMeshRecipe ring = mesh("Ring", EShape::Torus, {version >= 27 ? "Glow" : "Stone"});
    ring.shape.size = {2.0f, 0.5f, 0.0f};
    CMeshRecipe floor = mesh("Floor", EShape::Plane, {"Stone"});
    CMeshRecipe field = mesh("Field", EShape::Grid, {"Glass"});
    // Field carries no texture coordinates, so its vertex format differs from the other meshes'.
    field.textureCoordinates = false;
    CMeshRecipe blob = mesh("Blob", EShape::Sphere, {"Glass"});
    // Three pairs over one time unit, going from 1 to 1.25 and back to 1.
    blob.breathing = {{0.0f, 1.0f}, {0.5f, 1.25f}, {1.0f, 1.0f}};
    // Blob writes unpacked normals even in a packed scene.
    blob.normalsUnpacked = true;
    recipe.meshes = {box, ball, ring, floor, field, blob};
    // From version 30 on, a skinned Tube joins the six meshes, which is why the test expects 7
    // meshes from 30 on.
    if (version >= 30) {
        CMeshRecipe tube = mesh("Tube", EShape::Tube, {"Skin"});
        tube.shape.size = {0.5f, 4.0f, 0.0f};
        CKey bent;
        bent.time = 1.0f;
        bent.angle = 0.5f;
        bent.pivot = {0, 4, 0};
        // Two bones: the first without keys, the second with a default key and one at time 1
        // turned 0.5 about the pivot (0, 4, 0).
        tube.bones = {{}, {CKey{}, bent}};
        recipe.meshes.push_back(tube);
    }

    // The Chase camera follows position, target and roll keys over 5 time units; the Above camera
    // has no target and only a field of view.
    recipe.cameras.resize(2);
    recipe.cameras[0].name = "Chase";
    recipe.cameras[0].positions = {{0.0f, {0, 1, -10}}, {5.0f, {10, 1, -10}}};
    recipe.cameras[0].targets = {{0.0f, {0, 0, 0}}, {5.0f, {2, 0, 0}}};
    recipe.cameras[0].roll = {{0.0f, 0.0f}, {5.0f, 0.3f}};
    recipe.cameras[1].name = "Above";
    recipe.cameras[1].targetless = true;
    recipe.cameras[1].fieldOfView = 1.1f;
    recipe.lights.resize(3);
    // One light of each type 1 to 3, named Light1 to Light3; only the second gets its own diffuse
    // colour.
    for (int type = 1; type <= 3; ++type) {
        recipe.lights[static_cast<size_t>(type - 1)].name = "Light" + std::to_string(type);
        recipe.lights[static_cast<size_t>(type - 1)].type = type;
    }
    recipe.lights[1].diffuse = 0xFF2040FF;
    CKey aside;
    aside.position = {-4, 0, 0};
    // A clone of Box moved to (-4, 0, 0) and a clone of Ball without keys.
    recipe.clones = {{"Box", {aside}}, {"Ball", {}}};
    return recipe;
}

class SceneRoundTripTest : public SceneFileTest {
protected:
    // The scene with the texture and the effect its materials name.
    std::unique_ptr<Scene> LoadWithAssets(const std::string& bytes) {
        // A 4 by 4 solid PNG stands in for wood.png, and glow.fx gets a small effect with a Tint
        // and a texture sampler.
        const std::vector<uint8_t> png = Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, 0xFF806040));
        const std::string effect =
            "float4 Tint = {1, 1, 1, 1};\ntexture Tex;\nsampler S = sampler_state { Texture = <Tex>; };\n"
            "float4 PS(float2 uv : TEXCOORD0) : COLOR { return Tint * tex2D(S, uv); }\n"
            "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
        // Each asset name maps to its bytes, so the load finds both files.
        return Load(bytes, {{"wood.png", std::string(png.begin(), png.end())}, {"glow.fx", effect}});
    }
    // Passes the clones read back from the scene to the exporter, so the output holds the same
    // clones as the input.
    static std::string WrittenBack(Scene& scene, bool compressed, bool normalsUnpacked) {
        KeptOStream out;
        vorlak::SceneExporter::Write(&out, scene, {compressed, normalsUnpacked}, vorlak::SceneExporter::GetClones(scene));
        return out.bytes;
    }

};

// A record as plain bytes.
template <class T>
std::string Record(T& object, int version) {
    // Serializes the object in binary at the scene's version, so two objects compare as byte
    // strings.
    CKWSerializationContext context("binary");
    context.SetVersion(version);
    KeptOStream out;
    object.Serialize(&out, &context);
    return out.bytes;
}

void ExpectNear(const vorlak::Vertex3& a, const vorlak::Vertex3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Key times must match exactly. Each key's 4 by 4 matrix is walked as 16 floats from m[0][0] and
// compared within the tolerance.
void ExpectSameKeys(const vorlak::AnimationControllerTM& a, const vorlak::AnimationControllerTM& b, float tolerance) {
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (unsigned int k = 0; k < a.GetKeys().Size(); ++k) {
        EXPECT_EQ(a.GetKeys()[k].time, b.GetKeys()[k].time);
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR((&a.GetKeys()[k].value.m[0][0])[e], (&b.GetKeys()[k].value.m[0][0])[e], tolerance) << e;
    }
}

// The two loaded scenes hold the same things; packed streams may differ
// by the packing's error.
void ExpectSameScene(Scene& a, Scene& b, float tolerance) {
    EXPECT_EQ(a.GetSceneValue(), b.GetSceneValue());
    EXPECT_EQ(a.GetLength().GetValue(), b.GetLength().GetValue());
    // Both scenes' records are serialized at the first scene's version, so a difference in version
    // itself shows up as differing bytes.
    const int version = a.GetVersion();
    ASSERT_EQ(a.GetCameraCount(), b.GetCameraCount());
    for (uint16_t i = 0; i < static_cast<uint16_t>(a.GetCameraCount()); ++i)
        EXPECT_EQ(Record(*a.GetCamera(i), version), Record(*b.GetCamera(i), version));
    ASSERT_EQ(a.GetLightCount(), b.GetLightCount());
    for (uint16_t i = 0; i < static_cast<uint16_t>(a.GetLightCount()); ++i)
        EXPECT_EQ(Record(*a.GetLight(i), version), Record(*b.GetLight(i), version));
    auto* materials = a.GetMaterialManager()->GetRessources();
    ASSERT_EQ(materials->Size(), b.GetMaterialManager()->GetRessources()->Size());
    // Materials are matched by key, not by position, so the two managers may order them
    // differently.
    for (auto entry = materials->Begin(); entry != materials->End(); ++entry) {
        auto* other = dynamic_cast<vorlak::Material*>(b.GetMaterialManager()->Get(entry->key));
        ASSERT_NE(other, nullptr) << entry->key.GetText();
        EXPECT_EQ(Record(*dynamic_cast<vorlak::Material*>(entry->value), version), Record(*other, version));
    }
    ASSERT_EQ(a.GetMeshCount(), b.GetMeshCount());
    for (int m = 0; m < a.GetMeshCount(); ++m) {
        vorlak::Mesh& ma = *a.GetMesh(m);
        vorlak::Mesh& mb = *b.GetMesh(m);
        SCOPED_TRACE(ma.GetName().GetText());
        EXPECT_EQ(ma.GetName(), mb.GetName());
        EXPECT_EQ(ma.GetFlags(), mb.GetFlags());
        EXPECT_EQ(ma.GetParentName(), mb.GetParentName());
        EXPECT_EQ(ma.GetNormalsUnpacked(), mb.GetNormalsUnpacked());
        // Transforms get four times the stream tolerance; with a tolerance of 0 they must still
        // match exactly.
        ExpectSameKeys(ma.GetTransform(), mb.GetTransform(), tolerance * 4);
        ASSERT_EQ(ma.GetSubMeshCount(), mb.GetSubMeshCount());
        for (int s = 0; s < ma.GetSubMeshCount(); ++s) {
            const vorlak::SubMesh& sa = *ma.GetSubMesh(s);
            const vorlak::SubMesh& sb = *mb.GetSubMesh(s);
            EXPECT_EQ(sa.GetName(), sb.GetName());
            EXPECT_EQ(sa.GetVertexFormat(), sb.GetVertexFormat());
            EXPECT_EQ(sa.IsSampled(), sb.IsSampled());
            EXPECT_EQ(sa.HasTangents(), sb.HasTangents());
            ASSERT_EQ(sa.GetSamples().size(), sb.GetSamples().size());
            // The two sample maps are walked in step; their sizes were asserted equal just above,
            // so ib cannot run past its end.
            for (auto ia = sa.GetSamples().begin(), ib = sb.GetSamples().begin(); ia != sa.GetSamples().end();
                 ++ia, ++ib) {
                EXPECT_EQ(ia->first, ib->first);
                const vorlak::Geometry& ga = *ia->second;
                const vorlak::Geometry& gb = *ib->second;
                EXPECT_EQ(ga.m_CIndices, gb.m_CIndices);
                EXPECT_EQ(ga.m_CColors, gb.m_CColors);
                ASSERT_EQ(ga.m_CPositions.size(), gb.m_CPositions.size());
                ASSERT_EQ(ga.m_CNormals.size(), gb.m_CNormals.size());
                ASSERT_EQ(ga.m_CTextureCoordinates.size(), gb.m_CTextureCoordinates.size());
                for (size_t v = 0; v < ga.m_CPositions.size(); ++v) ExpectNear(ga.m_CPositions[v], gb.m_CPositions[v], tolerance);
                // A normal packed again may take the neighbouring angle code.
                for (size_t v = 0; v < ga.m_CNormals.size(); ++v)
                    ExpectNear(ga.m_CNormals[v], gb.m_CNormals[v], tolerance == 0 ? 0 : 0.05f);
                for (size_t v = 0; v < ga.m_CTextureCoordinates.size(); ++v) {
                    EXPECT_NEAR(ga.m_CTextureCoordinates[v].x, gb.m_CTextureCoordinates[v].x, tolerance);
                    EXPECT_NEAR(ga.m_CTextureCoordinates[v].y, gb.m_CTextureCoordinates[v].y, tolerance);
                }
            }
        }
        // A reference dynamic_cast throws std::bad_cast if the second scene's mesh is not skinned,
        // so that case fails the test.
        if (auto* skinned = dynamic_cast<vorlak::SkinnedMesh*>(&ma)) {
            auto& other = dynamic_cast<vorlak::SkinnedMesh&>(mb);
            EXPECT_EQ(Record(*skinned->GetSkin(), version), Record(*other.GetSkin(), version));
            ASSERT_EQ(skinned->GetSkeleton()->GetBoneCount(), other.GetSkeleton()->GetBoneCount());
            for (int bone = 0; bone < skinned->GetSkeleton()->GetBoneCount(); ++bone)
                ExpectSameKeys(skinned->GetSkeleton()->GetBone(bone)->GetTransformKeys(),
                               other.GetSkeleton()->GetBone(bone)->GetTransformKeys(), tolerance * 4);
        }
    }
    ASSERT_EQ(a.GetSceneObjects().size(), b.GetSceneObjects().size());
    for (size_t i = 0; i < a.GetSceneObjects().size(); ++i) {
        // Every scene object must be a mesh instance, clones included.
        auto* ia = dynamic_cast<vorlak::MeshInstance*>(a.GetSceneObjects()[i]);
        auto* ib = dynamic_cast<vorlak::MeshInstance*>(b.GetSceneObjects()[i]);
        ASSERT_NE(ia, nullptr);
        ASSERT_NE(ib, nullptr);
        EXPECT_EQ(ia->GetName(), ib->GetName());
        EXPECT_EQ(ia->GetMesh()->GetName(), ib->GetMesh()->GetName());
        // Only whether each instance has a parent is compared, not which parent it is.
        EXPECT_EQ(ia->GetParent() != nullptr, ib->GetParent() != nullptr);
        ExpectSameKeys(ia->GetTransformKeys(), ib->GetTransformKeys(), tolerance * 4);
    }
}

TEST_F(SceneRoundTripTest, PlainScenesAreWrittenBackByteForByte) {
    // Each of these versions is written unpacked and must come back unchanged.
    for (const int version : {22, 26, 29, 31, 32, 33, 34, 35}) {
        SCOPED_TRACE(version);
        const std::string written = Tools::Scene::WriteScene(Everything(version, false));
        std::unique_ptr<Scene> loaded = LoadWithAssets(written);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetMeshCount(), version >= 30 ? 7 : 6);
        // From version 26 on, the two clones add two scene objects beyond the mesh instances.
        EXPECT_EQ(loaded->GetSceneObjects().size(), loaded->GetMeshInstanceCount() + (version >= 26 ? 2u : 0u));
        const std::string again = WrittenBack(*loaded, false, false);
        // Comparing sizes first reports a length mismatch plainly; EXPECT_TRUE on == reports a
        // failure without printing both binary strings.
        EXPECT_EQ(again.size(), written.size());
        EXPECT_TRUE(again == written);
        std::unique_ptr<Scene> reloaded = LoadWithAssets(again);
        ASSERT_NE(reloaded, nullptr);
        // The reloaded scene must match with a tolerance of 0, so normals are compared exactly as
        // well.
        ExpectSameScene(*loaded, *reloaded, 0.0f);
    }
}

TEST_F(SceneRoundTripTest, PackedScenesComeBackWithinThePackingError) {
    // Each packed version is tried twice: with packed normals and with unpacked normals.
    for (const int version : {23, 30, 33, 35}) {
        for (const bool normalsUnpacked : {false, true}) {
            SCOPED_TRACE(testing::Message() << version << (normalsUnpacked ? " normals unpacked" : ""));
            CSceneRecipe recipe = Everything(version, true);
            // The same normals flag goes into the recipe and, below, to the exporter, so the
            // written-back file packs normals the same way.
            recipe.normalsUnpacked = normalsUnpacked;
            std::unique_ptr<Scene> loaded = LoadWithAssets(Tools::Scene::WriteScene(recipe));
            ASSERT_NE(loaded, nullptr);
            std::unique_ptr<Scene> reloaded = LoadWithAssets(WrittenBack(*loaded, true, normalsUnpacked));
            ASSERT_NE(reloaded, nullptr);
            // The packed streams lose precision on each write, so the comparison allows the
            // submesh's packing tolerance.
            ExpectSameScene(*loaded, *reloaded, vorlak::SubMesh::kPackingTolerance);
        }
    }
}

}  // namespace
