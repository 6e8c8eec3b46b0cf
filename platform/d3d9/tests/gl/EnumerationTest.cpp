/*
 * Checks what the GL-backed factory reports to a display enumeration. That covers a single adapter
 * named after the GL renderer, a sorted list of X8R8G8B8 modes, and answers to the format,
 * depth-stencil and multisample checks. It also covers caps tied to GL limits and which device
 * creations succeed or are refused. Each test runs on GlDeviceTest, so a device already exists on
 * the test window, and several expected limits are read from the live GL context.
 */
#include <epoxy/gl.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include <cstring>

#include "D3DTest.h"
#include "d3d9/Direct3D.h"

// What the display enumeration asks of the factory on the GL adapter, and
// the device creations the engine tries.

namespace {

// Only gives these tests their own name; it adds nothing to the fixture.
class GlAdapterTest : public GlDeviceTest {};

TEST_F(GlAdapterTest, ReportsOneAdapterNamedAfterTheRenderer) {
    ASSERT_EQ(m_d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    const std::string description = identifier.Description;
    // rfind from position 0 can only match at the start, so this checks the prefix; substr(7) then
    // drops the seven characters of "OpenGL " to compare the rest with GL_RENDERER.
    EXPECT_EQ(description.rfind("OpenGL ", 0), 0u) << description;
    EXPECT_EQ(description.substr(7), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // Index 1 is past the single adapter.
    EXPECT_EQ(m_d3d->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
}

TEST_F(GlAdapterTest, ListsSortedX8R8G8B8ModesWithARefreshRate) {
    const std::vector<D3DDISPLAYMODE> modes = AdapterModes(m_d3d.Get(), 0, D3DFMT_X8R8G8B8);
    ASSERT_GE(modes.size(), 17u) << "the common sizes from 640x480 to 1920x1200";
    EXPECT_EQ(modes.front().Width, 640u);
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_NE(modes[i].RefreshRate, 0u);
        EXPECT_EQ(modes[i].Format, D3DFMT_X8R8G8B8);
        if (i > 0) {
            // Tuples compare width, then height, then refresh rate, so the strict order also rules
            // out duplicate modes.
            EXPECT_LT(std::make_tuple(modes[i - 1].Width, modes[i - 1].Height, modes[i - 1].RefreshRate),
                      std::make_tuple(modes[i].Width, modes[i].Height, modes[i].RefreshRate));
        }
    }
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(),
                            [](const D3DDISPLAYMODE& m) { return m.Width == 1920 && m.Height == 1200; }));
    // Only X8R8G8B8 is listed, so the 16-bit format has no modes at all.
    EXPECT_EQ(m_d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    D3DDISPLAYMODE mode;
    // Index modes.size() is one past the last mode.
    EXPECT_EQ(m_d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, static_cast<UINT>(modes.size()), &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_NE(mode.RefreshRate, 0u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

TEST_F(GlAdapterTest, AnswersTheFormatChecksOfTheEnumeration) {
    IDirect3D9* d3d = m_d3d.Get();
    struct Case {
        const char* name;
        HRESULT result;
        HRESULT expected;
    };
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8, a8 = D3DFMT_A8R8G8B8;
    // Every check runs while the table is built, before any expectation; the loop below then
    // reports each mismatch by its name.
    const Case cases[] = {
        {"HAL, A8R8G8B8 back buffer", d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, a8, FALSE), D3D_OK},
        {"HAL, X8R8G8B8 windowed", d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, x8, TRUE), D3D_OK},
        {"REF", d3d->CheckDeviceType(0, D3DDEVTYPE_REF, x8, x8, TRUE), D3DERR_NOTAVAILABLE},
        {"SW", d3d->CheckDeviceType(0, D3DDEVTYPE_SW, x8, x8, TRUE), D3DERR_NOTAVAILABLE},
        {"R5G6B5 back buffer", d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, D3DFMT_R5G6B5, TRUE), D3DERR_NOTAVAILABLE},
        {"R5G6B5 display", d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, x8, TRUE), D3DERR_NOTAVAILABLE},
        {"D16", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16), D3D_OK},
        {"D24S8", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8),
         D3D_OK},
        {"D15S1", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1),
         D3DERR_NOTAVAILABLE},
        {"D32", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32),
         D3DERR_NOTAVAILABLE},
        {"DXT5 texture", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5), D3D_OK},
        {"L8 cube", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_L8), D3D_OK},
        {"DXT1 volume", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_DXT1), D3D_OK},
        {"A1R5G5B5 volume", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A1R5G5B5),
         D3DERR_NOTAVAILABLE},
        {"R8G8B8 texture", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8),
         D3DERR_NOTAVAILABLE},
        {"A8R8G8B8 target", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, a8),
         D3D_OK},
        {"D24S8 with A8R8G8B8", d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, x8, a8, D3DFMT_D24S8), D3D_OK},
        {"D32 with A8R8G8B8", d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, x8, a8, D3DFMT_D32), D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST_F(GlAdapterTest, OffersMultisamplingWithOneQualityLevelPerCount) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // No multisample type goes beyond 16 samples, so the GL maximum is capped at 16: a GL limit of
    // 8 gives counts 8.
    const UINT counts = std::min<UINT>(16, static_cast<UINT>(maxSamples));
    for (DWORD type = 0; type <= 16; ++type) {
        DWORD quality = 0;
        const HRESULT result = m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                                 static_cast<D3DMULTISAMPLE_TYPE>(type), &quality);
        // Types 0 and 2 to counts each offer a single quality level. The non-maskable type has one
        // level per usable sample count from 2 to counts, so counts − 1 levels, for example 7 when
        // GL allows 8.
        if (type == 0 || (type >= 2 && type <= counts)) {
            EXPECT_EQ(result, D3D_OK) << type;
            EXPECT_EQ(quality, 1u) << type;
        } else if (type == D3DMULTISAMPLE_NONMASKABLE) {
            EXPECT_EQ(result, D3D_OK);
            EXPECT_EQ(quality, counts - 1) << "one level per sample count";
        } else {
            EXPECT_EQ(result, D3DERR_NOTAVAILABLE) << type;
        }
    }
    // The quality pointer may be null when only the result is wanted.
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                                nullptr),
              D3D_OK)
        << "depth formats multisample like the back buffers";
}

