/*
 * Creates, loads and releases the engine's Direct3D 9 textures and builds derived ones. Texture
 * and CubeTexture fetch a file's bytes by their name through the stream dispatcher and let D3DX
 * make a managed-pool texture from them. They then copy level 0's size, format and pool into the
 * shared fields. Unload releases the device object and clears the loaded flag, and every load and
 * Take begins with it. PreloadTexture pushes a texture to the driver with an empty draw.
 * CreateAlphaMap reads the level 0 pixels of an alpha texture and a diffuse texture through
 * A8R8G8B8 copies, writes a new texture from them and registers it with the texture manager;
 * MakeNormalizationCubeMap fills a device cube through a D3DX callback.
 */
#include "resources/Texture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Data/KWConvert.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "d3dx9/D3DXTexture.h"
#include "resources/TextureManager.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::KWToString;
using Kabelwurm::DemoSys::CKWStreamDispatcher;

namespace {

// Read from the Core singleton on every call; null when there is no device, and the constructors
// then make nothing.
IDirect3DDevice9* Device() { return Core::Instance()->m_pDevice; }

// The error line of a texture that could not be made from its file: what
// was to be made, the file and why D3DX refused it.
void LogLoadFailure(const char* kind, const CKWString& name) {
    ErrorLine(CKWString("Failed to create ") + CKWString(kind) + CKWString(" from file ") + name + CKWString(": ") +
              CKWString(plat::d3dx9::LastFailure()) + CKWString("."));
}

// Nulling after Release makes a second call a no-op, so the destructor may run after Unload
// without releasing twice.
template <class T>
void ReleaseAndForget(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

}  // namespace

Texture::Texture(const CKWString& name) : ITexture(name) {}

Texture::Texture(const CKWString& name, D3DFORMAT format, UINT width, UINT height, UINT levels, int origin)
    : ITexture(name) {
    m_eFormat = format;
    m_uiWidth = width;
    m_uiHeight = height;
    m_uiMipLevels = levels;
    m_iOrigin = origin;
    // Without a device, m_pTexture stays null and m_bLoaded stays false, so a later Load reads the
    // file of the name instead.
    if (Device() != nullptr) m_pTexture = Core::Instance()->CreateTexture(width, height, levels, format);
    m_bLoaded = m_pTexture != nullptr;
}

Texture::~Texture() { ReleaseAndForget(m_pTexture); }

bool Texture::Load() {
    // Loading twice does nothing; to read the file again, Unload first.
    if (m_bLoaded) return true;
    CKWStreamDispatcher* dispatcher = CKWStreamDispatcher::Instance();
    dispatcher->Open(m_CName.GetText());
    // The dispatcher's buffer is read while the file is open; Close follows the load.
    const HRESULT result = LoadFromMemory(dispatcher->GetData(), static_cast<UINT>(dispatcher->GetDataSize()));
    dispatcher->Close();
    // LoadFromMemory has already released the old texture, so a failed reload leaves the object
    // empty and unloaded.
    if (result != S_OK) LogLoadFailure("texture", m_CName);
    return result == S_OK;
}

void Texture::Unload() {
    ReleaseAndForget(m_pTexture);
    m_bLoaded = false;
}

HRESULT Texture::LoadFromMemory(const void* data, UINT size) {
    // Origin 0 marks the texture as made from a file; Reload and Compressed test it.
    m_iOrigin = 0;
    Unload();
    IDirect3DTexture9* made = nullptr;
    // D3DX takes width and height 0 and D3DFMT_UNKNOWN as the file's own size and format. It
    // filters the image linearly and the mip levels with its default.
    HRESULT result =
        D3DXCreateTextureFromFileInMemoryEx(Device(), data, size, 0, 0, 5, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                            D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0, nullptr, nullptr, &made);
    if (FAILED(result)) return result;
    D3DSURFACE_DESC desc{};
    result = made->GetLevelDesc(0, &desc);
    // The new texture is released here, so on this failure nothing leaks and the object stays
    // unloaded.
    if (FAILED(result)) {
        made->Release();
        return result;
    }
    m_pTexture = made;
    m_uiWidth = desc.Width;
    m_uiHeight = desc.Height;
    m_eFormat = desc.Format;
    m_ePool = desc.Pool;
    m_bLoaded = true;
    return S_OK;
}

CubeTexture::CubeTexture(const CKWString& name) : ITexture(name) { m_iReflectionCoordinates = 1; }

CubeTexture::CubeTexture(const CKWString& name, UINT edgeLength) : ITexture(name) {
    m_uiWidth = m_uiHeight = edgeLength;
    // No device or a refused creation both leave m_pTexture null and throw, so a constructed cube
    // is always loaded.
    if (Device() != nullptr) m_pTexture = Core::Instance()->CreateCubeTexture(edgeLength, 1);
    if (m_pTexture == nullptr) throw CKWException("[vorlak][cubetexture]: Error while creating custom cube map.");
    m_bLoaded = true;
}

CubeTexture::~CubeTexture() { ReleaseAndForget(m_pTexture); }

// Short-circuits: a loaded cube is not read again.
bool CubeTexture::Load() { return m_bLoaded || LoadFromMemory(m_CName) == S_OK; }

void CubeTexture::Unload() {
    ReleaseAndForget(m_pTexture);
    m_bLoaded = false;
}

HRESULT CubeTexture::LoadFromMemory(const CKWString& name) {
    Unload();
    CKWStreamDispatcher* dispatcher = CKWStreamDispatcher::Instance();
    dispatcher->Open(name.GetText());
    IDirect3DCubeTexture9* made = nullptr;
    const HRESULT result = D3DXCreateCubeTextureFromFileInMemoryEx(
        Device(), dispatcher->GetData(), static_cast<UINT>(dispatcher->GetDataSize()), D3DX_DEFAULT, 0, 0,
        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR, 0, nullptr, nullptr, &made);
    // Closed before the result is checked, so both the failing and the succeeding path close the
    // file.
    dispatcher->Close();
    if (FAILED(result)) {
        LogLoadFailure("cube texture", name);
        // D3DX's own result code is replaced by E_FAIL; the reason reaches only the log.
        return E_FAIL;
    }
    m_pTexture = made;
    D3DSURFACE_DESC desc{};
    if (FAILED(made->GetLevelDesc(0, &desc))) {
        ErrorText(CKWString("Failed to retrieve descriptor of cube texture ") + name + CKWString("."));
        return E_FAIL;
    }
    m_uiWidth = desc.Width;
    m_uiHeight = desc.Height;
    m_ePool = desc.Pool;
    m_eFormat = desc.Format;
    m_bLoaded = true;
    return S_OK;
}

// The pointer is stored as given, so this object releases it on Unload or destruction.
void CubeTexture::Take(IDirect3DCubeTexture9* texture) {
    Unload();
    m_pTexture = texture;
    m_bLoaded = true;
}

void PreloadTexture(ITexture* texture) {
    if (!texture->IsLoaded()) texture->Load();
    Core& core = *Core::Instance();
    if (core.m_pDevice == nullptr) return;
    // A frame is begun only when none is open and is then ended again. Inside an open scene, the
    // caller's frame is left running.
    const bool begun = !core.m_bInScene;
    if (begun) core.KWBeginRender(false);
    // Shaders are cleared so the fixed-function pipeline draws with the FVF set below.
    core.KWSetVertexShader(nullptr);
    core.KWSetPixelShader(nullptr);
    core.SetTexture(0, texture->GetD3DTexture());
    // The flags must match Vertex's layout in order: three position floats, one colour DWORD, one
    // UV pair.
    core.SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // The three corners share one point: the triangle covers no pixel, so
    // nothing reaches the picture or the depth buffer inside a frame, while
    // the texture is still read by the draw.
    struct Vertex {
        float x, y, z;
        DWORD colour;
        float u, v;
    };
    const Vertex corners[3] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 1}};
    // A triangle strip of one primitive reads exactly the three corners.
    core.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 1, corners, sizeof(Vertex));
    if (begun) core.EndRender(nullptr, false);
}

