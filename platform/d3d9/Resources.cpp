/*
 * Implements the resource objects: surfaces, volumes, the three texture kinds, vertex and index
 * buffers, vertex declarations and shaders. Each public method runs its body through Core().Call
 * with its name and arguments, and reports bad input through Core().Refuse with a Refusal.
 * TextureStorage keeps a CPU copy of each level outside D3DPOOL_DEFAULT. A lock hands out a
 * pointer into that copy, and the unlock traces the locked rows and uploads them to the back end
 * unless the lock was read-only. BufferStorage works the same way for buffers, with a stack of
 * open locks, and level surfaces and volumes share the reference count of their texture.
 */
#include "d3d9/Resources.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace plat::d3d9 {
namespace {

// Compressed levels lock whole blocks: edges on multiples of 4 or on the
// level's edge.
bool BlockAligned(const D3DBOX& box, const D3DBOX& level) {
    // For example, in a 6×6 level a box from 4 to 6 passes because 6 is the edge, while one from 2
    // to 6 fails.
    const auto aligned = [](UINT value, UINT edge) { return value % 4 == 0 || value == edge; };
    return box.Left % 4 == 0 && box.Top % 4 == 0 && aligned(box.Right, level.Right) &&
           aligned(box.Bottom, level.Bottom);
}

// A box with texels in it, inside a level's box.
bool BoxInside(const D3DBOX& box, const D3DBOX& level) {
    // Each side must be non-empty. The level box starts at 0, so only the far edges need checking
    // against it.
    return box.Left < box.Right && box.Top < box.Bottom && box.Front < box.Back && box.Right <= level.Right &&
           box.Bottom <= level.Bottom && box.Back <= level.Back;
}

}  // namespace

// Surface

Surface::Surface(std::shared_ptr<DeviceCore> core, const D3DSURFACE_DESC& desc, std::unique_ptr<GpuObject> storage)
    : Resource(std::move(core)), m_desc(desc), m_storage(std::move(storage)) {}

// A texture level holds no storage or count of its own. It points at its texture's storage and at
// the object whose count it shares.
Surface::Surface(std::shared_ptr<DeviceCore> core, TextureStorage& container, IUnknown& counted, UINT face, UINT level,
                 const D3DSURFACE_DESC& desc)
    : Resource(std::move(core)),
      m_desc(desc),
      m_container(&container),
      m_counted(&counted),
      m_face(face),
      m_level(level) {}

Surface::~Surface() = default;

// A level surface counts on its texture, so a reference taken through GetSurfaceLevel keeps the
// whole texture alive, and releasing it releases the texture.
ULONG Surface::AddRef() { return m_counted != nullptr ? m_counted->AddRef() : Object::AddRef(); }

ULONG Surface::Release() { return m_counted != nullptr ? m_counted->Release() : Object::Release(); }

// A level draws on its texture's GPU object, and a standalone surface on its own.
GpuObject* Surface::Storage() const { return m_container != nullptr ? m_container->Gpu() : m_storage.get(); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    return Core().Call(
        "GetDesc",
        [&] {
            if (desc == nullptr) return Core().Refuse("IDirect3DSurface9::GetDesc", Refusal::MissingPointer);
            *desc = m_desc;
            return D3D_OK;
        },
        this);
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return Core().Call(
        "LockRect",
        [&] {
            // Only texture levels have a CPU copy to lock, so a standalone surface is refused.
            if (m_container == nullptr)
                return Core().Refuse("IDirect3DSurface9::LockRect", Refusal::NotLockable);
            // Forwards with the interface's method name so that a refusal names the method the
            // caller used.
            return m_container->Lock("IDirect3DSurface9::LockRect", m_face, m_level, locked, rect, flags);
        },
        this, rect, flags);
}

HRESULT Surface::UnlockRect() {
    return Core().Call(
        "UnlockRect",
        [&] {
            // Nothing can be locked on a standalone surface, so any unlock is one without a lock.
            if (m_container == nullptr)
                return Core().Refuse("IDirect3DSurface9::UnlockRect", Refusal::NotLocked);
            return m_container->Unlock("IDirect3DSurface9::UnlockRect", m_face, m_level);
        },
        this);
}

// Volume

