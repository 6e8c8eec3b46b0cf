#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "common/CKWSingleton.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "core/VertexStreamPool.h"
#include "d3d9/d3d9.h"

// The engine's one wrapper around the Direct3D device: creation from the
// chosen display settings, the back buffer letterboxed to a picture aspect
// of 1.6, render targets in a table of 100 slots, the frame bracket, the
// transforms and the camera position, the caches of render, texture-stage
// and sampler states and stream sources that reach the device only when
// they change, the wrappers of the other device calls, and the
// vertex-stream pool. Everything that draws goes through it; its fields are
// public because drawing code reads and writes them directly. The Core does
// not recover a lost device.
namespace vorlak {

class D3DEnumeration;
struct DisplaySettings;

// One bound or bindable target: the back buffer (slot 0) or a render
// target's texture. Owns its interfaces.
struct RenderTargetSlot {
    RenderTargetSlot() = default;
    RenderTargetSlot(const RenderTargetSlot&) = delete;
    RenderTargetSlot& operator=(const RenderTargetSlot&) = delete;
    ~RenderTargetSlot();

    // The surface to render into; null for texture targets, whose level 0
    // is fetched at each switch.
    IDirect3DSurface9* m_pSurface = nullptr;
    IDirect3DSurface9* m_pDepthStencil = nullptr;
    IDirect3DTexture9* m_pTexture = nullptr;
    UINT m_uiWidth = 0;
    UINT m_uiHeight = 0;
    // The depth-stencil surface is bound and cleared with the target.
    bool m_bHasDepth = false;
    bool m_bHasStencil = false;
    // A depth surface of its own could not be made for the target: it
    // draws with what is bound, and the failure is logged once.
    bool m_bOwnDepthFailed = false;
};

// Direct3D into the Core and the enumeration, then the enumeration of the
// adapters; 0 or E_FAIL when Direct3D cannot be made.
HRESULT KWPREINIT(D3DEnumeration& enumeration, class Core& core);

class Core : public Kabelwurm::Common::CKWSingleton<Core, 0> {
public:
    static constexpr int kRenderTargetSlots = 100;
    static constexpr UINT kStreams = VertexStreamPool::kStreams;
    static constexpr UINT kRenderStates = 210;
    static constexpr UINT kFirstRenderState = 7;
    static constexpr UINT kStages = 8;
    static constexpr UINT kStageStates = 33;
    // Pixel samplers 0 to 15, then the displacement and vertex samplers
    // 256 to 260, each in a slot of its own.
    static constexpr UINT kSamplers = 21;
    static constexpr UINT kSamplerStates = 14;
    // Marks a cache entry whose device value is not known, so that the
    // next flush sends whatever a caller sets there; a caller's own
    // 0xFFFFFFFF (AMBIENT's white among them) counts as sent and the device
    // keeps its value.
    static constexpr DWORD kUnknown = 0xFFFFFFFF;
    // The picture aspect the back buffer is letterboxed to.
    static constexpr float kPictureAspect = 1.6f;

    Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core() override;

    // Device, frames and targets.

    // 0 or E_FAIL (logged). What was made before a failure is released by
    // Shutdown.
    HRESULT CreateDevice(HWND focusWindow, const DisplaySettings& settings);
    // Releases every target, the vertex streams, the device and Direct3D.
    void Shutdown();
    // Begins the frame's scene, clearing the current target when asked.
    void KWBeginRender(bool clear);
    // Ends the scene and presents when asked (to the override window, then
    // to the device window, when one is given).
    void EndRender(HWND overrideWindow, bool present);
    // Clears the current target; on the back buffer the letterbox bars too.
    HRESULT Clear(DWORD flags, D3DCOLOR color, float z);
    // Sets the viewport; the back buffer's is letterboxed to the picture
    // aspect within the given size.
    HRESULT SetViewport(bool isBackBuffer, UINT x, UINT y, UINT width, UINT height);
    // Binds the target; inside a scene the scene is ended and begun again
    // on the new target, clearing it when asked.
    void SetRenderTarget(RenderTargetSlot* target, bool clear);
    // A free slot 1 to 99 with a new A8R8G8B8 target texture (and a D16
    // depth surface when asked), or -1 (also without a device).
    int CreateRenderTarget(UINT width, UINT height, bool withDepth);
    // Releases the slot's target and empties the slot. The back buffer
    // becomes current first when the target was.
    void FreeRenderTargetSlot(int slot);