namespace {

// A texture's level 0 read as A8R8G8B8 whatever its format, through a
// converted copy.
struct Pixels {
    UINT width = 0;
    UINT height = 0;
    std::vector<DWORD> values;

    // Coordinates past the edge are clamped to the last column or row; for example, x = 300 on a
    // 256-wide image reads column 255.
    DWORD At(UINT x, UINT y) const { return values[size_t{std::min(y, height - 1)} * width + std::min(x, width - 1)]; }
};

void Debug(const CKWString& line) { DebugText(line + CKWString("\r\n")); }

ComHolder<IDirect3DSurface9> LevelOf(ITexture* texture) {
    // Only 2D textures pass the cast; a cube texture, or one without a device texture, throws.
    auto* flat = dynamic_cast<Texture*>(texture);
    IDirect3DSurface9* level = nullptr;
    if (flat == nullptr || flat->GetD3DTexture() == nullptr ||
        FAILED(flat->GetD3DTexture()->GetSurfaceLevel(0, &level)))
        throw CKWException("[vorlak][texture]: Failed to retrieve surface level from texture...");
    return ComHolder<IDirect3DSurface9>(level);
}

// Copies the surface into a new A8R8G8B8 texture of the same size with D3DX_FILTER_NONE, so the
// format converts without resampling. Any failure throws the caller's message.
Pixels ReadPixels(IDirect3DSurface9* level, const char* failure) {
    Pixels pixels;
    D3DSURFACE_DESC desc{};
    IDirect3DTexture9* copy = nullptr;
    IDirect3DSurface9* copyLevel = nullptr;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(level->GetDesc(&desc)))
        copy = Core::Instance()->CreateTexture(desc.Width, desc.Height, 1, D3DFMT_A8R8G8B8);
    const ComHolder<IDirect3DTexture9> ownCopy(copy);
    if (copy == nullptr || FAILED(copy->GetSurfaceLevel(0, &copyLevel))) throw CKWException(failure);
    const ComHolder<IDirect3DSurface9> ownLevel(copyLevel);
    if (FAILED(D3DXLoadSurfaceFromSurface(copyLevel, nullptr, nullptr, level, nullptr, nullptr, D3DX_FILTER_NONE, 0)) ||
        FAILED(copyLevel->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        throw CKWException(failure);
    pixels.width = desc.Width;
    pixels.height = desc.Height;
    pixels.values.resize(size_t{desc.Width} * desc.Height);
    // Rows are copied one at a time because the pitch may exceed width × 4. For example, a
    // 100-wide row of 400 bytes sits in a pitch of 512, and the rest of each row is skipped.
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row =
            reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + size_t{y} * locked.Pitch);
        std::copy(row, row + desc.Width, pixels.values.begin() + size_t{y} * desc.Width);
    }
    copyLevel->UnlockRect();
    return pixels;
}

