#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "FontTestSupport.h"
#include "SceneRenderTestSupport.h"
#include "SceneTestSupport.h"
#include "ThrownMessage.h"
#include "gdi/TestSupport.h"
#include "os/TestSupport.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderManager.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneDescription.h"
#include "scene/ShadowGeometry.h"
#include "scene/SubMesh.h"
#include "text/Font.h"
#include "texture/TextureWriter.h"

// The scene on the recording device: culling against the camera's frustum,
// the lighting programs its skinned meshes ask for, the shadow volumes of
// its mesh instances with the quad that darkens what they mark, its post
// effects and the time it prints, what it hands on to its objects, and
// whose objects it deletes.

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Tools::Scene::CMaterialRecipe;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::EShape;
using vorlak::MeshInstance;
using vorlak::Scene;
using vorlak::ShadowGeometry;
using vorlak::Vertex3;

class SceneTest : public SceneRenderTest {
protected:
    // A mesh of one sub-mesh of the triangles (three corners each), owned by
    // the test.
    vorlak::Mesh& MeshOf(const std::vector<std::array<Vertex3, 3>>& triangles) {
        m_meshes.push_back(std::make_unique<vorlak::Mesh>("Shape"));
        vorlak::Mesh& mesh = *m_meshes.back();
        auto subMesh = std::make_unique<vorlak::SubMesh>(&mesh);
        const auto count = static_cast<int32_t>(triangles.size());
        subMesh->SetCounts(count, 3 * count, 0x002);
        auto geometry = std::make_unique<vorlak::Geometry>();
        for (const auto& triangle : triangles)
            for (const Vertex3& corner : triangle) {
                geometry->m_CIndices.push_back(static_cast<WORD>(geometry->m_CPositions.size()));
                geometry->m_CPositions.push_back(corner);
            }
        subMesh->AddSample(0.0f, std::move(geometry));
        mesh.AddSubMesh(std::move(subMesh));
        return mesh;
    }
    void TearDown() override {
        m_instances.clear();
        m_meshes.clear();
        SceneRenderTest::TearDown();
    }
    MeshInstance& InstanceOf(vorlak::Mesh& mesh) {
        m_instances.push_back(std::make_unique<MeshInstance>("", &mesh, false));
        return *m_instances.back();
    }

    std::vector<std::unique_ptr<MeshInstance>> m_instances;
    std::vector<std::unique_ptr<vorlak::Mesh>> m_meshes;
};

// A box far to the side of the camera's view is not drawn; one in front of
// it is. Without culling both are.
TEST_F(SceneTest, InstancesOutsideTheFrustumAreNotDrawn) {
    CSceneRecipe recipe;
    recipe.materials = {Opaque("Stone")};
    recipe.meshes = {Box("Inside", "Stone", 0.0f), Box("Outside", "Stone", 500.0f)};
    std::unique_ptr<Scene> scene = Make(recipe);
    EXPECT_THAT(DrawnMeshes(*scene, Frame(*scene)), ElementsAre(0));
    EXPECT_FALSE(scene->GetMeshInstance(1)->GetSubMeshInstance(0)->m_bInFrustum);
    scene->SetCulling(false);
    EXPECT_TRUE(scene->GetMeshInstance(1)->GetSubMeshInstance(0)->m_bInFrustum);
    EXPECT_THAT(DrawnMeshes(*scene, Frame(*scene)), ElementsAre(0, 1));
}

TEST_F(SceneTest, AScenWithoutCameraIsNotDrawn) {
    Scene scene;
    EXPECT_EQ(ThrownMessage([&] { scene.Render(0.0f); }), "[vorlak][Scene]: No Cameras specified in scene...");
    EXPECT_THAT(m_capture->Errors(), HasSubstr("[vorlak][Scene]: No Cameras specified in scene...\n"));
}

