#pragma once

#include <memory>
#include <string>
#include <vector>

#include "d3d9/Backend.h"
#include "d3d9/Formats.h"
#include "d3d9/Object.h"
#include "d3d9/ShaderBlob.h"
#include "d3d9/d3d9.h"

// The device's objects as the front end keeps them: descriptions, the CPU
// copies that locks point into, lock state, and the back end's storage.
namespace plat::d3d9 {

class TextureStorage;

// A surface of its own (back buffer, depth-stencil surface) or a level of a
// texture, which shares the texture's reference count.
class Surface final : public Resource<IDirect3DSurface9> {
public:
    Surface(std::shared_ptr<DeviceCore> core, const D3DSURFACE_DESC& desc, std::unique_ptr<GpuObject> storage);
    Surface(std::shared_ptr<DeviceCore> core, TextureStorage& container, IUnknown& counted, UINT face, UINT level,
            const D3DSURFACE_DESC& desc);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& Desc() const { return m_desc; }
    bool IsRenderTarget() const { return (m_desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepthStencil() const { return (m_desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    TextureStorage* Container() const { return m_container; }
    UINT Face() const { return m_face; }
    UINT Level() const { return m_level; }
    // The back end's storage: the surface's own, or its texture's.
    GpuObject* Storage() const;

private:
    D3DSURFACE_DESC m_desc;
    std::unique_ptr<GpuObject> m_storage;
    TextureStorage* m_container = nullptr;
    IUnknown* m_counted = nullptr;
    UINT m_face = 0;
    UINT m_level = 0;
};

// A level of a volume texture, which shares the texture's reference count.
class Volume final : public Resource<IDirect3DVolume9> {
public:
    Volume(std::shared_ptr<DeviceCore> core, TextureStorage& container, IUnknown& counted, UINT level);

    ULONG AddRef() override { return m_counted.AddRef(); }
    ULONG Release() override { return m_counted.Release(); }
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox() override;

private:
    TextureStorage& m_container;
    IUnknown& m_counted;
    UINT m_level;
};

// What 2D, cube and volume textures share: levels per face, their CPU
// copies (MANAGED and SYSTEMMEM pools; a volume level's slices one after
// the other) and their lock state.
class TextureStorage {
public:
    const TextureDesc& Desc() const { return m_desc; }
    GpuObject* Gpu() const { return m_gpu.get(); }
    DeviceCore& Owner() const { return m_core; }
    Surface& LevelSurface(UINT face, UINT level) { return *At(face, level).surface; }
    Volume& LevelVolume(UINT level) { return *At(0, level).volume; }
    D3DSURFACE_DESC LevelDesc(UINT level) const;
    D3DVOLUME_DESC VolumeDesc(UINT level) const;
    // Null for DEFAULT-pool textures, which keep no copy.
    BYTE* LevelMemory(UINT face, UINT level) { return At(face, level).memory.data(); }
    UINT LevelPitch(UINT level) const;

    HRESULT Lock(const char* method, UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT LockBox(const char* method, UINT face, UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                    DWORD flags);
    HRESULT Unlock(const char* method, UINT face, UINT level);

protected:
    TextureStorage(DeviceCore& core, const TextureDesc& desc);
    ~TextureStorage() = default;
    // The level surfaces belong to the texture; they are made once it is
    // constructed far enough to be counted.
    void MakeLevels(std::shared_ptr<DeviceCore> core, IUnknown& counted);
    bool ValidLevel(UINT face, UINT level) const { return face < m_desc.Faces() && level < m_desc.levels; }

private:
    struct LevelData {
        std::vector<BYTE> memory;
        // The level's object: a surface of 2D and cube textures, a volume
        // of volume textures.
        std::unique_ptr<Surface> surface;
        std::unique_ptr<Volume> volume;
        bool locked = false;
        D3DBOX lockedBox{};
        DWORD lockFlags = 0;
    };

    // The width, height and depth of a level.
    D3DBOX LevelBox(UINT level) const;
    // Bytes from one slice of a level to the next.
    size_t SlicePitch(UINT level) const;
    // Where a box of a level starts in its CPU copy.
    size_t BoxOffset(UINT level, const D3DBOX& box) const;

    LevelData& At(UINT face, UINT level) { return m_levels[face * m_desc.levels + level]; }
    const LevelData& At(UINT face, UINT level) const { return m_levels[face * m_desc.levels + level]; }

    DeviceCore& m_core;
    TextureDesc m_desc;
    const FormatInfo& m_format;
    std::unique_ptr<GpuObject> m_gpu;
    std::vector<LevelData> m_levels;
};

class Texture final : public Resource<IDirect3DTexture9>, public TextureStorage {
public:
    Texture(std::shared_ptr<DeviceCore> core, const TextureDesc& desc);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return Desc().levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
};

class CubeTexture final : public Resource<IDirect3DCubeTexture9>, public TextureStorage {
public:
    CubeTexture(std::shared_ptr<DeviceCore> core, const TextureDesc& desc);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return Desc().levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
};

class VolumeTexture final : public Resource<IDirect3DVolumeTexture9>, public TextureStorage {
public:
    VolumeTexture(std::shared_ptr<DeviceCore> core, const TextureDesc& desc);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    DWORD GetLevelCount() override { return Desc().levels; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
};

// The storage behind a texture pointer the application handed in.
TextureStorage* StorageOf(IDirect3DBaseTexture9* texture);

// What vertex and index buffers share: the CPU copy every lock points into
// (so write-only buffers read back), and the ranges still to upload.
class BufferStorage {
public:
    UINT Size() const { return m_size; }
    DWORD Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }
    GpuObject* Gpu() const { return m_gpu.get(); }

    HRESULT Lock(const char* method, UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock(const char* method);

protected:
    BufferStorage(DeviceCore& core, UINT size, DWORD usage, D3DPOOL pool);
    ~BufferStorage() = default;

private:
    struct LockedRange {
        UINT offset;
        UINT size;
        DWORD flags;
    };

    DeviceCore& m_core;
    struct FreeMemory {
        void operator()(BYTE* memory) const;
    };

    DWORD m_usage;
    D3DPOOL m_pool;
    UINT m_size;
    // Zeroed by the system as it is first touched: a buffer is often made
    // far larger than what is ever written to it.
    std::unique_ptr<BYTE, FreeMemory> m_memory;
    std::unique_ptr<GpuObject> m_gpu;
    // Locks nest; each Unlock closes the latest.
    std::vector<LockedRange> m_locks;
};

class VertexBuffer final : public Resource<IDirect3DVertexBuffer9>, public BufferStorage {
public:
    VertexBuffer(std::shared_ptr<DeviceCore> core, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    DWORD m_fvf;
};

class IndexBuffer final : public Resource<IDirect3DIndexBuffer9>, public BufferStorage {
public:
    IndexBuffer(std::shared_ptr<DeviceCore> core, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT Format() const { return m_format; }
    UINT IndexBytes() const { return m_format == D3DFMT_INDEX32 ? 4 : 2; }

private:
    D3DFORMAT m_format;
};

class VertexDeclaration final : public Object<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(std::shared_ptr<DeviceCore> core, std::vector<D3DVERTEXELEMENT9> elements);

    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }
    GpuObject* Gpu() const { return m_gpu.get(); }

private:
    std::vector<D3DVERTEXELEMENT9> m_elements;
    std::unique_ptr<GpuObject> m_gpu;
};

// What vertex and pixel shaders share: the blob, what it says, the back
// end's compiled stage.
class ShaderStorage {
public:
    const ShaderDesc& Desc() const { return m_desc; }
    GpuObject* Gpu() const { return m_gpu.get(); }

protected:
    ShaderStorage(const DWORD* blob, ShaderDesc desc, std::unique_ptr<GpuObject> gpu);
    ~ShaderStorage() = default;
    HRESULT CopyFunction(void* data, UINT* size) const;

private:
    std::vector<BYTE> m_blob;
    ShaderDesc m_desc;
    std::unique_ptr<GpuObject> m_gpu;
};

class VertexShader final : public Object<IDirect3DVertexShader9>, public ShaderStorage {
public:
    VertexShader(std::shared_ptr<DeviceCore> core, const DWORD* blob, ShaderDesc desc, std::unique_ptr<GpuObject> gpu);
    HRESULT GetFunction(void* data, UINT* size) override;
};

class PixelShader final : public Object<IDirect3DPixelShader9>, public ShaderStorage {
public:
    PixelShader(std::shared_ptr<DeviceCore> core, const DWORD* blob, ShaderDesc desc, std::unique_ptr<GpuObject> gpu);
    HRESULT GetFunction(void* data, UINT* size) override;
};

}  // namespace plat::d3d9
