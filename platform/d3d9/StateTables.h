#pragma once

#include <bit>

#include "d3d9/d3d9types.h"

// The device's state blocks with Direct3D 9's documented defaults, shared by
// both back ends, and which part of the GL pipeline each render state feeds.
namespace plat::d3d9 {

constexpr UINT kRenderStateCount = 210;
constexpr UINT kStageCount = 8;
constexpr UINT kStageStateCount = 33;
constexpr UINT kSamplerStateCount = 14;
// Pixel samplers 0–15 on GL units 0–15, the vertex samplers 257–260 on
// units 16–19, then the displacement-map sampler 256, whose state and
// texture are stored for effects that set them but which no unit reads.
constexpr UINT kSamplerUnits = 20;
constexpr UINT kSamplerSlots = 21;

// Groups of render state the back end realises together, as bits of one
// change mask.
using StateGroup = DWORD;
constexpr StateGroup kGroupNone = 0;
constexpr StateGroup kGroupDepth = 1u << 0;
constexpr StateGroup kGroupBlend = 1u << 1;
constexpr StateGroup kGroupStencil = 1u << 2;
// Fill, cull, depth bias, scissor test, multisampling, colour mask.
constexpr StateGroup kGroupRaster = 1u << 3;
constexpr StateGroup kGroupAlphaTest = 1u << 4;
constexpr StateGroup kGroupPoint = 1u << 5;
// Lighting, material sources, texture factor, fog.
constexpr StateGroup kGroupFixedFunction = 1u << 6;

// The default of a render state; depthDefault is ZENABLE's, which follows
// whether the device has an automatic depth-stencil surface.
DWORD DefaultRenderState(UINT state, bool autoDepth);
DWORD DefaultStageState(UINT stage, UINT type);
DWORD DefaultSamplerState(UINT type);

StateGroup GroupOfRenderState(UINT state);

// States that change nothing here (dithering, clipping) or that the device
// stores without realising (fog, tessellation, ...): the latter are logged
// once when set away from their default.
bool IsIgnoredRenderState(UINT state);
bool IsRealisedRenderState(UINT state);

// States holding floats carry their bits.
inline float FloatOfState(DWORD bits) { return std::bit_cast<float>(bits); }

// The slot of a sampler number (0–15, 256–260), or kSamplerSlots; and back.
UINT SamplerSlot(DWORD sampler);
DWORD SamplerNumber(UINT slot);

}  // namespace plat::d3d9
