#pragma once

#include "d3d9/d3d9.h"
#include "d3dx9/d3dx9math.h"
#include "d3dx9/d3dx9shader.h"

// D3DX's texture loading and filling: images from memory (DDS read here;
// PNG, JPEG, BMP, TGA decoded by stb_image) into MANAGED or SYSTEMMEM
// textures, volume textures made, cube faces and volumes filled by a
// function, surfaces copied and converted.

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFF;

constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59);

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// width, height: 0 or D3DX_DEFAULT take the file's sides rounded up to
// powers of two (DDS files keep theirs). mipLevels: 0 or D3DX_DEFAULT for
// the full chain. format D3DFMT_UNKNOWN keeps the image's own (opaque
// X8R8G8B8, with alpha A8R8G8B8, grey L8, grey with alpha A8L8, a DDS its
// format); A8R8G8B8 and X8R8G8B8 are converted to. Colour keys and palettes
// are not used. Undecodable or inconsistent data: D3DXERR_INVALIDDATA.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);

// A DDS cube map with its six faces, or a 2D image copied into every face.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT size,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture);

namespace plat::d3dx9 {

// Why the last of the calls above and below that failed on the calling
// thread did so (an image that does not decode, a size beyond the
// device's ...), as its line in the log says; valid until the thread's next
// failure.
const char* LastFailure();

}  // namespace plat::d3dx9

// A volume texture of the device with D3DX's adjustments: a side of 0 is
// 1, compressed formats get their width and height rounded up to whole
// blocks, mipLevels 0 or D3DX_DEFAULT is the full chain and more levels
// than the chain are the chain, D3DFMT_UNKNOWN is A8R8G8B8. What the device
// refuses, a side beyond its MaxVolumeExtent among it, is refused with the
// device's result rather than shrunk.
HRESULT D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT mipLevels,
                                DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture);

using LPD3DXFILL3D = void (*)(D3DXVECTOR4* out, const D3DXVECTOR3* texCoord, const D3DXVECTOR3* texelSize, void* data);

// Calls the function for the centre of every texel of every face and level
// with its direction, in Direct3D's face order and orientation, and stores
// the result saturated. A8R8G8B8 and X8R8G8B8 cubes that can be locked.
HRESULT D3DXFillCubeTexture(IDirect3DCubeTexture9* texture, LPD3DXFILL3D function, void* data);

// Calls the function for the centre of every texel of every level, in
// (0, 1) on each axis (row 0 and slice 0 nearest 0), with the texel size
// (1 / width, 1 / height, 1 / depth), and stores the result saturated.
// A8R8G8B8 and X8R8G8B8 volumes that can be locked.
HRESULT D3DXFillVolumeTexture(IDirect3DVolumeTexture9* texture, LPD3DXFILL3D function, void* data);

// Copies a rectangle of a surface into a rectangle of an A8R8G8B8 surface
// (resized by the filter) or a DXT1 or DXT5 surface (compressed). The source
// may have any format a texture can have here (16-bit, grey, alpha-only and
// DXT sources are expanded to A8R8G8B8 first); other destinations give
// D3DERR_NOTAVAILABLE. Both surfaces must be lockable.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const PALETTEENTRY* destPalette,
                                   const RECT* destRect, IDirect3DSurface9* sourceSurface,
                                   const PALETTEENTRY* sourcePalette, const RECT* sourceRect, DWORD filter,
                                   D3DCOLOR colorKey);

// A texture shader: a function compiled for tx_1_0 that computes a texel
// from its position and size, with the constants it reads, which hold
// their initial values until set. Constants are named by handle or by
// name; a value of another type is converted as effect parameters
// convert theirs.
class ID3DXTextureShader : public IUnknown {
public:
    // Top-level constants only: parent must be null.
    virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) = 0;
    // Back to the initial values.
    virtual HRESULT SetDefaults() = 0;
    // The components in the constant's own type (float, int, BOOL).
    virtual HRESULT SetValue(D3DXHANDLE constant, const void* data, UINT bytes) = 0;
    virtual HRESULT SetBool(D3DXHANDLE constant, BOOL value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE constant, int value) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE constant, float value) = 0;
    virtual HRESULT SetVector(D3DXHANDLE constant, const D3DXVECTOR4* vector) = 0;
    // A smaller matrix takes the top-left part.
    virtual HRESULT SetMatrix(D3DXHANDLE constant, const D3DXMATRIX* matrix) = 0;

protected:
    ~ID3DXTextureShader() = default;
};

// Takes a compiled tx_1_0 function: a pixel program that reads the texel
// position (POSITION, float2 or float3) and texel size (PSIZE) only and
// writes one colour. Any other program: D3DERR_INVALIDCALL.
HRESULT D3DXCreateTextureShader(const DWORD* function, ID3DXTextureShader** textureShader);

// Renders the texture shader over every texel of every level on the
// texture's device: POSITION is the texel centre in (0, 1), PSIZE the texel
// size (1 / width, 1 / height). A cube gets the direction through the texel
// centre of every face as in D3DXFillCubeTexture, and PSIZE 2 / edge; a
// volume, drawn slice by slice, the texel centre in (0, 1) on each axis as
// in D3DXFillVolumeTexture, and PSIZE 1 / width, 1 / height, 1 / depth. The
// texture's format must be one the device renders to (D3DERR_NOTAVAILABLE
// otherwise) and its levels lockable or render targets. The device's
// targets, viewport, shaders, vertex declaration and the render states the
// drawing uses are restored; stream 0 is left unbound, and the pixel
// shader registers the constants occupy hold the constants' values.
HRESULT D3DXFillTextureTX(IDirect3DTexture9* texture, ID3DXTextureShader* textureShader);
HRESULT D3DXFillCubeTextureTX(IDirect3DCubeTexture9* texture, ID3DXTextureShader* textureShader);
HRESULT D3DXFillVolumeTextureTX(IDirect3DVolumeTexture9* texture, ID3DXTextureShader* textureShader);