// A skinned mesh whose material is lit per pixel, with a texture or
// without, draws with the skinned variant of that program.
TEST_F(SceneTest, SkinnedMeshesLitPerPixelDrawWithTheirSkinnedPrograms) {
    CSceneRecipe recipe;
    CMaterialRecipe textured = Opaque("Textured");
    textured.morePasses[0].texture = "skin.png";
    recipe.materials = {Opaque("Plain"), textured};
    recipe.lights.resize(1);
    for (const char* material : {"Plain", "Textured"}) {
        CMeshRecipe tube;
        tube.name = material;
        tube.shape = {EShape::Tube, {0.5f, 2.0f, 0.0f}, 8, 2};
        tube.materials = {material};
        tube.bones = {{}, {}};
        recipe.meshes.push_back(tube);
    }
    const std::vector<uint8_t> png = Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, 0xFF806040));
    std::unique_ptr<Scene> scene = Make(recipe, {{"skin.png", std::string(png.begin(), png.end())}});
    const auto draws = Frame(*scene);
    EXPECT_THAT(m_capture->Errors(), Not(HasSubstr("Couldn't find requested shader")));
    EXPECT_THAT(DrawnMeshes(*scene, draws, VertexShader("amb_diffuse_perpixel_skinned.vsh")), ElementsAre(0));
    EXPECT_THAT(DrawnMeshes(*scene, draws, VertexShader("amb_diffuse_perpixel_tex_skinned.vsh")), ElementsAre(1));
    // With the per-pixel lighting's pixel program.
    const vorlak::Shader* skinned = vorlak::ShaderManager::Instance()->GetShader("amb_diffuse_perpixel_skinned.vsh");
    for (const DrawWithConstants& draw : draws) {
        if (draw.call.draw->vertexShader == IdOf(skinned->m_pVertexShader)) {
            EXPECT_EQ(draw.call.draw->pixelShader, IdOf(skinned->m_pPixelShader));
        }
    }
}

