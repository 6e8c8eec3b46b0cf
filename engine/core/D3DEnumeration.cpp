/*
 * Builds a tree of adapters, their device types and the format combinations Direct3D accepts by
 * querying m_pD3D, and drops any branch left with nothing under it. It then picks a windowed and a
 * fullscreen choice from that tree, and turns whichever half is in force into present parameters.
 * The App* fields and ConfirmDeviceCallback filter the tree, so they must be set before Enumerate,
 * and Enumerate must run before ChooseInitialSettings. DisplaySettings keeps raw pointers to
 * objects owned through m_CAdapterInfoList's unique_ptrs, so those pointers last only as long as
 * that list keeps its entries.
 */
#include "core/D3DEnumeration.h"

#include <algorithm>
#include <new>
#include <tuple>

namespace vorlak {
namespace {

using Kabelwurm::Data::CKWArray;

// Linear search; Enumerate uses it to keep each adapter's found formats free of duplicates.
template <class T>
bool Has(const CKWArray<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Only these adapter formats are asked for display modes.
constexpr D3DFORMAT kAllowedAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,
                                                D3DFMT_A2R10G10B10};
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                            D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
// Ordered by depth bits, so a list filtered from it starts with its smallest passing format, and
// the settings take entry 0. With RequirePlayerDisplay (15 depth and 8 stencil bits), D24S8 is the
// only format that can pass.
constexpr D3DFORMAT kDepthStencilFormats[] = {D3DFMT_D16,   D3DFMT_D15S1,   D3DFMT_D24X8,
                                              D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
// Devices are enumerated in this order, so each DeviceInfoList keeps HAL before SW before REF.
constexpr D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
// Order decides entry 0 of a combination's list: IMMEDIATE when the caps allow it, otherwise
// DEFAULT, which is always kept.
constexpr UINT kPresentIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                      D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                      D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};
// Inclusive bound: BuildMultiSampleTypeList tries the values 0 through 16.
constexpr UINT kMaxMultiSampleType = 16;

// Lexicographic tuple compare, so width dominates: 800x600 sorts before 1024x768 whatever the
// formats or refresh rates.
bool ModeLess(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return std::tie(a.Width, a.Height, a.Format, a.RefreshRate) < std::tie(b.Width, b.Height, b.Format, b.RefreshRate);
}

// The index of the type in the combination's list, or the list's size.
unsigned int IndexOfMultiSample(const D3DDeviceCombo& combo, D3DMULTISAMPLE_TYPE type) {
    // A result equal to Size() means the type is absent, and callers test for exactly that.
    unsigned int index = 0;
    while (index < combo.MultiSampleTypeList.Size() && combo.MultiSampleTypeList[index] != type) ++index;
    return index;
}

// Some depth-stencil format of the combination works with the type.
bool HasUsableDepthStencil(const D3DDeviceCombo& combo, D3DMULTISAMPLE_TYPE type) {
    // False when the list is empty; otherwise true as soon as one format has no conflict entry for
    // the type.
    for (const D3DFORMAT format : combo.DepthStencilFormatList) {
        const bool conflict = std::any_of(combo.DSMSConflictList.begin(), combo.DSMSConflictList.end(),
                                          [&](const D3DDSMSConflict& c) { return c.DSFormat == format && c.MSType == type; });
        if (!conflict) return true;
    }
    return false;
}

}  // namespace

// Read by FindWindowedSettings for the back-buffer size and by FindFullscreenSettings for the
// target mode.
unsigned short RequestedDisplayWidth = 1024;
unsigned short RequestedDisplayHeight = 768;

// Returns the narrowest colour channel: R5G6B5 gives 5, not 6. Against the default minimum of 5 it
// passes; against RequirePlayerDisplay's 8, only the 8- and 10-bit formats pass.
UINT ColorChannelBits(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8: case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: return 8;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: return 5;
        case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: return 4;
        case D3DFMT_R3G3B2: case D3DFMT_A8R3G3B2: return 2;
        case D3DFMT_A2B10G10R10: case D3DFMT_A2R10G10B10: return 10;
        default: return 0;
    }
}

