#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "core/EngineLog.h"
#include "core/EngineMath.h"
#include "d3dx9/d3dx9effect.h"
#include "effects/IEffect.h"

namespace vorlak {

class Material;
class RenderTarget;

namespace fx {
class FXMaterial;
}

// Blends the pictures of two render targets into the current target through
// an effect file: the inputs' textures are bound to "INPUT_TEXTURE1" and
// "INPUT_TEXTURE2" and one full-screen quad is drawn with every pass of the
// effect material's current technique.
class Mixer : public IEffect {
public:
    using QuadVertex = ClipVertex;
    static constexpr DWORD kQuadFVF = ClipVertex::kFVF;

    // An empty effect material, the quad (the Core's last result tells
    // whether the device made it) over the back buffer's size, no inputs.
    Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    ~Mixer() override;

    void SetInput(RenderTarget* input) override { IEffect::SetInput(input); }
    // The quad over clip space, shifted by half a pixel of the given size so
    // that texels land on pixel centres.
    virtual void SetViewport(float width, float height);
    // A new, empty effect material in place of the current one.
    virtual void CreateMaterial();
    virtual void SetInputs(RenderTarget* first, RenderTarget* second);
    // Unloads the current effect, then loads the file; the material's
    // exceptions pass through.
    void LoadEffect(const Kabelwurm::Data::CKWString& fileName);

    void Render(float time) override;
    Matrix* GetWorldMatrix(float) override { return &m_CWorldMatrix; }
    Material* GetMaterial() override;
    // The mixer keeps its own material: a debug-log line and nothing else.
    void SetMaterial(Material* material) override;

    fx::FXMaterial* GetFXMaterial() const { return m_pMaterial; }
    RenderTarget* GetSecondInput() const { return m_pSecondInput; }
    IDirect3DVertexBuffer9* GetQuad() const { return m_pQuad.get(); }
    float GetHalfTexelX() const { return m_fHalfTexelX; }
    float GetHalfTexelY() const { return m_fHalfTexelY; }

private:
    void BindInput(ID3DXEffect* effect, const char* parameter, RenderTarget* input);

    RenderTarget* m_pSecondInput = nullptr;
    fx::FXMaterial* m_pMaterial = nullptr;
    Matrix m_CWorldMatrix;
    VertexBufferHolder m_pQuad;
    float m_fHalfTexelX = 0.0f;
    float m_fHalfTexelY = 0.0f;
};

}  // namespace vorlak