// Every triangle gets three vertices of its own, then two degenerate
// triangles join the two copies of each edge two triangles share: exactly
// the same corners, the other way round.
TEST_F(SceneTest, ShadowGeometryJoinsTheCopiesOfEachSharedEdge) {
    const Vertex3 o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    struct Case {
        const char* name;
        std::vector<std::array<Vertex3, 3>> triangles;
        std::vector<WORD> indices;
    };
    const Case cases[] = {
        {"a shared edge", {{o, x, y}, {x, o, Vertex3(1, 1, 0)}}, {0, 1, 2, 3, 4, 5, 1, 0, 4, 3, 1, 4}},
        {"one triangle", {{o, x, y}}, {0, 1, 2}},
        {"a shared corner", {{o, x, y}, {o, Vertex3(-1, 0, 0), Vertex3(0, -1, 0)}}, {0, 1, 2, 3, 4, 5}},
        {"corners a bit apart",
         {{o, x, y}, {Vertex3(std::nextafter(1.0f, 2.0f), 0, 0), o, Vertex3(1, 1, 0)}},
         {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshInstance& instance = InstanceOf(MeshOf(c.triangles));
        instance.BuildShadowGeometry();
        const ShadowGeometry& shadow = instance.GetShadowGeometry();
        ASSERT_TRUE(shadow.IsBuilt());
        EXPECT_FALSE(shadow.IsClosed());
        EXPECT_EQ(IndicesOf(shadow.GetIndexBuffer()), c.indices);
        EXPECT_EQ(shadow.GetTriangleCount(), static_cast<int32_t>(c.indices.size() / 3));
        D3DVERTEXBUFFER_DESC desc{};
        shadow.GetVertexBuffer()->GetDesc(&desc);
        EXPECT_EQ(desc.Size, 72u * c.triangles.size());
    }
    // A box is closed: 12 triangles and 18 shared edges.
    CSceneRecipe recipe;
    recipe.meshes = {Box("Box", "default", 0.0f)};
    std::unique_ptr<Scene> written = Tools::Scene::BuildScene(recipe);
    MeshInstance& box = InstanceOf(*written->GetMesh(0));
    box.BuildShadowGeometry();
    EXPECT_TRUE(box.GetShadowGeometry().IsClosed());
    EXPECT_EQ(box.GetShadowGeometry().GetTriangleCount(), 12 + 2 * 18);
    // An instance that casts no shadow builds nothing.
    MeshInstance& dark = InstanceOf(*written->GetMesh(0));
    dark.SetCastShadows(false);
    dark.BuildShadowGeometry();
    EXPECT_FALSE(dark.GetShadowGeometry().IsBuilt());
    EXPECT_EQ(dark.GetShadowGeometry().GetVertexBuffer(), nullptr);
    m_instances.clear();
}

// Vertex numbers are 16-bit: a mesh of more than 21845 triangles gets no
// shadow geometry, said once; one of 21845 gets it.
TEST_F(SceneTest, AMeshOverTheTriangleLimitCastsNoShadow) {
    const auto triangles = [](int count) {
        std::vector<std::array<Vertex3, 3>> list;
        for (int t = 0; t < count; ++t) {
            const auto f = static_cast<float>(t);
            list.push_back({Vertex3(f, 0, 0), Vertex3(f, 1, 0), Vertex3(f, 0, 1)});
        }
        return list;
    };
    MeshInstance& over = InstanceOf(MeshOf(triangles(ShadowGeometry::kMaxTriangles + 1)));
    over.BuildShadowGeometry();
    EXPECT_FALSE(over.GetShadowGeometry().IsBuilt());
    EXPECT_EQ(over.GetShadowGeometry().GetIndexBuffer(), nullptr);
    const std::string line =
        "[vorlak][meshinstance]: Mesh Shape has more triangles than shadow geometry can number (21845); it casts no "
        "shadow.\r\n";
    EXPECT_EQ(m_capture->Errors(), line);
    MeshInstance& limit = InstanceOf(MeshOf(triangles(ShadowGeometry::kMaxTriangles)));
    limit.BuildShadowGeometry();
    EXPECT_TRUE(limit.GetShadowGeometry().IsBuilt());
    EXPECT_EQ(limit.GetShadowGeometry().GetTriangleCount(), ShadowGeometry::kMaxTriangles);
    EXPECT_EQ(m_capture->Errors(), line);
}

// With shadows on, for each light the stencil is cleared; for an enabled
// light the closed volumes count, behind what was drawn, their back faces
// up and their front faces down; then the quad darkens where the count is
// not 0. Afterwards the stencil test is off again. A target without
// stencil gets no shadows.
TEST_F(SceneTest, EachLightMarksTheStencilWithTheVolumesAndDarkensWithTheQuad) {
    CSceneRecipe recipe;
    recipe.materials = {Opaque("Stone")};
    CMeshRecipe floor;
    floor.name = "Floor";
    floor.shape.kind = EShape::Plane;
    floor.shape.size = {20.0f, 20.0f, 0.0f};
    floor.materials = {"Stone"};
    recipe.meshes = {Box("Box", "Stone", 0.0f), floor};
    recipe.lights.resize(2);
    recipe.lights[0].position = {1.0f, 8.0f, 2.0f};
    std::unique_ptr<Scene> scene = Make(recipe);
    scene->GetLight(1)->SetEnabled(false);
    scene->SetShadowsEnabled(true);
    EXPECT_TRUE(scene->GetMeshInstance(0)->GetShadowGeometry().IsClosed());
    EXPECT_FALSE(scene->GetMeshInstance(1)->GetShadowGeometry().IsClosed());
    const auto draws = Frame(*scene);
    std::vector<DrawWithConstants> volumes, quads;
    for (const DrawWithConstants& draw : draws) {
        if (draw.call.draw->vertexShader == VertexShader("shadowvolume.vsh")) volumes.push_back(draw);
        if (draw.call.method == "DrawPrimitive") quads.push_back(draw);
    }
    int stencilClears = 0;
    for (const auto& clear : m_recorder->CallsOf("Clear")) stencilClears += clear.args[2].integer == D3DCLEAR_STENCIL;
    EXPECT_EQ(stencilClears, 2);
    ASSERT_EQ(volumes.size(), 1u);
    const DrawWithConstants& volume = volumes[0];
    EXPECT_EQ(volume.call.draw->indices, IdOf(scene->GetMeshInstance(0)->GetShadowGeometry().GetIndexBuffer()));
    EXPECT_THAT(volume.vertex.at(21), Near4(Float4{1.0f, 8.0f, 2.0f, 1.0f}));
    // State, value, and the device's default, which draws do not list.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
        DWORD byDefault;
    } volumeStates[] = {{D3DRS_STENCILENABLE, TRUE, FALSE},
                        {D3DRS_TWOSIDEDSTENCILMODE, TRUE, FALSE},
                        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS, D3DCMP_ALWAYS},
                        {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS, D3DCMP_ALWAYS},
                        {D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP},
                        {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP},
                        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP},
                        {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP},
                        {D3DRS_ZWRITEENABLE, FALSE, TRUE},
                        {D3DRS_ZFUNC, D3DCMP_LESS, D3DCMP_LESSEQUAL},
                        {D3DRS_COLORWRITEENABLE, 0, 0xF},
                        {D3DRS_CULLMODE, D3DCULL_NONE, D3DCULL_CCW}};
    for (const auto& expected : volumeStates)
        EXPECT_EQ(State(volume, expected.state, expected.byDefault), expected.value) << expected.state;
    ASSERT_EQ(quads.size(), 2u);
    for (const DrawWithConstants& quad : quads) {
        EXPECT_EQ(quad.call.Text(), "DrawPrimitive(5,0,2)");
        EXPECT_EQ(State(quad, D3DRS_STENCILENABLE, FALSE), static_cast<DWORD>(TRUE));
        EXPECT_EQ(State(quad, D3DRS_TWOSIDEDSTENCILMODE, FALSE), static_cast<DWORD>(FALSE));
        EXPECT_EQ(State(quad, D3DRS_STENCILFUNC, D3DCMP_ALWAYS), static_cast<DWORD>(D3DCMP_NOTEQUAL));
        EXPECT_EQ(State(quad, D3DRS_ZENABLE, TRUE), static_cast<DWORD>(FALSE));
        EXPECT_EQ(State(quad, D3DRS_TEXTUREFACTOR, 0), 0x66FFFFFFu);
        EXPECT_EQ(quad.call.draw->fvf, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE));
        EXPECT_EQ(quad.call.draw->vertexShader, 0u);
    }
    // The next frame draws without the stencil test.
    const auto next = Frame(*scene);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(State(next.front(), D3DRS_STENCILENABLE, FALSE), static_cast<DWORD>(FALSE));

    vorlak::RenderTarget target("<TARGET>", 64, 64, true, false);
    scene->SetRenderTarget(&target);
    for (const DrawWithConstants& draw : Frame(*scene)) {
        EXPECT_NE(draw.call.method, "DrawPrimitive");
        EXPECT_NE(draw.call.draw->vertexShader, VertexShader("shadowvolume.vsh"));
    }
    scene->SetRenderTarget(nullptr);
}

