// Texture loading on arbitrary input: the input is read as a 2D texture and
// as a cube texture on a recording device, whose textures keep their bytes
// in memory, so that every level is written as a real load writes it.
#include <cstddef>
#include <cstdint>

#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"
#include "d3dx9/D3DXTexture.h"
#include "os/LogSink.h"

namespace {

// The recording keeps the bytes of every call; each input's are dropped
// after it, so that memory stays flat over a long run.
const std::shared_ptr<plat::d3d9::recording::Recorder>& Recording() {
    static const auto s_recorder = std::make_shared<plat::d3d9::recording::Recorder>();
    return s_recorder;
}

IDirect3DDevice9* Device() {
    static IDirect3DDevice9* s_device = [] {
        plat::os::SetLogSink([](const char*) {});
        // Textures of at most 1024 texels a side: a small compressed file may
        // rightly declare the largest cube the default adapter takes (4096, over
        // half a gigabyte with its levels, more in the loader's and the
        // recording's copies), which costs memory without being bad data.
        plat::d3d9::AdapterDesc adapter = plat::d3d9::recording::DefaultAdapter();
        adapter.caps.MaxTextureWidth = adapter.caps.MaxTextureHeight = 1024;
        plat::d3d9::OverridePlatform(plat::d3d9::recording::MakePlatform({adapter}, Recording()));
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 16;
        parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_COPY;
        parameters.Windowed = TRUE;
        IDirect3DDevice9* device = nullptr;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &parameters, &device);
        d3d->Release();
        return device;
    }();
    return s_device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IDirect3DDevice9* device = Device();
    const auto bytes = static_cast<UINT>(size);
    IDirect3DTexture9* texture = nullptr;
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(device, data, bytes, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_DEFAULT,
                                                      0, nullptr, nullptr, &texture)))
        texture->Release();
    IDirect3DCubeTexture9* cube = nullptr;
    if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(device, data, bytes, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR,
                                                          D3DX_DEFAULT, 0, nullptr, nullptr, &cube)))
        cube->Release();
    Recording()->Clear();
    return 0;
}