// X formats return 0, so any nonzero AppMinAlphaChannelBits removes them as back-buffer formats.
UINT AlphaChannelBits(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8: case D3DFMT_A8R3G3B2: return 8;
        case D3DFMT_A1R5G5B5: return 1;
        case D3DFMT_A4R4G4B4: return 4;
        case D3DFMT_A2B10G10R10: case D3DFMT_A2R10G10B10: return 2;
        default: return 0;
    }
}

UINT DepthBits(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_D16: return 16;
        case D3DFMT_D15S1: return 15;
        case D3DFMT_D24X8: case D3DFMT_D24S8: case D3DFMT_D24X4S4: return 24;
        case D3DFMT_D32: return 32;
        default: return 0;
    }
}

UINT StencilBits(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_D15S1: return 1;
        case D3DFMT_D24S8: return 8;
        case D3DFMT_D24X4S4: return 4;
        default: return 0;
    }
}

// Reads the adapter of the half IsWindowed selects, and falls back to 0 when that half has no
// adapter.
UINT DisplaySettings::AdapterOrdinal() const {
    const D3DAdapterInfo* adapter = IsWindowed ? pWindowed_AdapterInfo : pFullscreen_AdapterInfo;
    return adapter != nullptr ? adapter->AdapterOrdinal : 0;
}

HRESULT D3DEnumeration::Enumerate() {
    // Fails before touching any list.
    if (m_pD3D == nullptr) return E_FAIL;
    try {
        // Appends to the list, so formats already in m_CAllowedAdapterFormatList stay ahead of
        // these.
        for (const D3DFORMAT format : kAllowedAdapterFormats) m_CAllowedAdapterFormatList.PushBack(format);
        const UINT adapterCount = m_pD3D->GetAdapterCount();
        for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal) {
            auto adapter = std::make_unique<D3DAdapterInfo>();
            adapter->AdapterOrdinal = ordinal;
            m_pD3D->GetAdapterIdentifier(ordinal, 0, &adapter->AdapterIdentifier);
            // Holds the distinct formats of the modes kept here; only these become adapter formats
            // for the combinations, so every combination's adapter format has at least one mode on
            // its adapter.
            CKWArray<D3DFORMAT> formatsFound;
            for (const D3DFORMAT format : m_CAllowedAdapterFormatList) {
                const UINT modeCount = m_pD3D->GetAdapterModeCount(ordinal, format);
                for (UINT index = 0; index < modeCount; ++index) {
                    D3DDISPLAYMODE mode{};
                    if (FAILED(m_pD3D->EnumAdapterModes(ordinal, format, index, &mode))) continue;
                    // Under the defaults, 640x480 X1R5G5B5 passes (320x200 minimum, 5 bits); after
                    // RequirePlayerDisplay its 5 bits fall below 8 and the mode is dropped.
                    if (mode.Width < AppMinFullscreenWidth || mode.Height < AppMinFullscreenHeight ||
                        ColorChannelBits(mode.Format) < AppMinColorChannelBits)
                        continue;
                    adapter->DisplayModeList.PushBack(mode);
                    if (!Has(formatsFound, mode.Format)) formatsFound.PushBack(mode.Format);
                }
            }
            // Sorted only after every format has been added, so modes of different formats sit
            // together by size.
            std::sort(adapter->DisplayModeList.begin(), adapter->DisplayModeList.end(), ModeLess);
            EnumerateDevices(*adapter, formatsFound);
            // Adapters without a usable device are dropped, so a list index need not equal
            // AdapterOrdinal; readers use the stored ordinal.
            if (adapter->DeviceInfoList.Size() != 0) m_CAdapterInfoList.PushBack(std::move(adapter));
        }
    } catch (const std::bad_alloc&) {
        // Adapters pushed before the throw stay in m_CAdapterInfoList.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void D3DEnumeration::EnumerateDevices(D3DAdapterInfo& adapter, const CKWArray<D3DFORMAT>& adapterFormats) {
    for (const D3DDEVTYPE type : kDeviceTypes) {
        auto device = std::make_unique<D3DDeviceInfo>();
        device->AdapterOrdinal = adapter.AdapterOrdinal;
        device->DevType = type;
        // A device type whose caps cannot be read is skipped entirely.
        if (FAILED(m_pD3D->GetDeviceCaps(adapter.AdapterOrdinal, type, &device->Caps))) continue;
        EnumerateDeviceCombos(*device, adapterFormats);
        // Devices without a single combination are not kept.
        if (device->DeviceComboList.Size() != 0) adapter.DeviceInfoList.PushBack(std::move(device));
    }
}

