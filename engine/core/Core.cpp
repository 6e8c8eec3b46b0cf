/*
 * Creates and releases the Direct3D 9 device and manages what is drawn into: slot 0 wraps the back
 * buffer, and slots 1 to 99 hold texture render targets with their depth surfaces. It also keeps
 * the viewport, the scene bracket and the transforms. KWPREINIT must run before CreateDevice,
 * which needs the Direct3D object it stores. SetRenderTarget, Clear and the viewport calls share
 * the current target, the bound depth surface and the last accepted viewport. A target switch
 * inside a scene ends the scene and begins it again around the device calls.
 */
#include "core/Core.h"

#include "core/D3DEnumeration.h"
#include "core/EngineLog.h"
#include "d3d9/Monitor.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;

// A slot holds one reference to each interface it has. Destroying the slot, by reset or by storing
// another slot in its place, releases its surfaces and texture.
RenderTargetSlot::~RenderTargetSlot() {
    for (IUnknown* object : {static_cast<IUnknown*>(m_pDepthStencil), static_cast<IUnknown*>(m_pSurface),
                             static_cast<IUnknown*>(m_pTexture)})
        if (object != nullptr) object->Release();
}

// When Direct3D cannot be made, the Core's pointer stays null and the enumeration is not run, so
// CreateDevice later fails on that null.
HRESULT KWPREINIT(D3DEnumeration& enumeration, Core& core) {
    DebugText("[vorlak][core]: KWPREINIT\r\n");
    core.m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (core.m_pD3D == nullptr) return E_FAIL;
    enumeration.m_pD3D = core.m_pD3D;
    enumeration.Enumerate();
    return S_OK;
}

Core::Core() : m_CVertexStreams(*this) {}

Core::~Core() = default;

// The back-buffer size, fullscreen flag and full-buffer viewport come from the present parameters
// before the device exists. Transforms are reset to identity and the state cache is invalidated,
// since a new device holds none of the previous values.
HRESULT Core::CreateDevice(HWND focusWindow, const DisplaySettings& settings) {
    if (m_pD3D == nullptr) return E_FAIL;
    m_hFocusWindow = focusWindow;
    m_CPresentParameters = FillPresentParameters(settings, focusWindow);
    m_uiBackBufferWidth = m_CPresentParameters.BackBufferWidth;
    m_uiBackBufferHeight = m_CPresentParameters.BackBufferHeight;
    m_bFullscreen = !m_CPresentParameters.Windowed;
    m_uiViewportX = m_uiViewportY = 0;
    m_uiViewportWidth = m_uiBackBufferWidth;
    m_uiViewportHeight = m_uiBackBufferHeight;
    InvalidateStateCache();
    m_CViewMatrix.SetIdentity();
    m_CWorldMatrix.SetIdentity();
    m_CProjectionMatrix.SetIdentity();

    m_iVertexProcessing = -1;
    // PUREDEVICE makes the device refuse most Get calls for state, and FPU_PRESERVE keeps Direct3D
    // from lowering the FPU's precision. Each attempt below adds one vertex-processing flag, tried
    // hardware, mixed, then software. The first success sets m_iVertexProcessing to its mode (1, 2
    // or 0); otherwise it stays -1.
    const DWORD base = D3DCREATE_PUREDEVICE | D3DCREATE_FPU_PRESERVE | (m_bMultithreaded ? D3DCREATE_MULTITHREADED : 0);
    const UINT adapter = settings.AdapterOrdinal();
    const struct {
        DWORD flag;
        int mode;
        const char* line;
    } attempts[] = {
        {D3DCREATE_HARDWARE_VERTEXPROCESSING, 1, "[vorlak][core]: Using Hardware VP.\r\n"},
        {D3DCREATE_MIXED_VERTEXPROCESSING, 2, "[vorlak][core]: Using Mixed VP.\r\n"},
        {D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0, "[vorlak][core]: Using Software VP.\r\n"},
    };
    for (const auto& attempt : attempts) {
        m_hrLastResult = m_pD3D->CreateDevice(adapter, D3DDEVTYPE_HAL, focusWindow, base | attempt.flag,
                                              &m_CPresentParameters, &m_pDevice);
        if (SUCCEEDED(m_hrLastResult)) {
            m_iVertexProcessing = attempt.mode;
            DebugText(attempt.line);
            break;
        }
        m_pDevice = nullptr;
    }
    if (m_pDevice == nullptr) {
        ErrorLine("[vorlak][core]: Error at creating d3d device - no suitable vertex processing mode found.");
        return E_FAIL;
    }
    // The letterbox takes the back buffer to be stretched over a display of
    // the display aspect: fullscreen, the device shows it so (and logs an
    // aspect it refuses).
    plat::d3d9::SetMonitorAspect(m_pDevice, m_fDisplayAspect);

    DebugText("[vorlak][core]: Creating backbuffer...");
    if (m_CPresentParameters.MultiSampleType != D3DMULTISAMPLE_NONE)
        DebugText(CKWString("[vorlak][core]: Using multisampling. (") + Decimal(m_CPresentParameters.MultiSampleType) +
                  CKWString("samples, quality level ") + Decimal(m_CPresentParameters.MultiSampleQuality) +
                  CKWString(").\r\n"));
    else
        DebugText("[vorlak][core]: Not using multisampling.\r\n");
    m_hrLastResult = m_pD3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &m_CDeviceCaps);
    // Slot 0 must be built and bound before the streams are made. A failure here leaves the device
    // made, for Shutdown to release.
    if (!CreateBackBufferSlot()) return E_FAIL;
    DebugText("done.\r\n");

    ForgetStreamBindings();

    DebugText("[vorlak][core]: Setting up Vertex Streams....");
    m_CVertexStreams.CreateBuffers(false);
    m_CVertexStreams.CreateBuffers(true);
    DebugText("done.\r\n");
    DebugText("[vorlak][core]: Initalization of core complete!\r\n");
    return S_OK;
}

