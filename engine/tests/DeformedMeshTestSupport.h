#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"
#include "SceneTestSupport.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SubMesh.h"

// Meshes to deform on the recording device: one of the shape with a single
// sub-mesh, which deformers take, and "Pair", the same shape in two
// sub-meshes, which they refuse; an instance of each, and what an instance
// draws of a vertex stream. With breathing the one-sub-mesh shape is
// animated by vertex samples: scaled by the factor at each time.
class DeformedMeshTest : public RecordedCoreTest {
protected:
    DeformedMeshTest(const std::string& name, const Tools::Scene::CShapeRecipe& shape,
                     const std::vector<std::pair<float, float>>& breathing = {})
        : RecordedCoreTest(vorlak::Core::Instance()), m_name(name) {
        Tools::Scene::CSceneRecipe recipe;
        recipe.meshes.resize(2);
        recipe.meshes[0].name = name;
        recipe.meshes[0].shape = shape;
        recipe.meshes[1] = recipe.meshes[0];
        recipe.meshes[1].name = "Pair";
        recipe.meshes[1].materials = {"Red", "Blue"};
        recipe.meshes[0].breathing = breathing;
        m_scene = Tools::Scene::BuildScene(recipe);
    }
    void SetUp() override {
        RecordedCoreTest::SetUp();
        m_mesh = std::make_unique<vorlak::MeshInstance>(m_name.c_str(), m_scene->GetMesh(0), false);
        m_pair = std::make_unique<vorlak::MeshInstance>("Pair", m_scene->GetMesh(1), false);
    }
    void TearDown() override {
        m_mesh.reset();
        m_pair.reset();
        RecordedCoreTest::TearDown();
    }

    // The one-sub-mesh shape as it was made.
    const vorlak::Geometry& Source() const { return *m_scene->GetMesh(0)->GetSubMesh(0)->GetGeometryAtTime(0.0f); }
    std::vector<vorlak::Vertex3> Drawn(const vorlak::MeshInstance& instance, UINT stream) const {
        const vorlak::SubMeshInstance& part = *instance.GetSubMeshInstance(0);
        return StreamedVertices<vorlak::Vertex3>(*m_core, stream, part.GetSubMesh()->IsSampled(), part.m_uiBaseVertex,
                                                 part.m_uiVertexCount);
    }

    std::string m_name;
    std::unique_ptr<vorlak::Scene> m_scene;
    std::unique_ptr<vorlak::MeshInstance> m_mesh;
    std::unique_ptr<vorlak::MeshInstance> m_pair;
};
