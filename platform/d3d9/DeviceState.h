#pragma once

#include <array>
#include <map>

#include "d3d9/Object.h"
#include "d3d9/Resources.h"
#include "d3d9/ShaderBlob.h"
#include "d3d9/StateTables.h"
#include "d3d9/VertexLayout.h"

// Everything an application set on a device, as the front end stores it,
// with marks of what changed since the back end last looked. The back end
// reads the state at each draw and clears the marks it consumed.
namespace plat::d3d9 {

// Changes outside the render-state groups of StateTables.h.
constexpr DWORD kDirtyTargets = 1u << 8;
constexpr DWORD kDirtyViewport = 1u << 9;
constexpr DWORD kDirtyScissor = 1u << 10;
constexpr DWORD kDirtyShaders = 1u << 11;
constexpr DWORD kDirtyLayout = 1u << 12;
constexpr DWORD kDirtyStreams = 1u << 13;
constexpr DWORD kDirtyIndices = 1u << 14;
constexpr DWORD kDirtyAll = 0xFFFFFFFF;

// Registers written since the back end last uploaded: [begin, end).
struct DirtyRange {
    UINT begin = 0;
    UINT end = 0;

    bool Empty() const { return begin >= end; }
    void Add(UINT first, UINT count) {
        if (Empty()) {
            begin = first;
            end = first + count;
        } else {
            begin = first < begin ? first : begin;
            end = first + count > end ? first + count : end;
        }
    }
    void Clear() { begin = end = 0; }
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

ConstantView ViewOf(DeviceState& state, ConstantFile file);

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

    // StateGroup and DirtyBit marks; per sampler slot, bit n for slot n.
    DWORD dirty = kDirtyAll;
    DWORD dirtyTextures = ~0u;
    DWORD dirtySamplers = ~0u;
    std::array<DirtyRange, kConstantFiles> dirtyConstants;
};

}  // namespace plat::d3d9
