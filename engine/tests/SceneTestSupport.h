#pragma once

#include <cstring>
#include <vector>

#include "core/Core.h"
#include "core/VertexStreamPool.h"
#include "d3d9/d3d9.h"

// What a scene handed to the device: count vertices of one of the engine's
// vertex streams from the base vertex on, and the indices of an index
// buffer, read back through read-only locks.

template <class T>
std::vector<T> StreamedVertices(vorlak::Core& core, UINT stream, bool dynamic, UINT base, UINT count) {
    vorlak::VertexStreamPool& pool = core.m_CVertexStreams;
    IDirect3DVertexBuffer9* buffer = (dynamic ? pool.m_pDynamicBuffers : pool.m_pStaticBuffers)[stream];
    const UINT stride = vorlak::VertexStreamPool::kStrides[stream];
    std::vector<T> out(count * stride / sizeof(T));
    void* data = nullptr;
    if (buffer == nullptr || count == 0 || FAILED(buffer->Lock(base * stride, count * stride, &data, D3DLOCK_READONLY)))
        return {};
    std::memcpy(out.data(), data, count * stride);
    buffer->Unlock();
    return out;
}

inline std::vector<WORD> IndicesOf(IDirect3DIndexBuffer9* buffer) {
    D3DINDEXBUFFER_DESC desc{};
    void* data = nullptr;
    if (buffer == nullptr || FAILED(buffer->GetDesc(&desc)) || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return {};
    std::vector<WORD> out(desc.Size / sizeof(WORD));
    std::memcpy(out.data(), data, desc.Size);
    buffer->Unlock();
    return out;
}
