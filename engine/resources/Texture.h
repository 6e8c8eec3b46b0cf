#pragma once

#include "Data/Color.h"
#include "Data/KWTypeName.h"
#include "DemoSys/IModifierData.h"
#include "d3d9/d3d9.h"
#include "resources/Ressource.h"

namespace vorlak {
class ITexture;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::ITexture, "class vorlak::ITexture");
}

// Textures: resources around a device texture, two-dimensional or cube,
// loaded by name through the stream dispatcher or made empty, and data that
// modifiers pass along graph edges.
namespace vorlak {

class ITexture : public Ressource, public Kabelwurm::DemoSys::CKWModifierData<ITexture> {
public:
    explicit ITexture(const CKWString& name) : Ressource(name) {}

    virtual IDirect3DBaseTexture9* GetD3DTexture() = 0;

    void SetMagFilter(D3DTEXTUREFILTERTYPE filter) { m_eMagFilter = filter; }
    void SetMinFilter(D3DTEXTUREFILTERTYPE filter) { m_eMinFilter = filter; }
    void SetMipFilter(D3DTEXTUREFILTERTYPE filter) { m_eMipFilter = filter; }

    UINT m_uiWidth = 0;
    UINT m_uiHeight = 0;
    UINT m_uiMipLevels = 1;
    D3DFORMAT m_eFormat = D3DFMT_A8R8G8B8;
    D3DPOOL m_ePool = D3DPOOL_MANAGED;
    // A stage without shaders gives such a texture camera-space reflection
    // vectors as coordinates.
    int m_iReflectionCoordinates = 0;
    D3DTEXTUREADDRESS m_eAddressMode = D3DTADDRESS_WRAP;
    // 0 after a load from a file, else the value the texture was made with;
    // CreateAlphaMap reloads such textures from their files.
    int m_iOrigin = 0;
    D3DTEXTUREFILTERTYPE m_eMinFilter = D3DTEXF_ANISOTROPIC;
    D3DTEXTUREFILTERTYPE m_eMagFilter = D3DTEXF_LINEAR;
    D3DTEXTUREFILTERTYPE m_eMipFilter = D3DTEXF_LINEAR;
};

class Texture : public ITexture {
public:
    // Not loaded; Load reads the file of the name.
    explicit Texture(const CKWString& name);
    // Made empty at once in the MANAGED pool. Loaded only when the device
    // made the texture.
    Texture(const CKWString& name, D3DFORMAT format, UINT width, UINT height, UINT levels, int origin);
    ~Texture() override;

    bool Load() override;
    void Unload() override;
    IDirect3DTexture9* GetD3DTexture() override { return m_pTexture; }

    // Makes the texture from an image file in memory (5 mip levels, the
    // file's size and format); the device's or D3DX's result code.
    HRESULT LoadFromMemory(const void* data, UINT size);

private:
    IDirect3DTexture9* m_pTexture = nullptr;
};

class CubeTexture : public ITexture {
public:
    // Not loaded; Load reads the file of the name. Stages give it
    // reflection coordinates.
    explicit CubeTexture(const CKWString& name);
    // An empty A8R8G8B8 cube of one level, made at once; throws when the
    // device refuses it.
    CubeTexture(const CKWString& name, UINT edgeLength);
    ~CubeTexture() override;

    bool Load() override;
    void Unload() override;
    IDirect3DCubeTexture9* GetD3DTexture() override { return m_pTexture; }

    // Makes the cube from the named file (a full mip chain); 0, or E_FAIL
    // after logging why.
    HRESULT LoadFromMemory(const CKWString& name);
    // Takes over a device cube texture (its own is released) and counts as
    // loaded.
    void Take(IDirect3DCubeTexture9* texture);

private:
    IDirect3DCubeTexture9* m_pTexture = nullptr;
};

// Loads the texture when it is not loaded and makes the driver upload it
// with a draw of no visible area (a frame is begun and ended around it when
// none is open).
void PreloadTexture(ITexture* texture);

// A texture named alpha name + diffuse name + "_AUTOGENALPHA", registered
// with the texture manager: colour from the diffuse texture (or from the
// colour when both are one texture), alpha from the grey of the alpha
// texture (inverted without a diffuse texture), at the diffuse texture's
// size. A made map is fetched again by name. Throws CKWException when a
// texture's pixels cannot be reached.
ITexture* CreateAlphaMap(ITexture* diffuse, ITexture* alpha, const Color& colour);

// Fills the cube with the unit direction of every texel as a colour
// ((n + 1) / 2, alpha 1), edge 256, full mip chain; throws when the device
// refuses the cube.
void MakeNormalizationCubeMap(CubeTexture* cube);

}  // namespace vorlak