// Builds slot 0 from the device's back buffer and a depth-stencil surface described like the
// automatic one, then binds and clears it. Storing the new slot destroys any slot 0 that was
// there.
bool Core::CreateBackBufferSlot() {
    auto record = std::make_unique<RenderTargetSlot>();
    record->m_uiWidth = m_uiBackBufferWidth;
    record->m_uiHeight = m_uiBackBufferHeight;
    record->m_bHasDepth = true;
    // The slot is stored before its surfaces are fetched, so a failure below leaves a partly
    // filled slot 0 that Shutdown releases. m_pBackBuffer stays valid because the slot lives on
    // the heap.
    RenderTargetSlot& backBuffer = *record;
    m_CRenderTargets[0] = std::move(record);
    m_pBackBuffer = &backBuffer;

    D3DSURFACE_DESC desc{};
    m_hrLastResult = m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer.m_pSurface);
    if (FAILED(m_hrLastResult)) {
        backBuffer.m_pSurface = nullptr;
        ErrorLine("[vorlak][core]: Couldn't retrieve device's backbuffer.");
        return false;
    }
    m_hrLastResult = backBuffer.m_pSurface->GetDesc(&desc);
    if (FAILED(m_hrLastResult)) {
        ErrorLine("[vorlak][core]: Couldn't retrieve backbuffer surface descriptor.");
        return false;
    }

    IDirect3DSurface9* automatic = nullptr;
    m_hrLastResult = m_pDevice->GetDepthStencilSurface(&automatic);
    if (FAILED(m_hrLastResult) || automatic == nullptr) {
        ErrorLine("[vorlak][core]: Couldn't retrieve Zbuffer.");
        return false;
    }
    // The device's own depth surface is not bound again; the slot's copy is.
    ComHolder<IDirect3DSurface9> automaticHolder(automatic);
    // The automatic surface's format, size and multisampling are copied, so the new depth surface
    // matches the back buffer it is used with.
    m_hrLastResult = automatic->GetDesc(&desc);
    if (FAILED(m_hrLastResult)) {
        ErrorLine("[vorlak][core]: Couldn't retrieve Surface descriptor.");
        return false;
    }
    backBuffer.m_bHasStencil = StencilBits(desc.Format) > 0;
    m_eDepthFormat = desc.Format;
    // Discard is FALSE, so the depth contents are kept across Present and across a switch to
    // another depth surface.
    m_hrLastResult = m_pDevice->CreateDepthStencilSurface(desc.Width, desc.Height, desc.Format, desc.MultiSampleType,
                                                          desc.MultiSampleQuality, FALSE, &backBuffer.m_pDepthStencil,
                                                          nullptr);
    if (FAILED(m_hrLastResult)) {
        backBuffer.m_pDepthStencil = nullptr;
        ErrorLine("[vorlak][core]: Couldn't create new depth-stencil surface...");
        return false;
    }
    // With m_bHasDepth set above, the switch binds the new depth surface and sets the letterboxed
    // viewport. No scene is open yet, so none is begun.
    SetRenderTarget(&backBuffer, false);
    Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    return true;
}