Volume::Volume(std::shared_ptr<DeviceCore> core, TextureStorage& container, IUnknown& counted, UINT level)
    : Resource(std::move(core)), m_container(container), m_counted(counted), m_level(level) {}

HRESULT Volume::GetDesc(D3DVOLUME_DESC* desc) {
    return Core().Call(
        "GetDesc",
        [&] {
            // Volumes exist only as levels of a volume texture, so the description comes from the
            // container.
            if (desc == nullptr) return Core().Refuse("IDirect3DVolume9::GetDesc", Refusal::MissingPointer);
            *desc = m_container.VolumeDesc(m_level);
            return D3D_OK;
        },
        this);
}

HRESULT Volume::LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    // Volume textures have a single face, index 0.
    return Core().Call(
        "LockBox", [&] { return m_container.LockBox("IDirect3DVolume9::LockBox", 0, m_level, locked, box, flags); },
        this, box, flags);
}

HRESULT Volume::UnlockBox() {
    return Core().Call(
        "UnlockBox", [&] { return m_container.Unlock("IDirect3DVolume9::UnlockBox", 0, m_level); }, this);
}

// TextureStorage

TextureStorage::TextureStorage(DeviceCore& core, const TextureDesc& desc)
    : m_core(core), m_desc(desc), m_format(*FindFormat(desc.format)), m_gpu(core.GetBackend().CreateTexture(desc)) {}

// Runs in the derived texture constructors, once the core and the counted object exist. Counted
// becomes the reference count that every level object forwards to.
void TextureStorage::MakeLevels(std::shared_ptr<DeviceCore> core, IUnknown& counted) {
    // One entry for each face of each level.
    m_levels.resize(size_t{m_desc.Faces()} * m_desc.levels);
    // D3DPOOL_DEFAULT levels get no CPU copy, and LockBox refuses them as not lockable.
    const bool cpuCopy = m_desc.pool != D3DPOOL_DEFAULT;
    for (UINT face = 0; face < m_desc.Faces(); ++face)
        for (UINT level = 0; level < m_desc.levels; ++level) {
            LevelData& data = At(face, level);
            // Covers the whole level, all slices, zeroed: a 64×64 A8R8G8B8 texture at level 0
            // takes 256 × 64 = 16384 bytes.
            if (cpuCopy) data.memory.assign(SlicePitch(level) * LevelBox(level).Back, 0);
            // Volume textures get Volume levels and the others get Surface levels; both forward to
            // this storage.
            if (m_desc.type == D3DRTYPE_VOLUMETEXTURE)
                data.volume = std::make_unique<Volume>(core, *this, counted, level);
            else
                data.surface = std::make_unique<Surface>(core, *this, counted, face, level, LevelDesc(level));
        }
}

D3DBOX TextureStorage::LevelBox(UINT level) const {
    // The box starts at 0, and each extent halves per level but never drops below 1.
    return {0, 0, LevelExtent(m_desc.width, level), LevelExtent(m_desc.height, level),
            0, LevelExtent(m_desc.depth, level)};
}

D3DSURFACE_DESC TextureStorage::LevelDesc(UINT level) const {
    const D3DBOX extent = LevelBox(level);
    // Level surfaces are never multisampled, with quality 0.
    return {m_desc.format, D3DRTYPE_SURFACE, m_desc.usage, m_desc.pool, D3DMULTISAMPLE_NONE, 0, extent.Right,
            extent.Bottom};
}

D3DVOLUME_DESC TextureStorage::VolumeDesc(UINT level) const {
    const D3DBOX extent = LevelBox(level);
    return {m_desc.format, D3DRTYPE_VOLUME, m_desc.usage, m_desc.pool, extent.Right, extent.Bottom, extent.Back};
}

// Bytes between rows of the whole level, counted in block rows for compressed formats.
UINT TextureStorage::LevelPitch(UINT level) const { return RowPitch(m_format, LevelExtent(m_desc.width, level)); }

size_t TextureStorage::SlicePitch(UINT level) const {
    return LevelBytes(m_format, LevelExtent(m_desc.width, level), LevelExtent(m_desc.height, level));
}

// Skips whole slices before Front, then adds the row and column within the slice. A box at Front 2
// of a level with 4096-byte slices starts 8192 bytes in, plus its offset within the slice.
size_t TextureStorage::BoxOffset(UINT level, const D3DBOX& box) const {
    return box.Front * SlicePitch(level) + PixelOffset(m_format, LevelExtent(m_desc.width, level), box.Left, box.Top);
}

