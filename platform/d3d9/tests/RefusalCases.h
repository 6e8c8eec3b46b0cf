#pragma once

#include <functional>
#include <vector>

#include "D3DTest.h"
#include "d3d9/Refusal.h"

// Calls that every device refuses, or accepts, alike: the recording and the
// GL suites run the same table on a fresh device each, so both back ends
// are held to the front end's one list of refusals. Refusal::None means the
// call succeeds.
struct RefusalCase {
    const char* name;
    std::function<HRESULT(IDirect3DDevice9*)> call;
    plat::d3d9::Refusal expected;
};

inline HRESULT DrawInScene(IDirect3DDevice9* device, DWORD fvf, UINT vertexBytes,
                           const std::function<HRESULT(IDirect3DDevice9*)>& draw) {
    Com<IDirect3DVertexBuffer9> buffer;
    if (FAILED(device->CreateVertexBuffer(vertexBytes, 0, 0, D3DPOOL_MANAGED, buffer.Out(), nullptr))) return E_FAIL;
    if (FAILED(device->SetFVF(fvf)) || FAILED(device->BeginScene())) return E_FAIL;
    if (FAILED(device->SetStreamSource(0, buffer.Get(), 0, 16))) return E_FAIL;
    const HRESULT result = draw(device);
    device->EndScene();
    return result;
}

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
             return SUCCEEDED(d->BeginScene()) ? d->Present(nullptr, nullptr, nullptr, nullptr) : E_FAIL;
         },
         Refusal::PresentInsideScene},
        {"no render target", [](IDirect3DDevice9* d) { return d->SetRenderTarget(0, nullptr); },
         Refusal::NotARenderTarget},
        {"second render target",
         [](IDirect3DDevice9* d) {
             Com<IDirect3DSurface9> backBuffer;
             d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out());
             return d->SetRenderTarget(1, backBuffer.Get());
         },
         Refusal::NoSuchRenderTarget},
        {"viewport outside the target",
         [](IDirect3DDevice9* d) {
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
             return d->GetRenderState(D3DRENDERSTATETYPE(210), &value);
         },
         Refusal::NoSuchRenderState},
        {"setting render state 210 is ignored",
         [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRENDERSTATETYPE(210), 5); }, Refusal::None},
        {"draw without layout",
         [](IDirect3DDevice9* d) {
             return SUCCEEDED(d->BeginScene()) ? d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1) : E_FAIL;
         },
         Refusal::NoVertexLayout},
        {"unknown primitive type",
         [=](IDirect3DDevice9* d) {
             return DrawInScene(d, kColoured, 48,
                                [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1); });
         },
         Refusal::UnknownPrimitiveType},
        {"vertices past the stream's end",
         [=](IDirect3DDevice9* d) {
             return DrawInScene(d, kColoured, 48,
                                [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1); });
         },
         Refusal::VerticesPastEnd},
        {"indexed draw without indices",
         [=](IDirect3DDevice9* d) {
             return DrawInScene(d, kColoured, 48, [](IDirect3DDevice9* d) {
                 return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
             });
         },
         Refusal::NoIndexBuffer},
        {"user vertices without stride",
         [=](IDirect3DDevice9* d) {
             return DrawInScene(d, kColoured, 48, [](IDirect3DDevice9* d) {
                 const float vertices[12] = {};
                 return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 0);
             });
         },
         Refusal::NoUserVertices},
        // Drawing with the fixed-function pipeline, without shaders, is a
        // draw like any other.
        {"fixed-function draw",
         [=](IDirect3DDevice9* d) {
             return DrawInScene(d, kColoured, 48,
                                [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); });
         },
         Refusal::None},
        {"pre-transformed draw",
         [=](IDirect3DDevice9* d) {
             return DrawInScene(d, D3DFVF_XYZRHW, 48,
                                [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); });
         },
         Refusal::None},
    };
}