// The scene deletes what it owns once: a parent deletes no child a scene
// holds, and objects others entered leave the scene when it goes and live
// on.
TEST_F(SceneTest, AParentDeletesNoChildASceneHolds) {
    struct Counted : Node {
        explicit Counted(int* deleted) : m_deleted(deleted) {}
        ~Counted() override { ++*m_deleted; }
        int* m_deleted;
    };
    int deleted = 0;
    auto scene = std::make_unique<Scene>();
    auto* parent = new Counted(&deleted);
    auto* child = new Counted(&deleted);
    parent->AddChild(child);
    child->SetScene(scene.get());
    delete parent;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetScene(), scene.get());
    // A parent outside any scene still deletes its own children.
    auto* other = new Counted(&deleted);
    other->AddChild(new Counted(&deleted));
    delete other;
    EXPECT_EQ(deleted, 3);
    // A child attached below an object of the scene is in the scene too.
    auto* late = new Counted(&deleted);
    late->SetParent(child);
    EXPECT_EQ(late->GetScene(), scene.get());
    scene.reset();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(child->GetScene(), nullptr);
    EXPECT_EQ(late->GetScene(), nullptr);
    EXPECT_EQ(late->GetParent(), nullptr);
    delete late;
    delete child;
    EXPECT_EQ(deleted, 5);
    EXPECT_THAT(m_capture->Errors(), Not(HasSubstr("0-instance")));
}

