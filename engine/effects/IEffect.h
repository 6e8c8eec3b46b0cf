#pragma once

#include <cstdint>

#include "d3d9/d3d9.h"
#include "renderable/Renderable.h"

// A screen effect that works on the picture of an input render target. Its
// drawable part is a virtual base, so that an effect that is also a scene
// object has one renderable.
namespace vorlak {

class RenderTarget;

// The vertex of pre-transformed screen quads: a position in pixels with its
// reciprocal w, a colour and one pair of texture coordinates.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
    static constexpr DWORD kFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
};

// The vertex of quads given in clip space, for effect files whose vertex
// shaders pass the position on.
struct ClipVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
};

class IEffect : public virtual Renderable {
public:
    // Null takes the input away.
    virtual void SetInput(RenderTarget* input) { m_pInput = input; }
    RenderTarget* GetInput() const { return m_pInput; }

protected:
    RenderTarget* m_pInput = nullptr;
};

}  // namespace vorlak
