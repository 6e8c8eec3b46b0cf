// The render queue and the transparent-triangle sorter, on the recording
// device, so that only our code and the device's front end are timed, not
// a driver:
// - one frame of 2,000 box instances over 20 materials, lit by one light,
//   through the render queue's passes, against the same draws (the same
//   device calls with the same transforms worked out) issued straight on
//   the device, material by material;
// - sorting 100,000 transparent triangles of twenty instances far to near,
//   depths included, against std::sort of their depth keys alone;
// - the whole frame of a scene whose file links 10,000 boxes into one chain
//   of parents (each the child of the one before), every object's update,
//   the culling and the queue's passes, against the frame of the same boxes
//   at the top level. Each object updates its children in turn, so a
//   hierarchy costs its depth times its size a frame; a file cannot make it
//   deeper than 256 levels.
// Prints the three ratios of the times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BoxRows.h"
#include "RatioReporter.h"
#include "RecordedCore.h"
#include "core/Core.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "scene/AlphaTriSorter.h"
#include "scene/Camera.h"
#include "scene/MeshInstance.h"
#include "scene/RenderQueue.h"
#include "scene/SubMesh.h"

namespace {

// The boxes sit 50 to a row in 40 rows. Box i takes material i % 20, so each material has 100
// boxes.
constexpr int kInstances = 2000;
constexpr int kMaterials = 20;
// Twenty grids of 50 × 50 cells, two triangles a cell.
constexpr int kSortedInstances = 20;
// 50 × 50 cells × 2 triangles gives 5,000 per grid; FillSorter requires the sorter to hold 20 ×
// 5,000 = 100,000 of them.
constexpr int kTrianglesEach = 5000;
// Sets the size of both the chain scene and the flat scene, and the item count of each of their
// frames.
constexpr int kLinkedBoxes = 10000;

// The Core on the recording device, the scene of 2,000 boxes and the two
// scenes of 10,000 loaded from files of our writer in a folder of the run's
// own, and a sorter filled with the triangles of ten grids.
class Bench {
public:
    // Builds everything once. The current directory moves into the run's folder so that the
    // relative scene file names below resolve there. Each step in the && chain runs only if every
    // step before it succeeded, so any failure leaves the later scenes null and Ready false.
    Bench()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("render_queue_bench_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        m_ready = CreateDevice() && LoadScene() && FillSorter() &&
                  (m_chain = WriteAndLoadScene(BoxRows(kLinkedBoxes, true), "chain.vlk")) != nullptr &&
                  (m_flat = WriteAndLoadScene(BoxRows(kLinkedBoxes, false), "flat.vlk")) != nullptr;
        if (!m_ready) return;
        // A render is left begun for the queue, direct and sort benchmarks. SceneFrames ends it
        // and then reopens it, and the destructor ends it when Ready.
        vorlak::Core::Instance()->KWBeginRender(false);
        // Both frames draw every box in the ambient pass and the light's.
        m_recorder->Clear();
        for (int pass = 0; pass <= vorlak::RenderQueue::kTransparentPass; ++pass)
            m_scene->GetRenderQueue().Render(pass, 0.0f, m_scene->GetLights());
        // The check expects one DrawIndexedPrimitive per box in each of the two lit passes, 2 ×
        // 2,000 = 4,000. Any other count marks the bench as not ready, because the item counts of
        // both frame benchmarks assume this number.
        m_ready = m_recorder->CallsOf("DrawIndexedPrimitive").size() == 2 * kInstances;
    }
    // Tears down in dependency order: the sorted instances go before the grid scene whose mesh
    // they were made from, and the shaders go before the Core shuts down. The current directory
    // leaves the folder before the folder is removed, and the error-code overloads keep the
    // destructor from throwing.
    ~Bench() {
        vorlak::Core* core = vorlak::Core::Instance();
        if (m_ready) core->EndRender(nullptr, false);
        m_sorted.clear();
        m_grids.reset();
        m_scene.reset();
        m_chain.reset();
        m_flat.reset();
        vorlak::ShaderManager::Instance()->DestroyAll();
        core->Shutdown();
        plat::d3d9::OverridePlatform(nullptr);
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }

