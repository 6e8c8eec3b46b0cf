// The effect framework against what it wraps, in the same run:
//  - CommitChanges after one changed matrix, against setting the same four
//    registers straight on the device (GL device in a hidden window);
//  - translating the shaders of a 10-pass effect from source (front end,
//    wrapper, register plan, compilers), against compiling the same entry
//    points with glslang, SPIRV-Tools and SPIRV-Cross alone;
//  - the same for the largest file of our effect corpus, with its shared
//    headers, against the compilers alone on the code of each of its
//    shaders as the compilers are handed it.
// Prints the three ratios of the times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FxTestInclude.h"
#include "RatioReporter.h"
#include "d3d9/d3d9.h"
#include "d3dx9/d3dx9effect.h"
#include "d3dx9/fx/FxGlslang.h"
#include "d3dx9/fx/FxParser.h"
#include "d3dx9/fx/FxTranslator.h"
#include "ui/TestSupport.h"
#include "ui/User32.h"
#include "ui/Video.h"

namespace {

using namespace plat::d3dx9::fx;

// Used by Functions, EffectSource and BM_CompilersAlone, so changing it scales both sides of the
// ratio alike.
constexpr int kPasses = 10;

// Ten pairs of entry points over shared constants.
std::string Functions() {
    // Shared declarations come first so every entry point can use them. The literals in each pair
    // differ by index (3.5 and 3.25 for i = 3), so no two entry points are identical.
    std::string text =
        "float4x4 WorldViewProj;\nfloat4x4 World;\nfloat4 Light;\nfloat4 Tint;\nsampler2D Diffuse;\n"
        "struct VOut { float4 p : POSITION; float3 n : TEXCOORD1; float2 uv : TEXCOORD0; };\n";
    for (int i = 0; i < kPasses; ++i) {
        const std::string n = std::to_string(i);
        text += "VOut VS" + n + "(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) {\n"
                "    VOut o; o.p = mul(p, WorldViewProj); o.n = mul(n, (float3x3)World) * " + n + ".5;\n"
                "    o.uv = uv; return o; }\n";
        text += "float4 PS" + n + "(float3 n : TEXCOORD1, float2 uv : TEXCOORD0) : COLOR {\n"
                "    return tex2D(Diffuse, uv) * saturate(dot(normalize(n), Light.xyz)) * Tint * " + n + ".25; }\n";
    }
    return text;
}

std::string EffectSource() {
    // Technique T has passes P0..P9, each compiling VSi as vs_2_0 and PSi as ps_2_0 from the same
    // text that BM_CompilersAlone receives.
    std::string text = Functions() + "technique T {\n";
    for (int i = 0; i < kPasses; ++i) {
        const std::string n = std::to_string(i);
        text += "  pass P" + n + " { VertexShader = compile vs_2_0 VS" + n + "(); PixelShader = compile ps_2_0 PS" + n +
                "(); }\n";
    }
    return text + "}\n";
}

// Parsing happens inside the loop and is timed together with translating every shader state of the
// first technique's passes.
void BM_TranslateEffect(benchmark::State& state) {
    const std::string source = EffectSource();
    for (auto _ : state) {
        const FxEffect effect = ReadEffect("bench.fx", source, nullptr);
        for (const FxPass& pass : effect.techniques[0].passes)
            for (const FxState& s : pass.states)
                if (s.kind == FxStateKind::VertexShader || s.kind == FxStateKind::PixelShader)
                    benchmark::DoNotOptimize(TranslateShader(effect, s.shader, pass.name));
    }
}
BENCHMARK(BM_TranslateEffect)->Unit(benchmark::kMillisecond);

// The compilers get the functions without the technique block, with one vertex and one pixel entry
// per pass: the same 20 shaders the effect compiles.
void BM_CompilersAlone(benchmark::State& state) {
    const std::string source = Functions();
    std::string glsl;
    for (auto _ : state) {
        for (int i = 0; i < kPasses; ++i) {
            // true selects a vertex shader and false a pixel shader, as
            // BM_CorpusFileCompilersAlone's IsVertexShader argument shows.
            if (!CompileHlslPlain(source, true, "VS" + std::to_string(i), glsl) ||
                !CompileHlslPlain(source, false, "PS" + std::to_string(i), glsl))
                state.SkipWithError("the plain compilers refuse the entry points");
            benchmark::DoNotOptimize(glsl);
        }
    }
}
BENCHMARK(BM_CompilersAlone)->Unit(benchmark::kMillisecond);

// The largest effect file of the corpus and every file of its folder for
// its includes.
struct CorpusFile {
    std::string name;
    std::string source;
    FxTestInclude include;
};

// Built once on the first call, so reading files stays out of every timing. Each file of the
// folder enters the include map by name. Only .fx files compete on byte size, and with the strict
// > the first of equal sizes in directory order wins.
CorpusFile& LargestCorpusFile() {
    static CorpusFile file = [] {
        CorpusFile largest;
        for (const auto& entry : std::filesystem::directory_iterator(GROPFEL_EFFECT_CORPUS)) {
            std::ifstream stream(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << stream.rdbuf();
            largest.include.files[entry.path().filename().string()] = text.str();
            if (entry.path().extension() == ".fx" && text.str().size() > largest.source.size()) {
                largest.name = entry.path().filename().string();
                largest.source = text.str();
            }
        }
        return largest;
    }();
    return file;
}

// Every compiled shader of an effect's passes, translated.
std::vector<FxTranslatedShader> TranslateAll(const FxEffect& effect) {
    std::vector<FxTranslatedShader> shaders;
    for (const FxTechnique& technique : effect.techniques)
        for (const FxPass& pass : technique.passes)
            for (const FxState& s : pass.states)
                if ((s.kind == FxStateKind::VertexShader || s.kind == FxStateKind::PixelShader) &&
                    s.shader.kind == FxShader::Kind::Compile)
                    shaders.push_back(TranslateShader(effect, s.shader, pass.name));
    return shaders;
}

void BM_TranslateCorpusFile(benchmark::State& state) {
    CorpusFile& file = LargestCorpusFile();
    state.SetLabel(file.name);
    // Parsing with includes and translation are both inside the timed loop.
    for (auto _ : state) benchmark::DoNotOptimize(TranslateAll(ReadEffect(file.name, file.source, &file.include)));
}
BENCHMARK(BM_TranslateCorpusFile)->Unit(benchmark::kMillisecond);

// The code each shader of the file is compiled from, handed to the
// compilers alone.
void BM_CorpusFileCompilersAlone(benchmark::State& state) {
    CorpusFile& file = LargestCorpusFile();
    // The translator's HLSL output is gathered once and untimed, paired with its vertex flag, and
    // later compiled under the entry name d3d_entry.
    std::vector<std::pair<std::string, bool>> shaders;
    for (const FxTranslatedShader& shader : TranslateAll(ReadEffect(file.name, file.source, &file.include)))
        shaders.emplace_back(shader.hlsl, shader.desc.IsVertexShader());
    std::string glsl;
    for (auto _ : state) {
        for (const auto& [hlsl, vertex] : shaders) {
            if (!CompileHlslPlain(hlsl, vertex, "d3d_entry", glsl)) state.SkipWithError("the plain compilers refuse a shader");
            benchmark::DoNotOptimize(glsl);
        }
    }
}
BENCHMARK(BM_CorpusFileCompilersAlone)->Unit(benchmark::kMillisecond);

// A device in a hidden window and an effect in its first pass.
class EffectScene {
public:
    // Any failure leaves m_ready false, so both register benchmarks skip instead of crashing.
    EffectScene() {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "EffectBench";
        RegisterClassExA(&windowClass);
        m_window = CreateWindowExA(0, "EffectBench", "bench", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = parameters.BackBufferHeight = 64;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_COPY;
        parameters.hDeviceWindow = m_window;
        parameters.Windowed = TRUE;
        // The back buffer is 64×64 with no depth buffer; only constants are set, and nothing is
        // drawn.
        if (!m_d3d || m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0x52, &parameters, &m_device) != D3D_OK) return;
        const std::string source = EffectSource();
        if (FAILED(D3DXCreateEffect(m_device, source.data(), static_cast<UINT>(source.size()), nullptr, nullptr, 0,
                                    nullptr, &m_effect, nullptr)))
            return;
        UINT passes = 0;
        // Leaves the effect inside its first pass, so BM_CommitChanges commits within an open
        // pass.
        m_ready = SUCCEEDED(m_effect->Begin(&passes, 7)) && SUCCEEDED(m_effect->BeginPass(0));
    }
    // The effect is released before the device, and the device before IDirect3D9; the open pass is
    // never ended.
    ~EffectScene() {
        if (m_effect) m_effect->Release();
        if (m_device) m_device->Release();
        if (m_d3d) m_d3d->Release();
        if (m_window) DestroyWindow(m_window);
    }
    bool Ready() const { return m_ready; }
    IDirect3DDevice9* Device() const { return m_device; }
    ID3DXEffect* Effect() const { return m_effect; }

private:
    HWND m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    ID3DXEffect* m_effect = nullptr;
    bool m_ready = false;
};

// A function-local static, so both register benchmarks share one device and one effect.
EffectScene& Scene() {
    static EffectScene scene;
    return scene;
}

// Element (k/4, k%4) gets k + (i & 7), so the matrix cycles through 8 values; for i = 9 it holds
// 1..16 row by row.
D3DXMATRIX Changing(int i) {
    D3DXMATRIX m{};
    for (int k = 0; k < 16; ++k) m.m[k / 4][k % 4] = static_cast<float>(k + (i & 7));
    return m;
}

void BM_CommitChanges(benchmark::State& state) {
    EffectScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    // The handle is looked up once, so the loop times only SetMatrix and CommitChanges.
    D3DXHANDLE matrix = scene.Effect()->GetParameterByName(nullptr, "WorldViewProj");
    int i = 0;
    for (auto _ : state) {
        const D3DXMATRIX m = Changing(++i);
        scene.Effect()->SetMatrix(matrix, &m);
        scene.Effect()->CommitChanges();
    }
}
BENCHMARK(BM_CommitChanges);

// The same registers, transposed as a column-major parameter needs, set on
// the device.
void BM_DeviceRegisters(benchmark::State& state) {
    EffectScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const D3DXMATRIX m = Changing(++i);
        float registers[16];
        // Register c holds column c, so m.m[0][1] goes to registers[4], which is the x component
        // of register 1.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) registers[c * 4 + r] = m.m[r][c];
        scene.Device()->SetVertexShaderConstantF(0, registers, 4);
    }
}
BENCHMARK(BM_DeviceRegisters);

}  // namespace

int main(int argc, char** argv) {
    plat::ui::testing::UseOffscreenVideo();
    if (!plat::ui::StartVideo()) return 1;
    // Each entry pairs two registered benchmark names with its label; the names must match the
    // BENCHMARK registrations above.
    return RunAndPrintRatios(argc, argv,
                             {{"BM_CommitChanges", "BM_DeviceRegisters", "CommitChanges with one changed matrix / device registers", false},
                              {"BM_TranslateEffect", "BM_CompilersAlone", "10-pass effect translation / glslang and SPIRV-Cross alone", false},
                              {"BM_TranslateCorpusFile", "BM_CorpusFileCompilersAlone",
                               "largest corpus file's translation / glslang and SPIRV-Cross alone on its shaders", false}});
}
