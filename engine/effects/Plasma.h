#pragma once

#include <cstdint>
#include <vector>

#include "core/EngineLog.h"
#include "effects/IEffect.h"

// A screen-space distortion: the picture of the input render target drawn
// onto a full-screen grid of pre-transformed vertices whose texture
// coordinates move every frame with one of seven coordinate functions.
namespace vorlak {

class Plasma : public IEffect {
public:
    static constexpr UINT kVertexSize = sizeof(ScreenVertex);
    static constexpr DWORD kFVF = ScreenVertex::kFVF;
    // The grid sizes the dimension is held to: below 2 there is no cell, and
    // beyond 91 the work per frame grows out of reach.
    static constexpr int kMinDimension = 3;
    static constexpr int kMaxDimension = 91;

    enum Type { kDefault, kTwirl, kSpiral, kLituusSpiral, kSine, kFishEye, kWater };

    using Vertex = ScreenVertex;

    // The grid over the back buffer with the default dimension.
    Plasma();
    ~Plasma() override;

    // Without an input, nothing; otherwise the coordinates move to the time
    // and the grid is drawn with the input's texture.
    void Render(float time) override;
    Matrix* GetWorldMatrix(float) override { return nullptr; }
    Material* GetMaterial() override { return nullptr; }
    void SetMaterial(Material*) override {}
    // The grid is laid out anew over the target it draws into now (the back
    // buffer without one).
    RenderTarget* SetRenderTarget(RenderTarget* target) override;

    // Rebuilds the grid with n × n vertices, n held to the bounds above.
    void SetDimension(int n);
    void SetType(int type) { m_iType = type; }
    void SetAlphaEnable(bool enable) { m_bAlphaEnable = enable; }
    // Releases the buffers (the Core forgets them where it still has them
    // bound) and the vertices.
    void ReleaseGrid();
    // The grid over the target, or the back buffer without one.
    void CreateGrid(RenderTarget* target, int n);
    // The coordinates of every vertex for the time, computed for the size
    // the grid covers, and the buffer rewritten; a type outside the list
    // leaves both as they are.
    void UpdateTexCoords(float time);

    const std::vector<Vertex>& GetVertices() const { return m_CVertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_CIndices; }
    int GetDimension() const { return m_iDimension; }
    int GetType() const { return m_iType; }
    bool GetAlphaEnable() const { return m_bAlphaEnable; }
    int GetCellWidth() const { return m_iCellWidth; }
    int GetCellHeight() const { return m_iCellHeight; }
    uint32_t GetVertexCount() const { return m_uiGridVertexCount; }
    int GetIndexCount() const { return m_iIndexCount; }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_pVertexBuffer.get(); }
    IDirect3DIndexBuffer9* GetIndexBuffer() const { return m_pGridIndices.get(); }

    float m_fAmplitude = 5.0f;
    float m_fFrequency = 0.05f;
    float m_fPhase = 0.0f;
    // A fraction of the width the grid covers.
    float m_fRadius = 0.5f;
    DWORD m_dwBlendOp = D3DBLENDOP_ADD;
    DWORD m_dwSourceBlend = D3DBLEND_SRCALPHA;
    DWORD m_dwDestinationBlend = D3DBLEND_INVSRCALPHA;
    DWORD m_dwAddressU = D3DTADDRESS_CLAMP;
    DWORD m_dwAddressV = D3DTADDRESS_CLAMP;

private:
    void WriteVertices(DWORD lockFlags);

    ComHolder<IDirect3DIndexBuffer9> m_pGridIndices;
    VertexBufferHolder m_pVertexBuffer;
    std::vector<Vertex> m_CVertices;
    std::vector<uint16_t> m_CIndices;
    int m_iType = kDefault;
    // The size the grid covers, and its cells.
    int m_iGridWidth = 0;
    int m_iGridHeight = 0;
    int m_iCellWidth = 0;
    int m_iCellHeight = 0;
    uint32_t m_uiGridVertexCount = 0;
    int m_iIndexCount = 0;
    int m_iDimension = 11;
    bool m_bAlphaEnable = false;
};

}  // namespace vorlak