// Tries every adapter format against every back-buffer format, fullscreen before windowed, and
// keeps a combination only if each required list ends non-empty.
void D3DEnumeration::EnumerateDeviceCombos(D3DDeviceInfo& device, const CKWArray<D3DFORMAT>& adapterFormats) {
    for (const D3DFORMAT adapterFormat : adapterFormats)
        for (const D3DFORMAT backBufferFormat : kBackBufferFormats) {
            if (AlphaChannelBits(backBufferFormat) < AppMinAlphaChannelBits) continue;
            for (const bool windowed : {false, true}) {
                // The two App flags each remove one of the two passes.
                if ((!windowed && AppRequiresWindowed) || (windowed && AppRequiresFullscreen)) continue;
                if (FAILED(m_pD3D->CheckDeviceType(device.AdapterOrdinal, device.DevType, adapterFormat,
                                                   backBufferFormat, windowed)))
                    continue;
                auto combo = std::make_unique<D3DDeviceCombo>();
                combo->AdapterOrdinal = device.AdapterOrdinal;
                combo->DevType = device.DevType;
                combo->AdapterFormat = adapterFormat;
                combo->BackBufferFormat = backBufferFormat;
                combo->IsWindowed = windowed;
                // Without a depth buffer, DepthStencilFormatList stays empty, so the conflict list
                // built below also stays empty.
                if (AppUsesDepthBuffer && !BuildDepthStencilFormatList(*combo)) continue;
                if (!BuildMultiSampleTypeList(*combo)) continue;
                // Must follow both list builders, since it pairs their entries.
                BuildDSMSConflictList(*combo);
                if (!BuildVertexProcessingTypeList(device, *combo)) continue;
                BuildPresentIntervalList(device, *combo);
                device.DeviceComboList.PushBack(std::move(combo));
            }
        }
}

// The bit filter comes first; a survivor must then be usable as a depth surface with the adapter
// format and must match the back-buffer format.
bool D3DEnumeration::BuildDepthStencilFormatList(D3DDeviceCombo& combo) {
    for (const D3DFORMAT format : kDepthStencilFormats) {
        if (DepthBits(format) < AppMinDepthBits || StencilBits(format) < AppMinStencilBits) continue;
        if (SUCCEEDED(m_pD3D->CheckDeviceFormat(combo.AdapterOrdinal, combo.DevType, combo.AdapterFormat,
                                                D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)) &&
            SUCCEEDED(m_pD3D->CheckDepthStencilMatch(combo.AdapterOrdinal, combo.DevType, combo.AdapterFormat,
                                                     combo.BackBufferFormat, format)))
            combo.DepthStencilFormatList.PushBack(format);
    }
    return combo.DepthStencilFormatList.Size() != 0;
}

// Ascending from 0, so entry 0 is the lowest supported type; each accepted type pushes its
// quality-level count at the same time, keeping the two lists parallel.
bool D3DEnumeration::BuildMultiSampleTypeList(D3DDeviceCombo& combo) {
    for (UINT value = 0; value <= kMaxMultiSampleType; ++value) {
        const auto type = static_cast<D3DMULTISAMPLE_TYPE>(value);
        DWORD qualityLevels = 0;
        if (SUCCEEDED(m_pD3D->CheckDeviceMultiSampleType(combo.AdapterOrdinal, combo.DevType, combo.BackBufferFormat,
                                                         combo.IsWindowed, type, &qualityLevels))) {
            combo.MultiSampleTypeList.PushBack(type);
            combo.MultiSampleQualityList.PushBack(qualityLevels);
        }
    }
    return combo.MultiSampleTypeList.Size() != 0;
}

