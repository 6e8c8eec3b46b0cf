#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "core/EngineLog.h"
#include "core/EngineMath.h"
#include "d3dx9/d3dx9effect.h"
#include "effects/IEffect.h"
#include "renderable/Renderable.h"

// Screen effects: a full-screen quad drawn with a material that reads a
// picture, either a given render target or a copy of what has been drawn so
// far. The effect-file post processor draws the quad with an effect file
// and hands it the input through parameters of fixed names.
namespace vorlak {

class ITexture;
class Material;
class RenderTarget;

namespace fx {
class FXMaterial;
}

class PostProcessingFX : public IEffect {
public:
    using QuadVertex = ClipVertex;
    static constexpr DWORD kQuadFVF = ClipVertex::kFVF;

    // The scratch target takes the back buffer's size when the Core has
    // one, else the given one. A quad the device refuses is logged, and
    // then nothing is drawn. Without a device it throws.
    PostProcessingFX(unsigned int width, unsigned int height);
    PostProcessingFX(const PostProcessingFX&) = delete;
    PostProcessingFX& operator=(const PostProcessingFX&) = delete;
    ~PostProcessingFX() override;

    // With an input: its texture, clamped, and its level 0; without: the
    // scratch target's level 0. A surface that cannot be had throws.
    void SetInput(RenderTarget* input) override;
    // The quad over the rectangle in clip space; the unlock's result.
    virtual HRESULT SetViewport(float x, float y, float width, float height);
    virtual void CreateMaterial();

    // A new scratch target when the back buffer's size changed.
    void UpdateScratchSize();
    void CreateScratchTarget(uint16_t width, uint16_t height);
    // The input, or the current viewport copied into the scratch target.
    RenderTarget* ResolveInput();

    RenderTarget* SetRenderTarget(RenderTarget* output) override { return m_pRenderTarget = output; }
    Matrix* GetWorldMatrix(float) override { return &m_CWorldMatrix; }
    Material* GetMaterial() override { return m_pMaterial; }
    // Deletes the current material and takes the given one.
    void SetMaterial(Material* material) override;

    RenderTarget* GetScratchTarget() const { return m_pScratchTarget; }
    IDirect3DVertexBuffer9* GetQuad() const { return m_pQuad.get(); }
    bool ScratchChanged() const { return m_bScratchChanged; }

protected:
    void ReleaseAll();

    ITexture* m_pInputTexture = nullptr;
    Material* m_pMaterial = nullptr;
    RenderTarget* m_pScratchTarget = nullptr;
    IDirect3DSurface9* m_pScratchSurface = nullptr;
    IDirect3DSurface9* m_pInputSurface = nullptr;
    Matrix m_CWorldMatrix;
    Matrix m_CProjectionMatrix;
    VertexBufferHolder m_pQuad;
    IDirect3DVertexDeclaration9* m_pQuadDeclaration = nullptr;
    bool m_bScratchChanged = true;
};

class EffectFilePostProcessor : public PostProcessingFX {
public:
    EffectFilePostProcessor(unsigned int width, unsigned int height);

    // Also hands a loaded effect the input as "INPUT_TEXTURE", which it
    // must have.
    void SetInput(RenderTarget* input) override;
    // An effect-file material named "<post_fx_mat>", not loaded.
    void CreateMaterial() override;
    // Loads the effect; its exceptions pass through.
    void LoadEffect(const Kabelwurm::Data::CKWString& fileName);
    // An index beyond the effect's techniques draws nothing.
    void SetTechnique(unsigned int index) { m_uiTechnique = index; }
    // The input's texture, size and texel size and the viewport's pixel
    // size, to the parameters of those names the effect has.
    static void BindInputParameters(ID3DXEffect* effect, RenderTarget* input);
    void Render(float time) override;

    fx::FXMaterial* GetFXMaterial() const;

private:
    unsigned int m_uiTechnique = 0;
};

}  // namespace vorlak
