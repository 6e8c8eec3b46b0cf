#pragma once

#include <epoxy/gl.h>

#include <array>

#include "d3d9/StateTables.h"

// Render and sampler states in GL terms.
namespace plat::d3d9::gl {

using RenderStates = std::array<DWORD, kRenderStateCount>;

void ApplyDepth(const RenderStates& states);
void ApplyBlend(const RenderStates& states);
// The clockwise (front) side takes the ordinary stencil states, the other
// side the CCW_ ones in two-sided mode.
void ApplyStencil(const RenderStates& states);
// Fill, cull, depth bias (in units of the bound depth format), scissor
// test, multisampling and colour mask.
void ApplyRaster(const RenderStates& states, UINT depthBits);

// A D3DCOLOR (0xAARRGGBB) as red, green, blue, alpha.
std::array<float, 4> ColorOf(D3DCOLOR color);

GLint AddressMode(DWORD mode);
GLint MagFilter(DWORD filter);
GLint MinFilter(DWORD filter, DWORD mipFilter);

}  // namespace plat::d3d9::gl
