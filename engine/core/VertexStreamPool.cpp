/*
 * Fills, binds and grows the pool's two buffer sets through the Core's device, recording each
 * device result in the Core's last-result field. Append and Reserve hand out vertex ranges and
 * call Grow until the set's capacity covers them. Append then writes each stream through
 * LockStream and UnlockStream. Grow builds a complete new set before swapping it in, and rebinds
 * any stream the Core still has set to an old buffer.
 */
#include "core/VertexStreamPool.h"

#include <climits>
#include <cstring>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "core/EngineLog.h"

namespace vorlak {
namespace {

using Kabelwurm::Data::CKWString;

// Every growth failure ends here, so callers of Append, Reserve and Grow see one CKWException.
[[noreturn]] void GrowthFailed() {
    throw Kabelwurm::Data::CKWException("[vorlak][vertexbuffer]: Growing the vertex streams failed.");
}

// The vertex count a set must hold for count more; a count no set can hold
// fails as growth does.
UINT Needed(UINT used, UINT count) {
    // 16 bytes is the widest stride, so capping the vertex total at UINT_MAX / 16 keeps every
    // stream's byte size within a UINT; e.g. used 65000 and count 536 pass and give 65536.
    if (count > UINT_MAX / VertexStreamPool::kStrides[6] - used) GrowthFailed();
    return used + count;
}

void LockFailed(UINT stream) {
    ErrorLine(CKWString("[vorlak][vertexbuffer]: Locking stream ") + Decimal(stream) + CKWString(" failed."));
}

void UnlockFailed(UINT stream) {
    ErrorLine(CKWString("[vorlak][vertexbuffer]: Unlocking stream ") + Decimal(stream) + CKWString(" failed."));
}

}  // namespace

HRESULT VertexStreamPool::CreateBuffer(bool dynamic, UINT stream, UINT capacity, IDirect3DVertexBuffer9** buffer) {
    const DWORD usage = dynamic ? D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC : D3DUSAGE_WRITEONLY;
    *buffer = nullptr;
    m_CCore.m_hrLastResult =
        m_CCore.m_pDevice->CreateVertexBuffer(kStrides[stream] * capacity, usage, 0, D3DPOOL_DEFAULT, buffer, nullptr);
    // A failed call leaves the out pointer null, so a caller can test the buffer as well as the
    // result.
    if (FAILED(m_CCore.m_hrLastResult)) *buffer = nullptr;
    return m_CCore.m_hrLastResult;
}

void VertexStreamPool::CreateBuffers(bool dynamic) {
    // A buffer the device refuses is not retried; its slot stays null and later locks on that
    // stream fail.
    for (UINT stream = 0; stream < kStreams; ++stream)
        CreateBuffer(dynamic, stream, Capacity(dynamic), &Buffers(dynamic)[stream]);
}

void VertexStreamPool::Release() {
    for (auto* buffers : {&m_pStaticBuffers, &m_pDynamicBuffers})
        for (IDirect3DVertexBuffer9*& buffer : *buffers) {
            if (buffer == nullptr) continue;
            // The Core forgets the buffer before its reference is released, and the slot is nulled
            // so the destructor's call skips it.
            m_CCore.ForgetBuffer(buffer);
            buffer->Release();
            buffer = nullptr;
        }
}

void VertexStreamPool::BindStreams(bool dynamic) {
    for (UINT stream = 0; stream < kStreams; ++stream)
        m_CCore.SetStreamSource(stream, Buffers(dynamic)[stream], kStrides[stream]);
}

UINT VertexStreamPool::Append(UINT count, const std::array<const void*, kStreams>& sources, UINT* vertexSize) {
    // Positions always count; e.g. positions, texture coordinates and colours give 12 + 8 + 4 = 24
    // bytes.
    UINT size = kStrides[0];
    for (UINT stream = 1; stream < kStreams; ++stream)
        if (sources[stream] != nullptr) size += kStrides[stream];
    if (vertexSize != nullptr) *vertexSize = size;
    // Grow doubles once per call, so the loop repeats until the capacity covers needed; e.g. 65356
    // with needed 200000 grows to 130712, then 261424.
    const UINT needed = Needed(m_uiStaticUsed, count);
    while (m_uiStaticCapacity < needed) Grow(false, needed);

    for (UINT stream = 0; stream < kStreams; ++stream) {
        void* data = nullptr;
        // Every stream is locked at the new range, even one without a source; a stream that fails
        // to lock is logged and skipped, and the used count still advances.
        if (!LockStream(stream, m_uiStaticUsed * kStrides[stream], count * kStrides[stream], &data, 0, false))
            continue;
        if (sources[stream] != nullptr) std::memcpy(data, sources[stream], size_t{count} * kStrides[stream]);
        UnlockStream(stream, false);
    }
    const UINT base = m_uiStaticUsed;
    m_uiStaticUsed += count;
    return base;
}

UINT VertexStreamPool::Reserve(UINT count, bool normals, bool textureCoordinates, bool colors, bool tangents,
                               bool binormals, UINT* vertexSize) {
    // Only streams 0 to 5 count toward the size, never blend weights or indices; e.g. positions
    // and normals alone give 24.
    const bool used[] = {true, normals, textureCoordinates, colors, tangents, binormals};
    UINT size = 0;
    for (UINT stream = 0; stream < std::size(used); ++stream)
        if (used[stream]) size += kStrides[stream];
    if (vertexSize != nullptr) *vertexSize = size;
    const UINT needed = Needed(m_uiDynamicUsed, count);
    while (m_uiDynamicCapacity < needed) Grow(true, needed);
    const UINT base = m_uiDynamicUsed;
    m_uiDynamicUsed += count;
    return base;
}

bool VertexStreamPool::LockStream(UINT stream, UINT offset, UINT size, void** data, DWORD flags, bool dynamic) {
    IDirect3DVertexBuffer9* buffer = stream < kStreams ? Buffers(dynamic)[stream] : nullptr;
    // An out-of-range stream or a null buffer is recorded as D3DERR_INVALIDCALL and logged like a
    // failed lock; offset and size 0 lock the whole buffer.
    m_CCore.m_hrLastResult = buffer != nullptr ? buffer->Lock(offset, size, data, flags) : D3DERR_INVALIDCALL;
    if (SUCCEEDED(m_CCore.m_hrLastResult)) return true;
    LockFailed(stream);
    return false;
}

bool VertexStreamPool::UnlockStream(UINT stream, bool dynamic) {
    IDirect3DVertexBuffer9* buffer = stream < kStreams ? Buffers(dynamic)[stream] : nullptr;
    m_CCore.m_hrLastResult = buffer != nullptr ? buffer->Unlock() : D3DERR_INVALIDCALL;
    if (SUCCEEDED(m_CCore.m_hrLastResult)) return true;
    UnlockFailed(stream);
    return false;
}

// All eight new buffers are made and filled before any old one is given
// up, so a failure leaves the set as it was.
void VertexStreamPool::Grow(bool dynamic, UINT needed) {
    UINT& capacity = dynamic ? m_uiDynamicCapacity : m_uiStaticCapacity;
    if (needed < capacity) return;
    const UINT oldCapacity = capacity;
    const UINT newCapacity = oldCapacity * 2;
    std::array<IDirect3DVertexBuffer9*, kStreams>& buffers = Buffers(dynamic);
    std::array<ComHolder<IDirect3DVertexBuffer9>, kStreams> grown;
    // The first test catches a zero capacity and a doubling that wraps; the second keeps the
    // widest stream's new byte size within a UINT.
    if (newCapacity <= oldCapacity || newCapacity > UINT_MAX / kStrides[6]) GrowthFailed();

    for (UINT stream = 0; stream < kStreams; ++stream) {
        IDirect3DVertexBuffer9* created = nullptr;
        if (FAILED(CreateBuffer(dynamic, stream, newCapacity, &created))) GrowthFailed();
        // The new buffers stay in grown, not in the set, until all eight are made and filled.
        grown[stream].reset(created);
        void* target = nullptr;
        m_CCore.m_hrLastResult = created->Lock(0, 0, &target, 0);
        if (FAILED(m_CCore.m_hrLastResult)) {
            ErrorLine("[vorlak][vertexbuffer]: Locking created tmp stream failed.");
            GrowthFailed();
        }
        const size_t oldBytes = size_t{oldCapacity} * kStrides[stream];
        // The whole new buffer is zeroed, then the old contents go to its start, so every base
        // index handed out stays valid.
        std::memset(target, 0, size_t{newCapacity} * kStrides[stream]);
        // A stream with no old buffer has nothing to keep and counts as copied.
        bool copied = buffers[stream] == nullptr;
        void* source = nullptr;
        if (!copied && LockStream(stream, 0, 0, &source, D3DLOCK_READONLY, dynamic)) {
            std::memcpy(target, source, oldBytes);
            UnlockStream(stream, dynamic);
            copied = true;
        }
        created->Unlock();
        if (!copied) GrowthFailed();
    }

    // A stream set to an old buffer is set to its new one.
    for (UINT stream = 0; stream < kStreams; ++stream) {
        IDirect3DVertexBuffer9* old = buffers[stream];
        buffers[stream] = grown[stream].release();
        if (old == nullptr) continue;
        // Whether the old buffer is bound, and at what stride, is read before the Core forgets it,
        // so the new buffer is bound at the same stride.
        const bool bound = m_CCore.m_pCurrentVertexBuffers[stream] == old;
        const UINT stride = m_CCore.m_uiCurrentStrides[stream];
        m_CCore.ForgetBuffer(old);
        if (bound) m_CCore.SetStreamSource(stream, buffers[stream], stride);
        old->Release();
    }
    capacity = newCapacity;
}

}  // namespace vorlak
