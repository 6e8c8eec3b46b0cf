#pragma once

#include "d3d9/d3d9.h"

// The quad that darkens a scene's shadows: drawn over the whole target,
// it blends its colour at its opacity into every pixel whose stencil value
// is not 0. The scene's shadow volumes mark those pixels first.
namespace vorlak {

class Color;

class ShadowQuad {
public:
    // Four vertices of position and packed colour, drawn as a strip.
    static constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    static constexpr UINT kVertexSize = 16;

    ShadowQuad() = default;
    ShadowQuad(const ShadowQuad&) = delete;
    ShadowQuad& operator=(const ShadowQuad&) = delete;
    // Releases the vertex buffer.
    ~ShadowQuad();

    // With identity world and view and an orthographic projection of the
    // back buffer's size, no shaders, depth off and the stencil test
    // passing where the stencil value is not 0: the colour at the opacity
    // (the colour's own alpha is not used).
    void Render();
    void SetOpacity(float opacity) { m_fOpacity = opacity; }
    float GetOpacity() const { return m_fOpacity; }
    // Rewrites the vertices with the colour.
    void SetColor(const Color& colour);
    const float* GetColor() const { return m_fColor; }

private:
    // The buffer, made on first use with the back buffer's size, gets the
    // four corners in the colour; false when there is none.
    bool WriteVertices();

    IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
    float m_fOpacity = 0.4f;
    // Red, green, blue, alpha.
    float m_fColor[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    UINT m_uiWidth = 0;
    UINT m_uiHeight = 0;
};

}  // namespace vorlak
