/*
 * Assembles the AdapterDesc the GL platform reports. StandardAdapter merges the system's display
 * modes with a table of common sizes, sets the format lists, derives the multisample entries from
 * the sample limit, and fills D3DCAPS9 through StandardCaps from the texture and point-size
 * limits. Contains and FindMultiSample are the lookups the device runs on the result when it
 * checks a requested format or multisample type against it.
 */
#include "d3d9/Adapter.h"

#include <algorithm>
#include <tuple>

namespace plat::d3d9 {
namespace {

// Used wherever a mode reports a refresh rate of 0, for the desktop mode and for each listed mode
// alike.
constexpr UINT kDefaultRefreshRate = 60;

// Volumes are kept to 256 texels a side, well inside GL's smallest 3D limit
// (2048): a whole A8R8G8B8 chain of 256³ is 73 MiB in its CPU copy and as
// much again on the GPU, and no side a caller asks for allocates more.
constexpr UINT kMaxVolumeExtent = 256;

// Holds only width and height: StandardAdapter adds the refresh rate and format when it turns an
// entry into a display mode.
struct Size {
    UINT width;
    UINT height;
};

// Sizes a window or a recording commonly asks for, offered whatever the
// system's list holds (headless systems list one mode).
constexpr Size kCommonSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                 {1280, 768},  {1280, 800},  {1280, 960},  {1280, 1024}, {1360, 768},
                                 {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050},
                                 {1920, 1080}, {1920, 1200}};

// What the device does, so that code choosing by caps chooses what works.
// Caps2 stays 0: DEFAULT-pool textures, dynamic ones too, cannot be locked,
// mipmaps are not generated and gamma is not set.
D3DCAPS9 StandardCaps(UINT maxTextureSize, float maxPointSize) {
    // Value-initialised, so every field not assigned below reports 0, Caps2 among them.
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    // Only these two intervals are advertised, so a present interval other than one or immediate
    // finds no matching bit here.
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps.RasterCaps = D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                       D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP |
                       D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP |
                             D3DPMISCCAPS_PERSTAGECONSTANT | D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.ZCmpCaps = D3DPCMPCAPS_ALL;
    caps.AlphaCmpCaps = D3DPCMPCAPS_ALL;
    caps.SrcBlendCaps = D3DPBLENDCAPS_ALL;
    // SRCALPHASAT is a source factor only.
    caps.DestBlendCaps = D3DPBLENDCAPS_ALL & ~D3DPBLENDCAPS_SRCALPHASAT;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // Magnification by an anisotropic filter is linear.
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                             D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR;
    // The cube and volume filter sets copy the 2D set, so they must be assigned after
    // TextureFilterCaps.
    caps.CubeTextureFilterCaps = caps.TextureFilterCaps;
    caps.VolumeTextureFilterCaps = caps.TextureFilterCaps;
    caps.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                                 D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                              D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    caps.VolumeTextureAddressCaps = caps.TextureAddressCaps;
    // Seven texture-coordinate sets reach the vertex stage.
    caps.FVFCaps = 7 | D3DFVFCAPS_PSIZE;
    // Premodulation and bump mapping are stood in for by simpler operations.
    caps.TextureOpCaps =
        D3DTEXOPCAPS_ALL & ~(D3DTEXOPCAPS_PREMODULATE | D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    // Width, height and aspect ratio share one limit, so any width and height up to maxTextureSize
    // also pass the aspect check, e.g. 4096x1 with a limit of 4096.
    caps.MaxTextureWidth = maxTextureSize;
    caps.MaxTextureHeight = maxTextureSize;
    caps.MaxTextureAspectRatio = maxTextureSize;
    // Example: a limit of 128 gives 128 texels a side, a limit of 8192 gives 256.
    caps.MaxVolumeExtent = std::min(maxTextureSize, kMaxVolumeExtent);
    caps.MaxAnisotropy = 16;
    caps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                       D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR |
                       D3DSTENCILCAPS_TWOSIDED;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxActiveLights = 8;
    caps.MaxPointSize = maxPointSize;
    // 0xFFFFFF is 16777215, both as a primitive count and, below, as the largest vertex index.
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.PixelShader1xMaxValue = 8.0f;
    caps.NumberOfAdaptersInGroup = 1;
    // One render target at a time, matching the device's refusal of any render-target index but 0.
    caps.NumSimultaneousRTs = 1;
    return caps;
}

}  // namespace

// Linear search; an empty list contains nothing.
bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

const MultiSampleSupport* FindMultiSample(const AdapterDesc& adapter, D3DMULTISAMPLE_TYPE type) {
    // Returns the first entry of that type, as a pointer into adapter.multiSample that stays valid
    // only while that vector is left unchanged.
    for (const MultiSampleSupport& support : adapter.multiSample)
        if (support.type == type) return &support;
    return nullptr;
}

AdapterDesc StandardAdapter(const std::string& renderer, const D3DDISPLAYMODE& desktopMode,
                            std::vector<D3DDISPLAYMODE> modes, UINT maxSamples, UINT maxTextureSize,
                            float maxPointSize) {
    AdapterDesc adapter;
    adapter.description = "OpenGL " + renderer;
    adapter.driver = "libGL";
    // A desktop mode reporting 0 Hz gets 60; the same rate is given to every common size added
    // below.
    const UINT rate = desktopMode.RefreshRate != 0 ? desktopMode.RefreshRate : kDefaultRefreshRate;
    adapter.desktopMode = {desktopMode.Width, desktopMode.Height, rate, D3DFMT_X8R8G8B8};
    // Modes of zero width or height are dropped before the common sizes join the list.
    std::erase_if(modes, [](const D3DDISPLAYMODE& mode) { return mode.Width == 0 || mode.Height == 0; });
    for (const Size& size : kCommonSizes) modes.push_back({size.width, size.height, rate, D3DFMT_X8R8G8B8});
    // Every mode is reported as X8R8G8B8 whatever format the system listed, and a rate of 0
    // becomes 60.
    for (D3DDISPLAYMODE& mode : modes) {
        mode.Format = D3DFMT_X8R8G8B8;
        if (mode.RefreshRate == 0) mode.RefreshRate = kDefaultRefreshRate;
    }
    // Sorting by width, height and rate and then dropping neighbours with an equal key removes
    // duplicates: a system mode of 1920x1080 at 60 Hz and the common size 1920x1080 at the
    // desktop's 60 Hz leave one entry, while 1920x1080 at 75 Hz stays as its own. The format is
    // left out of the key because all formats were made equal above.
    const auto key = [](const D3DDISPLAYMODE& mode) { return std::tie(mode.Width, mode.Height, mode.RefreshRate); };
    std::sort(modes.begin(), modes.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    modes.erase(std::unique(modes.begin(), modes.end(), [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                modes.end());
    // The modes go out in ascending order of width, height and rate.
    adapter.modes = std::move(modes);
    adapter.deviceTypes = {D3DDEVTYPE_HAL};
    adapter.backBufferFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    adapter.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    adapter.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    adapter.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                              D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,     D3DFMT_L8,
                              D3DFMT_A8L8,     D3DFMT_DXT1,     D3DFMT_DXT3,   D3DFMT_DXT5};
    adapter.volumeFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A8,
                             D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_DXT1,   D3DFMT_DXT3,     D3DFMT_DXT5};
    // No multisampling comes first, with one quality level.
    adapter.multiSample.push_back({D3DMULTISAMPLE_NONE, 1});
    // The sample count is capped at 16. With maxSamples of 8, NONMASKABLE gets 7 quality levels
    // and the types 2 to 8 get one each; a maxSamples of 0 or 1 leaves only the entry for no
    // multisampling.
    const UINT counts = std::min<UINT>(16, maxSamples);
    if (counts >= 2) adapter.multiSample.push_back({D3DMULTISAMPLE_NONMASKABLE, counts - 1});
    // The cast relies on D3D9 numbering the sample-count types by their sample count,
    // D3DMULTISAMPLE_2_SAMPLES being 2.
    for (UINT samples = 2; samples <= counts; ++samples)
        adapter.multiSample.push_back({static_cast<D3DMULTISAMPLE_TYPE>(samples), 1});
    // The advertised point size is capped at 64 even when the given limit is larger.
    adapter.caps = StandardCaps(maxTextureSize, std::min(64.0f, maxPointSize));
    return adapter;
}

}  // namespace plat::d3d9
