#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Data/CKWString.h"
#include "Data/KWTypeName.h"
#include "DemoSys/IModifierData.h"
#include "core/EngineMath.h"
#include "renderable/Renderable.h"
#include "scene/Animated.h"
#include "scene/Geometry.h"
#include "scene/ShadowGeometry.h"

namespace vorlak {
class MeshInstance;
class SubMeshInstance;
}  // namespace vorlak

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::MeshInstance, "class vorlak::MeshInstance");
KW_DECLARE_TYPE_NAME(vorlak::SubMeshInstance, "class vorlak::SubMeshInstance");
}  // namespace Kabelwurm::Data

// What a scene draws of a mesh: a mesh instance is a scene object with a
// keyed transform of its own, a visibility switch and one sub-mesh instance
// per sub-mesh; a sub-mesh instance is the renderable the render queue
// draws, with its vertices in the engine's shared vertex streams (static
// ones uploaded once, sampled ones rewritten before each draw), its index
// buffer, its material and its frustum test. Clones share the vertices and
// index buffers of the instance they were made from.
namespace vorlak {

class Camera;
class Material;
class Mesh;
class Scene;
class SubMesh;

class SubMeshInstance : public Renderable, public Kabelwurm::DemoSys::CKWModifierData<SubMeshInstance> {
public:
    // Shared: the buffers come from another instance (SetIndexBuffer).
    SubMeshInstance(SubMesh* subMesh, MeshInstance* meshInstance, int32_t shared);
    // Releases the vertex declaration; the index buffer goes with the
    // renderable.
    ~SubMeshInstance() override;

    // The vertices (static, with the blend weights and indices of a skinned
    // mesh; sampled ones reserved in the dynamic streams), the index buffer
    // and the vertex declaration, from the sample at time 0. A sub-mesh
    // without vertices or triangles gets none and draws nothing.
    void CreateBuffers();
    // Draws the sub-mesh's triangles at the time: sampled vertices and bone
    // matrices are uploaded first.
    void Render(float time) override;
    // The identity for a skinned mesh (the bones place it), else the mesh
    // instance's world matrix at the time.
    Matrix* GetWorldMatrix(float time) override;
    Material* GetMaterial() override { return m_pMaterial; }
    void SetMaterial(Material* material) override { m_pMaterial = material; }
    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }

    // Sampled vertices into the instance's range of the dynamic streams at
    // the time, or the bones of a skinned mesh to the time with their
    // matrices in the vertex-shader registers. Shared and deformed
    // instances upload no vertices.
    virtual void UploadSkinnedVertices(float time);
    // While a mesh deformer writes the instance's vertices, drawing leaves
    // them as the deformer wrote them instead of writing the samples over
    // them.
    void SetDeformed(bool deformed) { m_bDeformed = deformed; }
    // Takes the vertices at the base vertex and the index buffer of the
    // instance it is cloned from.
    virtual void SetIndexBuffer(UINT baseVertex, IDirect3DIndexBuffer9* indexBuffer);

    // Clears the in-frustum flag when the bounding sphere at the time lies
    // wholly behind one of the camera's planes. Hidden and sampled instances
    // keep the flag.
    void IsInFrustum(Camera* camera, float time);
    // The working positions and normals at the time, for sampled sub-meshes.
    void UpdateSampledGeometry(float time);
    const Geometry& GetWorkingGeometry() const { return m_CWorkingGeometry; }

    SubMesh* GetSubMesh() const { return m_pSubMesh; }
    MeshInstance* GetMeshInstance() const { return m_pMeshInstance; }
    int32_t GetShared() const { return m_iShared; }
    // The scene object that places it; the modifier that publishes it is the
    // owner of its modifier-data part.
    using Renderable::GetOwner;
    void SetOwner(SceneObject* owner) { m_pOwner = owner; }

private:
    bool IsSkinned() const;
    // Working arrays of the sampled positions and, with normals in the
    // geometry, normals.
    void AllocateWorkingGeometry(const Geometry& geometry);

    Material* m_pMaterial = nullptr;
    SubMesh* m_pSubMesh;
    MeshInstance* m_pMeshInstance;
    int32_t m_iShared;
    float m_fLastCullTime = -1000.0f;
    float m_fLastSampleTime = -1000.0f;
    Geometry m_CWorkingGeometry;
    Matrix m_CWorldMatrix;
    // The sub-mesh is sampled: its vertices live in the dynamic streams.
    bool m_bDynamic = false;
    bool m_bDeformed = false;
};

class MeshInstance : public Animated, public Kabelwurm::DemoSys::CKWModifierData<MeshInstance> {
public:
    // Copies the mesh's transform keys. Unless shared, makes a sub-mesh
    // instance with its buffers per sub-mesh and counts itself on the mesh.
    MeshInstance(const Kabelwurm::Data::CKWString& name, Mesh* mesh, bool share);
    // Leaves its scene, uncounts itself and deletes its sub-mesh instances.
    ~MeshInstance() override;

    int GetRenderableCount() override { return static_cast<int>(m_CSubMeshInstances.size()); }
    Renderable* GetRenderable(int index) override;
    // A new target goes to every sub-mesh instance, with SetFlag(true).
    void SetRenderTarget(RenderTarget* target) override;
    // A new instance of the same mesh named "<name>_Instance<count>",
    // sharing this instance's buffers, with the mesh's transform.
    virtual std::unique_ptr<MeshInstance> Clone();
    virtual void SetFlag(bool value);

    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }
    const Kabelwurm::Data::CKWString& GetDescription() override { return m_CName; }

    // The visible flag of the instance and of every sub-mesh instance.
    void SetVisible(uint8_t visible);
    // The sort priority of every sub-mesh instance.
    void SetAlphaId(int value);
    // Each sub-mesh instance takes its sub-mesh's material.
    void BindMaterials();
    // The geometry of its stencil shadow volume, (re)built from the mesh at
    // time 0; nothing when the instance casts no shadow.
    void BuildShadowGeometry();
    void SetCastShadows(bool cast) { m_bCastShadows = cast ? 1 : 0; }
    const ShadowGeometry& GetShadowGeometry() const { return m_CShadowGeometry; }

    const Kabelwurm::Data::CKWString& GetName() const { return m_CName; }
    Mesh* GetMesh() const { return m_pMesh; }
    SubMeshInstance* GetSubMeshInstance(int index) const;
    bool IsVisible() const { return m_bVisible != 0; }
    bool GetCastShadows() const { return m_bCastShadows != 0; }
    RenderTarget* GetRenderTarget() const { return m_pRenderTarget; }
    Scene* GetLoadingScene() const { return m_pLoadingScene; }
    void SetLoadingScene(Scene* scene) { m_pLoadingScene = scene; }

private:
    Kabelwurm::Data::CKWString m_CName;
    Mesh* m_pMesh;
    uint8_t m_bCastShadows;
    RenderTarget* m_pRenderTarget = nullptr;
    Scene* m_pLoadingScene = nullptr;
    uint8_t m_bVisible = 1;
    ShadowGeometry m_CShadowGeometry;
    std::vector<std::unique_ptr<SubMeshInstance>> m_CSubMeshInstances;
};

}  // namespace vorlak