    // These accessors dereference the scenes without checking, so they are for use only once Ready
    // is true, which main checks before any benchmark runs.
    bool Ready() const { return m_ready; }
    vorlak::Scene& Scene() { return *m_scene; }
    vorlak::Scene& Chain() { return *m_chain; }
    vorlak::Scene& Flat() { return *m_flat; }
    plat::d3d9::recording::Recorder& Recorder() { return *m_recorder; }
    vorlak::AlphaTriSorter& Sorter() { return m_sorter; }
    const vorlak::Matrix& SortView() const { return m_sortView; }

private:
    // Shaders are created and default states are set on the recorded Core before any scene is
    // loaded.
    bool CreateDevice() {
        if (!CreateRecordedCore(m_recorder)) return false;
        vorlak::Core* core = vorlak::Core::Instance();
        vorlak::ShaderManager::Instance()->CreateAllShaders();
        core->SetDefaultStates();
        return true;
    }

    bool LoadScene() {
        Tools::Scene::CSceneRecipe recipe;
        for (int m = 0; m < kMaterials; ++m) {
            Tools::Scene::CMaterialRecipe material;
            material.name = "M" + std::to_string(m);
            // Diffuse colours step by 0x0A0B0C with full alpha. Material 3 gets 0xFF1E2124, and
            // even material 19 (0xBED1E4) stays within the low 24 bits, so the alpha byte is never
            // disturbed.
            material.diffuse = 0xFF000000 | static_cast<uint32_t>(m * 0x0A0B0C);
            material.morePasses = {{1, "amb_diffuse.vsh", ""}};
            recipe.materials.push_back(material);
        }
        for (int i = 0; i < kInstances; ++i) {
            Tools::Scene::CMeshRecipe box;
            box.name = "Box" + std::to_string(i);
            box.materials = {"M" + std::to_string(i % kMaterials)};
            box.keys.resize(1);
            // Box i sits at column i % 50 and row i / 50, shifted to centre the block: box 137
            // lands at (12, -18, 40).
            box.keys[0].position = {static_cast<float>(i % 50) - 25.0f, static_cast<float>(i / 50) - 20.0f, 40.0f};
            recipe.meshes.push_back(box);
        }
        m_scene = WriteAndLoadScene(recipe, "queue.vlk");
        if (m_scene == nullptr) return false;
        // Placed once, every box drawn: the frames time the queue alone.
        m_scene->Update(0.0f);
        m_scene->SetCulling(false);
        vorlak::Core* core = vorlak::Core::Instance();
        core->SetViewTransform(*m_scene->GetCurrentCamera()->GetViewMatrix());
        core->SetProjectionTransform(*m_scene->GetCurrentCamera()->GetProjectionMatrix());
        return true;
    }

