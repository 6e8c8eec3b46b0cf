#pragma once

#include <memory>
#include <string>
#include <vector>

#include "d3d9/d3d9caps.h"
#include "d3d9/d3d9types.h"

// What the factory of devices stands on: the adapters it reports, with
// everything the enumeration asks about them, and the back end each device
// gets. The GL platform probes one adapter; tests give the recording
// platform a table of their own.
namespace plat::d3d9 {

class Backend;
class Tracer;

struct MultiSampleSupport {
    D3DMULTISAMPLE_TYPE type;
    DWORD qualityLevels;
};

struct AdapterDesc {
    std::string description;
    std::string driver;
    D3DDISPLAYMODE desktopMode{};
    // In the order EnumAdapterModes gives them.
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<D3DDEVTYPE> deviceTypes;
    std::vector<D3DFORMAT> backBufferFormats;
    std::vector<D3DFORMAT> depthFormats;
    std::vector<D3DFORMAT> textureFormats;
    std::vector<D3DFORMAT> volumeFormats;
    std::vector<D3DFORMAT> renderTargetFormats;
    std::vector<MultiSampleSupport> multiSample;
    D3DCAPS9 caps{};
};

bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format);
// Null when the adapter has no such multisample type.
const MultiSampleSupport* FindMultiSample(const AdapterDesc& adapter, D3DMULTISAMPLE_TYPE type);

// The adapter as this layer realises it on GL: X8R8G8B8 modes, A8R8G8B8 and
// X8R8G8B8 back buffers, D16, D24X8 and D24S8 depth, the texture formats the
// device uploads (for volumes those without 1-bit alpha), multisampling with
// 2 to min(16, maxSamples) samples and one quality level each, capabilities
// from the given limits.
AdapterDesc StandardAdapter(const std::string& renderer, const D3DDISPLAYMODE& desktopMode,
                            std::vector<D3DDISPLAYMODE> modes, UINT maxSamples, UINT maxTextureSize,
                            float maxPointSize);

class Platform {
public:
    virtual ~Platform() = default;

    virtual const std::vector<AdapterDesc>& Adapters() const = 0;
    virtual std::unique_ptr<Backend> CreateBackend() = 0;
    // The client size of a window, for back buffers of size 0; false when
    // the platform has no such window.
    virtual bool WindowSize(HWND window, UINT& width, UINT& height) const = 0;
    // Null unless calls are traced.
    virtual Tracer* GetTracer() { return nullptr; }
};

}  // namespace plat::d3d9
