// One frame of 2,000 draws with the fixed-function pipeline, cycling through
// 20 distinct stage and light states, against the same frame drawn with the
// programs the generator makes for those states bound as shaders, in the
// same run. Both frames make the same state calls; the difference is the
// device choosing and binding the generated programs. Prints the ratio.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "d3d9/ShaderBlob.h"
#include "d3d9/d3d9.h"
#include "d3d9/gl/FixedFunction.h"
#include "os/Heap.h"
#include "ui/TestSupport.h"
#include "ui/User32.h"
#include "ui/Video.h"

namespace {

using plat::d3d9::gl::FixedPixelKey;
using plat::d3d9::gl::FixedVertexKey;

// The back buffer and the window are kSize square, so Pixels reads 65,536 pixels, and RunFrames
// wants at least a quarter of them, 16,384, to be lit.
constexpr int kSize = 256;
// Each frame issues 2,000 draws; with 20 states, each state is drawn 100 times a frame, and this
// count is also the number of items reported per iteration.
constexpr int kDraws = 2000;
constexpr int kLightings = 4;
// ApplyState and PixelKey both index this array by s / kLightings, so the device's stage state and
// the written pixel key always name the same operation.
constexpr DWORD kOps[] = {D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_SELECTARG1, D3DTOP_MODULATE2X, D3DTOP_BLENDDIFFUSEALPHA};
// There are 20 states: 0 to 3 use kOps[0] with the four lightings, 4 to 7 use kOps[1], and so on.
// For example, s = 13 gives lighting 1 and kOps[3].
constexpr int kStates = kLightings * 5;

// The field order follows kFvf: position, normal, diffuse colour, then one 2D texture coordinate.
// SetStreamSource uses sizeof(Vertex) as the stride.
struct Vertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A 2×2 grid of quads facing the viewer, 9 vertices and 24 indices.
std::vector<Vertex> Vertices() {
    // The vertex at column x and row y has index y * 3 + x and sits at (x, -y). Its texture
    // coordinates run 0 to 1 in halves. Its colour grows by x * 40 + y * 60; for example, x = 2
    // and y = 1 add 140.
    std::vector<Vertex> vertices;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            vertices.push_back(
                {float(x), float(-y), 0.5f, 0, 0, -1, 0xFF80C040 + DWORD(x * 40 + y * 60), float(x) / 2, float(y) / 2});
    return vertices;
}
// There are two triangles for each of the four quads, each quad listed from its top-left index,
// for example 0, 1, 4 and 0, 4, 3 for the first quad.
const WORD kIndices[24] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7};

// State s: lighting s % 4 (off; a directional light; a point light; a
// directional and a spot light), stage 0's colour operation s / 4 on the
// texture and the diffuse colour.
void ApplyState(IDirect3DDevice9* device, int s) {
    const int lighting = s % kLightings;
    // Lighting and light 0 are on for every lighting but 0; light 1 is on only for lighting 3.
    device->SetRenderState(D3DRS_LIGHTING, lighting != 0);
    device->LightEnable(0, lighting != 0);
    device->LightEnable(1, lighting == 3);
    // Light 0 is a point light only for lighting 2; lightings 1 and 3 make it directional.
    if (lighting == 2) {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_POINT;
        light.Diffuse = {1, 1, 1, 1};
        light.Position = {0, 0, -1};
        light.Range = 100;
        light.Attenuation0 = 1;
        device->SetLight(0, &light);
    } else if (lighting != 0) {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 0.9f, 0.8f, 1};
        light.Direction = {0.2f, -0.3f, 1};
        device->SetLight(0, &light);
    }
    // For lighting 3, the spot light sits behind the grid and faces it.
    if (lighting == 3) {
        D3DLIGHT9 spot{};
        spot.Type = D3DLIGHT_SPOT;
        spot.Diffuse = {0.5f, 0.5f, 1, 1};
        spot.Position = {0, 0, -2};
        spot.Direction = {0, 0, 1};
        spot.Range = 100;
        spot.Attenuation0 = 1;
        spot.Theta = 0.5f;
        spot.Phi = 1.0f;
        spot.Falloff = 1;
        device->SetLight(1, &spot);
    }
    // COLORARG1 is never set here, so the device's value stands; PixelKey writes it as
    // D3DTA_TEXTURE, and the frame comparison checks that the two agree.
    device->SetTextureStageState(0, D3DTSS_COLOROP, kOps[s / kLightings]);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// The keys the device computes for state s: written out here, and checked