// Textures made with an origin value are reloaded from their files first.
void Reload(ITexture* texture) {
    // Textures made with an origin are dropped and read from their file. The following Load then
    // returns at once, or loads a texture that was not yet loaded.
    if (texture->m_iOrigin != 0) {
        texture->m_iOrigin = 0;
        texture->Unload();
        texture->Load();
    }
    texture->Load();
}

// The number that names a surface in the debug log.
long long SurfaceNumber(IDirect3DSurface9* surface) {
    // The surface's address as an integer; null gives 0.
    return static_cast<long long>(reinterpret_cast<uintptr_t>(surface));
}

// A colour channel times 255, truncated; a channel outside [0, 1] (or not
// a number) is held to the byte's range.
BYTE Scaled(float channel) {
    // The negated test catches NaN as well as negatives. For example, 0.5 gives 127.5, truncated
    // to 127.
    if (!(channel > 0.0f)) return 0;
    return channel >= 1.0f ? 255 : static_cast<BYTE>(channel * 255.0f);
}

// In an A8R8G8B8 DWORD, shift 24 is alpha, 16 red, 8 green and 0 blue.
BYTE Channel(DWORD pixel, int shift) { return static_cast<BYTE>(pixel >> shift & 0xFF); }

// A map with an origin value is replaced, under its name, by a DXT5 copy
// made from its level 0.
ITexture* Compressed(TextureManager& manager, ITexture* map) {
    // A null map or one with origin 0 comes back unchanged; only level 0 is copied into the DXT5
    // copy.
    if (map == nullptr || map->m_iOrigin == 0) return map;
    auto copy = std::make_unique<Texture>(map->GetName(), D3DFMT_DXT5, map->m_uiWidth, map->m_uiHeight, 0, 3);
    const ComHolder<IDirect3DSurface9> from = LevelOf(map);
    const ComHolder<IDirect3DSurface9> to = LevelOf(copy.get());
    D3DXLoadSurfaceFromSurface(to.get(), nullptr, nullptr, from.get(), nullptr, nullptr, D3DX_DEFAULT, 0);
    // Unregistered, the map is ours again.
    manager.Unregister(map);
    // The map is deleted when this returns, so callers must not use the pointer they passed in
    // afterward; only the returned copy is registered.
    const std::unique_ptr<ITexture> replaced(map);
    manager.Register(copy.get(), false);
    return copy.release();
}

}  // namespace

