#pragma once

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "core/Core.h"
#include "core/VertexStreamPool.h"
#include "d3d9/d3d9.h"
#include "d3d9/recording/Recorder.h"
#include "import/SceneImporter.h"
#include "os/CurrentDirectory.h"
#include "os/TestSupport.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "scene/Scene.h"

// What a scene handed to the device: count vertices of one of the engine's
// vertex streams from the base vertex on, the indices of an index buffer,
// read back through read-only locks, and the shader constants each draw ran
// with. And a fixture for scene files loaded from an archive in memory.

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

// A draw of the recorded calls with the shader constants that held when it
// ran: vertex floats, vertex integers and pixel floats by register,
// followed through every constant write since the recorder was cleared.
struct DrawWithConstants {
    plat::d3d9::recording::Call call;
    std::map<UINT, std::array<float, 4>> vertex;
    std::map<UINT, std::array<int, 4>> integers;
    std::map<UINT, std::array<float, 4>> pixel;
};

inline std::vector<DrawWithConstants> DrawsWithConstants(const plat::d3d9::recording::Recorder& recorder) {
    std::vector<DrawWithConstants> draws;
    DrawWithConstants now;
    const auto follow = [](auto& file, const plat::d3d9::recording::Call& call) {
        const auto start = static_cast<UINT>(call.args[0].integer);
        const auto count = static_cast<UINT>(call.args[1].integer);
        for (UINT r = 0; r < count; ++r) std::memcpy(file[start + r].data(), call.data.data() + 16 * r, 16);
    };
    for (const plat::d3d9::recording::Call& call : recorder.Calls()) {
        if (call.method == "SetVertexShaderConstantF") follow(now.vertex, call);
        if (call.method == "SetVertexShaderConstantI") follow(now.integers, call);
        if (call.method == "SetPixelShaderConstantF") follow(now.pixel, call);
        if (call.draw.has_value()) {
            now.call = call;
            draws.push_back(now);
        }
    }
    return draws;
}

// Scene files loaded on the recording device from an archive in memory
// that serves the file as "scene.vlk" with the further members; what the
// loads leave in the engine's managers is removed after each test. Each test
// runs in a folder of its own, where the log writes its files, so that tests
// run side by side do not share one information log.
class SceneFileTest : public RecordedCoreTest {
protected:
    SceneFileTest() : RecordedCoreTest(vorlak::Core::Instance()), m_previousFolder(plat::os::CurrentDirectory()) {
        plat::os::SetCurrentDirectory(m_folder.Path());
    }
    ~SceneFileTest() override { plat::os::SetCurrentDirectory(m_previousFolder); }
    void TearDown() override {
        RemoveAllTextures();
        RemoveEveryRessource(*vorlak::MaterialManagerSingleton::Instance());
        vorlak::ShaderManager::Instance()->DestroyAll();
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                                  Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
    }

    std::unique_ptr<vorlak::Scene> Load(const std::string& bytes,
                                        std::vector<std::pair<std::string, std::string>> members = {}) {
        members.emplace_back("scene.vlk", bytes);
        ServeFromArchive(members, m_archive);
        vorlak::SceneImporter importer;
        return importer.Load("scene.vlk");
    }

    plat::os::testing::TemporaryDirectory m_folder;
    std::string m_previousFolder;
    std::vector<uint8_t> m_archive;
};
