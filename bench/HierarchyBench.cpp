// A frame of a scene whose file links 10,000 boxes into one chain of
// parents (each box the child of the one before), against a frame of the
// same 10,000 boxes at the top level, both on the recording device so that
// the scene's own work is timed, not a driver's. The whole frame is timed:
// every object's update, the culling and the queue's passes. Each object
// updates its children in turn, so a hierarchy costs its depth times its
// size a frame; the file cannot make it deeper than 256 levels. Prints the
// ratio of the times.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DemoSys/CKWStreamDispatcher.h"
#include "RatioReporter.h"
#include "RecordedCore.h"
#include "core/Core.h"
#include "d3d9/Direct3D.h"
#include "import/SceneImporter.h"
#include "resources/ShaderManager.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"

namespace {

constexpr int kBoxes = 10000;

// The Core on the recording device and the two scenes, loaded from files
// of our writer in a folder of the run's own.
class Bench {
public:
    Bench()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("hierarchy_bench_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        m_ready = CreateDevice() && (m_chain = Load(true)) != nullptr && (m_flat = Load(false)) != nullptr;
    }
    ~Bench() {
        m_chain.reset();
        m_flat.reset();
        vorlak::ShaderManager::Instance()->DestroyAll();
        vorlak::Core::Instance()->Shutdown();
        plat::d3d9::OverridePlatform(nullptr);
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }

    bool Ready() const { return m_ready; }
    vorlak::Scene& Chain() { return *m_chain; }
    vorlak::Scene& Flat() { return *m_flat; }
    plat::d3d9::recording::Recorder& Recorder() { return *m_recorder; }

private:
    bool CreateDevice() {
        if (!CreateRecordedCore(m_recorder)) return false;
        vorlak::ShaderManager::Instance()->CreateAllShaders();
        vorlak::Core::Instance()->SetDefaultStates();
        return true;
    }

    // 100 rows of 100 boxes in front of the camera, each turning about its
    // own axis, chained or not.
    std::unique_ptr<vorlak::Scene> Load(bool chained) {
        Tools::Scene::CSceneRecipe recipe;
        recipe.materials.resize(1);
        recipe.materials[0].name = "Stone";
        recipe.materials[0].morePasses = {{1, "amb_diffuse.vsh", ""}};
        for (int i = 0; i < kBoxes; ++i) {
            Tools::Scene::CMeshRecipe box;
            box.name = "Box" + std::to_string(i);
            box.materials = {"Stone"};
            if (chained && i > 0) box.parent = "Box" + std::to_string(i - 1);
            box.keys.resize(2);
            for (int k = 0; k < 2; ++k) {
                box.keys[k].time = static_cast<float>(k);
                box.keys[k].position = {static_cast<float>(i % 100) - 50.0f, static_cast<float>(i / 100) - 50.0f,
                                        120.0f};
                box.keys[k].angle = static_cast<float>(k);
            }
            recipe.meshes.push_back(box);
        }
        recipe.cameras[0].farPlane = 5000.0f;
        recipe.lights.resize(1);
        const std::string name = chained ? "chain.vlk" : "flat.vlk";
        Tools::Scene::WriteSceneFile(recipe, (m_folder / name).string());
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                                  Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
        std::unique_ptr<vorlak::Scene> scene = vorlak::SceneImporter().Load(name.c_str());
        if (scene == nullptr || scene->GetMeshInstanceCount() != kBoxes) return nullptr;
        return scene;
    }

    std::filesystem::path m_folder;
    std::shared_ptr<plat::d3d9::recording::Recorder> m_recorder = std::make_shared<plat::d3d9::recording::Recorder>();
    std::unique_ptr<vorlak::Scene> m_chain;
    std::unique_ptr<vorlak::Scene> m_flat;
    bool m_ready = false;
};

Bench& State() {
    static Bench s_bench;
    return s_bench;
}

// Frames at times that move through the keys, so that no update is the
// same as the last.
void Frames(benchmark::State& state, vorlak::Scene& scene) {
    vorlak::Core* core = vorlak::Core::Instance();
    float time = 0.0f;
    for (auto _ : state) {
        State().Recorder().Clear();
        core->KWBeginRender(true);
        scene.Render(time);
        core->EndRender(nullptr, false);
        time = time < 1.0f ? time + 0.01f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

void BM_ChainFrame(benchmark::State& state) { Frames(state, State().Chain()); }
void BM_FlatFrame(benchmark::State& state) { Frames(state, State().Flat()); }

BENCHMARK(BM_ChainFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FlatFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    if (!State().Ready()) return 1;
    std::vector<char*> arguments(argv, argv + argc);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaving);
    return RunAndPrintRatio(static_cast<int>(arguments.size()), arguments.data(), "BM_ChainFrame", "BM_FlatFrame",
                            "frame of 10,000 boxes in one chain of parents / at the top level (target <= 2)", false);
}