// Records each depth format and type pair that Direct3D rejects for a depth surface of that
// format; no quality count is asked for.
void D3DEnumeration::BuildDSMSConflictList(D3DDeviceCombo& combo) {
    for (const D3DFORMAT format : combo.DepthStencilFormatList)
        for (const D3DMULTISAMPLE_TYPE type : combo.MultiSampleTypeList)
            if (FAILED(m_pD3D->CheckDeviceMultiSampleType(combo.AdapterOrdinal, combo.DevType, format,
                                                          combo.IsWindowed, type, nullptr)))
                combo.DSMSConflictList.PushBack(D3DDSMSConflict{format, type});
}

// Candidates go from strongest to weakest, so entry 0 is the strongest type the callback accepts.
// Example: hardware T&L without a pure device and AppUsesMixedVP false gives HARDWARE_VP, then
// SOFTWARE_VP.
bool D3DEnumeration::BuildVertexProcessingTypeList(const D3DDeviceInfo& device, D3DDeviceCombo& combo) {
    CKWArray<VertexProcessingType> candidates;
    if (device.Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if (device.Caps.DevCaps & D3DDEVCAPS_PUREDEVICE) candidates.PushBack(PURE_HARDWARE_VP);
        candidates.PushBack(HARDWARE_VP);
        if (AppUsesMixedVP) candidates.PushBack(MIXED_VP);
    }
    // Software processing is always a candidate, so the list ends empty only when the callback
    // rejects every type.
    candidates.PushBack(SOFTWARE_VP);
    for (const VertexProcessingType type : candidates)
        if (ConfirmDeviceCallback == nullptr ||
            ConfirmDeviceCallback(device.Caps, type, combo.AdapterFormat, combo.BackBufferFormat))
            combo.VertexProcessingTypeList.PushBack(type);
    return combo.VertexProcessingTypeList.Size() != 0;
}

void D3DEnumeration::BuildPresentIntervalList(const D3DDeviceInfo& device, D3DDeviceCombo& combo) {
    for (const UINT interval : kPresentIntervals) {
        // In a window, intervals TWO, THREE and FOUR are never offered.
        if (combo.IsWindowed && (interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                                 interval == D3DPRESENT_INTERVAL_FOUR))
            continue;
        // DEFAULT skips the caps test, so every combination's list contains it.
        if (interval != D3DPRESENT_INTERVAL_DEFAULT && (device.Caps.PresentationIntervals & interval) == 0) continue;
        combo.PresentIntervalList.PushBack(interval);
    }
}

// The windowed search compares against adapter 0's desktop mode. The && skips the fullscreen
// search when the windowed one fails; when both succeed, the fullscreen search runs last and
// leaves IsWindowed false.
bool D3DEnumeration::ChooseInitialSettings(D3DMULTISAMPLE_TYPE multiSampleType, DisplaySettings& settings) {
    if (m_CAdapterInfoList.Size() == 0) return false;
    D3DDISPLAYMODE desktop{};
    m_pD3D->GetAdapterDisplayMode(0, &desktop);
    return FindWindowedSettings(multiSampleType, desktop, settings) && FindFullscreenSettings(settings);
}