// The levels from the object up to the top of its hierarchy, itself
// counted; 0 when the walk does not end within the bound (a loop).
int LevelsUpTo(const vorlak::SceneObject& object, int bound) {
    int levels = 0;
    for (const vorlak::SceneObject* at = &object; at != nullptr; at = at->GetParent())
        if (++levels > bound) return 0;
    return levels;
}

// Meshes that name each other as parents, a pair and a ring of three: the
// link that would close each loop is refused with a line naming the mesh,
// whose instance stays at the top level, and every mesh is drawn (the
// updates of a loop recursed until the stack overflowed).
TEST_F(SceneTest, ALinkThatWouldCloseALoopIsRefusedAndTheSceneDraws) {
    std::unique_ptr<Scene> scene = Make(Tools::Scene::ParseDescription(R"(material Stone
mesh B box material Stone parent c at -2 0 0
mesh C box material Stone parent B at -1 0 0
mesh X box material Stone parent Z at 0 0 0
mesh Y box material Stone parent X at 1 0 0
mesh Z box material Stone parent Y at 2 0 0
)"));
    ASSERT_NE(scene, nullptr);
    const auto parentOf = [&](int mesh) { return scene->GetMeshInstance(static_cast<uint16_t>(mesh))->GetParent(); };
    EXPECT_EQ(parentOf(0), scene->GetMeshInstance(1));
    EXPECT_EQ(parentOf(1), nullptr);
    EXPECT_EQ(parentOf(2), scene->GetMeshInstance(4));
    EXPECT_EQ(parentOf(3), scene->GetMeshInstance(2));
    EXPECT_EQ(parentOf(4), nullptr);
    const std::string errors = m_capture->Errors();
    EXPECT_THAT(errors, HasSubstr("[scene][loadall]: Mesh 'C' was not linked to its parent 'B': the link would close a "
                                  "loop. The mesh stays at the top level."));
    EXPECT_THAT(errors, HasSubstr("[scene][loadall]: Mesh 'Z' was not linked to its parent 'Y': the link would close a "
                                  "loop. The mesh stays at the top level."));
    EXPECT_THAT(errors, Not(HasSubstr("Mesh 'B'")));
    std::vector<int> drawn = DrawnMeshes(*scene, Frame(*scene, 0.5f));
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    EXPECT_THAT(drawn, ElementsAre(0, 1, 2, 3, 4));
}

// A chain of parents as long as a file makes it, written from the top down
// and from the bottom up: a link that would make the hierarchy deeper than
// 256 levels is refused with its line and starts a chain of its own, and a
// frame draws. Each object's update recurses through its children: 30,000
// levels overflowed the stack, and cost the square of the chain a frame.
TEST_F(SceneTest, AHierarchyGoesNoDeeperThan256Levels) {
    struct Chain {
        bool topDown;
        int meshes;
        size_t refused;
        const char* firstRefusal;
    };
    const Chain chains[] = {
        {true, 30000, 117, "Mesh 'M256' was not linked to its parent 'M255'"},
        {false, 1000, 3, "Mesh 'M255' was not linked to its parent 'M256'"},
    };
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.topDown ? "top down" : "bottom up");
        // Behind the camera: the frame updates and culls every instance but
        // draws none.
        std::string description = "material Stone\n";
        for (int mesh = 0; mesh < chain.meshes; ++mesh) {
            description += "mesh M" + std::to_string(mesh) + " plane material Stone at 0 0 -50";
            const int parent = chain.topDown ? mesh - 1 : mesh + 1;
            if (parent >= 0 && parent < chain.meshes) description += " parent M" + std::to_string(parent);
            description += "\n";
        }
        m_capture = std::make_unique<DiagnosticsCapture>();
        std::unique_ptr<Scene> scene = Make(Tools::Scene::ParseDescription(description));
        ASSERT_NE(scene, nullptr);
        int deepest = 0;
        size_t tops = 0;
        for (int mesh = 0; mesh < chain.meshes; ++mesh) {
            const MeshInstance& instance = *scene->GetMeshInstance(static_cast<uint16_t>(mesh));
            deepest = std::max(deepest, LevelsUpTo(instance, chain.meshes));
            tops += instance.GetParent() == nullptr;
        }
        EXPECT_EQ(deepest, 256);
        EXPECT_EQ(tops, chain.refused + 1);
        const std::string errors = m_capture->Errors();
        const std::string deeper =
            "the link would make the hierarchy deeper than 256 levels. The mesh stays at the top level.";
        size_t refusals = 0;
        for (size_t at = errors.find(deeper); at != std::string::npos; at = errors.find(deeper, at + 1)) ++refusals;
        EXPECT_EQ(refusals, chain.refused);
        EXPECT_THAT(errors, HasSubstr(chain.firstRefusal));
        EXPECT_THAT(Frame(*scene, 0.5f), ::testing::IsEmpty());
    }
}

