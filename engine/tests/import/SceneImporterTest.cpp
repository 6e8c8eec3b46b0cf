/*
 * Builds scene files with the recipe writer, often edits bytes at known offsets, and loads them
 * through the fixture's Load from the served archive. Each test then checks the resulting Scene,
 * the log lines captured by DiagnosticsCapture, or the message thrown. ThrownMessage yields
 * "<nothing thrown>" when a load returns normally. A refused header or version returns no scene
 * without throwing, while a truncated or hostile body throws kCorrupt. Offsets used for edits
 * follow the 26-byte header: a 4-byte length, the 21-character magic and one version byte.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "LogTestSupport.h"
#include "RecordTestSupport.h"
#include "SceneTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "ThrownMessage.h"
#include "core/EngineMath.h"
#include "core/RecordReader.h"
#include "fx/FXMaterial.h"
#include "import/SceneImporter.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SkinnedMesh.h"

// Scene files read by the importer from the stream dispatcher: every version
// rule, the header's refusals with their log lines, the material table,
// clones, the hierarchy, skinned meshes' shaders, and files that are cut
// short or hostile, each refused with an error that names the file.

namespace {

using Kabelwurm::Data::CKWString;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Tools::Scene::CKey;
using Tools::Scene::CMaterialRecipe;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::EShape;
using vorlak::MeshInstance;
using vorlak::Scene;
using vorlak::SceneImporter;

// The message every truncated or hostile body throws; Load always reads the file as scene.vlk.
const std::string kCorrupt = "Corrupt or truncated file 'scene.vlk'.";

class SceneImporterTest : public SceneFileTest {
protected:
    // Returns "<nothing thrown>" when the load succeeds, so tests can compare success and failure
    // with one expectation.
    std::string LoadFailure(const std::string& bytes) {
        return ThrownMessage([&] { Load(bytes); });
    }
};

// One-material mesh recipe; without arguments it is a box using "Stone".
CMeshRecipe Mesh(const std::string& name, EShape shape = EShape::Box, const std::string& material = "Stone") {
    CMeshRecipe mesh;
    mesh.name = name;
    mesh.shape.kind = shape;
    mesh.materials = {material};
    return mesh;
}

// Material recipe with a default grey diffuse.
CMaterialRecipe Material(const std::string& name, uint32_t diffuse = 0xFF808080) {
    CMaterialRecipe material;
    material.name = name;
    material.diffuse = diffuse;
    return material;
}

// A scene of a box and a skinned tube with a material each, two lights and
// the given version and packing.
CSceneRecipe Recipe(int version, bool compressed = false) {
    CSceneRecipe recipe;
    recipe.version = version;
    recipe.compressed = compressed;
    recipe.materials = {Material("Stone"), Material("Skin")};
    recipe.meshes = {Mesh("Box")};
    // The skinned tube exists only from version 30. Its two bone entries make it the mesh flagged
    // kSkinned after loading.
    if (version >= 30) {
        CMeshRecipe tube = Mesh("Tube", EShape::Tube, "Skin");
        tube.bones = {{}, {}};
        recipe.meshes.push_back(tube);
    }
    recipe.lights.resize(2);
    recipe.lights[0].name = "Sun";
    recipe.lights[1].name = "Lamp";
    return recipe;
}

// A 4-byte record of the value, used to patch counts and type words in written files.
std::string Int32(int32_t value) { return RecordBuilder().I32(value).Get(); }

// One entry of a material table: the type and the record of the material
// the writer makes of the recipe.
std::string MaterialEntry(const CMaterialRecipe& material) {
    // A scene holding only this material is built in memory, so the record written is exactly the
    // writer's record for it.
    CSceneRecipe recipe;
    recipe.materials = {material};
    std::unique_ptr<Scene> scene = Tools::Scene::BuildScene(recipe);
    Kabelwurm::Data::Serialization::CKWSerializationContext context("binary");
    context.SetVersion(35);
    KeptOStream out;
    dynamic_cast<vorlak::Material*>(scene->GetMaterialManager()->Get(material.name.c_str()))->Serialize(&out, &context);
    // The leading type word 0 marks an ordinary material; the version-27 case shows type 2 being
    // refused.
    return Int32(0) + out.bytes;
}

TEST_F(SceneImporterTest, AFileBeginsWithTheMagicAndTheVersion) {
    const std::string bytes = Tools::Scene::WriteScene(Recipe(35));
    // 26 bytes: length 21, the 21-character magic, then the version byte, 35 here.
    EXPECT_EQ(bytes.substr(0, 26), std::string("\x15\0\0\0VORLAK_MODEL_EXPORTER\x23", 26));
    // Without clones the file ends with a clone count of 0.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), Int32(0));
}

// Every version rule, and what each loaded scene holds or each refusal says.
TEST_F(SceneImporterTest, EachVersionIsReadByItsRules) {
    // errors is a prefix the captured log must start with; thrown, when set, is the exact message
    // expected and skips the scene checks.
    struct Case {
        const char* what;
        int version;
        bool compressed;
        // Changes to the written file.
        std::string (*edit)(const std::string&);
        bool loads;
        std::string errors;
        std::string thrown;
    };
    const auto same = [](const std::string& bytes) { return bytes; };
    // Sixteen bytes appended after a complete scene.
    const auto trailing = [](const std::string& bytes) { return bytes + std::string(16, '\x7F'); };
    // Drops the final 4 bytes, which are the clone count of 0.
    const auto noCloneSection = [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 4); };
    const auto badType = [](const std::string& bytes) {
        // The first material's type word follows the header and the count.
        std::string edited = bytes;
        // Offset 30 is the 26-byte header plus the 4-byte material count.
        edited.replace(30, 4, Int32(2));
        return edited;
    };
    const std::string refused = "[vorlak][importer]: Version in .vlk file: ";
    const Case cases[] = {
        {"21 is refused", 21, false, same, false,
         refused + "21\r\n[vorlak][importer]: Your Version: 35\r\nFile scene.vlk was exported using a wrong exporter "
                   "version. Either your vorlak version or your vorlporter version is outdated. Tits. See Error.log "
                   "for details.\r\n",
         ""},
        {"200 is refused", 200, false, same, false, refused + "200\r\n[vorlak][importer]: Your Version: 35\r\n", ""},
        {"22 is read", 22, false, same, true, "", ""},
        {"22 compressed is refused", 22, true, same, false,
         "File scene.vlk was exported using a vorlporter version smaller than a critical point.  This won't work with "
         "compressed files, sorry :/.\r\n",
         ""},
        {"23 compressed is read", 23, true, same, true, "", ""},
        {"25 ignores bytes after the scene", 25, false, trailing, true, "", ""},
        {"26 without a clone section", 26, false, noCloneSection, true, "", ""},
        {"26 with an empty clone section", 26, false, same, true, "", ""},
        {"27 refuses material type 2", 27, false, badType, false, "",
         "[vorlak][importer]: Unknown material type encountered...too old engine version?"},
        {"29 has no mesh flags", 29, true, same, true, "", ""},
        {"30 reads skinned meshes", 30, true, same, true, "", ""},
        {"33 compressed", 33, true, same, true, "", ""},
        {"34 compressed", 34, true, same, true, "", ""},
        {"35 compressed", 35, true, same, true, "", ""},
        {"35 plain", 35, false, same, true, "", ""},
        {"later versions are read as 35", 40, false, same, true, "", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh log per case, so each case's errors are checked on their own.
        DiagnosticsCapture log;
        const std::string bytes = test.edit(Tools::Scene::WriteScene(Recipe(test.version, test.compressed)));
        std::unique_ptr<Scene> scene;
        const std::string thrown = ThrownMessage([&] { scene = Load(bytes); });
        if (!test.thrown.empty()) {
            EXPECT_EQ(thrown, test.thrown);
            continue;
        }
        // Loading and refused cases must return normally. The empty prefix of the loading cases
        // matches any log.
        EXPECT_EQ(thrown, "<nothing thrown>") << log.Errors();
        EXPECT_THAT(log.Errors(), StartsWith(test.errors));
        if (!test.loads) {
            // Version refusals return no scene instead of throwing.
            EXPECT_EQ(scene, nullptr);
            continue;
        }
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetVersion(), test.version);
        EXPECT_EQ(scene->GetName(), CKWString("scene.vlk"));
        // A recipe with no cameras still loads with one camera.
        EXPECT_EQ(scene->GetCameraCount(), 1);
        EXPECT_EQ(scene->GetLightCount(), 2);
        EXPECT_EQ(scene->GetLight(1)->GetName(), CKWString("Lamp"));
        EXPECT_EQ(scene->GetMaterialManager()->GetRessources()->Size(), 2u);
        // The tube exists only from version 30, so the mesh, instance and scene-object counts all
        // follow the version.
        const int meshes = test.version >= 30 ? 2 : 1;
        ASSERT_EQ(scene->GetMeshCount(), meshes);
        EXPECT_EQ(scene->GetMeshInstanceCount(), meshes);
        EXPECT_EQ(scene->GetSceneObjects().size(), static_cast<size_t>(meshes));
        EXPECT_EQ(scene->GetMesh(0)->GetFlags(), 0);
        if (meshes == 2) {
            EXPECT_EQ(scene->GetMesh(1)->GetFlags(), vorlak::Mesh::kSkinned);
        }
        EXPECT_EQ(scene->GetMeshInstance(0)->GetName(), CKWString("Box"));
        EXPECT_NE(scene->GetMesh(0)->GetSubMesh(0)->GetMaterial(), nullptr);
    }
}

TEST_F(SceneImporterTest, WithoutACloneSectionTheInformationLogSaysSo) {
    const std::string bytes = Tools::Scene::WriteScene(Recipe(26));
    const std::string info = InfoLoggedBy([&] { ASSERT_NE(Load(bytes.substr(0, bytes.size() - 4)), nullptr); });
    EXPECT_THAT(info, HasSubstr("No clone information found...\r\n"));
}

TEST_F(SceneImporterTest, NormalsArePackedUnlessTheFileOrTheMeshSaysSo) {
    // The file's byte from version 33, the mesh's from version 34.
    for (const int version : {33, 35}) {
        CSceneRecipe recipe = Recipe(version, true);
        recipe.meshes = {Mesh("Ball", EShape::Sphere), Mesh("Bead", EShape::Sphere)};
        recipe.meshes[1].normalsUnpacked = true;
        const auto normals = [](const Scene& scene, int mesh) {
            return scene.GetMesh(mesh)->GetSubMesh(0)->GetGeometryAtTime(0.0f)->m_CNormals;
        };
        // The normals of the scene built in memory, before any writing or reading, are the exact
        // values.
        const std::vector<vorlak::Vertex3> exact =
            Tools::Scene::BuildScene(recipe)->GetMesh(0)->GetSubMesh(0)->GetGeometryAtTime(0.0f)->m_CNormals;
        const auto sameAsWritten = [&](const std::vector<vorlak::Vertex3>& read) {
            return read.size() == exact.size() && std::equal(read.begin(), read.end(), exact.begin());
        };
        for (const bool fileUnpacked : {false, true}) {
            SCOPED_TRACE(testing::Message() << version << (fileUnpacked ? " unpacked" : " packed"));
            recipe.normalsUnpacked = fileUnpacked;
            std::unique_ptr<Scene> scene = Load(Tools::Scene::WriteScene(recipe));
            ASSERT_NE(scene, nullptr);
            // Mesh 0 keeps exact normals only when the file says unpacked. Mesh 1's own flag
            // counts from version 34, so at 35 it is exact either way.
            EXPECT_EQ(sameAsWritten(normals(*scene, 0)), fileUnpacked);
            EXPECT_EQ(sameAsWritten(normals(*scene, 1)), fileUnpacked || version >= 34);
            // Positions stay packed either way: near, not equal.
            const auto& read = scene->GetMesh(0)->GetSubMesh(0)->GetGeometryAtTime(0.0f)->m_CPositions;
            const std::vector<vorlak::Vertex3> written =
                Tools::Scene::BuildScene(recipe)->GetMesh(0)->GetSubMesh(0)->GetGeometryAtTime(0.0f)->m_CPositions;
            ASSERT_EQ(read.size(), written.size());
            size_t moved = 0;
            for (size_t i = 0; i < read.size(); ++i) {
                EXPECT_NEAR(read[i].x, written[i].x, vorlak::SubMesh::kPackingTolerance);
                moved += read[i].x != written[i].x ? 1 : 0;
            }
            // At least one position must differ, which shows packing really took place; all stay
            // within kPackingTolerance.
            EXPECT_GT(moved, 0u);
        }
    }
}

TEST_F(SceneImporterTest, TheHeaderIsRefusedWhenItIsNotOneOfOurs) {
    const std::string good = Tools::Scene::WriteScene(Recipe(35));
    // Everything from the version byte on, after the 4-byte length and 21-byte magic.
    const std::string body = good.substr(25);
    const std::string magic = "VORLAK_MODEL_EXPORTER";
    const struct {
        const char* what;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"empty", "", false},
        {"ends in the length", good.substr(0, 3), false},
        {"ends in the magic", good.substr(0, 12), false},
        {"ends before the version", good.substr(0, 25), false},
        {"length 20", Int32(20) + magic.substr(0, 20) + body, false},
        {"length 256", Int32(256) + magic + std::string(235, '\0') + body, false},
        {"negative length", Int32(-21) + magic + body, false},
        {"another magic", Int32(21) + "VORLAK_MODEL_IMPORTER" + body, false},
        {"a longer magic", Int32(22) + magic + "S" + body, false},
        {"the magic and a zero", Int32(22) + magic + std::string(1, '\0') + body, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        DiagnosticsCapture log;
        std::unique_ptr<Scene> scene = Load(test.bytes);
        EXPECT_EQ(scene != nullptr, test.loads);
        if (!test.loads) {
            // Every refused header logs this one line and throws nothing.
            EXPECT_EQ(log.Errors(), "File scene.vlk does not appear to be a valid vorlak file.\r\n");
        }
    }
}

TEST_F(SceneImporterTest, AMissingFileThrowsTheDispatchersException) {
    // The archive serves only other.vlk, so the dispatcher's own exception, naming scene.vlk,
    // escapes the importer.
    ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{"other.vlk", "x"}}, m_archive);
    SceneImporter importer;
    EXPECT_THAT(ThrownMessage([&] { importer.Load("scene.vlk"); }), HasSubstr("scene.vlk"));
}

TEST_F(SceneImporterTest, EveryCutOfAFileIsRefusedNamingTheFile) {
    CSceneRecipe recipe = Recipe(35, true);
    recipe.meshes = {Mesh("Box", EShape::Plane)};
    // Breathing keys and a clone make the file reach every section the importer reads.
    recipe.meshes[0].breathing = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    recipe.clones = {{"Box", {}}};
    const std::string bytes = Tools::Scene::WriteScene(recipe);
    // Cut inside the header: refused like a wrong header; after the scene
    // record: no clones; anywhere else corrupt.
    size_t loaded = 0;
    // Lengths start past the header, so each cut lies in the body.
    for (size_t length = 26; length < bytes.size(); ++length) {
        DiagnosticsCapture log;
        std::unique_ptr<Scene> scene;
        const std::string thrown = ThrownMessage([&] { scene = Load(bytes.substr(0, length)); });
        if (thrown == "<nothing thrown>") {
            ASSERT_NE(scene, nullptr) << length;
            ++loaded;
            continue;
        }
        // Every other cut throws kCorrupt and also logs it with the file's name.
        ASSERT_EQ(thrown, kCorrupt) << length;
        EXPECT_THAT(log.Errors(), HasSubstr("[vorlak][importer]: Could not load 'scene.vlk': Corrupt or truncated"))
            << length;
    }
    EXPECT_EQ(loaded, 1u);
}

TEST_F(SceneImporterTest, HostileCountsAreRefusedBeforeTheyAllocate) {
    const std::string good = Tools::Scene::WriteScene(Recipe(35));
    // The material count follows the 26-byte header.
    const auto at = [&](size_t offset, int32_t value) {
        std::string edited = good;
        edited.replace(offset, 4, Int32(value));
        return edited;
    };
    // A negative count, the largest int and 1 << 28 are all refused as corrupt instead of being
    // sized into storage.
    for (const int32_t count : {-1, 0x7FFFFFFF, 1 << 28}) EXPECT_EQ(LoadFailure(at(26, count)), kCorrupt) << count;

    // Clone names of 2048 characters are corrupt; those below are read.
    const std::string base = good.substr(0, good.size() - 4);
    // A fixed transform record that follows each clone's two names.
    const std::string transform = RecordBuilder().U8(0).I32(1).F32(0).Get() + std::string(64, '\0');
    const auto clone = [&](size_t nameLength) {
        return base + Int32(1) + RecordBuilder().Text(std::string(nameLength, 'c')).Text("Box").Get() + transform;
    };
    // Clone names of 2048 characters are the first length refused; 2047 still loads.
    EXPECT_EQ(LoadFailure(clone(2048)), kCorrupt);
    EXPECT_EQ(LoadFailure(clone(2047)), "<nothing thrown>");
    // A negative clone count and one of 1 << 30 are also refused as corrupt.
    EXPECT_EQ(LoadFailure(base + Int32(-3)), kCorrupt);
    EXPECT_EQ(LoadFailure(base + Int32(1 << 30)), kCorrupt);
}

TEST_F(SceneImporterTest, ACloneRecordAddsAnInstanceWithItsTransform) {
    CSceneRecipe recipe = Recipe(35);
    CKey away;
    away.position = {5, 6, 7};
    // One clone moved to (5, 6, 7), one naming no instance, and one naming the box in lower case.
    recipe.clones = {{"Box", {away}}, {"Nobody", {}}, {"box", {}}};
    DiagnosticsCapture log;
    std::unique_ptr<Scene> scene = Load(Tools::Scene::WriteScene(recipe));
    ASSERT_NE(scene, nullptr);
    EXPECT_THAT(log.Errors(), HasSubstr("[vorlak][importer]: Clone 'Nobody_Instance1' names no mesh instance "
                                        "'Nobody'; it is left out."));
    const auto& objects = scene->GetSceneObjects();
    // The box and tube instances plus the two clones that matched.
    ASSERT_EQ(objects.size(), 4u);
    auto* clone = dynamic_cast<MeshInstance*>(objects[2]);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), CKWString("Box_Instance1"));
    EXPECT_EQ(clone->GetScene(), scene.get());
    // Names are compared without regard to case.
    EXPECT_EQ(dynamic_cast<MeshInstance*>(objects[3])->GetName(), CKWString("Box_Instance2"));
    // The box's own instance plus its two clones.
    EXPECT_EQ(scene->GetMesh(0)->GetInstanceCount(), 3);
    vorlak::Matrix world;
    clone->GetWorldMatrixAtTime(&world, 0.0f);
    // The clone's translation sits in the matrix's fourth row.
    EXPECT_EQ(world.m[3][0], 5.0f);
    EXPECT_EQ(world.m[3][2], 7.0f);
    // The clones' renderables are in the scene's queue.
    EXPECT_TRUE(scene->GetRenderQueue().Contains(clone->GetSubMeshInstance(0)));
}

TEST_F(SceneImporterTest, CamerasMaterialsAndTheHierarchyAreLinked) {
    CSceneRecipe recipe = Recipe(35);
    recipe.cameras.resize(2);
    recipe.cameras[0].name = "Camera02";
    recipe.cameras[1].name = "Camera01";
    // This second "Stone" is popped again before writing, because the writer refuses a duplicate
    // name.
    recipe.materials.push_back(Material("Stone", 0xFF00FF00));
    CMeshRecipe lid = Mesh("Lid");
    lid.parent = "box";
    CMeshRecipe lost = Mesh("Lost", EShape::Box, "Nothing");
    lost.parent = "Nobody";
    recipe.meshes = {lid, Mesh("Box"), lost};
    DiagnosticsCapture log;
    // The writer refuses a material given twice: the second one is added to
    // the written table by hand.
    recipe.materials.pop_back();
    std::string bytes = Tools::Scene::WriteScene(recipe);
    // The table count goes from 2 to 3, and the green entry is inserted at offset 30, ahead of the
    // first entry the writer made.
    bytes.replace(26, 4, Int32(3));
    bytes.insert(30, MaterialEntry(Material("Stone", 0xFF00FF00)));
    // Scenes write their cameras in the order of their names: the file
    // that holds Camera02 first is made by exchanging the two records,
    // which are of one length.
    const size_t first = bytes.find(RecordBuilder().Text("Camera01").Get());
    const size_t second = bytes.find(RecordBuilder().Text("Camera02").Get());
    ASSERT_LT(first, second);
    const std::string one = bytes.substr(first, second - first);
    // The swap in place works only because both names, and so both records, have one length.
    bytes.replace(first, one.size(), bytes.substr(second, one.size()));
    bytes.replace(second, one.size(), one);
    std::unique_ptr<Scene> scene = Load(bytes);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetCamera(0)->GetName(), CKWString("Camera02"));
    EXPECT_EQ(scene->GetCurrentCamera()->GetName(), CKWString("Camera01"));
    // An unknown name leaves the current camera as it was.
    scene->SetActiveCamera("Nobody");
    EXPECT_EQ(scene->GetCurrentCamera()->GetName(), CKWString("Camera01"));
    // A lower-case name still finds Camera02.
    scene->SetActiveCamera("camera02");
    EXPECT_EQ(scene->GetCurrentCamera()->GetName(), CKWString("Camera02"));

    // A name taken keeps its first material: the green one.
    auto* stone = dynamic_cast<vorlak::Material*>(scene->GetMaterialManager()->Get("Stone"));
    ASSERT_NE(stone, nullptr);
    EXPECT_FLOAT_EQ(stone->GetDiffuseColor()->g, 1.0f);
    EXPECT_FLOAT_EQ(stone->GetDiffuseColor()->r, 0.0f);
    // Instance 1 is the box, because the lid comes first in the recipe.
    EXPECT_EQ(scene->GetMeshInstance(1)->GetSubMeshInstance(0)->GetMaterial(), stone);
    // "Nothing" is in no table, so the submesh keeps no material.
    EXPECT_EQ(scene->GetMesh(2)->GetSubMesh(0)->GetMaterial(), nullptr);

    MeshInstance* lidInstance = scene->GetMeshInstance(0);
    EXPECT_EQ(lidInstance->GetParent(), scene->GetMeshInstance(1));
    // The lid's parent "box" matches the Box instance regardless of case, and the link is not
    // parent-relative.
    EXPECT_FALSE(lidInstance->IsParentRelative());
    EXPECT_EQ(scene->GetMeshInstance(2)->GetParent(), nullptr);
    const std::string missing =
        "[scene][loadall]: Mesh has loaded a parent name, but parent was not found! No hierarchy was built!";
    const std::string errors = log.Errors();
    EXPECT_NE(errors.find(missing), std::string::npos);
    // The missing-parent line appears exactly once, for Lost only.
    EXPECT_EQ(errors.find(missing), errors.rfind(missing));
    // Children stay in the scene's object list next to their parents.
    EXPECT_EQ(scene->GetSceneObjects().size(), 3u);
    // The scene deletes each object once, children included.
    scene.reset();
    // Destroying the scene must log no error containing "0-instance".
    EXPECT_THAT(log.Errors(), Not(HasSubstr("0-instance")));
}

TEST_F(SceneImporterTest, CamerasOfOneNameAreAllWrittenInTheirOrder) {
    CSceneRecipe recipe = Recipe(35);
    recipe.cameras.resize(3);
    recipe.cameras[0].name = "Same";
    recipe.cameras[0].fieldOfView = 0.5f;
    recipe.cameras[1].name = "Other";
    recipe.cameras[2].name = "Same";
    recipe.cameras[2].fieldOfView = 0.7f;
    std::unique_ptr<Scene> scene = Load(Tools::Scene::WriteScene(recipe));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetCameraCount(), 3);
    // The loaded order is Other, then the two Same cameras in their written order, 0.5 before 0.7.
    EXPECT_EQ(scene->GetCamera(0)->GetName(), CKWString("Other"));
    EXPECT_EQ(scene->GetCamera(1)->GetFieldOfView(), 0.5f);
    EXPECT_EQ(scene->GetCamera(2)->GetFieldOfView(), 0.7f);
    // The later camera of a name is the one the name finds.
    scene->SetActiveCamera("Same");
    EXPECT_EQ(scene->GetCurrentCamera(), scene->GetCamera(2));
}

TEST_F(SceneImporterTest, SkinnedMeshesDrawWithTheSkinnedShadersOfTheirMaterials) {
    CSceneRecipe recipe = Recipe(35);
    // Two tubes share one material; another is skinned already; a short
    // name cannot be a shader file.
    CMaterialRecipe skinned = Material("Skinned");
    skinned.shader = "amb_diffuse_SKINNED.vsh";
    CMaterialRecipe brief = Material("Brief");
    brief.shader = "vsh";
    recipe.materials = {Material("Skin"), skinned, brief};
    recipe.meshes.clear();
    for (const char* material : {"Skin", "Skin", "Skinned", "Brief"}) {
        CMeshRecipe tube = Mesh("Tube", EShape::Tube, material);
        tube.bones = {{}, {}};
        recipe.meshes.push_back(tube);
    }
    std::unique_ptr<Scene> scene = Load(Tools::Scene::WriteScene(recipe));
    ASSERT_NE(scene, nullptr);
    const auto shader = [&](const char* name) {
        auto* material = dynamic_cast<vorlak::Material*>(scene->GetMaterialManager()->Get(name));
        return std::string(material->GetPass(0)->GetShaderName().GetText());
    };
    // Skin's shader name is changed to the skinned one, Skinned's name is already skinned and
    // stays, and the three-character name is left as it is.
    EXPECT_EQ(shader("Skin"), "amb_diffuse_skinned.vsh");
    EXPECT_EQ(shader("Skinned"), "amb_diffuse_SKINNED.vsh");
    EXPECT_EQ(shader("Brief"), "vsh");
}

TEST_F(SceneImporterTest, EffectFileMaterialsAreCompiledFromTheirFiles) {
    CSceneRecipe recipe = Recipe(35);
    CMaterialRecipe effect;
    effect.name = "Glow";
    effect.effect = true;
    effect.effectFile = "glow.fx";
    recipe.materials.push_back(effect);
    recipe.meshes.push_back(Mesh("Lamp", EShape::Sphere, "Glow"));
    const std::string fx =
        "float4 Tint = {1, 0.5, 0, 1};\nfloat4 PS() : COLOR { return Tint; }\n"
        "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
    // The effect file is served next to the scene so the material can compile it.
    std::unique_ptr<Scene> scene = Load(Tools::Scene::WriteScene(recipe), {{"glow.fx", fx}});
    ASSERT_NE(scene, nullptr);
    auto* glow = dynamic_cast<vorlak::fx::FXMaterial*>(scene->GetMaterialManager()->Get("Glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_NE(glow->GetEffect(), nullptr);
    EXPECT_EQ(glow->GetEffectMaterialFlag(), 1);
    // Instance 2 is the lamp, after the box and the tube.
    EXPECT_EQ(scene->GetMeshInstance(2)->GetSubMeshInstance(0)->GetMaterial(), glow);
}

TEST_F(SceneImporterTest, ARibbonFileFrameReadsItsMaterialsIntoTheSharedManager) {
    const std::string table = Int32(1) + MaterialEntry(Material("Ribbon"));
    // A ribbon frame is the magic as 4 bytes, a 2-byte little-endian version, a material table and
    // a 4-byte ribbon count.
    const auto frame = [&](uint32_t magic, uint16_t version, uint32_t ribbons) {
        return RecordBuilder().I32(static_cast<int32_t>(magic)).Get() +
               std::string{static_cast<char>(version & 0xFF), static_cast<char>(version >> 8)} + table +
               RecordBuilder().I32(static_cast<int32_t>(ribbons)).Get();
    };
    const struct {
        const char* what;
        std::string bytes;
        bool opens;
        uint32_t count;
    } cases[] = {
        {"three ribbons", frame(SceneImporter::kRibbonMagic, 256, 3), true, 3},
        {"the most ribbons", frame(SceneImporter::kRibbonMagic, 256, 0x10000000), true, 0x10000000},
        {"too many ribbons", frame(SceneImporter::kRibbonMagic, 256, 0x10000001), false, 0},
        {"another magic", frame(0xF0118451, 256, 3), false, 0},
        {"another version", frame(SceneImporter::kRibbonMagic, 255, 3), false, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{"a.rbp", test.bytes}}, m_archive);
        SceneImporter importer;
        // 99 shows that the call overwrites the count on refusal as well as on success.
        uint32_t count = 99;
        EXPECT_EQ(importer.OpenRibbonFile("a.rbp", count), test.opens);
        EXPECT_EQ(count, test.count);
        // An input stays open only after success; Close runs after every case so the next importer
        // starts fresh.
        EXPECT_EQ(importer.GetInput() != nullptr, test.opens);
        importer.Close();
    }
    // The table's material lands in the shared manager, not in any scene's own manager.
    EXPECT_TRUE(vorlak::MaterialManagerSingleton::Instance()->Contains("Ribbon"));
    const std::string whole = frame(SceneImporter::kRibbonMagic, 256, 3);
    // Dropping the last byte cuts the ribbon count, which throws the corrupt message naming a.rbp.
    ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{"a.rbp", whole.substr(0, whole.size() - 1)}},
                     m_archive);
    SceneImporter importer;
    uint32_t count = 0;
    EXPECT_EQ(ThrownMessage([&] { importer.OpenRibbonFile("a.rbp", count); }), "Corrupt or truncated file 'a.rbp'.");
}

}  // namespace