// Pointers into the slots are nulled before the slots are destroyed. The slots, which hold the
// device's surfaces, are released before the device itself.
void Core::Shutdown() {
    m_pCurrentRenderTarget = nullptr;
    m_pBackBuffer = nullptr;
    m_pBoundDepth = nullptr;
    for (auto& slot : m_CRenderTargets) slot.reset();
    // Buffers and textures of this device must not pass for those of a
    // later one.
    m_CVertexStreams.Release();
    // The texture cache compares pointers only, so it is emptied; otherwise a later device could
    // miss its first SetTexture.
    m_pTextures.fill(nullptr);
    m_bInScene = false;
    if (m_pDevice != nullptr) m_pDevice->Release();
    m_pDevice = nullptr;
    if (m_pD3D != nullptr) m_pD3D->Release();
    m_pD3D = nullptr;
}

// A second begin without an end is refused, leaving the open scene as it is. When clear is set, a
// current target must exist.
void Core::KWBeginRender(bool clear) {
    if (m_bInScene) {
        ErrorLine("Tried to call KWBeginRender while in scene!");
        return;
    }
    m_hrLastResult = m_pDevice->BeginScene();
    if (FAILED(m_hrLastResult)) {
        ErrorLine("[vorlak][core]: IDirect3DDevice9::BeginScene has failed!");
        return;
    }
    m_bInScene = true;
    if (!clear) return;
    DWORD flags = D3DCLEAR_TARGET;
    if (m_pCurrentRenderTarget->m_bHasDepth) flags |= D3DCLEAR_ZBUFFER;
    if (m_pCurrentRenderTarget->m_bHasStencil) flags |= D3DCLEAR_STENCIL;
    Clear(flags, m_dwClearColor, 1.0f);
}

// The scene counts as ended once EndScene succeeded, whatever the present
// gives, so that one failed present does not refuse every later frame.
void Core::EndRender(HWND overrideWindow, bool present) {
    if (!m_bInScene) {
        ErrorLine("[vorlak][core]: Tried to end rendering without ever having called begin.");
        return;
    }
    m_hrLastResult = m_pDevice->EndScene();
    if (FAILED(m_hrLastResult)) {
        ErrorLine("[vorlak][core]: Call to IDirect3DDevice9::EndScene failed!");
        return;
    }
    m_bInScene = false;
    if (!present) return;
    // m_hrLastResult ends as the result of the last Present made. A failed first Present skips the
    // second and is the one logged.
    m_hrLastResult = m_pDevice->Present(nullptr, nullptr, overrideWindow, nullptr);
    if (SUCCEEDED(m_hrLastResult) && overrideWindow != nullptr)
        m_hrLastResult = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(m_hrLastResult)) ErrorLine("[vorlak][core]: Call to IDirect3DDevice9::Present failed!");
}

// Clears the whole current target, not just its viewport. For the back buffer, the device viewport
// is widened to the full buffer for the clear and the saved one is restored afterwards. Example: a
// 1280x720 back buffer on a 16:9 display has a 1152x720 viewport at x 64, yet all 1280 columns are
// cleared. The stored result is the clear's.
HRESULT Core::Clear(DWORD flags, D3DCOLOR color, float z) {
    // Z is cleared only on targets marked as having depth, so a depth surface that a target merely
    // borrows is left intact.
    if (m_pCurrentRenderTarget == nullptr || !m_pCurrentRenderTarget->m_bHasDepth) flags &= ~D3DCLEAR_ZBUFFER;
    const bool backBuffer = m_pCurrentRenderTarget != nullptr && m_pCurrentRenderTarget == m_pBackBuffer;
    const UINT x = m_uiViewportX, y = m_uiViewportY, width = m_uiViewportWidth, height = m_uiViewportHeight;
    if (backBuffer) ApplyViewport(0, 0, m_pBackBuffer->m_uiWidth, m_pBackBuffer->m_uiHeight);
    const HRESULT result = m_pDevice->Clear(0, nullptr, flags, color, z, 0);
    if (backBuffer) ApplyViewport(x, y, width, height);
    m_hrLastResult = result;
    return result;
}