// Searches HAL windowed combinations whose adapter format equals the desktop format and which
// support the requested type, plus a conflict-free depth format when one is used. Example: on an
// X8R8G8B8 desktop, an A8R8G8B8 back-buffer combination is taken first, then replaced by the
// X8R8G8B8 one, which ends the search.
bool D3DEnumeration::FindWindowedSettings(D3DMULTISAMPLE_TYPE multiSampleType, const D3DDISPLAYMODE& desktop,
                                          DisplaySettings& settings) {
    D3DAdapterInfo* bestAdapter = nullptr;
    D3DDeviceInfo* bestDevice = nullptr;
    D3DDeviceCombo* bestCombo = nullptr;
    for (const auto& adapter : m_CAdapterInfoList)
        for (const auto& device : adapter->DeviceInfoList) {
            if (device->DevType != D3DDEVTYPE_HAL) continue;
            for (const auto& combo : device->DeviceComboList) {
                if (!combo->IsWindowed || combo->AdapterFormat != desktop.Format) continue;
                if (IndexOfMultiSample(*combo, multiSampleType) == combo->MultiSampleTypeList.Size()) continue;
                if (AppUsesDepthBuffer && !HasUsableDepthStencil(*combo, multiSampleType)) continue;
                const bool sameFormats = combo->AdapterFormat == combo->BackBufferFormat;
                if (bestCombo == nullptr || sameFormats) {
                    bestAdapter = adapter.get();
                    bestDevice = device.get();
                    bestCombo = combo.get();
                    // Leaves all three loops at the first combination with equal adapter and
                    // back-buffer formats.
                    if (sameFormats) goto found;
                }
            }
        }
found:
    if (bestCombo == nullptr) return false;
    settings.pWindowed_AdapterInfo = bestAdapter;
    settings.pWindowed_DeviceInfo = bestDevice;
    settings.pWindowed_DeviceCombo = bestCombo;
    settings.Windowed_DisplayMode = desktop;
    settings.Windowed_Width = RequestedDisplayWidth;
    settings.Windowed_Height = RequestedDisplayHeight;
    if (AppUsesDepthBuffer) settings.Windowed_DepthStencilBufferFormat = bestCombo->DepthStencilFormatList[0];
    settings.Windowed_MultisampleType = multiSampleType;
    // The highest quality level of the type.
    const unsigned long levels = bestCombo->MultiSampleQualityList[IndexOfMultiSample(*bestCombo, multiSampleType)];
    // A count of 4 gives quality 3; a count of 0 gives 0 rather than wrapping below zero.
    settings.Windowed_MultisampleQuality = levels > 0 ? static_cast<DWORD>(levels - 1) : 0;
    settings.Windowed_VertexProcessingType = bestCombo->VertexProcessingTypeList[0];
    settings.Windowed_PresentInterval = bestCombo->PresentIntervalList[0];
    settings.IsWindowed = true;
    return true;
}

bool D3DEnumeration::FindFullscreenSettings(DisplaySettings& settings) {
    // The last mode of the requested size, over all adapters.
    D3DDISPLAYMODE target{};
    for (const auto& adapter : m_CAdapterInfoList)
        for (const D3DDISPLAYMODE& mode : adapter->DisplayModeList)
            if (mode.Width == RequestedDisplayWidth && mode.Height == RequestedDisplayHeight) target = mode;

    D3DAdapterInfo* bestAdapter = nullptr;
    D3DDeviceInfo* bestDevice = nullptr;
    D3DDeviceCombo* bestCombo = nullptr;
    bool bestMatchesDesktop = false;
    for (const auto& adapter : m_CAdapterInfoList) {
        D3DDISPLAYMODE desktop{};
        // Each adapter is compared against its own desktop format.
        m_pD3D->GetAdapterDisplayMode(adapter->AdapterOrdinal, &desktop);
        for (const auto& device : adapter->DeviceInfoList) {
            if (device->DevType != D3DDEVTYPE_HAL) continue;
            for (const auto& combo : device->DeviceComboList) {
                if (combo->IsWindowed) continue;
                const bool matchesDesktop = combo->AdapterFormat == desktop.Format;
                const bool sameFormats = combo->AdapterFormat == combo->BackBufferFormat;
                // Takes the first combination, replaces it with the first one that matches the
                // desktop format, and stops at one that also has equal adapter and back-buffer
                // formats.
                if (bestCombo == nullptr ||
                    (bestCombo->DevType != D3DDEVTYPE_HAL && combo->DevType == D3DDEVTYPE_HAL) ||
                    (!bestMatchesDesktop && matchesDesktop) || (matchesDesktop && sameFormats)) {
                    bestAdapter = adapter.get();
                    bestDevice = device.get();
                    bestCombo = combo.get();
                    bestMatchesDesktop = matchesDesktop;
                    if (matchesDesktop && sameFormats) goto found;
                }
            }
        }
    }
found:
    if (bestCombo == nullptr) return false;

    // Among modes of the combination's format, an exact size and refresh match wins. Otherwise the
    // last mode of the target width wins, otherwise the first mode of the format. Example: target
    // 1024x768 at 60 Hz with modes 640x480, 1024x600 and 1024x768 at 75 Hz yields 1024x768 at 75
    // Hz.
    const D3DDISPLAYMODE* chosen = nullptr;
    for (const D3DDISPLAYMODE& mode : bestAdapter->DisplayModeList) {
        if (mode.Format != bestCombo->AdapterFormat) continue;
        if (mode.Width == target.Width && mode.Height == target.Height && mode.RefreshRate == target.RefreshRate) {
            chosen = &mode;
            break;
        }
        if (mode.Width == target.Width || chosen == nullptr) chosen = &mode;
    }
    if (chosen == nullptr) return false;

    settings.pFullscreen_AdapterInfo = bestAdapter;
    settings.pFullscreen_DeviceInfo = bestDevice;
    settings.pFullscreen_DeviceCombo = bestCombo;
    settings.Fullscreen_DisplayMode = *chosen;
    if (AppUsesDepthBuffer) settings.Fullscreen_DepthStencilBufferFormat = bestCombo->DepthStencilFormatList[0];
    // The lowest supported type with quality 0.
    settings.Fullscreen_MultisampleType = bestCombo->MultiSampleTypeList[0];
    settings.Fullscreen_MultisampleQuality = 0;
    settings.Fullscreen_VertexProcessingType = bestCombo->VertexProcessingTypeList[0];
    // DEFAULT is always in the list (see BuildPresentIntervalList).
    settings.Fullscreen_PresentInterval = D3DPRESENT_INTERVAL_DEFAULT;
    settings.IsWindowed = false;
    return true;
}

