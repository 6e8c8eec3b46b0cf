#pragma once

#include <memory>

#include "d3d9/Adapter.h"
#include "d3d9/DeviceCore.h"
#include "d3d9/Object.h"
#include "d3d9/d3d9.h"

// The factory of devices: answers the enumeration from the platform's
// adapters and makes devices on the platform's back ends.
namespace plat::d3d9 {

class Direct3D final : public RefCounted<IDirect3D9> {
public:
    explicit Direct3D(std::shared_ptr<Platform> platform);

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice9** device) override;

private:
    ~Direct3D() override = default;

    // The adapter and device type a query names, or the failure.
    HRESULT Find(const char* method, UINT adapter, D3DDEVTYPE type, const AdapterDesc*& desc);
    // Fills in what the application left to the device and checks the rest.
    HRESULT CompleteParameters(const AdapterDesc& adapter, HWND window, D3DPRESENT_PARAMETERS& parameters);

    std::shared_ptr<Platform> m_platform;
    DeviceCore m_core;
};

// Tests put a platform here (the recording one) to have Direct3DCreate9 make
// its factories on it; null returns to GL.
void OverridePlatform(std::shared_ptr<Platform> platform);

}  // namespace plat::d3d9