HRESULT TextureStorage::Lock(const char* method, UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                             DWORD flags) {
    // A rectangle is a box one slice deep; a negative edge lies far outside.
    D3DBOX box{};
    // For example, left = -1 becomes 4294967295, which fails the left < right and right edge tests
    // of BoxInside.
    if (rect != nullptr)
        box = {static_cast<UINT>(rect->left), static_cast<UINT>(rect->top), static_cast<UINT>(rect->right),
               static_cast<UINT>(rect->bottom), 0, 1};
    D3DLOCKED_BOX lockedBox{};
    // A null locked is passed on as null so that LockBox refuses it. A null rect locks the whole
    // level.
    const HRESULT result =
        LockBox(method, face, level, locked != nullptr ? &lockedBox : nullptr, rect != nullptr ? &box : nullptr, flags);
    // Written only on success, so a refusal leaves the caller's struct as it was.
    if (SUCCEEDED(result)) *locked = {lockedBox.RowPitch, lockedBox.pBits};
    return result;
}

HRESULT TextureStorage::LockBox(const char* method, UINT face, UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                                DWORD flags) {
    // A null output is refused as LevelOutOfRange as well.
    if (!ValidLevel(face, level) || locked == nullptr) return m_core.Refuse(method, Refusal::LevelOutOfRange);
    if (m_desc.pool == D3DPOOL_DEFAULT)
        return m_core.Refuse(method, Refusal::NotLockable);
    LevelData& data = At(face, level);
    // One lock at a time per level; a second lock must wait for Unlock.
    if (data.locked) return m_core.Refuse(method, Refusal::AlreadyLocked);
    const D3DBOX whole = LevelBox(level);
    const D3DBOX area = box != nullptr ? *box : whole;
    // Compressed levels must also lock whole blocks. The refusal names a box for volume textures
    // and a rectangle for the others.
    if (!BoxInside(area, whole) || (m_format.compressed && !BlockAligned(area, whole)))
        return m_core.Refuse(method, m_desc.type == D3DRTYPE_VOLUMETEXTURE ? Refusal::BoxOutsideVolume
                                                                             : Refusal::RectangleOutsideSurface);
    // Box and flags are kept for Unlock, which traces and uploads exactly this area.
    data.locked = true;
    data.lockedBox = area;
    data.lockFlags = flags;
    // Pitches are those of the whole level, so the caller steps from pBits to the next row of the
    // box by the level's row pitch.
    locked->RowPitch = static_cast<int>(LevelPitch(level));
    locked->SlicePitch = static_cast<int>(SlicePitch(level));
    locked->pBits = data.memory.data() + BoxOffset(level, area);
    return D3D_OK;
}

HRESULT TextureStorage::Unlock(const char* method, UINT face, UINT level) {
    if (!ValidLevel(face, level)) return m_core.Refuse(method, Refusal::LevelOutOfRange);
    LevelData& data = At(face, level);
    // Cleared first: from here on the method only reads the saved box and always returns D3D_OK.
    if (!data.locked) return m_core.Refuse(method, Refusal::NotLocked);
    data.locked = false;
    const D3DBOX& area = data.lockedBox;
    const UINT rowPitch = LevelPitch(level);
    const size_t slicePitch = SlicePitch(level);
    const BYTE* first = data.memory.data() + BoxOffset(level, area);
    // Traces only the locked bytes of each row, not the rest of the level's pitch. A 2D level has
    // one slice.
    if (m_core.Tracing()) {
        const UINT rowBytes = RowPitch(m_format, area.Right - area.Left);
        for (UINT slice = 0; slice < area.Back - area.Front; ++slice)
            for (UINT row = 0; row < RowCount(m_format, area.Bottom - area.Top); ++row)
                m_core.TraceData(first + slice * slicePitch + size_t{row} * rowPitch, rowBytes);
    }
    // Read-only locks skip the upload, and so do textures without a GPU object. The upload gets
    // the box's first byte and the whole level's pitches.
    if ((data.lockFlags & D3DLOCK_READONLY) == 0 && m_gpu != nullptr)
        m_core.GetBackend().UploadTexture(*m_gpu, m_desc, face, level, area, first, rowPitch,
                                          static_cast<UINT>(slicePitch));
    return D3D_OK;
}