D3DPRESENT_PARAMETERS FillPresentParameters(const DisplaySettings& settings, HWND deviceWindow) {
    D3DPRESENT_PARAMETERS parameters{};
    const bool windowed = settings.IsWindowed;
    // A half without a combination yields D3DFMT_UNKNOWN as the back-buffer format.
    const D3DDeviceCombo* combo = windowed ? settings.pWindowed_DeviceCombo : settings.pFullscreen_DeviceCombo;
    parameters.BackBufferWidth = windowed ? settings.Windowed_Width : settings.Fullscreen_DisplayMode.Width;
    parameters.BackBufferHeight = windowed ? settings.Windowed_Height : settings.Fullscreen_DisplayMode.Height;
    parameters.BackBufferFormat = combo != nullptr ? combo->BackBufferFormat : D3DFMT_UNKNOWN;
    // Direct3D 9 treats a count of 0 as one back buffer.
    parameters.BackBufferCount = 0;
    parameters.MultiSampleType = windowed ? settings.Windowed_MultisampleType : settings.Fullscreen_MultisampleType;
    parameters.MultiSampleQuality =
        windowed ? settings.Windowed_MultisampleQuality : settings.Fullscreen_MultisampleQuality;
    const bool multisampled = parameters.MultiSampleType != D3DMULTISAMPLE_NONE || parameters.MultiSampleQuality > 0;
    // Direct3D 9 requires the DISCARD swap effect when multisampling; otherwise a window copies
    // and fullscreen flips.
    parameters.SwapEffect = multisampled ? D3DSWAPEFFECT_DISCARD : windowed ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_FLIP;
    parameters.hDeviceWindow = deviceWindow;
    parameters.Windowed = windowed ? TRUE : FALSE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat =
        windowed ? settings.Windowed_DepthStencilBufferFormat : settings.Fullscreen_DepthStencilBufferFormat;
    parameters.Flags = 0;
    // Direct3D 9 requires a refresh rate of 0 for windowed devices.
    parameters.FullScreen_RefreshRateInHz = windowed ? 0 : settings.Fullscreen_DisplayMode.RefreshRate;
    parameters.PresentationInterval =
        windowed ? settings.Windowed_PresentInterval : settings.Fullscreen_PresentInterval;
    return parameters;
}

}  // namespace vorlak
