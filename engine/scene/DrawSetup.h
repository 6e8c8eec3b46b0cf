#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "Data/CKWArray.h"
#include "common/KWDiagnostics.h"
#include "core/EngineMath.h"

// What the render queue's passes and the transparent-triangle sorter load
// before they draw: the world matrix in the registers of the built-in
// programs, a material's stage and surface terms, and the lights for
// programs that light by all of them at once. And the keys that sort from
// far to near.
namespace vorlak {

class Light;
class Material;
class Renderable;
class ShaderStage;

using SceneLights = Kabelwurm::Data::CKWArray<Light*>;

// The world matrix of the renderable's owner; the identity without owner.
Matrix OwnerWorld(Renderable& renderable);

// The world matrix as the device's world transform and in the registers:
// c0 to c3 the transposed world × view × projection, c4 to c7 the
// transposed world, c8 to c11 the inverse world, and, when asked, c56 to
// c59 the transposed view × projection (view and projection the Core's).
void LoadWorld(const Matrix& world, bool withViewProjection);

// The stage's shaders (none when it names none), textures and stage states.
void ApplyStage(ShaderStage& stage);

// The material's terms for the programs that light by all lights at once:
// vertex c41 emissive, c19 diffuse, c17 ambient, pixel c4 ambient.
void LoadSurfaceTerms(Material& material);

// The states transparent surfaces draw with: blended over what is drawn,
// depth-tested without writing depth, pixels of alpha 0 left out.
void SetTransparentStates();

// The enabled lights, counting from 0 as k: vertex c21 + k their position
// (w 0), c36 + k their diffuse colour and, when asked, c26 + k the sum of
// the ambient colours of the lights so far; then the integer register i0 =
// (the number of lights loaded, 0, 1, 0), so that a program reads only
// registers that were set.
void LoadLights(const SceneLights& lights, bool withAmbientSums);

// A debug-log text formatted as snprintf formats it, without allocating:
// what a frame writes costs it nothing more.
template <class... Args>
void DebugFormat(const char* format, Args... args) {
    char text[256];
    const int length = std::snprintf(text, sizeof text, format, args...);
    if (length > 0) Kabelwurm::Common::KWWriteDebug(text, std::min(length, static_cast<int>(sizeof text) - 1));
}

// Keys whose ascending order puts the larger value first and, among equal
// values, the smaller index: sorting them orders far to near
// deterministically.
inline uint32_t OrderedBits(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}
inline uint32_t OrderedBits(int32_t value) { return static_cast<uint32_t>(value) ^ 0x80000000u; }
inline uint64_t LargestFirst(uint32_t orderedValue, uint32_t index) {
    return uint64_t{~orderedValue} << 32 | index;
}
inline uint32_t IndexOf(uint64_t key) { return static_cast<uint32_t>(key); }

}  // namespace vorlak