    // Transforms (their results are not kept as the last result).
    HRESULT SetWorldTransform(const D3DMATRIX& matrix);
    HRESULT SetViewTransform(const D3DMATRIX& matrix);
    HRESULT SetProjectionTransform(const D3DMATRIX& matrix);
    const Matrix& GetViewTransform() const { return m_CViewMatrix; }
    const Matrix& GetProjectionTransform() const { return m_CProjectionMatrix; }
    Vector& GetCameraPosition() { return m_CCameraPosition; }

    // The state caches. Setters only store and mark what differs from what
    // was last sent; the flush sends the marked entries that still differ,
    // in index order. Drawing code writes states through these setters
    // only. Indices outside the device's ranges are refused, each with one
    // error-log line.

    DWORD SetRenderState(DWORD state, DWORD value) {
        if (!Accept(state < kRenderStates, "render state", state)) return state;
        m_dwCurrentRenderStates[state] = value;
        if (value != m_dwAppliedRenderStates[state]) m_qwDirtyRenderStates[state / 64] |= uint64_t{1} << (state % 64);
        return state;
    }
    void SetTextureStageState(DWORD stage, DWORD type, DWORD value);
    // Samplers 0 to 15 and 256 to 260.
    void SetSamplerState(DWORD sampler, DWORD type, DWORD value);
    void SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride);
    // The current index buffer may also be written directly.
    void SetIndices(IDirect3DIndexBuffer9* indices);
    // A buffer about to be released leaves the stream and index caches, so
    // that they neither send it again nor take a new buffer made at its
    // address for it. Streams it was set on are left unset.
    void ForgetBuffer(const IDirect3DVertexBuffer9* buffer);
    void ForgetBuffer(IDirect3DIndexBuffer9* buffer);
    // Sends the differences; every draw calls it first.
    void CommitStates();
    // Marks every render state unknown and takes the device's defaults for
    // the stage and sampler states.
    void InvalidateStateCache();
    // The engine's default states, flushed.
    void SetDefaultStates();

    // Device call wrappers: each keeps its result as the last result and
    // logs a failure.

