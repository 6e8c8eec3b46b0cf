#pragma once

#include <array>

#include "d3d9/d3d9.h"

// Two sets of eight shared vertex buffers, one buffer per vertex attribute
// (stream): static geometry is appended to the static set once, animated
// geometry reserves a region of the dynamic set and rewrites it each frame.
// A drawing object keeps its base vertex index and binds a whole set with
// one call. Vertices are never given back. Each set has its own capacity and
// doubles it when it runs out, keeping its contents in place.
namespace vorlak {

class Core;

class VertexStreamPool {
public:
    static constexpr UINT kStreams = 8;
    static constexpr UINT kInitialCapacity = 65356;
    // Bytes per vertex: positions, normals, texture coordinates, colours,
    // tangents, binormals, blend weights, blend indices.
    static constexpr std::array<UINT, kStreams> kStrides = {12, 12, 8, 4, 12, 12, 16, 16};

    explicit VertexStreamPool(Core& core) : m_CCore(core) {}
    VertexStreamPool(const VertexStreamPool&) = delete;
    VertexStreamPool& operator=(const VertexStreamPool&) = delete;
    ~VertexStreamPool() { Release(); }

    // The set's eight buffers at its capacity; a buffer the device refuses
    // stays null.
    void CreateBuffers(bool dynamic);
    void Release();
    // Makes the set's buffers and strides the Core's stream sources.
    void BindStreams(bool dynamic);
    // Copies count vertices into the static set and returns their base
    // index. Stream 0 is required, the others may be null; vertexSize
    // receives the bytes per vertex of the present streams. Throws when the
    // set must grow and cannot.
    UINT Append(UINT count, const std::array<const void*, kStreams>& sources, UINT* vertexSize);
    // Reserves count vertices of the dynamic set without writing them; the
    // flags name the streams 1 to 5 the caller uses (for the vertex size).
    UINT Reserve(UINT count, bool normals, bool textureCoordinates, bool colors, bool tangents, bool binormals,
                 UINT* vertexSize);
    bool LockStream(UINT stream, UINT offset, UINT size, void** data, DWORD flags, bool dynamic);
    bool UnlockStream(UINT stream, bool dynamic);
    // Doubles the set's capacity when needed is not below it. On failure
    // the set keeps its buffers and capacity and a CKWException is thrown.
    void Grow(bool dynamic, UINT needed);

    UINT Capacity(bool dynamic) const { return dynamic ? m_uiDynamicCapacity : m_uiStaticCapacity; }

    std::array<IDirect3DVertexBuffer9*, kStreams> m_pStaticBuffers{};
    std::array<IDirect3DVertexBuffer9*, kStreams> m_pDynamicBuffers{};
    UINT m_uiStaticUsed = 0;
    UINT m_uiDynamicUsed = 0;
    UINT m_uiStaticCapacity = kInitialCapacity;
    UINT m_uiDynamicCapacity = kInitialCapacity;

private:
    std::array<IDirect3DVertexBuffer9*, kStreams>& Buffers(bool dynamic) {
        return dynamic ? m_pDynamicBuffers : m_pStaticBuffers;
    }
    HRESULT CreateBuffer(bool dynamic, UINT stream, UINT capacity, IDirect3DVertexBuffer9** buffer);

    Core& m_CCore;
};

}  // namespace vorlak