// by comparing the pictures of the two frames.
FixedVertexKey VertexKey(int s) {
    // This must follow ApplyState's lighting cases exactly. Any field that differs from what the
    // device derives makes the two frames differ, and RunFrames then skips.
    const int lighting = s % kLightings;
    FixedVertexKey key;
    key.normal = key.diffuse = 1;
    key.texCoordSize[0] = 2;
    // All eight stages map to the coordinate set of their own number.
    for (int stage = 0; stage < 8; ++stage) key.coordSet[stage] = static_cast<uint8_t>(stage);
    // Unlit states keep only the vertex format fields.
    if (lighting == 0) return key;
    key.lighting = key.localViewer = 1;
    key.materialSource[0] = D3DMCS_COLOR1;
    // There are two lights only in lighting 3; otherwise the type of light 1 stays 0.
    key.lightCount = lighting == 3 ? 2 : 1;
    key.lightType[0] = lighting == 2 ? D3DLIGHT_POINT : D3DLIGHT_DIRECTIONAL;
    key.lightType[1] = lighting == 3 ? uint8_t{D3DLIGHT_SPOT} : uint8_t{0};
    return key;
}

// Only stage 0 is filled. Its alpha fields and argument 0 are never set by ApplyState, so they
// must equal the device's values for stage 0.
FixedPixelKey PixelKey(int s) {
    FixedPixelKey key;
    auto& stage = key.stages[0];
    stage.colorOp = static_cast<uint8_t>(kOps[s / kLightings]);
    stage.colorArg[0] = D3DTA_CURRENT;
    stage.colorArg[1] = D3DTA_TEXTURE;
    stage.colorArg[2] = D3DTA_DIFFUSE;
    stage.alphaOp = D3DTOP_SELECTARG1;
    stage.alphaArg[0] = stage.alphaArg[2] = D3DTA_CURRENT;
    stage.alphaArg[1] = D3DTA_TEXTURE;
    // A texture is bound to stage 0 in Scene's constructor.
    stage.texture = 1;
    return key;
}