// The type picks which derived class to cast from, so the texture must be one of this front end's.
// A null texture gives null.
TextureStorage* StorageOf(IDirect3DBaseTexture9* texture) {
    if (texture == nullptr) return nullptr;
    switch (texture->GetType()) {
        case D3DRTYPE_CUBETEXTURE: return static_cast<CubeTexture*>(texture);
        case D3DRTYPE_VOLUMETEXTURE: return static_cast<VolumeTexture*>(texture);
        // Textures of any other reported type are cast as Texture.
        default: return static_cast<Texture*>(texture);
    }
}

// Texture

Texture::Texture(std::shared_ptr<DeviceCore> core, const TextureDesc& desc)
    : Resource(core), TextureStorage(*core, desc) {
    // The initialiser copies the core into Resource instead of moving it, because it is still
    // needed for TextureStorage and here. Levels use this texture as their counted object.
    MakeLevels(core, *this);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return Core().Call(
        "GetLevelDesc",
        [&] {
            // A null desc is refused as LevelOutOfRange, the same as a bad level.
            if (!ValidLevel(0, level) || desc == nullptr)
                return Core().Refuse("IDirect3DTexture9::GetLevelDesc", Refusal::LevelOutOfRange);
            *desc = LevelDesc(level);
            return D3D_OK;
        },
        this, level);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    return Core().Call(
        "GetSurfaceLevel",
        [&] {
            // A null out pointer is refused as LevelOutOfRange. The AddRef on the surface handed
            // out adds to this texture's count.
            if (!ValidLevel(0, level) || surface == nullptr)
                return Core().Refuse("IDirect3DTexture9::GetSurfaceLevel", Refusal::LevelOutOfRange);
            *surface = &LevelSurface(0, level);
            (*surface)->AddRef();
            Core().TraceObject(*surface);
            return D3D_OK;
        },
        this, level);
}

// Plain textures have a single face, index 0.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return Core().Call(
        "LockRect", [&] { return Lock("IDirect3DTexture9::LockRect", 0, level, locked, rect, flags); }, this, level,
        rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    return Core().Call("UnlockRect", [&] { return Unlock("IDirect3DTexture9::UnlockRect", 0, level); }, this, level);
}

// CubeTexture

CubeTexture::CubeTexture(std::shared_ptr<DeviceCore> core, const TextureDesc& desc)
    : Resource(core), TextureStorage(*core, desc) {
    MakeLevels(core, *this);
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return Core().Call(
        "GetLevelDesc",
        [&] {
            if (!ValidLevel(0, level) || desc == nullptr)
                return Core().Refuse("IDirect3DCubeTexture9::GetLevelDesc", Refusal::LevelOutOfRange);
            *desc = LevelDesc(level);
            return D3D_OK;
        },
        this, level);
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
    return Core().Call(
        "GetCubeMapSurface",
        [&] {
            // The D3DCUBEMAP_FACES value serves directly as the face index.
            if (!ValidLevel(face, level) || surface == nullptr)
                return Core().Refuse("IDirect3DCubeTexture9::GetCubeMapSurface", Refusal::LevelOutOfRange);
            *surface = &LevelSurface(face, level);
            (*surface)->AddRef();
            Core().TraceObject(*surface);
            return D3D_OK;
        },
        this, face, level);
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
    return Core().Call(
        "LockRect", [&] { return Lock("IDirect3DCubeTexture9::LockRect", face, level, locked, rect, flags); }, this,
        face, level, rect, flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    return Core().Call(
        "UnlockRect", [&] { return Unlock("IDirect3DCubeTexture9::UnlockRect", face, level); }, this, face, level);
}

// VolumeTexture

VolumeTexture::VolumeTexture(std::shared_ptr<DeviceCore> core, const TextureDesc& desc)
    : Resource(core), TextureStorage(*core, desc) {
    MakeLevels(core, *this);
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
    return Core().Call(
        "GetLevelDesc",
        [&] {
            if (!ValidLevel(0, level) || desc == nullptr)
                return Core().Refuse("IDirect3DVolumeTexture9::GetLevelDesc", Refusal::LevelOutOfRange);
            *desc = VolumeDesc(level);
            return D3D_OK;
        },
        this, level);
}

HRESULT VolumeTexture::GetVolumeLevel(UINT level, IDirect3DVolume9** volume) {
    return Core().Call(
        "GetVolumeLevel",
        [&] {
            if (!ValidLevel(0, level) || volume == nullptr)
                return Core().Refuse("IDirect3DVolumeTexture9::GetVolumeLevel", Refusal::LevelOutOfRange);
            *volume = &LevelVolume(level);
            (*volume)->AddRef();
            Core().TraceObject(*volume);
            return D3D_OK;
        },
        this, level);
}

// Qualified because this class's own LockBox hides TextureStorage::LockBox.
HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    return Core().Call(
        "LockBox",
        [&] { return TextureStorage::LockBox("IDirect3DVolumeTexture9::LockBox", 0, level, locked, box, flags); },
        this, level, box, flags);
}