    void SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    void SetLight(DWORD index, const D3DLIGHT9& light);
    void EnableLight(DWORD index);
    void DisableLight(DWORD index);
    void SetFVF(DWORD fvf);
    // A null declaration is ignored.
    void SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    // The whole source, or the rectangle, onto the whole destination.
    void StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination);
    // A managed texture, or null.
    IDirect3DTexture9* CreateTexture(UINT width, UINT height, UINT levels, D3DFORMAT format);
    IDirect3DCubeTexture9* CreateCubeTexture(UINT edgeLength, UINT levels);
    HRESULT DrawIndexedTriangleList(INT baseVertex, UINT vertexCount, UINT startIndex, UINT primitiveCount,
                                    UINT minIndex);
    // Commits the states and draws the primitives from memory. The device
    // then holds no stream sources and no index buffer, and the caches
    // forget theirs.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);

    IDirect3DVertexShader9* KWCreateVertexShader(const DWORD* function);
    void KWSetVertexShader(IDirect3DVertexShader9* shader);
    void KWSetVSConstantBool(UINT startRegister, const BOOL* data, UINT count);
    void KWSetVSConstantInt(UINT startRegister, const int* data, UINT count);
    void KWSetVSConstantFloat(UINT startRegister, const float* data, UINT count);
    IDirect3DPixelShader9* KWCreatePixelShader(const DWORD* function);
    void KWSetPixelShader(IDirect3DPixelShader9* shader);
    void KWSetPSConstantBool(UINT startRegister, const BOOL* data, UINT count);
    void KWSetPSConstantInt(UINT startRegister, const int* data, UINT count);
    void KWSetPSConstantFloat(UINT startRegister, const float* data, UINT count);
    // c12 = (1, 1, 1, 1), c13 = (0.5, 0.5, 0.5, 0.5), c14 = (0, 0, 0, 0).
    void SetStandardVSConstants();

    // The sampler slot of a sampler number, or kSamplers for none.
    static UINT SamplerSlot(DWORD sampler);

    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    D3DPRESENT_PARAMETERS m_CPresentParameters{};
    D3DCAPS9 m_CDeviceCaps{};
    RenderTargetSlot* m_pBackBuffer = nullptr;
    D3DFORMAT m_eDepthFormat = D3DFMT_UNKNOWN;
    UINT m_uiBackBufferWidth = 0;
    UINT m_uiBackBufferHeight = 0;
    // Used by KWBeginRender; a render target puts its own here around its switch.
    D3DCOLOR m_dwClearColor = 0;
    // -1 while creating, then 0 software, 1 hardware, 2 mixed.
    int m_iVertexProcessing = 0;
    bool m_bFullscreen = false;
    // Set by the player before device creation.
    bool m_bMultithreaded = false;

    VertexStreamPool m_CVertexStreams;

    // Stream sources: what was last sent and what the next flush must send,
    // with a bit per stream set to another buffer or stride since.
    std::array<IDirect3DVertexBuffer9*, kStreams> m_pAppliedVertexBuffers{};
    std::array<IDirect3DVertexBuffer9*, kStreams> m_pCurrentVertexBuffers{};
    IDirect3DIndexBuffer9* m_pAppliedIndices = nullptr;
    IDirect3DIndexBuffer9* m_pCurrentIndices = nullptr;
    std::array<UINT, kStreams> m_uiAppliedStrides{};
    std::array<UINT, kStreams> m_uiCurrentStrides{};
    uint32_t m_dwDirtyStreams = 0;

    RenderTargetSlot* m_pCurrentRenderTarget = nullptr;
    std::array<std::unique_ptr<RenderTargetSlot>, kRenderTargetSlots> m_CRenderTargets;
    // The last viewport the device accepted.
    UINT m_uiViewportX = 0;
    UINT m_uiViewportY = 0;
    UINT m_uiViewportWidth = 0;
    UINT m_uiViewportHeight = 0;
    bool m_bInScene = false;

    Matrix m_CViewMatrix;
    Matrix m_CWorldMatrix;
    Matrix m_CProjectionMatrix;
    Vector m_CCameraPosition;

    // The state caches: applied is what was last sent, current what the
    // next flush must establish; a bit per entry marks those set to another
    // value since the last flush, and a bit per stage and sampler those
    // with marked entries.
    std::array<DWORD, kRenderStates> m_dwAppliedRenderStates{};
    std::array<DWORD, kRenderStates> m_dwCurrentRenderStates{};
    std::array<std::array<DWORD, kStageStates>, kStages> m_dwAppliedStageStates{};
    std::array<std::array<DWORD, kStageStates>, kStages> m_dwCurrentStageStates{};
    std::array<std::array<DWORD, kSamplerStates>, kSamplers> m_dwAppliedSamplerStates{};
    std::array<std::array<DWORD, kSamplerStates>, kSamplers> m_dwCurrentSamplerStates{};
    std::array<uint64_t, (kRenderStates + 63) / 64> m_qwDirtyRenderStates{};
    std::array<uint64_t, kStages> m_qwDirtyStageStates{};
    std::array<uint32_t, kSamplers> m_dwDirtySamplerStates{};
    uint32_t m_dwDirtyStages = 0;
    uint32_t m_dwDirtySamplers = 0;
    std::array<IDirect3DBaseTexture9*, kSamplers> m_pTextures{};
    // The result of the most recent device call made through the Core.
    HRESULT m_hrLastResult = S_OK;

    // The display's aspect ratio, stored by the player before device
    // creation: the back buffer's picture is letterboxed for it, and a
    // fullscreen device shows the back buffer stretched to it.
    float m_fDisplayAspect = 4.0f / 3.0f;
    HWND m_hFocusWindow = nullptr;

private:
    // Creation steps after the device exists; false after logging a failure.
    bool CreateBackBufferSlot();
    HRESULT ApplyViewport(UINT x, UINT y, UINT width, UINT height);
    // Binds a depth surface for a target without its own: the bound one
    // when it can serve, else a new one of the target's size.
    void BindDepthFor(RenderTargetSlot& target);
    // A D16 depth surface of the target's size into the target; false
    // after logging a failure.
    bool CreateTargetDepth(RenderTargetSlot& target);
    // Whether an index of this kind is valid; an invalid one is logged the
    // first time.
    bool Accept(bool valid, const char* kind, DWORD index) {
        if (valid) [[likely]]
            return true;
        Refuse(kind, index);
        return false;
    }
    void Refuse(const char* kind, DWORD index);
    // No stream source and no index buffer counts as bound or asked for.
    void ForgetStreamBindings();
    void CheckShaderCall(HRESULT result, const char* operation, int line);
    void CheckConstantCall(HRESULT result, const char* operation, int line, UINT startRegister);

    IDirect3DSurface9* m_pBoundDepth = nullptr;
    std::set<std::pair<const char*, DWORD>> m_CRefused;
};

}  // namespace vorlak
