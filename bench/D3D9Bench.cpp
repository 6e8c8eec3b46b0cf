// One frame of 10,000 draw calls of a small indexed mesh, each with its own
// shader constants, through the Direct3D-shaped device against the same work
// written in raw GL, in the same run. Prints the ratio of the two times.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <initializer_list>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "d3d9/ShaderBlob.h"
#include "d3d9/d3d9.h"
#include "os/Heap.h"
#include "ui/TestSupport.h"
#include "ui/User32.h"
#include "ui/Video.h"

namespace {

// Side of the square target in pixels. The window, both back buffers, the viewport and the probe
// positions all derive from it, so the two scenes always draw the same number of pixels.
constexpr int kSize = 256;
// Draws per frame. MakeConstants and Probes lay them out in rows of 100 (index = row * 100 +
// column), so 10,000 fills a 100×100 grid.
constexpr int kDraws = 10000;

// A 2×2 grid of quads, 9 vertices and 24 indices, a few pixels wide, its
// triangles clockwise (facing the viewer, as Direct3D sees it).
const float kVertices[9][3] = {{0, 0, 0.5f}, {1, 0, 0.5f}, {2, 0, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f},
                               {2, 1, 0.5f}, {0, 2, 0.5f}, {1, 2, 0.5f}, {2, 2, 0.5f}};
// Each quad of the grid is two triangles, for example 0,4,1 and 0,3,4 for the quad over vertices
// 0, 1, 3 and 4. The device's 8 primitives and GL's count of 24 both depend on this table holding
// exactly 24 indices.
const WORD kIndices[24] = {0, 4, 1, 0, 3, 4, 1, 5, 2, 1, 4, 5, 3, 7, 4, 3, 6, 7, 4, 8, 5, 4, 7, 8};

// Per draw: where the mesh goes (c0: offset and scale in clip space) and its
// colour (pixel c0).
struct DrawConstants {
    // x and y offset in clip space and a scale in z, read by the vertex source as vs_c[0].xy and
    // vs_c[0].z; w is unused.
    float place[4];
    // RGBA in 0..1, returned as is by the pixel source through ps_c[0].
    float color[4];
};

// Cell pitch is 1/50 = 0.02 in clip space, and the mesh spans 0..2 × 0.01 = 0.02, so meshes tile
// their cells without overlap. For example, draw 250 sits in column 50 and row 2, at (0, -0.96),
// with colour (5/7, 8/11, 0.5, 1).
std::vector<DrawConstants> MakeConstants() {
    std::vector<DrawConstants> constants(kDraws);
    for (int i = 0; i < kDraws; ++i) {
        const float x = static_cast<float>(i % 100) / 50.0f - 1.0f, y = static_cast<float>(i / 100) / 50.0f - 1.0f;
        constants[i] = {{x, y, 0.01f, 0}, {static_cast<float>(i % 7) / 7, static_cast<float>(i % 11) / 11, 0.5f, 1}};
    }
    return constants;
}

// Only the body is shared. RawScene wraps this same text with GLSL declarations of in_POSITION0,
// out_POSITION0 and vs_c and a main that calls _entry, so both scenes run identical shader logic.
const char* const kVertexSource =
    "void _entry() { out_POSITION0 = vec4(vs_c[0].xy + in_POSITION0.xy * vs_c[0].z, in_POSITION0.z, 1.0); }\n";
// Writes the draw's colour register unchanged, so each mesh is one flat colour that the probes can
// check.
const char* const kPixelSource = "void _entry() { out_COLOR0 = ps_c[0]; }\n";

// The device side: a window of the layer, a device, buffers, declaration
// and a shader pair in the device's form.
class LayerScene {
public:
    // Failures before the device exists only return early and leave members null, which Ready and
    // the destructor rely on. After CreateDevice succeeds, the creation calls are not checked.
    LayerScene() {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "D3D9Bench";
        RegisterClassExA(&windowClass);
        m_window = CreateWindowExA(0, "D3D9Bench", "bench", WS_POPUP, 0, 0, kSize, kSize, nullptr, nullptr, nullptr,
                                   nullptr);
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
        // When there is no IDirect3D9 or no device, construction stops with m_pixelShader still
        // null, so Ready reports false and RunFrames skips.
        if (m_d3d == nullptr ||
            m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0x52, &parameters, &m_device) != D3D_OK)
            return;
        // A lock with offset 0 and size 0 covers the whole buffer, so each memcpy fills it
        // entirely before the unlock.
        void* data = nullptr;
        m_device->CreateVertexBuffer(sizeof(kVertices), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &m_vertices, nullptr);
        m_vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, kVertices, sizeof(kVertices));
        m_vertices->Unlock();
        m_device->CreateIndexBuffer(sizeof(kIndices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_indices,
                                    nullptr);
        m_indices->Lock(0, 0, &data, 0);
        std::memcpy(data, kIndices, sizeof(kIndices));
        m_indices->Unlock();
        // One FLOAT3 position at offset 0 of stream 0. This matches the 12-byte stride given to
        // SetStreamSource and GL's attribute format.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        m_device->CreateVertexDeclaration(elements, &m_declaration);
        // The descriptions give BuildShaderBlob the semantics and float constant registers the
        // sources use, c0 in both.
        plat::d3d9::ShaderDesc vertex;
        vertex.version = 0xFFFE0300;
        vertex.inputs = {{D3DDECLUSAGE_POSITION, 0}};
        vertex.outputs = {{D3DDECLUSAGE_POSITION, 0}};
        vertex.floatRegisters = {{0, 1}};
        vertex.source = kVertexSource;
        plat::d3d9::ShaderDesc pixel;
        pixel.version = 0xFFFF0300;
        pixel.outputs = {{D3DDECLUSAGE_COLOR, 0}};
        pixel.floatRegisters = {{0, 1}};
        pixel.source = kPixelSource;
        // The temporary blob lives until the end of the full expression, so its data pointer stays
        // valid for the whole Create call.
        m_device->CreateVertexShader(plat::d3d9::BuildShaderBlob(vertex).data(), &m_vertexShader);
        m_device->CreatePixelShader(plat::d3d9::BuildShaderBlob(pixel).data(), &m_pixelShader);
        // All pipeline state is bound once here. Frame only changes constants and draws, just as
        // RawScene only uploads uniforms.
        m_device->SetVertexDeclaration(m_declaration);
        m_device->SetStreamSource(0, m_vertices, 0, sizeof(kVertices[0]));
        m_device->SetIndices(m_indices);
        m_device->SetVertexShader(m_vertexShader);
        m_device->SetPixelShader(m_pixelShader);
    }
    // Objects made from the device are released before the device, and the device before its
    // IDirect3D9. The null checks cover a scene that stopped partway.
    ~LayerScene() {
        for (IUnknown* object : std::initializer_list<IUnknown*>{m_vertexShader, m_pixelShader, m_declaration,
                                                                 m_indices, m_vertices, m_device, m_d3d})
            if (object != nullptr) object->Release();
        if (m_window != nullptr) DestroyWindow(m_window);
    }

