#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DiagnosticsCapture.h"
#include "SceneTestSupport.h"
#include "core/EngineLog.h"
#include "renderable/Renderable.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneWriter.h"

// Scenes of our writer drawn on the recording device: recipes of opaque and
// transparent materials and placed boxes, a renderable of another kind and
// a scene object holding it, and a fixture that draws frames and tells
// which meshes the draws drew.

using Float4 = std::array<float, 4>;

inline Tools::Scene::CMaterialRecipe Opaque(const std::string& name, uint32_t emissive = 0xFF102030) {
    Tools::Scene::CMaterialRecipe material;
    material.name = name;
    material.diffuse = 0xFF808040;
    material.ambient = 0xFF404040;
    material.emissive = emissive;
    material.morePasses = {{1, "amb_diffuse.vsh", ""}};
    return material;
}

inline Tools::Scene::CMaterialRecipe Transparent(const std::string& name) {
    Tools::Scene::CMaterialRecipe material = Opaque(name);
    material.alpha = 0.5f;
    material.pass = 6;
    material.morePasses.clear();
    return material;
}

inline Tools::Scene::CMeshRecipe Box(const std::string& name, const std::string& material, float x, float z = 0.0f) {
    Tools::Scene::CMeshRecipe box;
    box.name = name;
    box.materials = {material};
    Tools::Scene::CKey place;
    place.position = {x, 0.0f, z};
    box.keys = {place};
    return box;
}

inline Float4 Colour(uint32_t argb) {
    const auto channel = [argb](int shift) { return static_cast<float>(argb >> shift & 0xFF) / 255.0f; };
    return {channel(16), channel(8), channel(0), channel(24)};
}

inline Float4 Times(Float4 a, Float4 b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; }
inline Float4 Plus(Float4 a, Float4 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }

MATCHER_P(Near4, expected, "") {
    for (size_t i = 0; i < 4; ++i)
        if (std::fabs(arg[i] - expected[i]) > 1e-5f) return false;
    return true;
}

// A renderable that is no sub-mesh instance, drawn by the default indexed
// draw, with a material of its choice and a placing object, or none.
class Drawable : public vorlak::Renderable {
public:
    vorlak::Matrix* GetWorldMatrix(float) override { return nullptr; }
    vorlak::Material* GetMaterial() override { return m_material; }
    void SetMaterial(vorlak::Material* material) override { m_material = material; }

    vorlak::Material* m_material = nullptr;
};

// A scene object that is one drawable, placed by its world matrix.
class Node : public vorlak::SceneObject {
public:
    ~Node() override { LeaveScene(); }
    int GetRenderableCount() override { return 1; }
    vorlak::Renderable* GetRenderable(int i) override { return i == 0 ? &m_drawable : nullptr; }
    void GetWorldMatrix(vorlak::Matrix* out) override { *out = m_world; }

    Drawable m_drawable;
    vorlak::Matrix m_world;
};

// Scenes loaded from our writer's files with the built-in shaders made, the
// error and debug lines captured.
class SceneRenderTest : public SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        vorlak::ShaderManager::Instance()->CreateAllShaders();
        // After the log, which took the error lines.
        m_capture = std::make_unique<DiagnosticsCapture>();
    }
    void TearDown() override {
        m_capture.reset();
        m_declaration.reset();
        SceneFileTest::TearDown();
    }

    // The scene of the recipe, served with the further members (textures).
    std::unique_ptr<vorlak::Scene> Make(const Tools::Scene::CSceneRecipe& recipe,
                                        std::vector<std::pair<std::string, std::string>> members = {}) {
        std::unique_ptr<vorlak::Scene> scene = Load(Tools::Scene::WriteScene(recipe), std::move(members));
        EXPECT_NE(scene, nullptr);
        return scene;
    }
    // One frame of the scene at the time; the draws it made.
    std::vector<DrawWithConstants> Frame(vorlak::Scene& scene, float time = 0.0f) {
        m_recorder->Clear();
        m_core->KWBeginRender(true);
        scene.Render(time);
        m_core->EndRender(nullptr, false);
        return DrawsWithConstants(*m_recorder);
    }
    static uint32_t IdOf(IUnknown* object) { return plat::d3d9::ObjectIdOf(object); }
    // Gives the drawable one triangle to draw.
    void GiveTriangle(Drawable& drawable) {
        ASSERT_EQ(m_core->m_pDevice->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &drawable.m_pIndexBuffer,
                                                       nullptr),
                  S_OK);
        drawable.m_uiPrimitiveCount = 1;
        drawable.m_uiVertexCount = 3;
        if (!m_declaration) {
            static const D3DVERTEXELEMENT9 kElements[] = {
                {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
            IDirect3DVertexDeclaration9* declaration = nullptr;
            ASSERT_EQ(m_core->m_pDevice->CreateVertexDeclaration(kElements, &declaration), S_OK);
            m_declaration.reset(declaration);
        }
        drawable.m_pVertexDeclaration = m_declaration.get();
    }
    static bool Drew(const std::vector<DrawWithConstants>& draws, const Drawable& drawable) {
        return std::any_of(draws.begin(), draws.end(), [&](const DrawWithConstants& draw) {
            return draw.call.draw->indices == IdOf(drawable.m_pIndexBuffer);
        });
    }
    static uint32_t Indices(vorlak::Scene& scene, int mesh) {
        return IdOf(scene.GetMeshInstance(static_cast<uint16_t>(mesh))->GetSubMeshInstance(0)->m_pIndexBuffer);
    }
    static uint32_t VertexShader(const char* name) {
        return IdOf(vorlak::ShaderManager::Instance()->GetShader(name)->m_pVertexShader);
    }
    // The meshes the indexed draws drew, by their number in the scene.
    static std::vector<int> DrawnMeshes(vorlak::Scene& scene, const std::vector<DrawWithConstants>& draws,
                                        uint32_t vertexShader = 0) {
        std::vector<int> drawn;
        for (const DrawWithConstants& draw : draws) {
            if (draw.call.method != "DrawIndexedPrimitive") continue;
            if (vertexShader != 0 && draw.call.draw->vertexShader != vertexShader) continue;
            for (int mesh = 0; mesh < scene.GetMeshInstanceCount(); ++mesh)
                if (draw.call.draw->indices == Indices(scene, mesh)) drawn.push_back(mesh);
        }
        return drawn;
    }
    static DWORD State(const DrawWithConstants& draw, D3DRENDERSTATETYPE state, DWORD otherwise) {
        const auto& states = draw.call.draw->renderStates;
        const auto found = states.find(state);
        return found != states.end() ? found->second : otherwise;
    }

    std::unique_ptr<DiagnosticsCapture> m_capture;
    vorlak::ComHolder<IDirect3DVertexDeclaration9> m_declaration;
};
