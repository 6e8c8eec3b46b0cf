#pragma once

#include <memory>

#include "Data/CKWArray.h"
#include "d3d9/d3d9.h"

// The tree of display adapters, their modes, device types and the format
// combinations Direct3D accepts, made once at start-up; the initial choice
// of windowed and fullscreen settings from it; and the present parameters
// for device creation from the final settings.
namespace vorlak {

enum VertexProcessingType : int {
    SOFTWARE_VP = 0,
    MIXED_VP = 1,
    HARDWARE_VP = 2,
    PURE_HARDWARE_VP = 3,
};

// A depth-stencil format and a multisample type that cannot be used together.
struct D3DDSMSConflict {
    D3DFORMAT DSFormat;
    D3DMULTISAMPLE_TYPE MSType;
};

struct D3DDeviceCombo {
    UINT AdapterOrdinal = 0;
    D3DDEVTYPE DevType = D3DDEVTYPE_HAL;
    D3DFORMAT AdapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    bool IsWindowed = false;
    Kabelwurm::Data::CKWArray<D3DFORMAT> DepthStencilFormatList;
    Kabelwurm::Data::CKWArray<D3DMULTISAMPLE_TYPE> MultiSampleTypeList;
    // Parallel to the types: the quality-level count of each.
    Kabelwurm::Data::CKWArray<unsigned long> MultiSampleQualityList;
    Kabelwurm::Data::CKWArray<D3DDSMSConflict> DSMSConflictList;
    Kabelwurm::Data::CKWArray<VertexProcessingType> VertexProcessingTypeList;
    Kabelwurm::Data::CKWArray<unsigned int> PresentIntervalList;
};

struct D3DDeviceInfo {
    UINT AdapterOrdinal = 0;
    D3DDEVTYPE DevType = D3DDEVTYPE_HAL;
    D3DCAPS9 Caps{};
    Kabelwurm::Data::CKWArray<std::unique_ptr<D3DDeviceCombo>> DeviceComboList;
};

struct D3DAdapterInfo {
    UINT AdapterOrdinal = 0;
    D3DADAPTER_IDENTIFIER9 AdapterIdentifier{};
    // Sorted by width, height, format and refresh rate.
    Kabelwurm::Data::CKWArray<D3DDISPLAYMODE> DisplayModeList;
    Kabelwurm::Data::CKWArray<std::unique_ptr<D3DDeviceInfo>> DeviceInfoList;
};

// The chosen settings: a windowed and a fullscreen half, of which windowed
// selects the one in force. The pointers lead into the enumeration's tree.
struct DisplaySettings {
    bool IsWindowed = false;

    D3DAdapterInfo* pWindowed_AdapterInfo = nullptr;
    D3DDeviceInfo* pWindowed_DeviceInfo = nullptr;
    D3DDeviceCombo* pWindowed_DeviceCombo = nullptr;
    // The primary adapter's desktop mode.
    D3DDISPLAYMODE Windowed_DisplayMode{};
    D3DFORMAT Windowed_DepthStencilBufferFormat = D3DFMT_UNKNOWN;
    D3DMULTISAMPLE_TYPE Windowed_MultisampleType = D3DMULTISAMPLE_NONE;
    DWORD Windowed_MultisampleQuality = 0;
    VertexProcessingType Windowed_VertexProcessingType = SOFTWARE_VP;
    UINT Windowed_PresentInterval = 0;
    // The back-buffer size in a window.
    UINT Windowed_Width = 0;
    UINT Windowed_Height = 0;

    D3DAdapterInfo* pFullscreen_AdapterInfo = nullptr;
    D3DDeviceInfo* pFullscreen_DeviceInfo = nullptr;
    D3DDeviceCombo* pFullscreen_DeviceCombo = nullptr;
    D3DDISPLAYMODE Fullscreen_DisplayMode{};
    D3DFORMAT Fullscreen_DepthStencilBufferFormat = D3DFMT_UNKNOWN;
    D3DMULTISAMPLE_TYPE Fullscreen_MultisampleType = D3DMULTISAMPLE_NONE;
    DWORD Fullscreen_MultisampleQuality = 0;
    VertexProcessingType Fullscreen_VertexProcessingType = SOFTWARE_VP;
    UINT Fullscreen_PresentInterval = 0;