ITexture* CreateAlphaMap(ITexture* diffuse, ITexture* alpha, const Color& colour) {
    TextureManager& manager = *TextureManager::Instance();
    const CKWString name =
        alpha->GetName() + (diffuse != nullptr ? diffuse->GetName() : CKWString()) + CKWString("_AUTOGENALPHA");
    const CKWString diffuseText = diffuse != nullptr ? diffuse->GetName() : CKWString("<no diffuse>");
    // A map of this name is returned without any pixel being read.
    if (manager.Contains(name)) {
        Debug(CKWString("[vorlak][texture]: Alphamap with diffuse ") + diffuseText + CKWString(" and alpha ") +
              alpha->GetName() + CKWString(" has already been created. Fetching tex again."));
        return Compressed(manager, static_cast<ITexture*>(manager.Get(name)));
    }

    // A failing alpha texture throws out of the function, while a failing diffuse texture is only
    // logged and the map is made without it. That changes the size, the colour and the alpha
    // inversion below. diffuseText was taken earlier, so the log still names it.
    Reload(alpha);
    if (diffuse != nullptr) {
        try {
            Reload(diffuse);
        } catch (const CKWException& exception) {
            ErrorLine(exception.GetMessage());
            diffuse = nullptr;
        }
    }
    Debug(CKWString("[vorlak][texture]: Trying to create alphamap with diffuse ") + diffuseText +
          CKWString(" and alphamap ") + alpha->GetName());

    const ITexture& sized = diffuse != nullptr ? *diffuse : *alpha;
    auto result = std::make_unique<Texture>(name, D3DFMT_A8R8G8B8, sized.m_uiWidth, sized.m_uiHeight, 1, 0);
    // When both arguments are one texture, colour comes from the colour parameter and that texture
    // is read only once, as alpha.
    const bool shared = diffuse == alpha;
    const ComHolder<IDirect3DSurface9> alphaLevel = LevelOf(alpha);
    const ComHolder<IDirect3DSurface9> diffuseLevel = diffuse != nullptr && !shared ? LevelOf(diffuse) : nullptr;
    const ComHolder<IDirect3DSurface9> resultLevel = LevelOf(result.get());
    Debug("[vorlak][texture]: Got all surface levels.");

    // Both sources are read through a conversion to A8R8G8B8, so every
    // format and pitch reads alike.
    const Pixels alphaPixels =
        ReadPixels(alphaLevel.get(), "[vorlak][texture]: Failed to lock src rect of alpha texture...");
    const Pixels diffusePixels =
        diffuseLevel ? ReadPixels(diffuseLevel.get(), "[vorlak][texture]: Failed to lock dst rect of alpha texture...")
                     : Pixels{};
    D3DSURFACE_DESC resultDesc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(resultLevel->GetDesc(&resultDesc)) || FAILED(resultLevel->LockRect(&locked, nullptr, 0)))
        throw CKWException("[vorlak][texture]: Failed to lock rect of created result texture (CreateAlphaMap)...");
    Debug("[vorlak][texture]: Locked all textures.");

    float stepw = 1.0f, steph = 1.0f;
    if (diffuse != nullptr) {
        // The alpha texture is stretched to the result's size by nearest sampling. For example,
        // alpha 128 wide and result 512 wide give stepw 0.25, so each alpha texel fills four
        // columns. Without a diffuse texture the result has the alpha's size and both steps stay
        // 1.
        stepw = static_cast<float>(alphaPixels.width) / static_cast<float>(resultDesc.Width);
        steph = static_cast<float>(alphaPixels.height) / static_cast<float>(resultDesc.Height);
    }
    Debug("[vorlak][texture]: Fetched FB ptrs.");
    Debug(CKWString("[vorlak][texture]: stepw=") + CKWString(KWToString<float>(stepw)) + CKWString(", steph=") +
          CKWString(KWToString<float>(steph)));
    Debug(CKWString("[vorlak][texture]: alphawidth=") + Decimal(alphaPixels.width) + CKWString(", alphaheight=") +
          Decimal(alphaPixels.height));
    if (diffuse != nullptr)
        Debug(CKWString("[vorlak][texture]: diffusewidth=") + Decimal(resultDesc.Width) +
              CKWString(", diffuseheight=") + Decimal(resultDesc.Height));

    // Textures stored with colour channels give their grey as the alpha
    // sample; alpha-only ones their alpha. Without a diffuse texture the
    // colour is the alpha texture's first pixel for 32-bit textures, else 0.
    const D3DFORMAT alphaFormat = alpha->m_eFormat;
    // For example, a converted sample 0xFF336699 has blue 153, green 102 and red 51, so its grey
    // alpha is (153 + 102 + 51) / 3 = 102.
    const bool alphaOnly = alphaFormat == D3DFMT_A8;
    const bool wide = alphaFormat == D3DFMT_R8G8B8 || alphaFormat == D3DFMT_A8R8G8B8 || alphaFormat == D3DFMT_X8R8G8B8;
    // For a shared texture, colour (1, 0.5, 0) scales to 255, 127 and 0, giving 0x00FF7F00.
    const DWORD fixedColour = shared ? DWORD{Scaled(colour.r)} << 16 | DWORD{Scaled(colour.g)} << 8 | Scaled(colour.b)
                              : wide ? alphaPixels.At(0, 0) & 0x00FFFFFF
                                     : 0;
    float fy = 0.0f;
    for (UINT y = 0; y < resultDesc.Height; ++y, fy += steph) {
        auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + size_t{y} * locked.Pitch);
        float fx = 0.0f;
        for (UINT x = 0; x < resultDesc.Width; ++x, fx += stepw) {
            const DWORD sample = alphaPixels.At(static_cast<UINT>(fx), static_cast<UINT>(fy));
            const BYTE a =
                alphaOnly
                    ? Channel(sample, 24)
                    : static_cast<BYTE>(
                          (static_cast<float>(Channel(sample, 0)) + Channel(sample, 8) + Channel(sample, 16)) / 3.0f);
            // Without a diffuse texture the alpha is inverted: a grey of 102 becomes alpha 153.
            if (diffuse == nullptr)
                row[x] = fixedColour | DWORD{static_cast<BYTE>(255 - a)} << 24;
            else
                row[x] = (shared ? fixedColour : diffusePixels.At(x, y) & 0x00FFFFFF) | DWORD{a} << 24;
        }
    }

    Debug("[vorlak][texture]: Applied alpha, trying to unlock and release.");
    IDirect3DSurface9* diffuseSurface = shared ? alphaLevel.get() : diffuseLevel.get();
    Debug(CKWString("[vorlak][texture]: img = ") +
          Decimal(SurfaceNumber(diffuse != nullptr ? diffuseSurface : nullptr)) + CKWString(", alpha = ") +
          Decimal(SurfaceNumber(alphaLevel.get())));
    // Alpha and diffuse are unloaded after the copy, so their next use must load them again. When
    // both are one texture, the second Unload finds a null pointer and does nothing.
    resultLevel->UnlockRect();
    alpha->Unload();
    if (diffuse != nullptr) diffuse->Unload();

    ITexture* made = result.release();
    // The texture goes to the manager's registration. It was made with origin 0, so Compressed
    // returns it unchanged.
    manager.Register(made, false);
    return Compressed(manager, made);
}