HRESULT VolumeTexture::UnlockBox(UINT level) {
    return Core().Call(
        "UnlockBox", [&] { return Unlock("IDirect3DVolumeTexture9::UnlockBox", 0, level); }, this, level);
}

// BufferStorage

void BufferStorage::FreeMemory::operator()(BYTE* memory) const { std::free(memory); }

// calloc zero-fills the CPU copy, so a fresh buffer reads as zeros. The back end's buffer is made
// in the same initialiser.
BufferStorage::BufferStorage(DeviceCore& core, UINT size, DWORD usage, D3DPOOL pool)
    : m_core(core),
      m_usage(usage),
      m_pool(pool),
      m_size(size),
      m_memory(static_cast<BYTE*>(std::calloc(size, 1))),
      m_gpu(core.GetBackend().CreateBuffer(size, usage)) {
    // An allocation failure becomes std::bad_alloc, as it would from new.
    if (!m_memory) throw std::bad_alloc();
}

HRESULT BufferStorage::Lock(const char* method, UINT offset, UINT size, void** data, DWORD flags) {
    if (data == nullptr) return m_core.Refuse(method, Refusal::MissingPointer);
    // Checked without adding offset and size, which could wrap. With Size 100, offset 90 and size
    // 20 the lock is refused because 20 > 10.
    if (offset > Size() || size > Size() - offset)
        return m_core.Refuse(method, Refusal::LockOutsideBuffer,
                             "range " + std::to_string(offset) + "+" + std::to_string(size) + " past the end");
    // Size 0 locks to the end: offset 40 of 100 gives 60 bytes.
    if (size == 0) size = Size() - offset;
    // Locks stack, and each Unlock closes the newest.
    m_locks.push_back({offset, size, flags});
    *data = m_memory.get() + offset;
    return D3D_OK;
}

HRESULT BufferStorage::Unlock(const char* method) {
    if (m_locks.empty()) return m_core.Refuse(method, Refusal::NotLocked);
    // Last in, first out: the saved range, not the caller, decides what is traced and uploaded.
    const LockedRange range = m_locks.back();
    m_locks.pop_back();
    const BYTE* first = m_memory.get() + range.offset;
    m_core.TraceData(first, range.size);
    if ((range.flags & D3DLOCK_READONLY) == 0 && m_gpu != nullptr) {
        // A DISCARD lock over the whole buffer lets the back end replace it instead of updating
        // part of it. Lock(0, 0, DISCARD) sets size to Size, so it qualifies.
        const bool whole = (range.flags & D3DLOCK_DISCARD) != 0 && range.size == Size();
        m_core.GetBackend().UploadBuffer(*m_gpu, range.offset, range.size, first, whole);
    }
    return D3D_OK;
}

// VertexBuffer

VertexBuffer::VertexBuffer(std::shared_ptr<DeviceCore> core, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Resource(core), BufferStorage(*core, size, usage, pool), m_fvf(fvf) {}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return Core().Call(
        "Lock", [&] { return BufferStorage::Lock("IDirect3DVertexBuffer9::Lock", offset, size, data, flags); }, this,
        offset, size, flags);
}

HRESULT VertexBuffer::Unlock() {
    return Core().Call("Unlock", [&] { return BufferStorage::Unlock("IDirect3DVertexBuffer9::Unlock"); }, this);
}