// A device drawing the frame; with shaders, the generated programs of each
// state are bound as the application's own.
class Scene {
public:
    // Each step that fails leaves the later members null. Ready then reports false and RunFrames
    // skips the benchmark instead of drawing.
    explicit Scene(bool shaders) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "FixedFunctionBench";
        RegisterClassExA(&windowClass);
        m_window = CreateWindowExA(0, "FixedFunctionBench", "bench", WS_POPUP, 0, 0, kSize, kSize, nullptr, nullptr,
                                   nullptr, nullptr);
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = kSize;
        parameters.BackBufferHeight = kSize;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_COPY;
        parameters.hDeviceWindow = m_window;
        parameters.Windowed = TRUE;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // If Direct3D or the device cannot be made, the constructor returns with every resource
        // null.
        if (m_d3d == nullptr ||
            m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0x52, &parameters, &m_device) != D3D_OK)
            return;
        const std::vector<Vertex> vertices = Vertices();
        void* data = nullptr;
        m_device->CreateVertexBuffer(UINT(vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED,
                                     &m_vertices, nullptr);
        m_vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
        m_vertices->Unlock();
        m_device->CreateIndexBuffer(sizeof(kIndices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_indices,
                                    nullptr);
        m_indices->Lock(0, 0, &data, 0);
        std::memcpy(data, kIndices, sizeof(kIndices));
        m_indices->Unlock();
        // Each of the 16 texels is 0xFF203040 plus i * 0x0A0B0C. For i = 15 that is 0xFFB6D5F4,
        // and no byte carries into the next.
        m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture, nullptr);
        D3DLOCKED_RECT locked;
        m_texture->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 16; ++i) static_cast<DWORD*>(locked.pBits)[i] = 0xFF203040 + DWORD(i * 0x0A0B0C);
        m_texture->UnlockRect(0);
        // This binding is done once. Frame changes only state, shaders and the world matrix, so
        // the buffers and the texture must stay bound.
        m_device->SetFVF(kFvf);
        m_device->SetStreamSource(0, m_vertices, 0, sizeof(Vertex));
        m_device->SetIndices(m_indices);
        m_device->SetTexture(0, m_texture);
        D3DMATERIAL9 material{};
        material.Diffuse = material.Ambient = {1, 1, 1, 1};
        m_device->SetMaterial(&material);
        m_device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
        // This scales x and y by 0.1, so world x from -10 to 10 reaches clip x from -1 to 1, and
        // depth 0.5 passes through.
        D3DMATRIX projection{};
        projection._11 = projection._22 = 0.1f;
        projection._33 = projection._44 = 1;
        m_device->SetTransform(D3DTS_PROJECTION, &projection);
        // The fixed-function scene stops here; its shader vectors stay empty, and Frame checks
        // that before binding.
        if (!shaders) return;
        // A null is pushed first so that a failed creation leaves a null entry. Ready finds that
        // entry for pixel shaders only.
        for (int s = 0; s < kStates; ++s) {
            m_vertexShaders.push_back(nullptr);
            m_pixelShaders.push_back(nullptr);
            m_device->CreateVertexShader(
                plat::d3d9::BuildShaderBlob(plat::d3d9::gl::GenerateVertexStage(VertexKey(s))).data(),
                &m_vertexShaders.back());
            m_device->CreatePixelShader(
                plat::d3d9::BuildShaderBlob(plat::d3d9::gl::GeneratePixelStage(PixelKey(s))).data(),
                &m_pixelShaders.back());
        }
    }
    // Shaders and resources are released before the device that made them, and the device before
    // the Direct3D object.
    ~Scene() {
        for (IUnknown* object : m_vertexShaders)
            if (object != nullptr) object->Release();
        for (IUnknown* object : m_pixelShaders)
            if (object != nullptr) object->Release();
        for (IUnknown* object : std::initializer_list<IUnknown*>{m_texture, m_indices, m_vertices, m_device, m_d3d})
            if (object != nullptr) object->Release();
        if (m_window != nullptr) DestroyWindow(m_window);
    }

    // A fixed-function scene has no pixel shaders, so only the texture decides.
    bool Ready() const {
        for (IUnknown* shader : m_pixelShaders)
            if (shader == nullptr) return false;
        return m_texture != nullptr;
    }

    // Present is never called. glFinish waits until the GL work is done, so each timed frame
    // includes the drawing itself, and Pixels reads the finished back buffer.
    void Frame() {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_device->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            const int s = i % kStates;
            ApplyState(m_device, s);
            // The shaders are bound after ApplyState, so both scenes make the same state calls and
            // differ only in the programs the device uses.
            if (!m_vertexShaders.empty()) {
                m_device->SetVertexShader(m_vertexShaders[s]);
                m_device->SetPixelShader(m_pixelShaders[s]);
            }
            // A 50×40 grid of cells over the target, one mesh in each.
            D3DMATRIX world{};
            world._11 = world._22 = world._33 = world._44 = 1;
            // Column i % 50 sits at x = -10 + 0.4 * column and row i / 50 at y = 10 - 0.5 * row.
            // For i = 1999 that gives (9.6, -9.5). Each mesh spans 2 units, so neighbouring cells
            // overlap.
            world._41 = float(i % 50) * 0.4f - 10;
            world._42 = 10 - float(i / 50) * 0.5f;
            m_device->SetTransform(D3DTS_WORLD, &world);
            // This draws the 9 vertices and 8 triangles starting at index 0.
            m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 9, 0, 8);
        }
        m_device->EndScene();
        glFinish();
    }

    // The back buffer is copied into a system-memory texture, then locked and read. If the copy or
    // the lock fails, the result stays all zeros.
    std::vector<DWORD> Pixels() {
        IDirect3DSurface9 *backBuffer = nullptr, *level = nullptr;
        IDirect3DTexture9* copy = nullptr;
        std::vector<DWORD> pixels(kSize * kSize);
        m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        m_device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        copy->GetSurfaceLevel(0, &level);
        D3DLOCKED_RECT locked{};
        if (m_device->GetRenderTargetData(backBuffer, level) == D3D_OK &&
            level->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (int y = 0; y < kSize; ++y)
                std::memcpy(&pixels[y * kSize], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, kSize * 4);
            level->UnlockRect();
        }
        level->Release();
        copy->Release();
        backBuffer->Release();
        return pixels;
    }