// Only the back buffer is letterboxed, using the display aspect because the buffer is shown
// stretched to the display. The centred axis replaces the given offset. Example: for 1024x768 on
// 4:3, 1.333 < 1.6, so the height becomes 1.333 / 1.6 * 768 = 640 and y = 64. On 16:9 the width is
// cut instead: 1280 becomes 1152 and x = 64.
HRESULT Core::SetViewport(bool isBackBuffer, UINT x, UINT y, UINT width, UINT height) {
    if (isBackBuffer) {
        const double aspect = m_fDisplayAspect;
        const double picture = kPictureAspect;
        if (aspect >= picture) {
            const UINT fitted = static_cast<UINT>(picture / aspect * width);
            x = (width - fitted) / 2;
            width = fitted;
        } else {
            const UINT fitted = static_cast<UINT>(aspect / picture * height);
            y = (height - fitted) / 2;
            height = fitted;
        }
    }
    return ApplyViewport(x, y, width, height);
}

// The depth range is always 0 to 1. The cached viewport changes only when the device accepts it,
// and that cached value is what Clear restores.
HRESULT Core::ApplyViewport(UINT x, UINT y, UINT width, UINT height) {
    const D3DVIEWPORT9 viewport = {x, y, width, height, 0.0f, 1.0f};
    m_hrLastResult = m_pDevice->SetViewport(&viewport);
    if (SUCCEEDED(m_hrLastResult)) {
        m_uiViewportX = x, m_uiViewportY = y;
        m_uiViewportWidth = width, m_uiViewportHeight = height;
    }
    return m_hrLastResult;
}

// A null target or the already current one does nothing, not even the clear. Inside a scene, the
// scene is ended without presenting and begun again. A failed switch resumes it without clearing,
// on the old target.
void Core::SetRenderTarget(RenderTargetSlot* target, bool clear) {
    if (target == nullptr || target == m_pCurrentRenderTarget) return;
    const bool wasInScene = m_bInScene;
    if (wasInScene) EndRender(nullptr, false);
    // After a failed switch the scene goes on on the target still bound.
    const auto resumeScene = [&] {
        if (wasInScene) KWBeginRender(false);
    };

    IDirect3DSurface9* surface = target->m_pSurface;
    ComHolder<IDirect3DSurface9> level;
    if (surface == nullptr && target->m_pTexture != nullptr) {
        IDirect3DSurface9* fetched = nullptr;
        m_hrLastResult = target->m_pTexture->GetSurfaceLevel(0, &fetched);
        if (SUCCEEDED(m_hrLastResult)) level.reset(fetched);
        surface = level.get();
    }
    // A target with neither surface nor texture, or whose level fetch failed, fails like a refused
    // switch.
    m_hrLastResult = surface != nullptr ? m_pDevice->SetRenderTarget(0, surface) : D3DERR_INVALIDCALL;
    if (FAILED(m_hrLastResult)) {
        ErrorLine("[vorlak][core]: Setting Render target failed!");
        resumeScene();
        return;
    }
    if (target->m_bHasDepth) {
        m_hrLastResult = m_pDevice->SetDepthStencilSurface(target->m_pDepthStencil);
        if (FAILED(m_hrLastResult)) {
            ErrorLine("[vorlak][core]: Setting Depth-stencil for Render target failed!");
            resumeScene();
            return;
        }
        m_pBoundDepth = target->m_pDepthStencil;
    } else {
        BindDepthFor(*target);
    }
    m_pCurrentRenderTarget = target;
    // The viewport is reset to the whole new target (letterboxed for the back buffer), so none
    // from the previous target carries over.
    SetViewport(target == m_pBackBuffer, 0, 0, target->m_uiWidth, target->m_uiHeight);
    if (wasInScene) KWBeginRender(clear);
}