// Vertex buffers report D3DFMT_VERTEXDATA and the FVF they were made with.
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    return Core().Call(
        "GetDesc",
        [&] {
            if (desc == nullptr)
                return Core().Refuse("IDirect3DVertexBuffer9::GetDesc", Refusal::MissingPointer);
            *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, Usage(), Pool(), Size(), m_fvf};
            return D3D_OK;
        },
        this);
}

// IndexBuffer

IndexBuffer::IndexBuffer(std::shared_ptr<DeviceCore> core, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Resource(core), BufferStorage(*core, size, usage, pool), m_format(format) {}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return Core().Call(
        "Lock", [&] { return BufferStorage::Lock("IDirect3DIndexBuffer9::Lock", offset, size, data, flags); }, this,
        offset, size, flags);
}

HRESULT IndexBuffer::Unlock() {
    return Core().Call("Unlock", [&] { return BufferStorage::Unlock("IDirect3DIndexBuffer9::Unlock"); }, this);
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    return Core().Call(
        "GetDesc",
        [&] {
            if (desc == nullptr)
                return Core().Refuse("IDirect3DIndexBuffer9::GetDesc", Refusal::MissingPointer);
            *desc = {m_format, D3DRTYPE_INDEXBUFFER, Usage(), Pool(), Size()};
            return D3D_OK;
        },
        this);
}

// VertexDeclaration

VertexDeclaration::VertexDeclaration(std::shared_ptr<DeviceCore> core, std::vector<D3DVERTEXELEMENT9> elements)
    : Object(core), m_elements(std::move(elements)), m_gpu(core->GetBackend().CreateLayout(m_elements)) {}

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    return Core().Call(
        "GetDeclaration",
        [&] {
            // One more than stored, for the D3DDECL_END terminator: three elements need room for
            // four.
            const UINT needed = static_cast<UINT>(m_elements.size() + 1);
            if (count == nullptr)
                return Core().Refuse("IDirect3DVertexDeclaration9::GetDeclaration", Refusal::MissingPointer);
            // A null array only asks for the count.
            if (elements != nullptr) {
                if (*count < needed)
                    return Core().Refuse("IDirect3DVertexDeclaration9::GetDeclaration", Refusal::ArrayTooSmall);
                std::copy(m_elements.begin(), m_elements.end(), elements);
                elements[needed - 1] = D3DDECL_END();
            }
            *count = needed;
            return D3D_OK;
        },
        this);
}

// Shaders

ShaderStorage::ShaderStorage(const DWORD* blob, ShaderDesc desc, std::unique_ptr<GpuObject> gpu)
    : m_blob(reinterpret_cast<const BYTE*>(blob), reinterpret_cast<const BYTE*>(blob) + ShaderBlobBytes(blob)),
      m_desc(std::move(desc)),
      m_gpu(std::move(gpu)) {}

// A null data only reports the blob size. A null size or a too-small buffer returns
// D3DERR_INVALIDCALL directly, without a Refusal.
HRESULT ShaderStorage::CopyFunction(void* data, UINT* size) const {
    if (size == nullptr) return D3DERR_INVALIDCALL;
    if (data != nullptr) {
        if (*size < m_blob.size()) return D3DERR_INVALIDCALL;
        std::memcpy(data, m_blob.data(), m_blob.size());
    }
    *size = static_cast<UINT>(m_blob.size());
    return D3D_OK;
}

VertexShader::VertexShader(std::shared_ptr<DeviceCore> core, const DWORD* blob, ShaderDesc desc,
                           std::unique_ptr<GpuObject> gpu)
    : Object(std::move(core)), ShaderStorage(blob, std::move(desc), std::move(gpu)) {}

// Both shader kinds share CopyFunction from ShaderStorage.
HRESULT VertexShader::GetFunction(void* data, UINT* size) {
    return Core().Call("GetFunction", [&] { return CopyFunction(data, size); }, this);
}

PixelShader::PixelShader(std::shared_ptr<DeviceCore> core, const DWORD* blob, ShaderDesc desc,
                         std::unique_ptr<GpuObject> gpu)
    : Object(std::move(core)), ShaderStorage(blob, std::move(desc), std::move(gpu)) {}

HRESULT PixelShader::GetFunction(void* data, UINT* size) {
    return Core().Call("GetFunction", [&] { return CopyFunction(data, size); }, this);
}

}  // namespace plat::d3d9
