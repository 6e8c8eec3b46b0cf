/*
 * Defines the Direct3D 9 capability flags, the shader-version packers and the D3DCAPS9 record,
 * whose DWORD fields hold these flags. Each flag is a single-bit mask for the field named by its
 * prefix family, so it is tested with a bitwise AND. The *_ALL masks set one bit for every value
 * of an enumerated family, so a whole family can be reported at once. D3DVS_VERSION and
 * D3DPS_VERSION pack versions in the layout of VertexShaderVersion and PixelShaderVersion, so
 * versions can be compared as plain numbers.
 */
#pragma once

#include "d3d9/d3d9types.h"

// Device capabilities as the display enumeration and the particle code read
// them.

constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x00100000;

// Texture capability bits are not listed in ascending order: PROJECTED at 0x400 sits below CUBEMAP
// at 0x800, and MIPMAP at 0x4000. Each one is a single bit of D3DCAPS9::TextureCaps.
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x00000400;
constexpr DWORD D3DPTEXTURECAPS_MIPCUBEMAP = 0x00010000;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x00004000;
constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP = 0x00002000;
constexpr DWORD D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x00008000;

constexpr DWORD D3DPRASTERCAPS_SCISSORTEST = 0x01000000;
constexpr DWORD D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x02000000;
constexpr DWORD D3DPRASTERCAPS_DEPTHBIAS = 0x04000000;

// One bit per stencil operation, KEEP through DECR in bits 0–7, plus TWOSIDED at bit 8.
constexpr DWORD D3DSTENCILCAPS_KEEP = 0x00000001;
constexpr DWORD D3DSTENCILCAPS_ZERO = 0x00000002;
constexpr DWORD D3DSTENCILCAPS_REPLACE = 0x00000004;
constexpr DWORD D3DSTENCILCAPS_INCRSAT = 0x00000008;
constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x00000010;
constexpr DWORD D3DSTENCILCAPS_INVERT = 0x00000020;
constexpr DWORD D3DSTENCILCAPS_INCR = 0x00000040;
constexpr DWORD D3DSTENCILCAPS_DECR = 0x00000080;
constexpr DWORD D3DSTENCILCAPS_TWOSIDED = 0x00000100;

constexpr DWORD D3DPMISCCAPS_MASKZ = 0x00000002;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040;
constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x00000080;
constexpr DWORD D3DPMISCCAPS_TSSARGTEMP = 0x00000400;
constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x00000800;
constexpr DWORD D3DPMISCCAPS_PERSTAGECONSTANT = 0x00008000;
constexpr DWORD D3DPMISCCAPS_SEPARATEALPHABLEND = 0x00020000;

// Bit n - 1 for the comparison function n (NEVER 1 … ALWAYS 8).
constexpr DWORD D3DPCMPCAPS_ALL = 0xFF;
// Bit n - 1 for the blend factor n (ZERO 1 … INVBLENDFACTOR 15, whose
// factor has one bit with BLENDFACTOR's).
constexpr DWORD D3DPBLENDCAPS_SRCALPHASAT = 0x00000400;
// BLENDFACTOR is bit 13, so by the rule above it stands for blend factor 14. SRCALPHASAT at 0x400
// is bit 10, factor 11.
constexpr DWORD D3DPBLENDCAPS_BLENDFACTOR = 0x00002000;
// The fourteen low bits cover factors 1 through 14. Factor 15 needs no bit of its own because it
// shares BLENDFACTOR's bit.
constexpr DWORD D3DPBLENDCAPS_ALL = 0x3FFF;

// Bit n - 1 for the texture operation n (DISABLE 1 … LERP 26).
constexpr DWORD D3DTEXOPCAPS_PREMODULATE = 0x00010000;
// BUMPENVMAP is bit 21 and BUMPENVMAPLUMINANCE bit 22, so operations 22 and 23. PREMODULATE at
// 0x10000 is bit 16, operation 17.
constexpr DWORD D3DTEXOPCAPS_BUMPENVMAP = 0x00200000;
constexpr DWORD D3DTEXOPCAPS_BUMPENVMAPLUMINANCE = 0x00400000;
// The twenty-six low bits stand for operations 1 through 26, one bit each.
constexpr DWORD D3DTEXOPCAPS_ALL = 0x03FFFFFF;

// Filter bits are grouped by filter: minification in bits 8–10, mip filter in bits 16–17 and
// magnification in bits 24–25. Each group can be tested without the others.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x00000100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x00010000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x01000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;

constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x00000001;
constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x00000002;
constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x00000004;
constexpr DWORD D3DPTADDRESSCAPS_BORDER = 0x00000008;
constexpr DWORD D3DPTADDRESSCAPS_INDEPENDENTUV = 0x00000010;
constexpr DWORD D3DPTADDRESSCAPS_MIRRORONCE = 0x00000020;

// The low 16 bits of FVFCaps are a count, not flags: FVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK gives
// the number of texture coordinate sets, for example 8. PSIZE is a flag above that field.
constexpr DWORD D3DFVFCAPS_TEXCOORDCOUNTMASK = 0x0000FFFF;
constexpr DWORD D3DFVFCAPS_PSIZE = 0x00100000;

constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008;
constexpr DWORD D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00000200;
constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000;

constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x00000001;
constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x00000002;
constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x00000008;
constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x00000010;
constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x00000020;

// Puts major in bits 8–15 and minor in bits 0–7 under a fixed tag in the high word, so
// D3DVS_VERSION(3, 0) is 0xFFFE0300. Every vertex version shares the same tag, so a plain >=
// orders versions, provided major and minor each stay below 256.
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000 | (major << 8) | minor; }
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000 | (major << 8) | minor; }

struct D3DVSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
};

// The pixel-shader record has the same four fields as the vertex one, plus NumInstructionSlots.
struct D3DPSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
    INT NumInstructionSlots;
};

struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // Holds a value in the D3DVS_VERSION layout, so VertexShaderVersion >= D3DVS_VERSION(2, 0)
    // tests for at least version 2.0. PixelShaderVersion pairs with D3DPS_VERSION in the same way.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};
