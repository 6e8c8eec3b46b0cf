/*
 * Implements the IDirect3D9 factory on top of a Platform. Every interface method runs its work
 * inside m_core.Call, reads the platform's adapter list, and answers from that adapter's mode,
 * format, multisample and caps tables. Find is the shared first step for queries that name a
 * device type. CreateDevice completes and checks a copy of the present parameters, opens a back
 * end from the platform, and builds the Device only if that succeeds. Direct3DCreate9 uses a
 * platform installed with OverridePlatform, or else the GL one.
 */
#include "d3d9/Direct3D.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "d3d9/Backend.h"
#include "d3d9/Device.h"
#include "d3d9/gl/GlPlatform.h"

namespace plat::d3d9 {
namespace {

// Guards g_override, which OverridePlatform writes and Direct3DCreate9 reads.
std::mutex g_overrideMutex;
std::shared_ptr<Platform> g_override;

// True when any of the adapter's display modes has this format; adapter formats are checked this
// way.
bool IsDisplayFormat(const AdapterDesc& adapter, D3DFORMAT format) {
    return std::any_of(adapter.modes.begin(), adapter.modes.end(),
                       [format](const D3DDISPLAYMODE& mode) { return mode.Format == format; });
}

// Copies at most size-1 bytes and always writes the terminator, so size must be at least 1;
// "abcdefghij" into an 8-byte field becomes "abcdefg".
void CopyText(char* destination, size_t size, const std::string& text) {
    const size_t length = std::min(size - 1, text.size());
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

}  // namespace

void OverridePlatform(std::shared_ptr<Platform> platform) {
    std::lock_guard lock(g_overrideMutex);
    // Passing null makes later Direct3DCreate9 calls fall back to GL; factories already made keep
    // their own platform.
    g_override = std::move(platform);
}

Direct3D::Direct3D(std::shared_ptr<Platform> platform)
    : m_platform(std::move(platform)), m_core(nullptr, m_platform->GetTracer()) {}

// Sets desc before checking the type, so desc points at the adapter even when only the type is
// missing. A bad index goes through Refuse; a missing type returns D3DERR_NOTAVAILABLE unreported,
// and each caller decides.
HRESULT Direct3D::Find(const char* method, UINT adapter, D3DDEVTYPE type, const AdapterDesc*& desc) {
    const auto& adapters = m_platform->Adapters();
    if (adapter >= adapters.size())
        return m_core.Refuse(method, Refusal::NoSuchAdapter, "no adapter " + std::to_string(adapter));
    desc = &adapters[adapter];
    if (!std::count(desc->deviceTypes.begin(), desc->deviceTypes.end(), type)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

UINT Direct3D::GetAdapterCount() {
    // Stays 0 unless the lambda sets it.
    UINT count = 0;
    m_core.Call("GetAdapterCount", [&] {
        count = static_cast<UINT>(m_platform->Adapters().size());
        return D3D_OK;
    });
    return count;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
    return m_core.Call(
        "GetAdapterIdentifier",
        [&] {
            const auto& adapters = m_platform->Adapters();
            if (adapter >= adapters.size() || identifier == nullptr)
                return m_core.Refuse("IDirect3D9::GetAdapterIdentifier", Refusal::NoSuchAdapter);
            *identifier = {};
            CopyText(identifier->Description, sizeof(identifier->Description), adapters[adapter].description);
            CopyText(identifier->Driver, sizeof(identifier->Driver), adapters[adapter].driver);
            // Uses 1-based display names: adapter 0 gets "\\.\DISPLAY1".
            CopyText(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY" + std::to_string(adapter + 1));
            return D3D_OK;
        },
        adapter, flags);
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    UINT count = 0;
    m_core.Call(
        "GetAdapterModeCount",
        [&] {
            const auto& adapters = m_platform->Adapters();
            // An unknown adapter returns D3DERR_INVALIDCALL without a refusal, and the count stays
            // 0.
            if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
            const auto& modes = adapters[adapter].modes;
            // Counts only modes of the requested format, the same filter EnumAdapterModes indexes
            // by.
            count = static_cast<UINT>(std::count_if(modes.begin(), modes.end(),
                                                    [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
            return D3D_OK;
        },
        adapter, format);
    return count;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
    return m_core.Call(
        "EnumAdapterModes",
        [&] {
            const auto& adapters = m_platform->Adapters();
            if (adapter < adapters.size() && displayMode != nullptr) {
                UINT index = 0;
                // index advances only on matching modes, and the post-increment compares before
                // counting. With modes of formats F, G, F, a request for F mode 1 returns the
                // third entry.
                for (const D3DDISPLAYMODE& candidate : adapters[adapter].modes)
                    if (candidate.Format == format && index++ == mode) {
                        *displayMode = candidate;
                        return D3D_OK;
                    }
            }
            // A bad adapter or a null output also ends here and is reported as a missing display
            // mode.
            return m_core.Refuse("IDirect3D9::EnumAdapterModes", Refusal::NoSuchDisplayMode,
                                 "no mode " + std::to_string(mode) + " of format " + std::to_string(format));
        },
        adapter, format, mode);
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    return m_core.Call(
        "GetAdapterDisplayMode",
        [&] {
            const auto& adapters = m_platform->Adapters();
            if (adapter >= adapters.size() || displayMode == nullptr)
                return m_core.Refuse("IDirect3D9::GetAdapterDisplayMode", Refusal::NoSuchAdapter);
            *displayMode = adapters[adapter].desktopMode;
            return D3D_OK;
        },
        adapter);
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) {
    return m_core.Call(
        "CheckDeviceType",
        [&] {
            const AdapterDesc* desc = nullptr;
            const HRESULT found = Find("IDirect3D9::CheckDeviceType", adapter, type, desc);
            if (FAILED(found)) return found;
            // A windowed check accepts D3DFMT_UNKNOWN, which CompleteParameters replaces with the
            // desktop format.
            const bool backBuffer = Contains(desc->backBufferFormats, backBufferFormat) ||
                                    (windowed && backBufferFormat == D3DFMT_UNKNOWN);
            return IsDisplayFormat(*desc, adapterFormat) && backBuffer ? D3D_OK : D3DERR_NOTAVAILABLE;
        },
        adapter, type, adapterFormat, backBufferFormat, windowed);
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    return m_core.Call(
        "CheckDeviceFormat",
        [&] {
            const AdapterDesc* desc = nullptr;
            const HRESULT found = Find("IDirect3D9::CheckDeviceFormat", adapter, type, desc);
            if (FAILED(found)) return found;
            if (!IsDisplayFormat(*desc, adapterFormat)) return D3DERR_NOTAVAILABLE;
            bool supported;
            // The order decides the case. Depth-stencil usage is checked first and only as a
            // surface, so a usage with both depth and render-target bits is judged as depth alone.
            // Render targets may be any type except volume textures. Volumes check the volume
            // list. Only textures, cube textures and surfaces check the texture list; any other
            // resource type is unavailable.
            if (usage & D3DUSAGE_DEPTHSTENCIL)
                supported = resourceType == D3DRTYPE_SURFACE && Contains(desc->depthFormats, checkFormat);
            else if (usage & D3DUSAGE_RENDERTARGET)
                supported = resourceType != D3DRTYPE_VOLUMETEXTURE && Contains(desc->renderTargetFormats, checkFormat);
            else if (resourceType == D3DRTYPE_VOLUMETEXTURE || resourceType == D3DRTYPE_VOLUME)
                supported = Contains(desc->volumeFormats, checkFormat);
            else
                supported = (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_CUBETEXTURE ||
                             resourceType == D3DRTYPE_SURFACE) &&
                            Contains(desc->textureFormats, checkFormat);
            return supported ? D3D_OK : D3DERR_NOTAVAILABLE;
        },
        adapter, type, adapterFormat, usage, resourceType, checkFormat);
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                             D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) {
    return m_core.Call(
        "CheckDeviceMultiSampleType",
        [&] {
            const AdapterDesc* desc = nullptr;
            const HRESULT found = Find("IDirect3D9::CheckDeviceMultiSampleType", adapter, type, desc);
            if (FAILED(found)) return found;
            // windowed is not read. The format passes if it is in the back-buffer, render-target
            // or depth list.
            const MultiSampleSupport* support = FindMultiSample(*desc, multiSampleType);
            const bool surface = Contains(desc->backBufferFormats, surfaceFormat) ||
                                 Contains(desc->renderTargetFormats, surfaceFormat) ||
                                 Contains(desc->depthFormats, surfaceFormat);
            if (support == nullptr || !surface) return D3DERR_NOTAVAILABLE;
            // Quality levels are written only on success and only when the caller gave a pointer.
            if (qualityLevels != nullptr) *qualityLevels = support->qualityLevels;
            return D3D_OK;
        },
        adapter, type, surfaceFormat, windowed, multiSampleType);
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    return m_core.Call(
        "CheckDepthStencilMatch",
        [&] {
            const AdapterDesc* desc = nullptr;
            const HRESULT found = Find("IDirect3D9::CheckDepthStencilMatch", adapter, type, desc);
            if (FAILED(found)) return found;
            const bool target = Contains(desc->backBufferFormats, renderTargetFormat) ||
                                Contains(desc->renderTargetFormats, renderTargetFormat);
            // All three must hold: display format, a back-buffer or render-target format, and a
            // listed depth format.
            return IsDisplayFormat(*desc, adapterFormat) && target && Contains(desc->depthFormats, depthStencilFormat)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        },
        adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat);
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    return m_core.Call(
        "GetDeviceCaps",
        [&] {
            const AdapterDesc* desc = nullptr;
            // Checked before Find, so a null pointer is refused even for a bad adapter.
            if (caps == nullptr) return m_core.Refuse("IDirect3D9::GetDeviceCaps", Refusal::MissingPointer);
            const HRESULT found = Find("IDirect3D9::GetDeviceCaps", adapter, type, desc);
            if (FAILED(found)) return found;
            *caps = desc->caps;
            // One caps table per adapter serves every listed device type; the type and ordinal are
            // taken from the request.
            caps->DeviceType = type;
            caps->AdapterOrdinal = adapter;
            return D3D_OK;
        },
        adapter, type);
}

HRESULT Direct3D::CompleteParameters(const AdapterDesc& adapter, HWND window, D3DPRESENT_PARAMETERS& parameters) {
    const char* method = "IDirect3D9::CreateDevice";
    // Only windowed devices get defaults; full-screen parameters must be complete.
    if (parameters.Windowed) {
        if (parameters.BackBufferFormat == D3DFMT_UNKNOWN) parameters.BackBufferFormat = adapter.desktopMode.Format;
        UINT width = 0, height = 0;
        // Only the missing dimension is taken from the window. Windowed 0x600 with a 1024x768
        // window becomes 1024x600. If WindowSize fails, a zero dimension stays zero and is refused
        // next.
        if ((parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0) &&
            m_platform->WindowSize(window, width, height)) {
            if (parameters.BackBufferWidth == 0) parameters.BackBufferWidth = width;
            if (parameters.BackBufferHeight == 0) parameters.BackBufferHeight = height;
        }
    }
    // The same message covers a size above the adapter's MaxTextureWidth or MaxTextureHeight.
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0 ||
        parameters.BackBufferWidth > adapter.caps.MaxTextureWidth ||
        parameters.BackBufferHeight > adapter.caps.MaxTextureHeight)
        return m_core.Refuse(method, Refusal::BadPresentParameters, "no back-buffer size");
    if (!Contains(adapter.backBufferFormats, parameters.BackBufferFormat))
        return m_core.Refuse(method, Refusal::BadPresentParameters,
                             "back-buffer format " + std::to_string(parameters.BackBufferFormat));
    if (parameters.BackBufferCount > 3)
        return m_core.Refuse(method, Refusal::BadPresentParameters, "more than 3 back buffers");
    // Runs after the >3 check, so 0 means one back buffer and 1 to 3 are kept.
    if (parameters.BackBufferCount == 0) parameters.BackBufferCount = 1;
    if (parameters.SwapEffect < D3DSWAPEFFECT_DISCARD || parameters.SwapEffect > D3DSWAPEFFECT_COPY)
        return m_core.Refuse(method, Refusal::BadPresentParameters,
                             "swap effect " + std::to_string(parameters.SwapEffect));
    // Even D3DMULTISAMPLE_NONE must appear in the adapter's table. Quality must be below its level
    // count: a count of 2 accepts qualities 0 and 1.
    const MultiSampleSupport* support = FindMultiSample(adapter, parameters.MultiSampleType);
    if (support == nullptr || parameters.MultiSampleQuality >= support->qualityLevels)
        return m_core.Refuse(method, Refusal::BadPresentParameters,
                             "multisample type " + std::to_string(parameters.MultiSampleType) + " quality " +
                             std::to_string(parameters.MultiSampleQuality));
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE && parameters.SwapEffect != D3DSWAPEFFECT_DISCARD)
        return m_core.Refuse(method, Refusal::BadPresentParameters, "multisampling needs D3DSWAPEFFECT_DISCARD");
    // The depth format matters only when an automatic depth buffer is asked for.
    if (parameters.EnableAutoDepthStencil && !Contains(adapter.depthFormats, parameters.AutoDepthStencilFormat))
        return m_core.Refuse(method, Refusal::BadPresentParameters,
                             "depth format " + std::to_string(parameters.AutoDepthStencilFormat));
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice9** device) {
    return m_core.Call(
        "CreateDevice",
        [&] {
            const char* method = "IDirect3D9::CreateDevice";
            const AdapterDesc* desc = nullptr;
            if (presentParameters == nullptr || device == nullptr)
                return m_core.Refuse(method, Refusal::MissingPointer);
            const HRESULT found = Find(method, adapter, type, desc);
            // A missing device type becomes a reported failure here; a refused adapter index is
            // returned as Find gave it.
            if (found == D3DERR_NOTAVAILABLE) return m_core.Fail(method, found, "no device of type " + std::to_string(type));
            if (FAILED(found)) return found;
            // Works on a copy, so the application's struct is left as it was if any check or the
            // back end fails.
            D3DPRESENT_PARAMETERS completed = *presentParameters;
            // Falls back to the focus window when no device window is given.
            const HWND window = completed.hDeviceWindow != nullptr ? completed.hDeviceWindow : focusWindow;
            const HRESULT checked = CompleteParameters(*desc, window, completed);
            if (FAILED(checked)) return checked;
            std::unique_ptr<Backend> backend = m_platform->CreateBackend();
            std::string error;
            // The back end's error text goes into the failure report, always as
            // D3DERR_NOTAVAILABLE.
            if (FAILED(backend->Open(completed, desc->caps, window, error)))
                return m_core.Fail(method, D3DERR_NOTAVAILABLE, error);
            *presentParameters = completed;
            // The back end's ownership moves into a new DeviceCore, which is passed to the Device.
            auto core = std::make_shared<DeviceCore>(std::move(backend), m_platform->GetTracer());
            // Records the adapter, type, focus window and flags as the application passed them,
            // before any window fallback.
            const D3DDEVICE_CREATION_PARAMETERS creation = {adapter, type, focusWindow, behaviorFlags};
            *device = new Device(std::move(core), *this, *desc, creation, completed);
            m_core.TraceObject(*device);
            return D3D_OK;
        },
        adapter, type, behaviorFlags);
}

}  // namespace plat::d3d9

using namespace plat::d3d9;

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // Only the exact D3D_SDK_VERSION is accepted; any other value yields null.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    std::shared_ptr<Platform> platform;
    {
        std::lock_guard lock(g_overrideMutex);
        // Copied under the lock, so this factory holds its platform even if the override changes
        // afterward.
        platform = g_override;
    }
    // If no override is set, the GL platform is used; if that is also null, no factory is made.
    if (platform == nullptr) platform = gl::GlPlatform();
    return platform != nullptr ? new Direct3D(std::move(platform)) : nullptr;
}
