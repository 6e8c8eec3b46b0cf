#pragma once

#include <array>
#include <memory>

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "core/EngineLog.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "effects/IEffect.h"
#include "scene/SceneObject.h"

// Textured quads: the billboard, placed in 3D space with its own material,
// position, scale and two rotations, and the overlay, a screen-space quad of
// pre-transformed vertices over its output target (or the viewport) that can
// be moved, scaled, zoomed, rotated and given a part of its texture.
namespace vorlak {

class ITexture;
class Material;
class ShaderStage;

// The scene object's target setter under a name of its own: the renderable's
// setter has the same parameters and another result, so a class with both
// bases cannot override them with one function.
class TargetForwardingSceneObject : public SceneObject {
public:
    void SetRenderTarget(RenderTarget* target) final { SetSceneObjectTarget(target); }

protected:
    virtual void SetSceneObjectTarget(RenderTarget*) {}
};

class BillBoard : public TargetForwardingSceneObject, public IEffect {
public:
    // The pass that draws the quad.
    static constexpr int kPass = 1;

    // The own material and the quad in the Core's vertex-stream pool.
    BillBoard();
    ~BillBoard() override;

    // Loads the named texture and draws with it; the same name again is
    // true at once. False, with nothing changed, when it does not load.
    bool SetTextureName(const Kabelwurm::Data::CKWString& name);
    // Draws with the texture; a cube texture throws CKWException, null
    // leaves the quad without texture.
    void SetTexture(ITexture* texture);
    // Combines the current texture with the named alpha map into a new
    // texture and draws it blended; the same name again does nothing. When
    // either texture is missing, an error line is written and the stage
    // stays as it was.
    void SetAlphaMap(const Kabelwurm::Data::CKWString& name);
    void SetPosition(const Vector& position);
    void SetScale(const Vector& scale);
    // Angles in radians.
    void SetRotation(Vector axis, float angle);
    void SetOrientation(Vector axis, float angle);
    void SetBackfaceCulling(bool cull) { m_bCull = cull; }
    // In a scene or below one of its objects: the scene draws it, into the
    // target the scene draws into.
    bool IsDrawnByScene() const { return GetScene() != nullptr || GetParent() != nullptr; }

    // Scene object: the world matrix from scale, rotation × orientation and
    // position, then the parent's.
    void Update(float time) override;
    int GetRenderableCount() override { return 1; }
    Renderable* GetRenderable(int) override { return this; }
    void GetWorldMatrix(Matrix* out) override { *out = m_CWorld; }
    // Appends the quad to the pool and makes its declaration.
    virtual void BuildGeometry();
    virtual void Draw(float time);

    // Renderable: without a parent, rebuilt and drawn; with one (the scene
    // draws it), only drawn.
    void Render(float time) override;
    Matrix* GetWorldMatrix(float) override { return &m_CWorld; }
    Material* GetMaterial() override { return m_pMaterial.get(); }
    // Takes the material, deleting the current one.
    void SetMaterial(Material* material) override;
    using Renderable::SetRenderTarget;

    ShaderStage* GetStage() const;
    const Kabelwurm::Data::CKWString& GetTextureName() const { return m_CTextureName; }
    const Vector& GetPosition() const { return m_CPosition; }

    // The world matrix (overlay: the vertices) must be rebuilt.
    bool m_bDirty = true;
    // Blending of the overlay's quad; its users set it.
    bool m_bAlphaBlend = false;

protected:
    // Back to the position, rotation, scale and world matrix of a new quad.
    void ResetTransform();
    // The quad's draw without rebuilding: material, target, textures,
    // states, the strip from the pool.
    void DrawQuad(bool withStageStates);

    Matrix m_CWorld;
    std::unique_ptr<Material> m_pMaterial;
    Vector m_CPosition;
    Vector m_CScale{1.0f, 1.0f, 1.0f};
    D3DXQUATERNION m_CRotation{0.0f, 0.0f, 0.0f, 1.0f};
    D3DXQUATERNION m_COrientation{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_bCull = false;
    Kabelwurm::Data::CKWString m_CTextureName;
    Kabelwurm::Data::CKWString m_CAlphaMapName;

private:
    void BuildPoolQuad();
};

class Overlay : public BillBoard {
public:
    static constexpr UINT kVertexSize = sizeof(ScreenVertex);
    static constexpr DWORD kFVF = ScreenVertex::kFVF;

    Overlay();
    ~Overlay() override;

    // Every member back to its default, the buffer, the declaration and the
    // quad over the back buffer.
    void BuildGeometry() override;
    // Lays the quad out again when it is dirty or the viewport or the target
    // changed since.
    void UpdateGeometry();
    void Draw(float time) override;

    // The corners as written last, top-left, top-right, bottom-left,
    // bottom-right: x, y (with the half-pixel shift), u, v.
    struct Corner {
        float x, y, u, v;
    };
    const std::array<Corner, 4>& GetCorners() const { return m_CCorners; }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_pVertexBuffer.get(); }

    // The quad's placement; users set m_bDirty after changing them.
    Kabelwurm::Data::CKWObject<float, float> m_xPos{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_yPos{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_rotCenterX{0.5f};
    Kabelwurm::Data::CKWObject<float, float> m_rotCenterY{0.5f};
    Kabelwurm::Data::CKWObject<float, float> m_angle{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_xScale{1.0f};
    Kabelwurm::Data::CKWObject<float, float> m_yScale{1.0f};
    Kabelwurm::Data::CKWObject<float, float> m_xScaleCenter{0.5f};
    Kabelwurm::Data::CKWObject<float, float> m_yScaleCenter{0.5f};
    Kabelwurm::Data::CKWObject<bool, bool> m_rotCenterIsScaleCenter{false};
    Kabelwurm::Data::CKWObject<float, float> m_zoom{1.0f};
    Color m_color{1.0f, 1.0f, 1.0f, 1.0f};
    Kabelwurm::Data::CKWObject<float, float> m_u{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_v{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_uvWidth{1.0f};
    Kabelwurm::Data::CKWObject<float, float> m_uvHeight{1.0f};
    int m_addressU = D3DTADDRESS_WRAP;
    int m_addressV = D3DTADDRESS_WRAP;

protected:
    void SetSceneObjectTarget(RenderTarget* target) override;

private:
    void SetDefaults();
    void WriteVertices();

    VertexBufferHolder m_pVertexBuffer;
    std::array<UINT, 4> m_uiViewport{};
    // The target and its size the quad was laid out for.
    RenderTarget* m_pLaidOutTarget = nullptr;
    UINT m_uiLaidOutWidth = 0;
    UINT m_uiLaidOutHeight = 0;
    std::array<Corner, 4> m_CCorners{};
};

}  // namespace vorlak
