// Loading a packed scene file of 200 meshes and one million vertices through
// the stream dispatcher (the whole importer: header, materials, records,
// unpacking, instances with their vertex and index buffers on the device),
// against reading the same file's bytes and unpacking its packed streams
// with the mesh packer alone, in the same run. Prints the ratio of the
// times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DemoSys/CKWStreamDispatcher.h"
#include "RatioReporter.h"
#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "import/SceneImporter.h"
#include "scene/Geometry.h"
#include "scene/Mesh.h"
#include "scene/MeshPacker.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "ui/TestSupport.h"
#include "ui/User32.h"
#include "ui/Video.h"

namespace {

constexpr int kMeshes = 200;
// Grids of 50 × 100 vertices: 5,000 a mesh.
constexpr int kColumns = 49;
constexpr int kRows = 99;

// One packed stream of the file: where its bytes start, how many there
// are, and what they hold.
struct PackedStream {
    size_t offset;
    uint32_t bytes;
    int values;
    bool normals;
};

// The scene file in a folder of the run's own (the writer's packing lines
// go to an Info.log there), the Core on GL in a hidden window, and the
// places of the file's packed streams.
class SceneFile {
public:
    SceneFile()
        : m_folder(std::filesystem::temp_directory_path() / ("scene_bench_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        m_ready = CreateDevice() && Write();
    }
    ~SceneFile() {
        vorlak::Core::Instance()->Shutdown();
        if (m_window != nullptr) DestroyWindow(m_window);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    bool Ready() const { return m_ready; }
    const char* Name() const { return "bench.vlk"; }
    const std::vector<PackedStream>& Streams() const { return m_streams; }

private:
    bool CreateDevice() {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "SceneBench";
        RegisterClassExA(&windowClass);
        m_window = CreateWindowExA(0, "SceneBench", "bench", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        vorlak::D3DEnumeration enumeration;
        enumeration.RequirePlayerDisplay();
        vorlak::RequestedDisplayWidth = vorlak::RequestedDisplayHeight = 64;
        vorlak::DisplaySettings settings;
        vorlak::Core* core = vorlak::Core::Instance();
        if (m_window == nullptr || FAILED(vorlak::KWPREINIT(enumeration, *core)) ||
            !enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, settings))
            return false;
        settings.IsWindowed = true;
        return SUCCEEDED(core->CreateDevice(m_window, settings));
    }

    bool Write() {
        Tools::Scene::CSceneRecipe recipe;
        recipe.compressed = true;
        recipe.materials.resize(1);
        recipe.materials[0].name = "Stone";
        for (int index = 0; index < kMeshes; ++index) {
            Tools::Scene::CMeshRecipe grid;
            grid.name = "Grid" + std::to_string(index);
            grid.shape = {Tools::Scene::EShape::Grid, {4.0f + static_cast<float>(index % 7), 3.0f, 0.0f}, kColumns, kRows};
            grid.materials = {"Stone"};
            grid.keys.resize(1);
            grid.keys[0].position = {static_cast<float>(index % 20), 0.0f, static_cast<float>(index / 20)};
            recipe.meshes.push_back(grid);
        }
        const std::string bytes = Tools::Scene::WriteScene(recipe);
        std::ofstream(Name(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Each packed stream of the file, found where the writer put it: the
        // streams of the scene's geometry, packed again as it packs them.
        const std::unique_ptr<vorlak::Scene> scene = Tools::Scene::BuildScene(recipe);
        size_t from = 0;
        const auto locate = [&](vorlak::MeshPacker& packer, int values, bool normals) {
            const vorlak::BitStream& bits = packer.GetBitStream();
            const std::string stream(reinterpret_cast<const char*>(bits.GetData()), bits.GetUsedBytes());
            from = bytes.find(stream, from);
            if (from == std::string::npos) return false;
            m_streams.push_back({from, bits.GetUsedBytes(), values, normals});
            from += stream.size();
            return true;
        };
        for (int index = 0; index < scene->GetMeshCount(); ++index) {
            const vorlak::Geometry& geometry = *scene->GetMesh(index)->GetSubMesh(0)->GetGeometryAtTime(0.0f);
            const int vertices = static_cast<int>(geometry.m_CPositions.size());
            vorlak::MeshPacker positions, normals, coordinates;
            positions.PackFloatStream(&geometry.m_CPositions[0].x, 3 * vertices, vorlak::SubMesh::kPackingTolerance);
            normals.PackNormals(vertices, geometry.m_CNormals.data());
            coordinates.PackFloatStream(&geometry.m_CTextureCoordinates[0].x, 2 * vertices,
                                        vorlak::SubMesh::kPackingTolerance);
            if (!locate(positions, 3 * vertices, false) || !locate(normals, vertices, true) ||
                !locate(coordinates, 2 * vertices, false))
                return false;
        }
        return true;
    }

    std::filesystem::path m_folder;
    HWND m_window = nullptr;
    std::vector<PackedStream> m_streams;
    bool m_ready = false;
};

SceneFile& File() {
    static SceneFile s_file;
    return s_file;
}

void BM_LoadScene(benchmark::State& state) {
    vorlak::Core* core = vorlak::Core::Instance();
    Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                              Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
    for (auto _ : state) {
        vorlak::SceneImporter importer;
        std::unique_ptr<vorlak::Scene> scene = importer.Load(File().Name());
        if (scene == nullptr || scene->GetMeshInstanceCount() != kMeshes) state.SkipWithError("the scene did not load");
        scene.reset();
        // The shared vertex streams never give vertices back: each load
        // starts from their beginning again.
        state.PauseTiming();
        core->m_CVertexStreams.m_uiStaticUsed = 0;
        core->m_CVertexStreams.m_uiDynamicUsed = 0;
        state.ResumeTiming();
    }
}

void BM_UnpackStreams(benchmark::State& state) {
    Kabelwurm::DemoSys::CKWStreamDispatcher* dispatcher = Kabelwurm::DemoSys::CKWStreamDispatcher::Instance();
    std::vector<float> values;
    for (auto _ : state) {
        dispatcher->Open(File().Name());
        auto stream = dispatcher->GetStream();
        std::vector<char> bytes;
        char block[65536];
        for (int read; (read = stream->Read(block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + read);
        for (const PackedStream& packed : File().Streams()) {
            vorlak::MeshPacker packer;
            packer.GetBitStream().SetData(reinterpret_cast<const unsigned char*>(bytes.data() + packed.offset),
                                          packed.bytes);
            values.resize(static_cast<size_t>(packed.values) * (packed.normals ? 3 : 1));
            if (packed.normals)
                packer.UnpackNormals(packed.values, values.data());
            else
                packer.UnpackFloatStream(values.data(), packed.values);
        }
        benchmark::DoNotOptimize(values.data());
    }
}

BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_UnpackStreams)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    plat::ui::testing::UseOffscreenVideo();
    if (!plat::ui::StartVideo() || !File().Ready()) return 1;
    std::vector<char*> arguments(argv, argv + argc);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaving);
    return RunAndPrintRatio(static_cast<int>(arguments.size()), arguments.data(), "BM_LoadScene", "BM_UnpackStreams",
                            "load / unpack time of a packed scene of 200 meshes and 1,000,000 vertices (target <= 1.5)",
                            false);
}
