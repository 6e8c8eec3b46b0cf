#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3d9/ShaderBlob.h"
#include "d3d9/d3d9.h"
#include "d3d9/gl/GlContext.h"
#include "ui/TestSupport.h"
#include "ui/User32.h"

// Help for the graphics layer's tests: owning pointers, shader blobs, and a
// fixture with a device on a hidden 64×64 window whose pixels a test reads
// back.

// Releases the object it holds, like the engine's own smart pointers do.
template <class T>
class Com {
public:
    Com() = default;
    explicit Com(T* object) : m_object(object) {}
    Com(Com&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Com& operator=(Com&& other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Com() { Reset(); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    // Hands the reference over to the caller.
    T* Detach() { return std::exchange(m_object, nullptr); }
    T** Out() {
        Reset();
        return &m_object;
    }
    void Reset() {
        if (m_object != nullptr) m_object->Release();
        m_object = nullptr;
    }

private:
    T* m_object = nullptr;
};

// An adapter's display modes of one format, in the factory's order.
inline std::vector<D3DDISPLAYMODE> AdapterModes(IDirect3D9* d3d, UINT adapter, D3DFORMAT format) {
    std::vector<D3DDISPLAYMODE> modes(d3d->GetAdapterModeCount(adapter, format));
    for (UINT i = 0; i < modes.size(); ++i) EXPECT_EQ(d3d->EnumAdapterModes(adapter, format, i, &modes[i]), D3D_OK);
    return modes;
}

inline ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Blobs of the device's shader form for hand-written GLSL.
inline std::vector<DWORD> ShaderBlob(DWORD version, std::vector<plat::d3d9::ShaderSemantic> inputs,
                                     std::vector<plat::d3d9::ShaderSemantic> outputs,
                                     std::vector<plat::d3d9::RegisterRange> floats, std::string source,
                                     std::vector<plat::d3d9::ShaderSampler> samplers = {}) {
    plat::d3d9::ShaderDesc desc;
    desc.version = version;
    desc.inputs = std::move(inputs);
    desc.outputs = std::move(outputs);
    desc.floatRegisters = std::move(floats);
    desc.samplers = std::move(samplers);
    desc.source = std::move(source);
    return plat::d3d9::BuildShaderBlob(desc);
}

constexpr DWORD kVs20 = 0xFFFE0200;
constexpr DWORD kVs30 = 0xFFFE0300;
constexpr DWORD kPs20 = 0xFFFF0200;

constexpr plat::d3d9::ShaderSemantic kPosition = {D3DDECLUSAGE_POSITION, 0};
constexpr plat::d3d9::ShaderSemantic kColor0 = {D3DDECLUSAGE_COLOR, 0};
constexpr plat::d3d9::ShaderSemantic kTexCoord0 = {D3DDECLUSAGE_TEXCOORD, 0};

constexpr D3DCOLOR kRed = 0xFFFF0000;
constexpr D3DCOLOR kGreen = 0xFF00FF00;
constexpr D3DCOLOR kBlue = 0xFF0000FF;
constexpr D3DCOLOR kBlack = 0xFF000000;

// A colour channel of 0 to 1 as the byte a target stores.
inline BYTE Channel(double value) { return static_cast<BYTE>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

// A window's worth of pixels as D3D keeps them: row 0 on top, each pixel
// the DWORD 0xAARRGGBB.
struct Image {
    UINT width = 0;
    UINT height = 0;
    std::vector<DWORD> pixels;

    DWORD At(UINT x, UINT y) const { return pixels[size_t{y} * width + x]; }
};

// Channels within the tolerance (llvmpipe rounds its own way).
::testing::AssertionResult ColorNear(DWORD actual, DWORD expected, int tolerance = 2);

// The device of a pixel test: a hidden 64×64 window on the offscreen driver,
// an A8R8G8B8 back buffer with a D24S8 depth-stencil surface. Every GL
// error KHR_debug reports during a test fails it.
class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 64;

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Parameters the device is made with; tests may change them before
    // calling CreateDevice again.
    D3DPRESENT_PARAMETERS DefaultParameters() const;
    HRESULT CreateDevice(D3DPRESENT_PARAMETERS parameters, DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING);

    // The render target's pixels through a SYSTEMMEM copy.
    Image ReadBack(IDirect3DSurface9* target);
    Image ReadBackBuffer();

    // A pass-through pair: position (x, y, z, w) in clip space, colour 0.
    void UsePassThroughShaders();
    // A pair drawing pre-transformed pixel positions with texture
    // coordinates, sampling s0 (point filtered by default).
    void UseTexturedScreenShaders();
    // Draws a pixel-space quad (x0, y0)–(x1, y1) with coordinates (0,0)–(u, v).
    void DrawScreenQuad(float x0, float y0, float x1, float y1, float u = 1.0f, float v = 1.0f);
    // Draws clip-space triangles of one colour.
    void DrawTriangles(const std::vector<float>& xyz, D3DCOLOR color);

    HWND m_window = nullptr;
    Com<IDirect3D9> m_d3d;
    Com<IDirect3DDevice9> m_device;
    Com<IDirect3DVertexShader9> m_vertexShader;
    Com<IDirect3DPixelShader9> m_pixelShader;
    unsigned m_glErrors = 0;
};
