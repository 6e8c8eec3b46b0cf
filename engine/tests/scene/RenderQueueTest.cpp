#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "SceneRenderTestSupport.h"
#include "SceneTestSupport.h"
#include "core/EngineLog.h"
#include "fx/FXMaterial.h"
#include "renderable/Renderable.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "scene/Camera.h"
#include "scene/MeshInstance.h"
#include "scene/RenderQueue.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneWriter.h"

// The render queue on the recording device, fed by scenes our writer made:
// renderables grouped by the kind of their material and drawn material by
// material in the ambient pass, once per enabled light and in the effect
// files' passes; the transparent group ordered far to near in each sorting
// mode, lit by the lights that were loaded; removal under any material.

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Tools::Scene::CKey;
using Tools::Scene::CMaterialRecipe;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using vorlak::Material;
using vorlak::MeshInstance;
using vorlak::Renderable;
using vorlak::RenderQueue;
using vorlak::Scene;
using vorlak::SubMeshInstance;
using Float4 = std::array<float, 4>;

// A material of the kind the particle systems draw with.
class ParticleMaterial : public Material {
public:
    ParticleMaterial() : Material("Sparks") { m_iEffectMaterial = 2; }
};

class RenderQueueTest : public SceneRenderTest {};


// A standard material with a pass of its own: the ambient pass draws with
// the ambient program and the material's ambient times the lights' ambient
// sum plus its emissive colour; each enabled light draws once more with the
// material's diffuse times the light's, the first light with the ambient
// term in pixel c4, the further ones added and without it. White emissive
// materials are drawn for the first light only; materials without a lit
// pass are not drawn by the lights.
TEST_F(RenderQueueTest, TheOpaqueGroupIsDrawnInTheAmbientPassAndOncePerEnabledLight) {
    CSceneRecipe recipe;
    CMaterialRecipe flat = Opaque("Flat");
    flat.morePasses.clear();
    recipe.materials = {Opaque("Lit"), Opaque("Glow", 0xFFFFFFFF), flat};
    recipe.meshes = {Box("A", "Lit", -3.0f), Box("B", "Glow", 0.0f), Box("C", "Flat", 3.0f)};
    recipe.lights.resize(3);
    recipe.lights[0].diffuse = 0xFFFF8000;
    recipe.lights[0].position = {1.0f, 2.0f, 3.0f};
    recipe.lights[2].diffuse = 0xFF0080FF;
    recipe.lights[2].position = {-4.0f, 5.0f, -6.0f};
    std::unique_ptr<Scene> scene = Make(recipe);
    scene->GetLight(0)->m_CLight.Ambient = {0.1f, 0.2f, 0.3f, 0.0f};
    scene->GetLight(1)->SetEnabled(false);
    scene->GetLight(1)->m_CLight.Ambient = {0.5f, 0.5f, 0.5f, 0.0f};
    const auto draws = Frame(*scene);

    const uint32_t ambient = VertexShader("ambient.vsh");
    const uint32_t lit = VertexShader("amb_diffuse_perpixel.vsh");
    // Once each in the ambient pass, in the order of the materials'
    // addresses.
    std::vector<int> ambientDrawn = DrawnMeshes(*scene, draws, ambient);
    std::sort(ambientDrawn.begin(), ambientDrawn.end());
    EXPECT_THAT(ambientDrawn, ElementsAre(0, 1, 2));
    const Float4 ambientSum = {0.1f, 0.2f, 0.3f, 1.0f};
    for (const DrawWithConstants& draw : draws) {
        if (draw.call.draw->vertexShader != ambient) continue;
        for (int mesh = 0; mesh < 3; ++mesh) {
            if (draw.call.draw->indices != Indices(*scene, mesh)) continue;
            const CMaterialRecipe& made = recipe.materials[static_cast<size_t>(mesh)];
            EXPECT_THAT(draw.vertex.at(17),
                        Near4(Plus(Times(Colour(made.ambient), ambientSum), Colour(made.emissive))))
                << made.name;
        }
        EXPECT_EQ(State(draw, D3DRS_ZWRITEENABLE, TRUE), static_cast<DWORD>(TRUE));
    }

    // Lit by both enabled lights, the glowing box by the first, the flat one
    // never.
    std::map<float, std::vector<DrawWithConstants>> byLight;
    for (const DrawWithConstants& draw : draws)
        if (draw.call.draw->vertexShader == lit) byLight[draw.vertex.at(21)[0]].push_back(draw);
    ASSERT_EQ(byLight.size(), 2u);
    const std::vector<DrawWithConstants>& first = byLight[1.0f];
    const std::vector<DrawWithConstants>& third = byLight[-4.0f];
    std::vector<int> firstDrawn = DrawnMeshes(*scene, first);
    std::sort(firstDrawn.begin(), firstDrawn.end());
    EXPECT_THAT(firstDrawn, ElementsAre(0, 1));
    ASSERT_THAT(DrawnMeshes(*scene, third), ElementsAre(0));
    const Float4 diffuse = Colour(0xFF808040);
    // The first light writes over what the ambient pass drew, with the
    // ambient term; the third (the second is off) adds, without it.
    for (const DrawWithConstants& draw : first) {
        EXPECT_EQ(State(draw, D3DRS_ALPHABLENDENABLE, FALSE), static_cast<DWORD>(FALSE));
        EXPECT_THAT(draw.vertex.at(21), Near4(Float4{1.0f, 2.0f, 3.0f, 0.0f}));
        EXPECT_THAT(draw.vertex.at(19), Near4(Times(diffuse, Colour(0xFFFF8000))));
    }
    EXPECT_THAT(first[DrawnMeshes(*scene, first)[0] == 0 ? 0 : 1].pixel.at(4),
                Near4(Plus(Times(Colour(0xFF404040), {0.1f, 0.2f, 0.3f, 0.0f}), Colour(0xFF102030))));
    EXPECT_EQ(State(third[0], D3DRS_ALPHABLENDENABLE, FALSE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(State(third[0], D3DRS_SRCBLEND, D3DBLEND_ONE), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(State(third[0], D3DRS_DESTBLEND, D3DBLEND_ZERO), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(State(third[0], D3DRS_ZWRITEENABLE, TRUE), static_cast<DWORD>(FALSE));
    EXPECT_THAT(third[0].vertex.at(21), Near4(Float4{-4.0f, 5.0f, -6.0f, 0.0f}));
    EXPECT_THAT(third[0].vertex.at(19), Near4(Times(diffuse, Colour(0xFF0080FF))));
    EXPECT_THAT(third[0].pixel.at(4), Near4(Float4{0.0f, 0.0f, 0.0f, 0.0f}));
    // Standard materials have no vertex declaration, and their boxes draw
    // with their own: nothing to say. A renderable of one that has no
    // declaration of its own either is said once, however often drawn.
    const auto said = [&] {
        const std::string errors = m_capture->Errors();
        size_t count = 0;
        for (size_t at = errors.find("Material has no vertex declaration!"); at != std::string::npos;
             at = errors.find("Material has no vertex declaration!", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(said(), 0u);
    Node blind;
    blind.m_drawable.m_material = dynamic_cast<Material*>(scene->GetMaterialManager()->Get("Lit"));
    ASSERT_NE(blind.m_drawable.m_material, nullptr);
    GiveTriangle(blind.m_drawable);
    blind.m_drawable.m_pVertexDeclaration = nullptr;
    blind.SetScene(scene.get());
    Frame(*scene);
    Frame(*scene);
    EXPECT_EQ(said(), 1u);
    blind.SetScene(nullptr);
}

// Without lights the ambient pass takes (0, 0, 0, 1) as the ambient sum,
// and only the ambient pass draws.
TEST_F(RenderQueueTest, WithoutLightsOnlyTheAmbientPassDraws) {
    CSceneRecipe recipe;
    recipe.materials = {Opaque("Lit")};
    recipe.meshes = {Box("A", "Lit", 0.0f)};
    std::unique_ptr<Scene> scene = Make(recipe);
    const auto draws = Frame(*scene);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].call.draw->vertexShader, VertexShader("ambient.vsh"));
    EXPECT_THAT(draws[0].vertex.at(17),
                Near4(Plus(Times(Colour(0xFF404040), {0.0f, 0.0f, 0.0f, 1.0f}), Colour(0xFF102030))));
}

// The programs that light transparent surfaces by every light at once find
// the enabled lights in c21 on and their number in i0: a disabled light is
// neither loaded nor counted, so that no program reads registers nobody set.
TEST_F(RenderQueueTest, TransparentProgramsCountOnlyTheLightsThatWereLoaded) {
    for (const int mode : {RenderQueue::kBoundingSphereCentre, RenderQueue::kObjectTrees, RenderQueue::kTriangles}) {
        SCOPED_TRACE(mode);
        CSceneRecipe recipe;
        recipe.materials = {Transparent("Glass")};
        recipe.meshes = {Box("A", "Glass", 0.0f)};
        recipe.lights.resize(3);
        for (size_t k = 0; k < 3; ++k) {
            recipe.lights[k].position = {static_cast<float>(k) + 1.0f, 0.0f, 0.0f};
            recipe.lights[k].diffuse = 0xFF000000 | (0x40u << (8 * k));
        }
        std::unique_ptr<Scene> scene = Make(recipe);
        for (uint16_t k = 0; k < 3; ++k) {
            const float a = 0.1f * (k + 1);
            scene->GetLight(k)->m_CLight.Ambient = {a, a, a, 0.0f};
        }
        scene->GetLight(1)->SetEnabled(false);
        scene->SetAlphaSortingStrategy(mode);
        const auto draws = Frame(*scene);
        ASSERT_FALSE(draws.empty());
        const DrawWithConstants& glass = draws.back();
        EXPECT_EQ(glass.integers.at(0), (std::array<int, 4>{2, 0, 1, 0}));
        EXPECT_THAT(glass.vertex.at(21), Near4(Float4{1.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_THAT(glass.vertex.at(22), Near4(Float4{3.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_THAT(glass.vertex.at(36), Near4(Colour(0xFF000040)));
        EXPECT_THAT(glass.vertex.at(37), Near4(Colour(0xFF400000)));
        if (mode == RenderQueue::kBoundingSphereCentre) {
            // The ambient colours added up light by light.
            EXPECT_THAT(glass.vertex.at(26), Near4(Float4{0.1f, 0.1f, 0.1f, 0.0f}));
            EXPECT_THAT(glass.vertex.at(27), Near4(Float4{0.4f, 0.4f, 0.4f, 0.0f}));
        }
    }
}

// Two transparent boxes, the far one 20 units before the eye and the near
// one 10, drawn in each mode that sorts by depth: the far one first, for an
// eye looking along z and for one looking along x, where the near box lies
// to the left of the far one.
TEST_F(RenderQueueTest, EveryDepthModeDrawsTheFartherObjectFirst) {
    struct Eye {
        const char* name;
        Tools::Scene::CVec3 position;
        Tools::Scene::CVec3 nearBox;
        Tools::Scene::CVec3 farBox;
    };
    const Eye eyes[] = {{"along z", {0.0f, 0.0f, -10.0f}, {-2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 10.0f}},
                        {"along x", {-10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, {10.0f, 0.0f, -2.0f}}};
    for (const Eye& eye : eyes)
        for (const int mode : {RenderQueue::kFurthestPoint, RenderQueue::kNearestPoint,
                               RenderQueue::kBoundingSphereCentre, RenderQueue::kClosestVertex,
                               RenderQueue::kWorldTransformZ}) {
            SCOPED_TRACE(std::string(eye.name) + " in mode " + std::to_string(mode));
            CSceneRecipe recipe;
            recipe.cameras[0].positions = {{0.0f, eye.position}};
            recipe.materials = {Transparent("Glass")};
            recipe.meshes = {Box("Near", "Glass", eye.nearBox[0], eye.nearBox[2]),
                             Box("Far", "Glass", eye.farBox[0], eye.farBox[2])};
            std::unique_ptr<Scene> scene = Make(recipe);
            scene->SetAlphaSortingStrategy(mode);
            EXPECT_THAT(DrawnMeshes(*scene, Frame(*scene)), ElementsAre(1, 0));
        }
}

// Assigned ids: the higher id first, an order kept until the queue changes.
// Every transparent object takes part, hidden or not, and one taken out of
// the queue is drawn no more.
TEST_F(RenderQueueTest, AssignedIdsKeepTheirOrderUntilTheQueueChanges) {
    CSceneRecipe recipe;
    recipe.materials = {Transparent("Glass")};
    recipe.meshes = {Box("One", "Glass", -3.0f), Box("Five", "Glass", 0.0f), Box("Three", "Glass", 3.0f)};
    std::unique_ptr<Scene> scene = Make(recipe);
    const int ids[] = {1, 5, 3};
    for (uint16_t mesh = 0; mesh < 3; ++mesh) scene->GetMeshInstance(mesh)->SetAlphaId(ids[mesh]);
    scene->SetAlphaSortingStrategy(RenderQueue::kAssignedId);
    // Hidden at the sort, shown later without a change of the queue.
    scene->GetMeshInstance(1)->SetVisible(0);
    EXPECT_THAT(DrawnMeshes(*scene, Frame(*scene)), ElementsAre(2, 0));
    EXPECT_FALSE(scene->GetRenderQueue().NeedsResort());
    scene->GetMeshInstance(1)->SetVisible(1);
    EXPECT_THAT(DrawnMeshes(*scene, Frame(*scene)), ElementsAre(1, 2, 0));
    // Out of the queue: sorted again without it.
    MeshInstance* three = scene->GetMeshInstance(2);
    ASSERT_TRUE(scene->RemoveObject(three));
    EXPECT_TRUE(scene->GetRenderQueue().NeedsResort());
    EXPECT_THAT(DrawnMeshes(*scene, Frame(*scene)), ElementsAre(1, 0));
}

// Whole trees, far to near by their roots: a child is drawn as part of its
// root's tree, before the root's own renderables, and never on its own.
TEST_F(RenderQueueTest, ObjectTreesAreDrawnFromTheirRootsChildrenFirst) {
    CSceneRecipe recipe;
    recipe.materials = {Transparent("Glass")};
    CMeshRecipe child = Box("Child", "Glass", 0.0f, -5.0f);
    child.parent = "Root";
    recipe.meshes = {Box("Near", "Glass", 0.0f, -2.0f), child, Box("Root", "Glass", 0.0f, 10.0f)};
    std::unique_ptr<Scene> scene = Make(recipe);
    scene->SetAlphaSortingStrategy(RenderQueue::kObjectTrees);
    EXPECT_THAT(DrawnMeshes(*scene, Frame(*scene)), ElementsAre(1, 2, 0));
}

// The queue keeps one entry per renderable and material, materials in the
// order of their addresses; a renderable without material is refused. A
// renderable whose material changed after it was added is still taken out
// wherever it is.
TEST_F(RenderQueueTest, RemoveFindsARenderableUnderEveryMaterial) {
    Material first("First");
    Material second("Second");
    Drawable a, b, none;
    a.m_material = &first;
    b.m_material = &second;
    RenderQueue queue;
    queue.Add(RenderQueue::SOLID, &a);
    queue.Add(RenderQueue::SOLID, &b);
    queue.Add(RenderQueue::SOLID, &a);
    queue.Add(RenderQueue::ALPHA, &a);
    queue.Add(RenderQueue::SOLID, &none);
    EXPECT_THAT(m_capture->Errors(), HasSubstr("Item has no material, not adding to renderqueue\r\n"));
    EXPECT_EQ(queue.GetAddedCount(), 3);
    const auto& solid = queue.GetGroup(RenderQueue::SOLID);
    ASSERT_EQ(solid.size(), 2u);
    EXPECT_TRUE(std::less<Material*>()(solid[0].material, solid[1].material));
    // The material changed since: the entries under the first are found.
    a.m_material = &second;
    queue.Remove(&a);
    EXPECT_FALSE(queue.Contains(&a));
    EXPECT_TRUE(queue.Contains(&b));
    EXPECT_TRUE(queue.GetGroup(RenderQueue::ALPHA).empty());
    queue.Remove(&none);
    EXPECT_TRUE(queue.Contains(&b));
}

// Each renderable goes to the group of its material's kind; one without
// material gets the scene's material "dummy". Effect-file materials draw
// their renderables once per pass of their effect while they are loaded;
// particle systems draw themselves.
TEST_F(RenderQueueTest, RenderablesGoToTheGroupOfTheirMaterialsKind) {
    CSceneRecipe recipe;
    CMaterialRecipe effect;
    effect.name = "Effect";
    effect.effect = true;
    effect.effectFile = "StdMatFX.fx";
    recipe.materials = {Opaque("Stone"), Transparent("Glass"), effect};
    recipe.meshes = {Box("Stone", "Stone", -3.0f), Box("Glass", "Glass", 0.0f), Box("Effect", "Effect", 3.0f)};
    std::unique_ptr<Scene> scene = Make(recipe);
    Node plain;
    ParticleMaterial sparks;
    Node particles;
    particles.m_drawable.m_material = &sparks;
    GiveTriangle(particles.m_drawable);
    plain.SetScene(scene.get());
    particles.SetScene(scene.get());
    const auto group = [&](RenderQueue::RenderQueueGroupKey key) {
        std::vector<Renderable*> all;
        for (const auto& batch : scene->GetRenderQueue().GetGroup(key))
            all.insert(all.end(), batch.renderables.begin(), batch.renderables.end());
        return all;
    };
    const auto part = [&](int mesh) { return scene->GetMeshInstance(static_cast<uint16_t>(mesh))->GetSubMeshInstance(0); };
    EXPECT_THAT(group(RenderQueue::ALPHA), ElementsAre(part(1)));
    EXPECT_THAT(group(RenderQueue::FX), ElementsAre(part(2)));
    EXPECT_THAT(group(RenderQueue::Particles), ElementsAre(&particles.m_drawable));
    const std::vector<Renderable*> solid = group(RenderQueue::SOLID);
    EXPECT_EQ(solid.size(), 2u);
    EXPECT_NE(std::find(solid.begin(), solid.end(), part(0)), solid.end());
    ASSERT_NE(plain.m_drawable.m_material, nullptr);
    EXPECT_EQ(plain.m_drawable.m_material->GetName(), Kabelwurm::Data::CKWString("dummy"));
    EXPECT_THAT(m_capture->Debug(),
                HasSubstr("[vorlak][scene]: Adding item Effect to renderqueue (Group FX). \r\n"));

    auto* material = dynamic_cast<vorlak::fx::FXMaterial*>(part(2)->GetMaterial());
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(material->IsLoaded());
    UINT passes = 0;
    material->GetEffect()->SetTechnique(material->GetTechniqueHandle());
    material->GetEffect()->Begin(&passes, 0);
    material->GetEffect()->End();
    ASSERT_GT(passes, 0u);
    std::vector<int> effectDraws;
    const auto draws = Frame(*scene);
    for (const int mesh : DrawnMeshes(*scene, draws))
        if (mesh == 2) effectDraws.push_back(mesh);
    EXPECT_EQ(effectDraws.size(), passes);
    EXPECT_TRUE(Drew(draws, particles.m_drawable));
    material->Unload();
    for (const int mesh : DrawnMeshes(*scene, Frame(*scene))) EXPECT_NE(mesh, 2);
    plain.SetScene(nullptr);
    particles.SetScene(nullptr);
}

// Transparent renderables that are no sub-mesh instances are placed by
// their owner's world matrix, or at the origin without owner, and sorted by
// that origin's depth; triangle by triangle only the sub-mesh instances are
// sorted, and the others are drawn after their triangles.
TEST_F(RenderQueueTest, OtherTransparentRenderablesArePlacedByTheirOwners) {
    CSceneRecipe recipe;
    recipe.materials = {Transparent("Glass")};
    recipe.meshes = {Box("Box", "Glass", 0.0f, -5.0f)};
    std::unique_ptr<Scene> scene = Make(recipe);
    auto* glass = dynamic_cast<Material*>(scene->GetMaterialManager()->Get("Glass"));
    Node far;
    far.m_world.m[3][2] = 10.0f;
    far.m_drawable.m_material = glass;
    far.m_drawable.m_pOwner = &far;
    GiveTriangle(far.m_drawable);
    Node loose;
    loose.m_drawable.m_material = glass;
    GiveTriangle(loose.m_drawable);
    far.SetScene(scene.get());
    loose.SetScene(scene.get());
    const uint32_t box = Indices(*scene, 0);
    const auto order = [&](const std::vector<DrawWithConstants>& draws) {
        std::vector<std::string> drawn;
        for (const DrawWithConstants& draw : draws) {
            const uint32_t indices = draw.call.draw->indices;
            drawn.push_back(draw.call.method == "DrawPrimitiveUP"             ? "triangles"
                            : indices == box                                  ? "box"
                            : indices == IdOf(far.m_drawable.m_pIndexBuffer) ? "far"
                                                                              : "loose");
        }
        return drawn;
    };
    const auto draws = Frame(*scene);
    EXPECT_THAT(order(draws), ElementsAre("far", "loose", "box"));
    // The loose one's world is the identity.
    const vorlak::Matrix identity;
    for (UINT r = 0; r < 4; ++r)
        for (UINT c = 0; c < 4; ++c) EXPECT_EQ(draws[1].vertex.at(4 + r)[c], identity.m[c][r]);
    scene->SetAlphaSortingStrategy(RenderQueue::kTriangles);
    EXPECT_THAT(order(Frame(*scene)), ElementsAre("triangles", "far", "loose"));
    EXPECT_EQ(scene->GetRenderQueue().GetTriangleSorter().GetTriangleCount(), 12u);
    far.SetScene(nullptr);
    loose.SetScene(nullptr);
}

// Each effect-file material draws from the default states, whatever the
// material drawn before it left: the first one's pass turns depth testing
// and culling off, and the second still draws with them on.
TEST_F(RenderQueueTest, EachEffectMaterialStartsFromTheDefaultStates) {
    const std::string shaders =
        "float4x4 M : WORLDVIEWPROJECTION;\n"
        "float4 VS(float4 p : POSITION) : POSITION { return mul(p, M); }\n"
        "float4 PS() : COLOR { return 1; }\n";
    ServeFromArchive(std::vector<std::pair<std::string, std::string>>{
                         {"off.fx", shaders + "technique T { pass P { ZEnable = false; CullMode = None; "
                                              "VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n"},
                         {"plain.fx", shaders + "technique T { pass P { VertexShader = compile vs_2_0 VS(); "
                                                "PixelShader = compile ps_2_0 PS(); } }\n"}},
                     m_archive);
    // The queue draws its materials in the order of their addresses.
    std::array<vorlak::fx::FXMaterial, 2> materials{vorlak::fx::FXMaterial("Off"), vorlak::fx::FXMaterial("Plain")};
    materials[0].Load("off.fx");
    materials[1].Load("plain.fx");
    std::array<Drawable, 2> drawables;
    RenderQueue queue;
    for (size_t i = 0; i < 2; ++i) {
        drawables[i].m_material = &materials[i];
        GiveTriangle(drawables[i]);
        queue.Add(RenderQueue::FX, &drawables[i]);
    }
    ASSERT_EQ(queue.GetGroup(RenderQueue::FX).front().material, &materials[0]);
    m_recorder->Clear();
    m_core->KWBeginRender(true);
    queue.RenderEffectPasses(0.0f, vorlak::SceneLights());
    m_core->EndRender(nullptr, false);
    const std::vector<DrawWithConstants> draws = DrawsWithConstants(*m_recorder);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto draw = std::find_if(draws.begin(), draws.end(), [&](const DrawWithConstants& d) {
            return d.call.draw->indices == IdOf(drawables[i].m_pIndexBuffer);
        });
        ASSERT_NE(draw, draws.end());
        // The recording lists the states away from the device's defaults.
        EXPECT_EQ(State(*draw, D3DRS_ZENABLE, D3DZB_TRUE), i == 0 ? DWORD{D3DZB_FALSE} : DWORD{D3DZB_TRUE});
        EXPECT_EQ(State(*draw, D3DRS_CULLMODE, D3DCULL_CCW), i == 0 ? DWORD{D3DCULL_NONE} : DWORD{D3DCULL_CCW});
    }
}

}  // namespace