TEST_F(GlAdapterTest, CapsCarryTheLimitsTheEngineReads) {
    D3DCAPS9 caps;
    ASSERT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Masks the two bits, so other DevCaps bits neither help nor hurt.
    EXPECT_EQ(caps.DevCaps & (D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE),
              D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE);
    EXPECT_EQ(caps.PresentationIntervals, D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE);
    GLint textureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    EXPECT_EQ(caps.MaxTextureWidth, static_cast<DWORD>(textureSize));
    EXPECT_GT(caps.MaxPointSize, 1.0f);
    EXPECT_LE(caps.MaxPointSize, 64.0f);
    GLint volumeSize = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &volumeSize);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP, 0u);
    EXPECT_GE(caps.MaxVolumeExtent, 16u);
    EXPECT_LE(caps.MaxVolumeExtent, static_cast<DWORD>(volumeSize));
    // Only the HAL type has caps; the reference type is refused outright.
    EXPECT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    D3DCAPS9 deviceCaps;
    ASSERT_EQ(m_device->GetDeviceCaps(&deviceCaps), D3D_OK);
    EXPECT_EQ(deviceCaps.MaxTextureWidth, static_cast<DWORD>(textureSize));
}

// Every combination of creation flags the engine tries is accepted, so its
// first attempt wins; the present parameters come back completed.
TEST_F(GlAdapterTest, CreatesDevicesWithEveryFlagCombinationTried) {
    // Each value is one set of behaviour flags, and the same value must come back unchanged from
    // GetCreationParameters.
    for (const DWORD flags : {0x52u, 0x56u, 0x92u, 0x96u, 0x32u, 0x36u}) {
        D3DPRESENT_PARAMETERS parameters = DefaultParameters();
        // Zero sizes, an UNKNOWN format and a zero count ask CreateDevice to fill them in, which
        // it does from the window's client area and the desktop format.
        parameters.BackBufferWidth = 0;
        parameters.BackBufferHeight = 0;
        parameters.BackBufferFormat = D3DFMT_UNKNOWN;
        parameters.BackBufferCount = 0;
        Com<IDirect3DDevice9> device;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, flags, &parameters, device.Out()), D3D_OK) << flags;
        EXPECT_EQ(parameters.BackBufferCount, 1u);
        EXPECT_EQ(parameters.BackBufferWidth, kSize) << "the window's client size";
        EXPECT_EQ(parameters.BackBufferHeight, kSize);
        EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8) << "the desktop's format";
        D3DDEVICE_CREATION_PARAMETERS creation;
        ASSERT_EQ(device->GetCreationParameters(&creation), D3D_OK);
        EXPECT_EQ(creation.BehaviorFlags, flags);
    }
}

TEST_F(GlAdapterTest, RefusesDevicesItCannotMake) {
    struct Case {
        const char* name;
        UINT adapter;
        D3DDEVTYPE type;
        std::function<void(D3DPRESENT_PARAMETERS&)> change;
        HRESULT expected;
    };
    // Every case passes a null focus window to CreateDevice, so hDeviceWindow is the only window
    // the device could use; the "no window" case clears that too.
    const Case cases[] = {
        {"reference rasteriser", 0, D3DDEVTYPE_REF, [](auto&) {}, D3DERR_NOTAVAILABLE},
        {"second adapter", 1, D3DDEVTYPE_HAL, [](auto&) {}, D3DERR_INVALIDCALL},
        {"no window", 0, D3DDEVTYPE_HAL, [](auto& p) { p.hDeviceWindow = nullptr; }, D3DERR_NOTAVAILABLE},
        {"multisampling without DISCARD", 0, D3DDEVTYPE_HAL,
         [](auto& p) { p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES; }, D3DERR_INVALIDCALL},
        {"16-bit back buffer", 0, D3DDEVTYPE_HAL, [](auto& p) { p.BackBufferFormat = D3DFMT_R5G6B5; },
         D3DERR_INVALIDCALL},
        {"D32 depth", 0, D3DDEVTYPE_HAL, [](auto& p) { p.AutoDepthStencilFormat = D3DFMT_D32; }, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS parameters = DefaultParameters();
        c.change(parameters);
        Com<IDirect3DDevice9> device;
        // The second adapter is an invalid index and fails with INVALIDCALL, while the REF type
        // and the missing window are refused as NOTAVAILABLE.
        EXPECT_EQ(m_d3d->CreateDevice(c.adapter, c.type, nullptr, 0x52, &parameters, device.Out()), c.expected)
            << c.name;
    }
}

}  // namespace