// A depth surface serves a target when it is at least as large and not
// multisampled (targets never are). A target that finds none bound gets a
// surface of its own, cleared once, and keeps it.
void Core::BindDepthFor(RenderTargetSlot& target) {
    D3DSURFACE_DESC desc{};
    // Example: with the back buffer's unsampled 1280x720 depth bound, a 512x512 target keeps it,
    // while a 2048x2048 target gets a D16 surface of its own. A target whose own surface failed
    // never tries again.
    if (target.m_bOwnDepthFailed ||
        (m_pBoundDepth != nullptr && SUCCEEDED(m_pBoundDepth->GetDesc(&desc)) && desc.Width >= target.m_uiWidth &&
         desc.Height >= target.m_uiHeight && desc.MultiSampleType == D3DMULTISAMPLE_NONE))
        return;
    if (!CreateTargetDepth(target)) {
        target.m_bOwnDepthFailed = true;
        return;
    }
    m_hrLastResult = m_pDevice->SetDepthStencilSurface(target.m_pDepthStencil);
    if (FAILED(m_hrLastResult)) {
        ErrorLine("[vorlak][core]: Setting Depth-stencil for Render target failed!");
        return;
    }
    m_pBoundDepth = target.m_pDepthStencil;
    // From here the target counts as having depth, so later switches bind this surface directly
    // and its clears include Z.
    target.m_bHasDepth = true;
    // Set straight on the device to cover the new surface for its one clear, leaving the cached
    // viewport unchanged. SetRenderTarget sets the real viewport right after.
    const D3DVIEWPORT9 whole = {0, 0, target.m_uiWidth, target.m_uiHeight, 0.0f, 1.0f};
    m_pDevice->SetViewport(&whole);
    m_hrLastResult = m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

// D16 without multisampling, like the targets' textures. Discard TRUE lets the device drop the
// contents once another depth surface is bound.
bool Core::CreateTargetDepth(RenderTargetSlot& target) {
    m_hrLastResult = m_pDevice->CreateDepthStencilSurface(target.m_uiWidth, target.m_uiHeight, D3DFMT_D16,
                                                          D3DMULTISAMPLE_NONE, 0, TRUE, &target.m_pDepthStencil,
                                                          nullptr);
    if (SUCCEEDED(m_hrLastResult)) return true;
    target.m_pDepthStencil = nullptr;
    ErrorLine(CKWString("[vorlak][core]: Creating zbuffer for rendertarget of width ") +
              Decimal(static_cast<int>(target.m_uiWidth)) + CKWString(" and height ") +
              Decimal(static_cast<int>(target.m_uiHeight)) + CKWString(" failed."));
    return false;
}

// Texture and depth are made before a free slot is sought. When depth fails or slots 1 to 99 are
// all taken, the record is destroyed on return, releasing what it holds. Slot 0 is never handed
// out.
int Core::CreateRenderTarget(UINT width, UINT height, bool withDepth) {
    // Before the device (or after it went) there is nothing to make one on.
    if (m_pDevice == nullptr) return -1;
    auto record = std::make_unique<RenderTargetSlot>();
    record->m_uiWidth = width;
    record->m_uiHeight = height;
    // Render-target textures must live in the default pool.
    m_hrLastResult = m_pDevice->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                              D3DPOOL_DEFAULT, &record->m_pTexture, nullptr);
    if (FAILED(m_hrLastResult)) {
        record->m_pTexture = nullptr;
        return -1;
    }
    if (withDepth) {
        if (!CreateTargetDepth(*record)) return -1;
        record->m_bHasDepth = true;
    }
    for (int slot = 1; slot < kRenderTargetSlots; ++slot)
        if (m_CRenderTargets[slot] == nullptr) {
            m_CRenderTargets[slot] = std::move(record);
            return slot;
        }
    return -1;
}

// Slot 0, out-of-range slots and empty slots are ignored. Switching to the back buffer first keeps
// the current-target pointer off a destroyed slot.
void Core::FreeRenderTargetSlot(int slot) {
    if (slot < 1 || slot >= kRenderTargetSlots || m_CRenderTargets[slot] == nullptr) return;
    if (m_CRenderTargets[slot].get() == m_pCurrentRenderTarget) SetRenderTarget(m_pBackBuffer, false);
    m_CRenderTargets[slot].reset();
}

// The copy is kept even when the device refuses the matrix, and the getters read it.
HRESULT Core::SetWorldTransform(const D3DMATRIX& matrix) {
    m_CWorldMatrix = matrix;
    return m_pDevice->SetTransform(D3DTS_WORLD, &matrix);
}

HRESULT Core::SetViewTransform(const D3DMATRIX& matrix) {
    m_CViewMatrix = matrix;
    return m_pDevice->SetTransform(D3DTS_VIEW, &matrix);
}

HRESULT Core::SetProjectionTransform(const D3DMATRIX& matrix) {
    m_CProjectionMatrix = matrix;
    return m_pDevice->SetTransform(D3DTS_PROJECTION, &matrix);
}

}  // namespace vorlak