    // The aspect ratio of the display; it becomes the Core's display aspect.
    float DisplayAspect = 4.0f / 3.0f;

    UINT AdapterOrdinal() const;
};

// The display size the settings are chosen for; the player's "-dim" option
// changes it before the choice.
extern unsigned short RequestedDisplayWidth;
extern unsigned short RequestedDisplayHeight;

// Colour and alpha bits of a display or back-buffer format; depth and
// stencil bits of a depth-stencil format (0 for formats of other kinds).
UINT ColorChannelBits(D3DFORMAT format);
UINT AlphaChannelBits(D3DFORMAT format);
UINT DepthBits(D3DFORMAT format);
UINT StencilBits(D3DFORMAT format);

class D3DEnumeration {
public:
    using ConfirmDeviceFunction = bool (*)(const D3DCAPS9& caps, VertexProcessingType type, D3DFORMAT adapterFormat,
                                           D3DFORMAT backBufferFormat);

    D3DEnumeration() = default;
    D3DEnumeration(const D3DEnumeration&) = delete;
    D3DEnumeration& operator=(const D3DEnumeration&) = delete;

    // 0; E_FAIL without Direct3D.
    HRESULT Enumerate();
    // What the player asks of every display: 8 bits per colour channel, 8
    // stencil bits and a depth buffer.
    void RequirePlayerDisplay() {
        AppMinColorChannelBits = 8;
        AppMinStencilBits = 8;
        AppUsesDepthBuffer = true;
    }
    // True when both a windowed and a fullscreen choice were found.
    bool ChooseInitialSettings(D3DMULTISAMPLE_TYPE multiSampleType, DisplaySettings& settings);

    IDirect3D9* m_pD3D = nullptr;
    Kabelwurm::Data::CKWArray<std::unique_ptr<D3DAdapterInfo>> m_CAdapterInfoList;
    // Null accepts every vertex-processing type.
    ConfirmDeviceFunction ConfirmDeviceCallback = nullptr;
    UINT AppMinFullscreenWidth = 320;
    UINT AppMinFullscreenHeight = 200;
    UINT AppMinColorChannelBits = 5;
    UINT AppMinAlphaChannelBits = 0;
    UINT AppMinDepthBits = 15;
    UINT AppMinStencilBits = 0;
    bool AppUsesDepthBuffer = false;
    bool AppUsesMixedVP = false;
    bool AppRequiresWindowed = false;
    bool AppRequiresFullscreen = false;
    Kabelwurm::Data::CKWArray<D3DFORMAT> m_CAllowedAdapterFormatList;

private:
    void EnumerateDevices(D3DAdapterInfo& adapter, const Kabelwurm::Data::CKWArray<D3DFORMAT>& adapterFormats);
    void EnumerateDeviceCombos(D3DDeviceInfo& device, const Kabelwurm::Data::CKWArray<D3DFORMAT>& adapterFormats);
    // Each fills one list of the combination; false when the list stays empty.
    bool BuildDepthStencilFormatList(D3DDeviceCombo& combo);
    bool BuildMultiSampleTypeList(D3DDeviceCombo& combo);
    void BuildDSMSConflictList(D3DDeviceCombo& combo);
    bool BuildVertexProcessingTypeList(const D3DDeviceInfo& device, D3DDeviceCombo& combo);
    void BuildPresentIntervalList(const D3DDeviceInfo& device, D3DDeviceCombo& combo);

    bool FindWindowedSettings(D3DMULTISAMPLE_TYPE multiSampleType, const D3DDISPLAYMODE& desktop,
                              DisplaySettings& settings);
    bool FindFullscreenSettings(DisplaySettings& settings);
};

// The present parameters of the half of the settings that windowed selects.
D3DPRESENT_PARAMETERS FillPresentParameters(const DisplaySettings& settings, HWND deviceWindow);

}  // namespace vorlak
