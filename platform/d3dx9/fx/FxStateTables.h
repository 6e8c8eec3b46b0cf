#pragma once

#include <optional>
#include <string_view>

#include "d3dx9/fx/FxEffect.h"

// The names effect files give states and their values: every render,
// texture-stage and sampler state of Direct3D 9 by its name without prefix,
// the texture, sampler, shader, transform, light, material, clip-plane and
// constant assignments, and the value names each kind of state takes. Names
// compare without regard to case.
namespace plat::d3dx9::fx {

enum class FxValueKind {
    Number, Bool, Float, Vector, Shader, TextureReference, SamplerReference,
    ZBuffer, Fill, Shade, Blend, Cull, Compare, StencilOp, BlendOp, FogMode, MaterialSource, VertexBlend, PatchEdge,
    DebugMonitor, Degree, ColorWrite, Wrap, TextureOp, TextureArgument, TexCoordIndex, TextureTransform, Address, Filter,
    LightType, Fvf,
};

struct FxStateName {
    const char* name;
    FxStateKind kind;
    DWORD state;
    FxValueKind value;
    // Indices [n] allowed: below this, or none when 0 (the index is then 0).
    UINT indices;
};

// A state of a pass, or nullptr.
const FxStateName* FindPassState(std::string_view name);
// A state of a sampler_state block (the sampler states and Texture), or nullptr.
const FxStateName* FindSamplerState(std::string_view name);

// The number of a value name for states of the given kind; TRUE and FALSE
// serve every kind.
std::optional<DWORD> FindStateValue(FxValueKind kind, std::string_view name);

}  // namespace plat::d3dx9::fx
