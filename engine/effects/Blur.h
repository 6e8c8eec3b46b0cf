#pragma once

#include <cstdint>
#include <vector>

#include "core/EngineLog.h"
#include "effects/IEffect.h"

// A blur without shaders: up to 200 copies of the input drawn over the
// output, each sampling a slightly smaller texture rectangle (so magnified
// about the centre) and slightly more transparent than the one before. The
// type chooses whether the copies shrink in both directions, vertically or
// horizontally; the reflexive radial type feeds each copy's result back
// into the input, so the next copy blurs the blurred picture.
namespace vorlak {

class Material;
class RenderTarget;

class Blur : public IEffect {
public:
    enum Type { kRadial = 0, kVertical = 1, kHorizontal = 2, kReflexiveRadial = 3 };
    static constexpr int kMaxPasses = 200;
    static constexpr int kVerticesPerQuad = 6;
    static constexpr UINT kVertexSize = sizeof(ScreenVertex);
    static constexpr UINT kQuadBytes = kVerticesPerQuad * kVertexSize;
    static constexpr DWORD kFVF = ScreenVertex::kFVF;
    // The material's pass that draws the copies.
    static constexpr int kMaterialPass = 5;

    using Vertex = ScreenVertex;

    // The quads over the Core's viewport and the material
    // "<LOCAL_BLUR_MATERIAL>" (transparent, source alpha over inverse source
    // alpha).
    Blur();
    Blur(const Blur&) = delete;
    Blur& operator=(const Blur&) = delete;
    ~Blur() override;

    // Keeps level 0 of the input's texture for the reflexive type; an input
    // without a slot is kept without it.
    void SetInput(RenderTarget* input) override;
    // Lays the quads out over the target and prepares them again with the
    // last type, pass count and step.
    RenderTarget* SetRenderTarget(RenderTarget* target) override;
    // The colours and texture rectangles of the copies; passes above 200
    // count as 200. A type outside the four leaves the quads as they were.
    void SetupSamples(int type, float passes, float step);
    // Throws CKWException "No input set for blur." without an input.
    void Render(float time) override;
    Matrix* GetWorldMatrix(float) override { return nullptr; }
    Material* GetMaterial() override { return m_pMaterial; }
    // The given material is used in place of the held one, which stays
    // owned and is deleted with the blur.
    void SetMaterial(Material* material) override;

    // The quads over the rectangle, as the copies of the last SetupSamples.
    void LayOut(float x, float y, float width, float height);

    int GetType() const { return m_iType; }
    float GetPasses() const { return m_fPasses; }
    float GetStep() const { return m_fStep; }
    const std::vector<Vertex>& GetVertices() const { return m_CVertices; }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_pVertexBuffer.get(); }
    // The blur's own material, whatever SetMaterial gave it.
    Material* GetLocalMaterial() const { return m_pOwnMaterial; }
    // The blend factors given to the material.
    DWORD m_dwSourceBlend = D3DBLEND_SRCALPHA;
    DWORD m_dwDestinationBlend = D3DBLEND_INVSRCALPHA;

private:
    void PrepareSamples(int type, float passes, float step);
    void Upload(UINT bytes);
    void DrawQuads(UINT first, UINT count);

    int m_iType = kRadial;
    float m_fPasses = 10.0f;
    float m_fStep = 0.01f;
    // Whether SetupSamples has run; laying out again only then prepares
    // the copies anew.
    bool m_bPrepared = false;
    Material* m_pMaterial = nullptr;
    Material* m_pOwnMaterial = nullptr;
    std::vector<Vertex> m_CVertices;
    VertexBufferHolder m_pVertexBuffer;
    ComHolder<IDirect3DSurface9> m_pInputSurface;
};

}  // namespace vorlak
