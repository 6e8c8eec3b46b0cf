#pragma once

#include <cstdint>

#include "d3d9/d3d9.h"

// Anything drawn at a time, and the drawable with geometry: buffers, counts,
// the flags the render queue tests, a sort priority and the scene object
// whose world matrix places it.
namespace vorlak {

class Material;
class Matrix;
class RenderTarget;
class SceneObject;
class Shader;

class IAbstractRenderable {
public:
    IAbstractRenderable() = default;
    IAbstractRenderable(const IAbstractRenderable&) = delete;
    IAbstractRenderable& operator=(const IAbstractRenderable&) = delete;
    virtual ~IAbstractRenderable() = default;

    virtual void SetFlag(bool value) { m_bFlag = value; }
    // Null draws into the engine's current target.
    virtual RenderTarget* SetRenderTarget(RenderTarget* target) { return m_pRenderTarget = target; }
    virtual void Render(float time) = 0;

    RenderTarget* GetRenderTarget() const { return m_pRenderTarget; }
    bool GetFlag() const { return m_bFlag; }
    // Makes current the renderable's own target (cleared), else the top of
    // the render-target stack, else the back buffer.
    void ActivateRenderTarget();

    RenderTarget* m_pRenderTarget = nullptr;
    // The current interval of the entity that renders this object; stored
    // by the modifiers that draw it before each render.
    void* m_pInterval = nullptr;
    bool m_bFlag = false;
};

class Renderable : public IAbstractRenderable {
public:
    Renderable() = default;
    // Releases the index buffer.
    ~Renderable() override;

    // Draws the index buffer's triangles with the declaration and fill mode;
    // throws CKWException without an index buffer.
    void Render(float time) override;
    // Null when the renderable has no transform of its own.
    virtual Matrix* GetWorldMatrix(float time) = 0;
    virtual Material* GetMaterial() = 0;
    virtual void SetMaterial(Material* material) = 0;
    virtual D3DFILLMODE GetFillMode() { return static_cast<D3DFILLMODE>(m_dwFillMode); }
    virtual int GetTag() { return m_iTag; }
    // The vertex shader standing in for fixed-function lighting: the ambient
    // one for mode 0, the diffuse one of the light count for modes 1 and 6,
    // none for other modes.
    virtual Shader* GetVertexShader(int lightingMode, int lightCount);

    SceneObject* GetOwner() const { return m_pOwner; }

    int m_iTag = 0;
    uint32_t m_dwFillMode = D3DFILL_SOLID;
    uint32_t m_uiPrimitiveCount = 0;
    uint32_t m_uiVertexCount = 0;
    uint32_t m_uiVertexSize = 24;
    IDirect3DVertexDeclaration9* m_pVertexDeclaration = nullptr;
    uint32_t m_uiBaseVertex = 0;
    IDirect3DIndexBuffer9* m_pIndexBuffer = nullptr;
    bool m_bInFrustum = true;
    bool m_bVisible = true;
    bool m_bFlag2 = false;
    int32_t m_iSortPriority = 0;
    SceneObject* m_pOwner = nullptr;
};

}  // namespace vorlak