    // Twenty instances of one 50 × 50 grid mesh, all given the half-transparent glass material,
    // are handed to the sorter; if the sorter refuses any instance, the setup fails.
    bool FillSorter() {
        Tools::Scene::CSceneRecipe recipe;
        Tools::Scene::CMeshRecipe grid;
        grid.name = "Grid";
        grid.shape = {Tools::Scene::EShape::Grid, {10.0f, 10.0f, 0.0f}, 50, 50};
        recipe.meshes = {grid};
        m_grids = Tools::Scene::BuildScene(recipe);
        m_glass.SetAlpha(0.5f);
        m_glass.SetPass(6, new vorlak::ShaderStage());
        for (int i = 0; i < kSortedInstances; ++i) {
            auto instance = std::make_unique<vorlak::MeshInstance>("", m_grids->GetMesh(0), false);
            // Grids side by side, each turned a little: their depths interleave.
            Tools::Scene::CKey key;
            // Grids go five to a row in four rows: grid 7 sits at (6, 2, 0), turned 0.3 + 0.05 × 7
            // = 0.65 about a tilted axis.
            key.position = {static_cast<float>(i % 5) * 3.0f, static_cast<float>(i / 5) * 2.0f, 0.0f};
            key.axis = {1.0f, 0.2f, 0.0f};
            key.angle = 0.3f + 0.05f * static_cast<float>(i);
            const std::array<float, 16> values = Tools::Scene::KeyMatrix(key);
            vorlak::Matrix place;
            // The key's 16 floats are copied into the matrix in order, starting at m[0][0].
            std::copy(values.begin(), values.end(), &place.m[0][0]);
            // A fresh controller with a single key at time 0 replaces the instance's keys, so
            // Update(0) places the instance at that matrix.
            instance->GetTransformKeys() = vorlak::AnimationControllerTM();
            instance->GetTransformKeys().AddKey(0.0f, place);
            instance->Update(0.0f);
            instance->GetSubMeshInstance(0)->SetMaterial(&m_glass);
            if (!m_sorter.AddSubMeshInstance(instance->GetSubMeshInstance(0))) return false;
            m_sorted.push_back(std::move(instance));
        }
        // The sort view looks along +z from z = -30 toward (5, 3, 0), straight at the block of
        // grids.
        vorlak::Vector eye(5.0f, 3.0f, -30.0f), target(5.0f, 3.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        vorlak::MatrixLookAt(eye, &m_sortView, target, up);
        return m_sorter.GetTriangleCount() == static_cast<size_t>(kSortedInstances * kTrianglesEach);
    }

    std::filesystem::path m_folder;
    std::shared_ptr<plat::d3d9::recording::Recorder> m_recorder = std::make_shared<plat::d3d9::recording::Recorder>();
    std::unique_ptr<vorlak::Scene> m_scene;
    std::unique_ptr<vorlak::Scene> m_grids;
    std::unique_ptr<vorlak::Scene> m_chain;
    std::unique_ptr<vorlak::Scene> m_flat;
    vorlak::Material m_glass{"Glass"};
    std::vector<std::unique_ptr<vorlak::MeshInstance>> m_sorted;
    vorlak::AlphaTriSorter m_sorter;
    vorlak::Matrix m_sortView;
    bool m_ready = false;
};

// Built on first use, which is main's Ready check, so all setup happens before any benchmark and
// teardown happens at program exit.
Bench& State() {
    static Bench s_bench;
    return s_bench;
}

void BM_QueueFrame(benchmark::State& state) {
    vorlak::Scene& scene = State().Scene();
    vorlak::RenderQueue& queue = scene.GetRenderQueue();
    for (auto _ : state) {
        // Clearing the recorder each frame keeps its log of calls from growing across iterations.
        State().Recorder().Clear();
        // The opaque passes run first (every pass below kTransparentPass), then the effect passes
        // and particles, and the transparent pass last.
        for (int pass = 0; pass < vorlak::RenderQueue::kTransparentPass; ++pass) queue.Render(pass, 0.0f, scene.GetLights());
        queue.RenderEffectPasses(0.0f, scene.GetLights());
        queue.RenderParticles(0.0f);
        queue.Render(vorlak::RenderQueue::kTransparentPass, 0.0f, scene.GetLights());
    }
    // Items are draws: each of the 2,000 boxes is drawn once in each of two passes.
    state.SetItemsProcessed(state.iterations() * 2 * kInstances);
}

// What one draw needs, gathered from the scene beforehand.
struct Draw {
    vorlak::Matrix world;
    IDirect3DIndexBuffer9* indices;
    IDirect3DVertexDeclaration9* declaration;
    UINT baseVertex, vertices, triangles;
};
struct MaterialDraws {
    vorlak::Material* material;
    std::vector<Draw> draws;
};

// Groups each instance's first submesh under its material pointer, computing each world matrix
// once here. It then sorts the groups by address with std::less, which gives pointers a total
// order.
std::vector<MaterialDraws> Gather(vorlak::Scene& scene) {
    std::vector<MaterialDraws> gathered;
    for (int i = 0; i < scene.GetMeshInstanceCount(); ++i) {
        vorlak::MeshInstance& instance = *scene.GetMeshInstance(static_cast<uint16_t>(i));
        vorlak::SubMeshInstance& part = *instance.GetSubMeshInstance(0);
        auto at = std::find_if(gathered.begin(), gathered.end(),
                               [&](const MaterialDraws& entry) { return entry.material == part.GetMaterial(); });
        if (at == gathered.end()) at = gathered.insert(gathered.end(), {part.GetMaterial(), {}});
        Draw draw{};
        instance.GetWorldMatrix(&draw.world);
        draw.indices = part.m_pIndexBuffer;
        draw.declaration = part.m_pVertexDeclaration;
        draw.baseVertex = part.m_uiBaseVertex;
        draw.vertices = part.m_uiVertexCount;
        draw.triangles = part.m_uiPrimitiveCount;
        at->draws.push_back(draw);
    }
    std::sort(gathered.begin(), gathered.end(), [](const MaterialDraws& a, const MaterialDraws& b) {
        return std::less<vorlak::Material*>()(a.material, b.material);
    });
    return gathered;
}

// Issues the frame by hand. Each frame binds the static vertex streams, then makes two passes over
// the groups, ambient then lit. Each group sets its shaders and colour constants before its own
// draws.
void BM_DirectFrame(benchmark::State& state) {
    vorlak::Scene& scene = State().Scene();
    vorlak::Core* core = vorlak::Core::Instance();
    IDirect3DDevice9* device = core->m_pDevice;
    const std::vector<MaterialDraws> gathered = Gather(scene);
    vorlak::ShaderManager* shaders = vorlak::ShaderManager::Instance();
    vorlak::Shader* ambient = shaders->GetShader("ambient.vsh");
    vorlak::Shader* lit = shaders->GetShader("amb_diffuse_perpixel.vsh");
    const D3DLIGHT9& light = scene.GetLight(0)->m_CLight;
    vorlak::Matrix viewProjection;
    vorlak::MatrixMultiply(&viewProjection, core->GetViewTransform(), core->GetProjectionTransform());
    vorlak::Matrix viewProjectionRegisters = viewProjection;
    viewProjectionRegisters.Transpose();
    for (auto _ : state) {
        State().Recorder().Clear();
        for (UINT stream = 0; stream < vorlak::VertexStreamPool::kStreams; ++stream)
            device->SetStreamSource(stream, core->m_CVertexStreams.m_pStaticBuffers[stream], 0,
                                    vorlak::VertexStreamPool::kStrides[stream]);
        for (int pass = 0; pass < 2; ++pass) {
            vorlak::Shader* shader = pass == 0 ? ambient : lit;
            // The light's position is sent with w = 0, and only in the lit pass.
            const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 0.0f};
            if (pass == 1) device->SetVertexShaderConstantF(21, position, 1);
            for (const MaterialDraws& entry : gathered) {
                vorlak::Material& material = *entry.material;
                device->SetVertexShader(shader->m_pVertexShader);
                device->SetPixelShader(shader->m_pPixelShader);
                const vorlak::Color& colour = pass == 0 ? *material.GetEmissiveColor() : *material.GetDiffuseColor();
                const float term[4] = {colour.r, colour.g, colour.b, colour.a};
                // Pass 0 sends the emissive colour to vertex register 17. Pass 1 sends the diffuse
                // colour to register 19 and repeats it to pixel register 4, beside the alpha in
                // pixel register 9.
                device->SetVertexShaderConstantF(pass == 0 ? 17 : 19, term, 1);
                if (pass == 1) {
                    device->SetMaterial(&material.GetD3DMaterial());
                    const float alpha[4] = {material.GetAlpha(), material.GetAlpha(), material.GetAlpha(),
                                            material.GetAlpha()};
                    device->SetPixelShaderConstantF(9, alpha, 1);
                    device->SetPixelShaderConstantF(4, term, 1);
                }
                for (const Draw& draw : entry.draws) {
                    // Twelve registers starting at 0 carry three matrices: world × view-projection
                    // and the world matrix, both transposed, then the world's inverse. The
                    // transposed view-projection goes to register 56.
                    vorlak::Matrix registers[3];
                    vorlak::MatrixMultiply(&registers[0], draw.world, viewProjection);
                    registers[0].Transpose();
                    registers[1] = draw.world;
                    registers[1].Transpose();
                    registers[2] = draw.world;
                    registers[2].Invert();
                    device->SetTransform(D3DTS_WORLD, &draw.world);
                    device->SetVertexShaderConstantF(0, &registers[0].m[0][0], 12);
                    device->SetVertexShaderConstantF(56, &viewProjectionRegisters.m[0][0], 4);
                    device->SetIndices(draw.indices);
                    device->SetVertexDeclaration(draw.declaration);
                    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<INT>(draw.baseVertex), 0,
                                                 draw.vertices, 0, draw.triangles);
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kInstances);
}

// Sorts all 100,000 triangles against the same view in each iteration; ClobberMemory makes the
// sorted results count as written.
void BM_SortTriangles(benchmark::State& state) {
    vorlak::AlphaTriSorter& sorter = State().Sorter();
    for (auto _ : state) {
        sorter.Sort(State().SortView());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSortedInstances * kTrianglesEach);
}

void BM_SortKeys(benchmark::State& state) {
    // The depths the sorter found, in the order of its triangles.
    vorlak::AlphaTriSorter& sorter = State().Sorter();
    // One untimed sort supplies the depths, so the keys are exactly the ones the sorter computed.
    sorter.Sort(State().SortView());
    std::vector<float> depths;
    for (const auto& triangle : sorter.GetTriangles()) depths.push_back(triangle.depth);
    std::vector<float> keys(depths.size());
    for (auto _ : state) {
        // Copying the depths back before each sort gives every iteration the same input;
        // std::greater puts the largest depth first.
        std::copy(depths.begin(), depths.end(), keys.begin());
        std::sort(keys.begin(), keys.end(), std::greater<float>());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(depths.size()));
}

// Frames at times that move through the keys, so that no update is the
// same as the last.
void SceneFrames(benchmark::State& state, vorlak::Scene& scene) {
    vorlak::Core* core = vorlak::Core::Instance();
    // The render left begun by the constructor is ended first, because every timed frame begins
    // and ends its own. The render begun after the loop restores that state for the other
    // benchmarks.
    core->EndRender(nullptr, false);
    float time = 0.0f;
    for (auto _ : state) {
        State().Recorder().Clear();
        core->KWBeginRender(true);
        scene.Render(time);
        core->EndRender(nullptr, false);
        // Time climbs by 0.01 and wraps to 0 once it reaches 1, so a cycle is roughly 101 frames.
        time = time < 1.0f ? time + 0.01f : 0.0f;
    }
    core->KWBeginRender(false);
    // Items are the 10,000 boxes of either scene, so the two frame rates compare box for box.
    state.SetItemsProcessed(state.iterations() * kLinkedBoxes);
}

void BM_ChainFrame(benchmark::State& state) { SceneFrames(state, State().Chain()); }
void BM_FlatFrame(benchmark::State& state) { SceneFrames(state, State().Flat()); }

// Runs five repetitions of at least 2 s each and reports aggregates only; the ratio reporter keeps
// their medians.
BENCHMARK(BM_QueueFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_DirectFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SortTriangles)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SortKeys)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ChainFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FlatFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // A failed setup ends the program before any benchmark runs or any ratio is printed.
    if (!State().Ready()) return 1;
    std::vector<char*> arguments(argv, argv + argc);
    // A writable array, because the argument vector holds non-const char pointers.
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    // The flag is inserted right after the program name, as if given on the command line, so
    // repetitions of different benchmarks run in random order instead of back to back.
    arguments.insert(arguments.begin() + 1, interleaving);
    return RunAndPrintRatios(
        static_cast<int>(arguments.size()), arguments.data(),
        {{"BM_QueueFrame", "BM_DirectFrame",
          "render queue / direct draws, a frame of 2,000 instances over 20 materials (target <= 1.3)", false},
         {"BM_SortTriangles", "BM_SortKeys",
          "triangle sorter / std::sort of the depth keys of 100,000 triangles (target <= 1.5)", false},
         {"BM_ChainFrame", "BM_FlatFrame",
          "frame of 10,000 boxes in one chain of parents / at the top level (target <= 2)", false}});
}