    // The pixel shader is the last object the constructor creates, so a non-null one means
    // construction ran to its end.
    bool Ready() const { return m_pixelShader != nullptr; }

    // There is no Present, so the frame stays in the back buffer, where Pixel copies it from.
    void Frame(const std::vector<DrawConstants>& constants) {
        // Opaque black at depth 1.0, the same clear values RawScene uses.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_device->BeginScene();
        for (const DrawConstants& draw : constants) {
            m_device->SetVertexShaderConstantF(0, draw.place, 1);
            m_device->SetPixelShaderConstantF(0, draw.color, 1);
            // Base vertex 0, minimum index 0, 9 vertices, start index 0 and 8 triangles, which
            // together consume all 24 indices.
            m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 9, 0, 8);
        }
        m_device->EndScene();
        // The device's context is current: wait until the frame is drawn.
        glFinish();
    }

    // A pixel of the frame, row 0 on top.
    DWORD Pixel(int x, int y) {
        // Copies the whole back buffer into a system-memory texture and reads one texel. Pitch is
        // in bytes, so Pitch/4 gives DWORDs per row: with a pitch of 1024, pixel (12, 3) is
        // element 3 * 256 + 12 = 780. If the copy or the lock fails, the result is 0, whose zero
        // alpha can never match a probe.
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DTexture9* copy = nullptr;
        IDirect3DSurface9* level = nullptr;
        D3DLOCKED_RECT locked{};
        DWORD pixel = 0;
        m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        m_device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        copy->GetSurfaceLevel(0, &level);
        if (m_device->GetRenderTargetData(backBuffer, level) == D3D_OK &&
            level->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            pixel = static_cast<const DWORD*>(locked.pBits)[y * (locked.Pitch / 4) + x];
            level->UnlockRect();
        }
        // A texture is created and released on every call, which is acceptable only because Pixel
        // runs outside the timed loop.
        level->Release();
        copy->Release();
        backBuffer->Release();
        return pixel;
    }

