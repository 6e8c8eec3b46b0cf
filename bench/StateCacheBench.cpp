// 100,000 render-state sets through the engine's state cache, flushed once
// per draw of 20 states as drawing code does, against the same sets made
// straight on the device, in the same run: once with every value equal to
// the one already set (redundant) and once with every value changing.
// Prints the two ratios of the times.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "RatioReporter.h"
#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "ui/TestSupport.h"
#include "ui/User32.h"
#include "ui/Video.h"

namespace {

constexpr int kSets = 100000;
constexpr int kStatesPerDraw = 20;
constexpr int kDraws = kSets / kStatesPerDraw;

struct StateValues {
    D3DRENDERSTATETYPE state;
    DWORD values[2];
};

// States a material and an effect set per draw, each with two values the
// device accepts.
constexpr std::array<StateValues, kStatesPerDraw> kStates = {{
    {D3DRS_ZENABLE, {1, 0}},
    {D3DRS_FILLMODE, {D3DFILL_SOLID, D3DFILL_WIREFRAME}},
    {D3DRS_SHADEMODE, {D3DSHADE_GOURAUD, D3DSHADE_FLAT}},
    {D3DRS_ZWRITEENABLE, {1, 0}},
    {D3DRS_ALPHATESTENABLE, {0, 1}},
    {D3DRS_SRCBLEND, {D3DBLEND_ONE, D3DBLEND_SRCALPHA}},
    {D3DRS_DESTBLEND, {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA}},
    {D3DRS_CULLMODE, {D3DCULL_CCW, D3DCULL_NONE}},
    {D3DRS_ZFUNC, {D3DCMP_LESSEQUAL, D3DCMP_LESS}},
    {D3DRS_ALPHAREF, {0, 128}},
    {D3DRS_ALPHAFUNC, {D3DCMP_ALWAYS, D3DCMP_GREATEREQUAL}},
    {D3DRS_ALPHABLENDENABLE, {0, 1}},
    {D3DRS_SPECULARENABLE, {0, 1}},
    {D3DRS_TEXTUREFACTOR, {0x80FFFFFF, 0x40FFFFFF}},
    {D3DRS_LIGHTING, {0, 1}},
    {D3DRS_AMBIENT, {0, 0x00404040}},
    {D3DRS_COLORVERTEX, {1, 0}},
    {D3DRS_NORMALIZENORMALS, {0, 1}},
    {D3DRS_DIFFUSEMATERIALSOURCE, {D3DMCS_MATERIAL, D3DMCS_COLOR1}},
    {D3DRS_BLENDOP, {D3DBLENDOP_ADD, D3DBLENDOP_REVSUBTRACT}},
}};

// A Core with a device on GL in a hidden window.
class CoreScene {
public:
    CoreScene() {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "StateCacheBench";
        RegisterClassExA(&windowClass);
        m_window = CreateWindowExA(0, "StateCacheBench", "bench", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                   nullptr);
        vorlak::D3DEnumeration enumeration;
        enumeration.RequirePlayerDisplay();
        vorlak::RequestedDisplayWidth = vorlak::RequestedDisplayHeight = 64;
        vorlak::DisplaySettings settings;
        if (m_window == nullptr || FAILED(vorlak::KWPREINIT(enumeration, *m_core)) ||
            !enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, settings))
            return;
        settings.IsWindowed = true;
        m_ready = SUCCEEDED(m_core->CreateDevice(m_window, settings));
    }
    ~CoreScene() {
        m_core->Shutdown();
        if (m_window != nullptr) DestroyWindow(m_window);
    }

    bool Ready() const { return m_ready; }
    vorlak::Core& Core() { return *m_core; }

private:
    HWND m_window = nullptr;
    std::unique_ptr<vorlak::Core> m_core = std::make_unique<vorlak::Core>();
    bool m_ready = false;
};

CoreScene& Scene() {
    static CoreScene s_scene;
    return s_scene;
}

// One draw's states, each named by a constant as drawing code names them,
// with the values of the column.
template <class Set, size_t... I>
void SetDrawStates(Set&& set, int column, std::index_sequence<I...>) {
    (set(kStates[I].state, kStates[I].values[column]), ...);
}

// Draw d sets the values of column changing ? d % 2 : 0.
void ThroughTheCache(benchmark::State& state, bool changing) {
    vorlak::Core& core = Scene().Core();
    for (auto _ : state) {
        for (int draw = 0; draw < kDraws; ++draw) {
            SetDrawStates([&](D3DRENDERSTATETYPE type, DWORD value) { core.SetRenderState(type, value); },
                          changing ? draw % 2 : 0, std::make_index_sequence<kStatesPerDraw>());
            core.CommitStates();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}

void StraightToTheDevice(benchmark::State& state, bool changing) {
    IDirect3DDevice9* device = Scene().Core().m_pDevice;
    for (auto _ : state) {
        for (int draw = 0; draw < kDraws; ++draw)
            SetDrawStates([&](D3DRENDERSTATETYPE type, DWORD value) { device->SetRenderState(type, value); },
                          changing ? draw % 2 : 0, std::make_index_sequence<kStatesPerDraw>());
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}

void BM_CacheRedundant(benchmark::State& state) { ThroughTheCache(state, false); }
void BM_DeviceRedundant(benchmark::State& state) { StraightToTheDevice(state, false); }
void BM_CacheChanging(benchmark::State& state) { ThroughTheCache(state, true); }
void BM_DeviceChanging(benchmark::State& state) { StraightToTheDevice(state, true); }

// The machine's load wanders: nine runs of each, interleaved at random, and
// the ratios of the medians.
BENCHMARK(BM_CacheRedundant)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_DeviceRedundant)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_CacheChanging)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_DeviceChanging)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(9)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    plat::ui::testing::UseOffscreenVideo();
    if (!plat::ui::StartVideo() || !Scene().Ready()) return 1;
    std::vector<char*> arguments(argv, argv + argc);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaving);
    return RunAndPrintRatios(static_cast<int>(arguments.size()), arguments.data(),
                             {{"BM_DeviceRedundant", "BM_CacheRedundant",
                               "device / cache time of 100,000 redundant render-state sets (target >= 5)", false},
                              {"BM_CacheChanging", "BM_DeviceChanging",
                               "cache / device time of 100,000 changing render-state sets (target <= 1.2)", false}});
}
