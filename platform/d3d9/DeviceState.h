#pragma once

#include <array>
#include <map>
#include <vector>

#include "d3d9/Object.h"
#include "d3d9/Resources.h"
#include "d3d9/ShaderBlob.h"
#include "d3d9/StateTables.h"
#include "d3d9/VertexLayout.h"

// Everything an application set on a device, as the front end stores it, and
// what changed since the last draw. The front end owns both; a back end gets
// the state to read and the changes as a value with each draw.
namespace plat::d3d9 {

// Changes outside the render-state groups of StateTables.h.
constexpr DWORD kDirtyTargets = 1u << 8;
constexpr DWORD kDirtyViewport = 1u << 9;
constexpr DWORD kDirtyScissor = 1u << 10;
constexpr DWORD kDirtyShaders = 1u << 11;
constexpr DWORD kDirtyLayout = 1u << 12;
constexpr DWORD kDirtyStreams = 1u << 13;
constexpr DWORD kDirtyIndices = 1u << 14;
constexpr DWORD kDirtyTransforms = 1u << 15;
// Material and lights.
constexpr DWORD kDirtyLighting = 1u << 16;
constexpr DWORD kDirtyStages = 1u << 17;
constexpr DWORD kDirtyAll = 0xFFFFFFFF;

// Registers written: disjoint [begin, end) ranges in ascending order. Writes
// that overlap or touch join; separate writes stay separate, so that what
// lies between them is not taken as written.
class RegisterRanges {
public:
    struct Range {
        UINT begin;
        UINT end;
    };

    void Add(UINT first, UINT count);
    void Merge(const RegisterRanges& other);
    bool Empty() const { return m_ranges.empty(); }
    void Clear() { m_ranges.clear(); }
    const std::vector<Range>& Ranges() const { return m_ranges; }

private:
    std::vector<Range> m_ranges;
};

enum ConstantFile { kVertexFloats, kVertexInts, kVertexBools, kPixelFloats, kPixelInts, kPixelBools, kConstantFiles };

struct StreamSource {
    Ref<VertexBuffer> buffer;
    UINT offset = 0;
    UINT stride = 0;
};

struct BoundTexture {
    Ref<IDirect3DBaseTexture9> texture;
    TextureStorage* storage = nullptr;
};

struct LightSlot {
    D3DLIGHT9 light;
    bool enabled;
};

struct DeviceState;

// A register file of the state: its first byte, its registers and the bytes
// each holds.
struct ConstantView {
    BYTE* data;
    UINT registers;
    UINT registerBytes;
};

struct ConstantReadView {
    const BYTE* data;
    UINT registers;
    UINT registerBytes;
};

ConstantView ViewOf(DeviceState& state, ConstantFile file);
ConstantReadView ViewOf(const DeviceState& state, ConstantFile file);

struct DeviceState {
    std::array<DWORD, kRenderStateCount> renderStates{};
    std::array<std::array<DWORD, kStageStateCount>, kStageCount> stageStates{};
    std::array<std::array<DWORD, kSamplerStateCount>, kSamplerSlots> samplerStates{};
    std::array<BoundTexture, kSamplerSlots> textures;

    std::array<StreamSource, kStreamCount> streams;
    Ref<IndexBuffer> indices;
    // The application's declaration, or the one standing for the FVF.
    Ref<VertexDeclaration> declaration;
    DWORD fvf = 0;

    Ref<VertexShader> vertexShader;
    Ref<PixelShader> pixelShader;
    std::array<float, kVertexFloatRegisters * 4> vertexFloats{};
    std::array<int, kIntRegisters * 4> vertexInts{};
    std::array<BOOL, kBoolRegisters> vertexBools{};
    std::array<float, kPixelFloatRegisters * 4> pixelFloats{};
    std::array<int, kIntRegisters * 4> pixelInts{};
    std::array<BOOL, kBoolRegisters> pixelBools{};

    std::map<DWORD, D3DMATRIX> transforms;
    D3DMATERIAL9 material{};
    std::map<DWORD, LightSlot> lights;

    Ref<Surface> renderTarget;
    Ref<Surface> depthStencil;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    float nPatchSegments = 0;
    bool inScene = false;

};

// What changed since the last draw that reached a back end.
struct StateChanges {
    // StateGroup and kDirty bits.
    DWORD groups = 0;
    // Per sampler slot, bit n for slot n.
    DWORD textures = 0;
    DWORD samplers = 0;
    std::array<RegisterRanges, kConstantFiles> constants;

    // Everything, as for a fresh device (no registers: none were written).
    static StateChanges Everything() { return {kDirtyAll, ~0u, ~0u, {}}; }
    void Merge(const StateChanges& other);
    void Clear();
};

}  // namespace plat::d3d9