private:
    // All members start null so that a scene that stops partway can be destroyed and queried.
    HWND m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DVertexBuffer9* m_vertices = nullptr;
    IDirect3DIndexBuffer9* m_indices = nullptr;
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
    IDirect3DVertexShader9* m_vertexShader = nullptr;
    IDirect3DPixelShader9* m_pixelShader = nullptr;
};

// Compile errors are not checked here; they surface through the link status that Ready reads.
GLuint Compile(GLenum type, const std::string& source) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// The same frame in plain GL 4.5: a target of its own, one program, one
// vertex array, two uniform uploads and one draw per mesh.
class RawScene {
public:
    // The context attributes apply to the next context created, so they must be set before
    // SDL_GL_CreateContext.
    RawScene() {
        m_window = SDL_CreateWindow("raw", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        m_context = m_window != nullptr ? SDL_GL_CreateContext(m_window) : nullptr;
        // Without a context, m_context stays null, so Ready returns false and the destructor makes
        // no GL calls.
        if (m_context == nullptr) return;
        // Rendering goes to an offscreen framebuffer of its own. RGBA8 colour and 24/8
        // depth-stencil match the device's A8R8G8B8 and D24S8.
        glCreateRenderbuffers(2, m_renderbuffers);
        glNamedRenderbufferStorage(m_renderbuffers[0], GL_RGBA8, kSize, kSize);
        glNamedRenderbufferStorage(m_renderbuffers[1], GL_DEPTH24_STENCIL8, kSize, kSize);
        glCreateFramebuffers(1, &m_framebuffer);
        glNamedFramebufferRenderbuffer(m_framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        glNamedFramebufferRenderbuffer(m_framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        // Direct state access needs no bindings during setup; the vertex array carries both
        // buffers into Frame.
        glCreateBuffers(2, m_buffers);
        glNamedBufferData(m_buffers[0], sizeof(kVertices), kVertices, GL_STATIC_DRAW);
        glNamedBufferData(m_buffers[1], sizeof(kIndices), kIndices, GL_STATIC_DRAW);
        glCreateVertexArrays(1, &m_vertexArray);
        // Binding 0 has a 12-byte stride and attribute 0 reads three floats at offset 0, the GL
        // form of the device's declaration.
        glVertexArrayVertexBuffer(m_vertexArray, 0, m_buffers[0], 0, sizeof(kVertices[0]));
        glVertexArrayElementBuffer(m_vertexArray, m_buffers[1]);
        glVertexArrayAttribFormat(m_vertexArray, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(m_vertexArray, 0, 0);
        glEnableVertexArrayAttrib(m_vertexArray, 0);
        // The header declares the names the shared bodies use. The vertex main copies
        // out_POSITION0 into gl_Position after _entry runs.
        const std::string header = "#version 450 core\n";
        const GLuint vertex = Compile(GL_VERTEX_SHADER, header +
                                                            "layout(location = 0) in vec4 in_POSITION0;\n"
                                                            "layout(location = 0) uniform vec4 vs_c[1];\n"
                                                            "vec4 out_POSITION0;\n" +
                                                            kVertexSource +
                                                            "void main() { _entry(); gl_Position = out_POSITION0; }\n");
        // Location 288 here must equal the location Frame passes to glUniform4fv, or the colour
        // upload goes nowhere.
        const GLuint pixel = Compile(GL_FRAGMENT_SHADER, header +
                                                             "layout(location = 0) out vec4 out_COLOR0;\n"
                                                             "layout(location = 288) uniform vec4 ps_c[1];\n" +
                                                             kPixelSource + "void main() { _entry(); }\n");
        m_program = glCreateProgram();
        glAttachShader(m_program, vertex);
        glAttachShader(m_program, pixel);
        glLinkProgram(m_program);
        // Deleting the shaders after linking only flags them for deletion; the linked program
        // keeps working.
        glDeleteShader(vertex);
        glDeleteShader(pixel);
    }
    // GL deletions act on the current context, which may not be this one, so it is made current
    // first.
    ~RawScene() {
        if (m_context != nullptr) {
            SDL_GL_MakeCurrent(m_window, m_context);
            glDeleteProgram(m_program);
            glDeleteVertexArrays(1, &m_vertexArray);
            glDeleteBuffers(2, m_buffers);
            glDeleteFramebuffers(1, &m_framebuffer);
            glDeleteRenderbuffers(2, m_renderbuffers);
            SDL_GL_DeleteContext(m_context);
        }
        if (m_window != nullptr) SDL_DestroyWindow(m_window);
    }

    // A linked program implies that both shaders compiled and that a context exists.
    bool Ready() const {
        GLint linked = GL_FALSE;
        if (m_context != nullptr) glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        return linked == GL_TRUE;
    }

    // The context, target and state are rebound every frame, so the frame does not depend on what
    // was current before; this setup is part of the timed work.
    void Frame(const std::vector<DrawConstants>& constants) {
        SDL_GL_MakeCurrent(m_window, m_context);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        glViewport(0, 0, kSize, kSize);
        // Every mesh lies at z 0.5, so LEQUAL lets draws at equal depth still pass.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glUseProgram(m_program);
        glBindVertexArray(m_vertexArray);
        glClearColor(0, 0, 0, 1);
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const DrawConstants& draw : constants) {
            // Locations 0 and 288 are the explicit uniform locations declared in the two shader
            // wraps.
            glUniform4fv(0, 1, draw.place);
            glUniform4fv(288, 1, draw.color);
            // 24 unsigned-short indices from offset 0 of the vertex array's element buffer, with
            // base vertex 0, the equivalent of the device's indexed draw.
            glDrawElementsBaseVertex(GL_TRIANGLES, 24, GL_UNSIGNED_SHORT, nullptr, 0);
        }
        // Waits for the GPU, as LayerScene does, so each timed frame includes the drawing itself.
        glFinish();
    }

    // A pixel of the frame, row 0 on top (GL counts rows from the bottom).
    DWORD Pixel(int x, int y) {
        DWORD pixel = 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
        // GL counts rows from the bottom, so y = 0 reads GL row 255. BGRA bytes land in the DWORD
        // as 0xAARRGGBB on a little-endian machine, the same layout LayerScene reads.
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
        return pixel;
    }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    GLuint m_renderbuffers[2] = {};
    GLuint m_framebuffer = 0;
    GLuint m_buffers[2] = {};
    GLuint m_vertexArray = 0;
    GLuint m_program = 0;
};

// Pixels in the middle of a few placement cells of the 100×100 grid (column,
// row from the bottom), which both scenes must show in the colour of the
// draw placed there: both do the same work.
struct Probe {
    // Pixel coordinates with row 0 on top, as both Pixel methods expect.
    int x, y;
    // Expected colour as 0xAARRGGBB with alpha 0xFF.
    DWORD color;
};

// The mesh covers place..place+0.02 in clip space, so +0.01 is its centre, mapped to pixels with y
// flipped. For cell (50, 50), draw 5050 has place (0, 0), giving pixel (129, 126); its colour
// (3/7, 1/11, 0.5) becomes 0xFF6D1780.
std::vector<Probe> Probes(const std::vector<DrawConstants>& constants) {
    std::vector<Probe> probes;
    for (const auto& [column, row] : {std::pair{10, 10}, {50, 50}, {78, 98}, {99, 0}, {3, 77}}) {
        const DrawConstants& draw = constants[row * 100 + column];
        const float x = (draw.place[0] + 0.01f + 1.0f) * kSize / 2, y = (1.0f - draw.place[1] - 0.01f) * kSize / 2;
        // Rounds to nearest, so 0.5 gives 128.
        const auto channel = [](float value) { return static_cast<DWORD>(value * 255.0f + 0.5f); };
        probes.push_back({static_cast<int>(x), static_cast<int>(y),
                          0xFF000000 | channel(draw.color[0]) << 16 | channel(draw.color[1]) << 8 |
                              channel(draw.color[2])});
    }
    return probes;
}

// Every byte, alpha included, may differ by at most 1, which allows for rounding differences
// between the two paths.
bool Near(DWORD a, DWORD b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

// Each benchmark builds its own scene, so the device and raw GL never share a run's objects.
template <class Scene>
void RunFrames(benchmark::State& state) {
    Scene scene;
    if (!scene.Ready()) {
        // The same message covers a failed device, a failed context and a failed link.
        state.SkipWithError("no GL 4.5 core context");
        return;
    }
    const std::vector<DrawConstants> constants = MakeConstants();
    // The first frame runs untimed. It warms both paths and leaves the image that the probes
    // check.
    scene.Frame(constants);  // programs linked, buffers uploaded
    for (const Probe& probe : Probes(constants))
        if (!Near(scene.Pixel(probe.x, probe.y), probe.color)) {
            // A scene whose image is wrong is skipped rather than timed, so the ratio compares
            // only equal work.
            state.SkipWithError("the frame is not the one expected");
            return;
        }
    for (auto _ : state) scene.Frame(constants);
    // Items count draws, so the reported rate is draws per second.
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// These names must match the strings passed to RunAndPrintRatio in main.
void BM_ThroughTheDevice(benchmark::State& state) { RunFrames<LayerScene>(state); }
void BM_RawGl(benchmark::State& state) { RunFrames<RawScene>(state); }

// llvmpipe's times wander with the machine's load: the ratio compares the
// medians of five runs of each.
BENCHMARK(BM_ThroughTheDevice)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly();
// Both benchmarks use the same time, repetitions and aggregates, so their medians are comparable.
BENCHMARK(BM_RawGl)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

// The heap policy is set before anything allocates, and video is started before either scene
// creates a window.
int main(int argc, char** argv) {
    // llvmpipe allocates and frees tens of kilobytes per draw; the player's
    // heap policy keeps freed memory in the process and spares both sides
    // the page faults of handing it back and forth with the system, which
    // otherwise swamp the times.
    if (!plat::os::UseRealTimeHeap()) {
        std::fprintf(stderr, "the heap policy was refused\n");
        return 1;
    }
    // Offscreen video has to be selected before StartVideo.
    plat::ui::testing::UseOffscreenVideo();
    if (!plat::ui::StartVideo()) return 1;
    const std::string label = "device / raw GL time per frame of " + std::to_string(kDraws) + " draws";
    // Both names refer to the benchmarks registered above.
    return RunAndPrintRatio(argc, argv, "BM_ThroughTheDevice", "BM_RawGl", label.c_str(), false);
}
