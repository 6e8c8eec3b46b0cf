#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ArchiveTestSupport.h"
#include "core/Core.h"
#include "core/VertexStreamPool.h"
#include "d3d9/d3d9.h"
#include "import/SceneImporter.h"
#include "scene/Scene.h"

// What a scene handed to the device: count vertices of one of the engine's
// vertex streams from the base vertex on, and the indices of an index
// buffer, read back through read-only locks. And scene files loaded from
// an archive in memory.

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

// Serves the scene file under the name, with the further members, from an
// archive in memory and loads it; the archive's bytes stay in the given
// buffer.
inline std::unique_ptr<vorlak::Scene> LoadServedScene(
    const std::string& bytes, std::vector<uint8_t>& archive, const char* name = "scene.vlk",
    std::vector<std::pair<std::string, std::string>> members = {}) {
    members.emplace_back(name, bytes);
    ServeFromArchive(members, archive);
    vorlak::SceneImporter importer;
    return importer.Load(name);
}
