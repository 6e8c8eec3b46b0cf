/*
 * Lists Direct3D 9 calls, each with the refusal every device must give it, or Refusal::None where
 * the call must succeed. The helpers build the state a call needs and hand back only that call's
 * HRESULT. Any failure in that setup is reported as E_FAIL instead. Each case's lambda takes the
 * device it is run on and owns every object it creates. RefusalCases builds the whole table anew
 * on each call.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "D3DTest.h"
#include "d3d9/Monitor.h"
#include "d3d9/Refusal.h"

// Calls that every device refuses, or accepts, alike: the recording and the
// GL suites run the same table on a fresh device each, so both back ends
// are held to the front end's one list of refusals. Refusal::None means the
// call succeeds.
struct RefusalCase {
    // Label of the case, used only to tell the cases apart.
    const char* name;
    // Makes the call under test, plus any setup, and returns the HRESULT that is checked against
    // expected.
    std::function<HRESULT(IDirect3DDevice9*)> call;
    // The refusal the call must produce, or Refusal::None if it must succeed.
    plat::d3d9::Refusal expected;
};

// Opens a scene with the given FVF and a managed vertex buffer of vertexBytes bound to stream 0,
// then runs draw. Any setup failure gives E_FAIL rather than a result from the draw.
inline HRESULT DrawInScene(IDirect3DDevice9* device, DWORD fvf, UINT vertexBytes,
                           const std::function<HRESULT(IDirect3DDevice9*)>& draw) {
    Com<IDirect3DVertexBuffer9> buffer;
    if (FAILED(device->CreateVertexBuffer(vertexBytes, 0, 0, D3DPOOL_MANAGED, buffer.Out(), nullptr))) return E_FAIL;
    // BeginScene runs only if SetFVF succeeded, because || stops at the first failure.
    if (FAILED(device->SetFVF(fvf)) || FAILED(device->BeginScene())) return E_FAIL;
    // Stride is fixed at 16 bytes, which fits both XYZ|DIFFUSE (12 + 4) and XYZRHW (4 floats). So
    // 48 bytes hold three vertices, one triangle.
    if (FAILED(device->SetStreamSource(0, buffer.Get(), 0, 16))) return E_FAIL;
    const HRESULT result = draw(device);
    // Closes the scene whether or not the draw was refused. EndScene's own result is dropped, so
    // the case sees only the draw's result.
    device->EndScene();
    return result;
}

// Makes a volume texture and lets it go.
inline HRESULT MakeVolume(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT levels = 1,
                          DWORD usage = 0, D3DFORMAT format = D3DFMT_A8R8G8B8, D3DPOOL pool = D3DPOOL_MANAGED) {
    Com<IDirect3DVolumeTexture9> volume;
    // The case's result is that of the creation alone.
    return device->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, volume.Out(), nullptr);
}

// The largest side the device's caps allow a volume.
inline UINT MaxVolumeExtent(IDirect3DDevice9* device) {
    // caps starts zeroed and GetDeviceCaps's result is not checked, so a failed query reads as an
    // extent of 0.
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    return caps.MaxVolumeExtent;
}

// Locks a box of an 8×8×4 volume of four levels, once or (locks 2) twice,
// and unlocks as often as it locked.
inline HRESULT LockVolumeBox(IDirect3DDevice9* device, D3DFORMAT format, D3DPOOL pool, UINT level, const D3DBOX* box,
                             int locks = 1) {
    Com<IDirect3DVolumeTexture9> volume;
    // Level sizes are 8×8×4, 4×4×2, 2×2×1 and 1×1×1, so levels 0–3 exist and level 4 lies past the
    // chain.
    if (FAILED(device->CreateVolumeTexture(8, 8, 4, 4, 0, format, pool, volume.Out(), nullptr))) return E_FAIL;
    D3DLOCKED_BOX locked;
    HRESULT result = D3D_OK;
    int held = 0;
    // Stops at the first failed lock, so with locks 2 the result is that of the second lock once
    // the first has succeeded.
    for (int i = 0; i < locks && SUCCEEDED(result); ++i) {
        result = volume->LockBox(level, &locked, box, 0);
        // Only successful locks are counted, so the unlock loop never unlocks more than was
        // locked.
        if (SUCCEEDED(result)) ++held;
    }
    while (held-- > 0) volume->UnlockBox(level);
    return result;
}

// Makes a pixel shader of the GLSL and lets it go.
inline HRESULT MakePixelShader(IDirect3DDevice9* device, std::string source) {
    // The GLSL is made into a ps_2_0 blob that writes COLOR0, and only the result of creating the
    // shader is returned.
    const std::vector<DWORD> blob = ShaderBlob(kPs20, {}, {kColor0}, {}, std::move(source));
    Com<IDirect3DPixelShader9> shader;
    return device->CreatePixelShader(blob.data(), shader.Out());
}

// A pixel shader whose colour is `levels` nots of a test of the pixel's
// position (not a constant, which the compiler folds), written in one
// expression or, as the effect translator writes a long chain, in
// statements of 64 nots each, which the driver's compiler grafts back into
// one expression.
inline std::string NotChain(size_t levels, bool statements) {
    // Each '!' adds one level of nesting. With levels 3 this gives float(!!!(gl_FragCoord.x >
    // 32.0)).
    if (!statements) return "void _entry() { out_COLOR0 = vec4(float(" + std::string(levels, '!') + "(gl_FragCoord.x > 32.0))); }";
    // v0 holds the test, and each later vi negates v(i-1) up to 64 times.
    std::string body = "bool v0 = gl_FragCoord.x > 32.0;\n";
    size_t made = 0;
    // For levels 130 this makes v1 with 64 nots of v0, v2 with 64 of v1 and v3 with 2 of v2, then
    // writes v3 to out_COLOR0.
    for (size_t i = 1; made < levels; ++i) {
        // The last statement takes only the nots still owed, so the total is exactly levels.
        const size_t nots = std::min<size_t>(64, levels - made);
        body += "bool v" + std::to_string(i) + " = ";
        for (size_t n = 0; n < nots; ++n) body += "!(";
        body += "v" + std::to_string(i - 1) + std::string(nots, ')') + ";\n";
        made += nots;
        // The colour is written once, after the statement that brings made up to levels.
        if (made == levels) body += "out_COLOR0 = vec4(float(v" + std::to_string(i) + "));\n";
    }
    return "void _entry() {\n" + body + "}\n";
}

// Runs each case on a device that has only just been made, so no scene, layout, stream or index
// buffer is set unless the case sets it.
inline std::vector<RefusalCase> RefusalCases() {
    using plat::d3d9::Refusal;
    constexpr DWORD kColoured = D3DFVF_XYZ | D3DFVF_DIFFUSE;  // 16 bytes a vertex
    return {
        {"EndScene without BeginScene", [](IDirect3DDevice9* d) { return d->EndScene(); }, Refusal::SceneNotBegun},
        {"draw outside a scene", [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); },
         Refusal::SceneNotBegun},
        {"second BeginScene", [](IDirect3DDevice9* d) { return SUCCEEDED(d->BeginScene()) ? d->BeginScene() : E_FAIL; },
         Refusal::SceneAlreadyBegun},
        {"Present inside a scene",
         [](IDirect3DDevice9* d) {
             // The second BeginScene is tried only if the first succeeded; otherwise E_FAIL keeps
             // the case from passing by chance.
             return SUCCEEDED(d->BeginScene()) ? d->Present(nullptr, nullptr, nullptr, nullptr) : E_FAIL;
         },
         Refusal::PresentInsideScene},
        // A fullscreen device is a monitor of a shape that is a positive number.
        {"monitor aspect 16:9", [](IDirect3DDevice9* d) { return plat::d3d9::SetMonitorAspect(d, 16.0f / 9.0f); },
         Refusal::None},
        {"monitor aspect 0", [](IDirect3DDevice9* d) { return plat::d3d9::SetMonitorAspect(d, 0.0f); },
         Refusal::BadMonitorAspect},
        {"negative monitor aspect", [](IDirect3DDevice9* d) { return plat::d3d9::SetMonitorAspect(d, -4.0f / 3.0f); },
         Refusal::BadMonitorAspect},
        {"monitor aspect not a number",
         [](IDirect3DDevice9* d) { return plat::d3d9::SetMonitorAspect(d, std::numeric_limits<float>::quiet_NaN()); },
         Refusal::BadMonitorAspect},
        {"infinite monitor aspect",
         [](IDirect3DDevice9* d) { return plat::d3d9::SetMonitorAspect(d, std::numeric_limits<float>::infinity()); },
         Refusal::BadMonitorAspect},
        {"no render target", [](IDirect3DDevice9* d) { return d->SetRenderTarget(0, nullptr); },
         Refusal::NotARenderTarget},
        {"second render target",
         [](IDirect3DDevice9* d) {
             Com<IDirect3DSurface9> backBuffer;
             // The back buffer is fetched without checking the result, then bound to slot 1
             // instead of slot 0.
             d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out());
             return d->SetRenderTarget(1, backBuffer.Get());
         },
         Refusal::NoSuchRenderTarget},
        {"viewport outside the target",
         [](IDirect3DDevice9* d) {
             // Fields are X, Y, Width, Height, MinZ and MaxZ. The right edge falls at 32 + 40 =
             // 72, which the case expects to lie past the target.
             const D3DVIEWPORT9 viewport = {32, 0, 40, 48, 0, 1};
             return d->SetViewport(&viewport);
         },
         Refusal::ViewportOutsideTarget},
        {"sampler 16", [](IDirect3DDevice9* d) { return d->SetSamplerState(16, D3DSAMP_MINFILTER, 1); },
         Refusal::NoSuchSampler},
        {"sampler 261", [](IDirect3DDevice9* d) { return d->SetTexture(261, nullptr); }, Refusal::NoSuchSampler},
        {"reading render state 210",
         [](IDirect3DDevice9* d) {
             DWORD value = 0;
             // 210 is read, but setting the same state is only ignored, as the next case shows.
             return d->GetRenderState(D3DRENDERSTATETYPE(210), &value);
         },
         Refusal::NoSuchRenderState},
        {"setting render state 210 is ignored",
         [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRENDERSTATETYPE(210), 5); }, Refusal::None},
        {"draw without layout",
         [](IDirect3DDevice9* d) {
             // No FVF, declaration or stream is set, so the draw lacks a vertex layout.
             return SUCCEEDED(d->BeginScene()) ? d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1) : E_FAIL;
         },
         Refusal::NoVertexLayout},
        {"unknown primitive type",
         [=](IDirect3DDevice9* d) {
             // 9 is not one of D3DPRIMITIVETYPE's named values.
             return DrawInScene(d, kColoured, 48,
                                [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1); });
         },
         Refusal::UnknownPrimitiveType},
        {"vertices past the stream's end",
         [=](IDirect3DDevice9* d) {
             // Starting at vertex 1, one triangle reads vertices 1–3, which needs 64 bytes; the
             // buffer holds 48.
             return DrawInScene(d, kColoured, 48,
                                [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1); });
         },
         Refusal::VerticesPastEnd},
        {"indexed draw without indices",
         [=](IDirect3DDevice9* d) {
             return DrawInScene(d, kColoured, 48, [](IDirect3DDevice9* d) {
                 // The vertex stream is set up, but no index buffer has been set.
                 return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
             });
         },
         Refusal::NoIndexBuffer},
        {"user vertices without stride",
         [=](IDirect3DDevice9* d) {
             return DrawInScene(d, kColoured, 48, [](IDirect3DDevice9* d) {
                 const float vertices[12] = {};
                 // A stride of 0 is given even though the vertex data is present.
                 return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 0);
             });
         },
         Refusal::NoUserVertices},
        // Drawing with the fixed-function pipeline, without shaders, is a
        // draw like any other.
        {"fixed-function draw",
         [=](IDirect3DDevice9* d) {
             // No shader is set, so the draw goes through the fixed-function pipeline.
             return DrawInScene(d, kColoured, 48,
                                [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); });
         },
         Refusal::None},
        {"pre-transformed draw",
         [=](IDirect3DDevice9* d) {
             // Same 48-byte, one-triangle draw, with positions given as already transformed.
             return DrawInScene(d, D3DFVF_XYZRHW, 48,
                                [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); });
         },
         Refusal::None},
        // Volumes: sizes are bounded by the caps before anything is
        // allocated, and boxes by their level.
        {"volume of depth 0", [](IDirect3DDevice9* d) { return MakeVolume(d, 8, 8, 0); }, Refusal::BadSize},
        {"volume of 4096 cubed", [](IDirect3DDevice9* d) { return MakeVolume(d, 4096, 4096, 4096); },
         Refusal::BadSize},
        {"volume a texel deeper than the caps allow",
         [](IDirect3DDevice9* d) { return MakeVolume(d, 4, 4, MaxVolumeExtent(d) + 1); }, Refusal::BadSize},
        {"volume a texel wider than the caps allow",
         [](IDirect3DDevice9* d) { return MakeVolume(d, MaxVolumeExtent(d) + 1, 4, 4); }, Refusal::BadSize},
        {"volume as wide and deep as the caps allow",
         [](IDirect3DDevice9* d) { return MakeVolume(d, MaxVolumeExtent(d), 1, MaxVolumeExtent(d), 0); },
         Refusal::None},
        {"X1R5G5B5 volume", [](IDirect3DDevice9* d) { return MakeVolume(d, 4, 4, 4, 1, 0, D3DFMT_X1R5G5B5); },
         Refusal::UnsupportedFormat},
        {"DXT1 volume of 6x8", [](IDirect3DDevice9* d) { return MakeVolume(d, 6, 8, 3, 1, 0, D3DFMT_DXT1); },
         Refusal::CompressedSizeNotBlockMultiple},
        {"DXT5 volume of 8x4x3", [](IDirect3DDevice9* d) { return MakeVolume(d, 8, 4, 3, 0, 0, D3DFMT_DXT5); },
         Refusal::None},
        {"render-target volume",
         [](IDirect3DDevice9* d) {
             // The DEFAULT pool is used here so that only the render-target usage is at issue.
             return MakeVolume(d, 4, 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
         },
         Refusal::UsageNotForVolumes},
        {"more volume levels than the chain", [](IDirect3DDevice9* d) { return MakeVolume(d, 4, 2, 16, 6); },
         Refusal::TooManyLevels},
        {"volume with a shared handle",
         [](IDirect3DDevice9* d) {
             // Differs from MakeVolume's call only in passing a non-null pSharedHandle.
             IDirect3DVolumeTexture9* volume = nullptr;
             HANDLE shared = nullptr;
             return d->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, &shared);
         },
         Refusal::MissingPointer},
        {"volume box past the back",
         [](IDirect3DDevice9* d) {
             // Fields are Left, Top, Right, Bottom, Front and Back. Back 5 passes level 0's depth
             // of 4.
             const D3DBOX box = {0, 0, 8, 8, 2, 5};
             return LockVolumeBox(d, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, &box);
         },
         Refusal::BoxOutsideVolume},
        {"empty volume box",
         [](IDirect3DDevice9* d) {
             // Front equals Back, so the box holds no slices.
             const D3DBOX box = {0, 0, 8, 8, 2, 2};
             return LockVolumeBox(d, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, &box);
         },
         Refusal::BoxOutsideVolume},
        {"box of level 1 as large as level 0",
         [](IDirect3DDevice9* d) {
             // Level 1 is 4×4×2, so an 8×8 box overruns it.
             const D3DBOX box = {0, 0, 8, 8, 0, 1};
             return LockVolumeBox(d, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, &box);
         },
         Refusal::BoxOutsideVolume},
        {"DXT5 box off the block grid",
         [](IDirect3DDevice9* d) {
             // Left 2 is not a multiple of the 4-texel DXT block.
             const D3DBOX box = {2, 0, 8, 4, 0, 1};
             return LockVolumeBox(d, D3DFMT_DXT5, D3DPOOL_MANAGED, 0, &box);
         },
         Refusal::BoxOutsideVolume},
        {"DXT5 box of whole blocks",
         [](IDirect3DDevice9* d) {
             // x 4–8 and y 0–4 are whole 4×4 blocks, and depth 1–3 lies within the 4 slices; depth
             // needs no block alignment.
             const D3DBOX box = {4, 0, 8, 4, 1, 3};
             return LockVolumeBox(d, D3DFMT_DXT5, D3DPOOL_MANAGED, 0, &box);
         },
         Refusal::None},
        {"volume level past the chain",
         [](IDirect3DDevice9* d) { return LockVolumeBox(d, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 4, nullptr); },
         Refusal::LevelOutOfRange},
        {"volume level locked twice",
         [](IDirect3DDevice9* d) { return LockVolumeBox(d, D3DFMT_L8, D3DPOOL_SYSTEMMEM, 1, nullptr, 2); },
         Refusal::AlreadyLocked},
        {"DEFAULT-pool volume",
         [](IDirect3DDevice9* d) { return LockVolumeBox(d, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 0, nullptr); },
         Refusal::NotLockable},
        {"volume unlocked without a lock",
         [](IDirect3DDevice9* d) {
             // A volume with one level that is never locked.
             Com<IDirect3DVolumeTexture9> volume;
             const HRESULT made =
                 d->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, volume.Out(), nullptr);
             // Unlocking level 0 with no lock held. A failed creation gives E_FAIL.
             return FAILED(made) ? E_FAIL : volume->UnlockBox(0);
         },
         Refusal::NotLocked},
        {"shader 1,000 levels deep", [](IDirect3DDevice9* d) { return MakePixelShader(d, NotChain(1000, false)); },
         Refusal::None},
        {"shader 20,000 levels deep", [](IDirect3DDevice9* d) { return MakePixelShader(d, NotChain(20000, false)); },
         Refusal::ShaderNestsTooDeeply},
        {"shader of 1,000 chained statements",
         [](IDirect3DDevice9* d) { return MakePixelShader(d, NotChain(1000, true)); }, Refusal::None},
        {"shader of 20,000 chained statements",
         [](IDirect3DDevice9* d) { return MakePixelShader(d, NotChain(20000, true)); },
         Refusal::ShaderNestsTooDeeply},
    };
}