// After the queue's passes the post effects run in order with the time;
// with a debug font the time in milliseconds is printed at the bottom left.
// The target and the flag go on to the objects.
TEST_F(SceneTest, PostEffectsAndTheTimeFollowTheQueue) {
    struct Effect : vorlak::IScenePostEffect {
        Effect(std::vector<std::string>& log, std::string name, plat::d3d9::recording::Recorder& recorder)
            : m_log(log), m_name(std::move(name)), m_recorder(recorder) {}
        void Apply(float time) override {
            m_log.push_back(m_name + " " + std::to_string(time) + " after " +
                            std::to_string(m_recorder.CallsOf("DrawIndexedPrimitive").size()));
        }
        std::vector<std::string>& m_log;
        std::string m_name;
        plat::d3d9::recording::Recorder& m_recorder;
    };
    plat::os::testing::TemporaryDirectory fonts;
    plat::gdi::testing::UseFontFolders(fonts.Path(), {plat::gdi::testing::kLiberationFolder});
    CSceneRecipe recipe;
    recipe.materials = {Opaque("Stone")};
    recipe.meshes = {Box("Box", "Stone", 0.0f)};
    std::unique_ptr<Scene> scene = Make(recipe);
    std::vector<std::string> log;
    Effect first(log, "first", *m_recorder), second(log, "second", *m_recorder), absent(log, "absent", *m_recorder);
    scene->AddPostEffect(&first);
    scene->AddPostEffect(&second);
    scene->AddPostEffect(&absent);
    scene->RemovePostEffect(&absent);
    scene->RemovePostEffect(&absent);
    scene->CreateDebugFont();
    vorlak::Font2D* font = scene->GetDebugFont();
    ASSERT_NE(font, nullptr);
    scene->CreateDebugFont();
    EXPECT_EQ(scene->GetDebugFont(), font);
    EXPECT_EQ(font->GetHeight(), static_cast<int>(m_core->m_uiBackBufferHeight / 30));
    Frame(*scene, 1.5f);
    EXPECT_THAT(log, ElementsAre("first 1.500000 after 1", "second 1.500000 after 1"));
    // "1500.000000": eleven glyphs.
    const auto texts = m_recorder->CallsOf("DrawPrimitive");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().args[2].integer, 22);
    const std::vector<TextQuad> quads = LastTextQuads(*m_recorder, *m_core, 1);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].left, static_cast<float>(m_core->m_uiBackBufferWidth / 200));
    EXPECT_FLOAT_EQ(quads[0].top, static_cast<float>(m_core->m_uiBackBufferHeight) - 25.0f);

    vorlak::RenderTarget target("<TARGET>", 64, 64, false, false);
    vorlak::SubMeshInstance* part = scene->GetMeshInstance(0)->GetSubMeshInstance(0);
    scene->SetRenderTarget(&target);
    EXPECT_EQ(scene->GetRenderTarget(), &target);
    EXPECT_EQ(part->GetRenderTarget(), &target);
    part->SetFlag(false);
    scene->SetFlag(true);
    EXPECT_TRUE(part->GetFlag());
    scene->SetRenderTarget(nullptr);
    EXPECT_EQ(part->GetRenderTarget(), nullptr);
}

}  // namespace