private:
    HWND m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DVertexBuffer9* m_vertices = nullptr;
    IDirect3DIndexBuffer9* m_indices = nullptr;
    IDirect3DTexture9* m_texture = nullptr;
    std::vector<IDirect3DVertexShader9*> m_vertexShaders;
    std::vector<IDirect3DPixelShader9*> m_pixelShaders;
};

// The picture both frames must draw, taken from the shader frame once.
std::vector<DWORD>& Expected() {
    // This stays empty until the first run that passes the lit check stores its picture.
    static std::vector<DWORD> s_pixels;
    return s_pixels;
}

void RunFrames(benchmark::State& state, bool shaders) {
    Scene scene(shaders);
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    // This untimed first frame also gives the picture that is checked below.
    scene.Frame();  // programs linked, buffers uploaded
    const std::vector<DWORD> pixels = scene.Pixels();
    long lit = 0;
    // A pixel counts as lit if any of its red, green or blue bytes is non-zero; alpha is ignored.
    for (DWORD pixel : pixels) lit += (pixel & 0xFFFFFF) != 0;
    if (lit < kSize * kSize / 4) {
        state.SkipWithError("the frame is nearly empty");
        return;
    }
    // The shader benchmark is registered first, so its first repetition stores the picture. Every
    // later repetition, of either kind, must match it exactly.
    if (Expected().empty()) Expected() = pixels;
    if (pixels != Expected()) {
        state.SkipWithError("the two frames differ: the keys written here are not the device's");
        return;
    }
    // Only these frames are timed, and each one repeats all 2,000 draws.
    for (auto _ : state) scene.Frame();
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_GeneratedAsShaders(benchmark::State& state) { RunFrames(state, true); }
void BM_FixedFunction(benchmark::State& state) { RunFrames(state, false); }

// The baseline first: its picture is the one the fixed-function frame must
// match. llvmpipe's times wander with the machine's load: the ratio
// compares the medians of five runs of each.
BENCHMARK(BM_GeneratedAsShaders)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FixedFunction)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

// The heap policy and the offscreen video driver must be set before StartVideo and before any
// window or device is created.
int main(int argc, char** argv) {
    // As in the device benchmark: the player's heap policy keeps llvmpipe's
    // freed memory in the process, so that page faults do not swamp the
    // times.
    if (!plat::os::UseRealTimeHeap()) {
        std::fprintf(stderr, "the heap policy was refused\n");
        return 1;
    }
    plat::ui::testing::UseOffscreenVideo();
    if (!plat::ui::StartVideo()) return 1;
    // The label reads, for example, "... time per frame of 2000 draws in 20 states".
    const std::string label = "fixed function / generated programs as shaders, time per frame of " +
                              std::to_string(kDraws) + " draws in " + std::to_string(kStates) + " states";
    return RunAndPrintRatio(argc, argv, "BM_FixedFunction", "BM_GeneratedAsShaders", label.c_str(), false);
}