namespace {

// Called by D3DXFillCubeTexture with each texel's direction; components map from -1..1 to 0..1.
// For example, direction (0, 0, 2) has length 2 and gives (0.5, 0.5, 1, 1). A zero direction gives
// grey (0.5, 0.5, 0.5).
void FillWithNormal(D3DXVECTOR4* out, const D3DXVECTOR3* direction, const D3DXVECTOR3*, void*) {
    const float length =
        std::sqrt(direction->x * direction->x + direction->y * direction->y + direction->z * direction->z);
    const float scale = length != 0.0f ? 1.0f / length : 0.0f;
    *out = D3DXVECTOR4(0.5f * direction->x * scale + 0.5f, 0.5f * direction->y * scale + 0.5f,
                       0.5f * direction->z * scale + 0.5f, 1.0f);
}

}  // namespace

void MakeNormalizationCubeMap(CubeTexture* cube) {
    IDirect3DCubeTexture9* made = nullptr;
    // The device is tested first, so the creation call is never made on a null device.
    if (Device() == nullptr ||
        FAILED(Device()->CreateCubeTexture(256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made, nullptr)))
        throw CKWException("[vorlak][texture]: Cubemap creation failed (MakeNormalizationCubeMap(..)).");
    D3DXFillCubeTexture(made, &FillWithNormal, nullptr);
    cube->Take(made);
}

}  // namespace vorlak
