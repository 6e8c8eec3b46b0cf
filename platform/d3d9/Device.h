/*
 * Declares the IDirect3DDevice9 object an application draws through, built over a DeviceCore that
 * it shares with every resource it creates. Settings live in m_state, and m_changes gathers what
 * changed between draws; it starts as everything, so the first draw handed to the back end carries
 * the whole state. The private helpers pair with groups of entries by their parameters: Draw with
 * the draw calls, CheckTexture with the texture creators, CreateShader with both shader creators,
 * and SetConstants and GetConstants with the twelve constant accessors. Copies of the creation and
 * present parameters, the back buffer and the automatic depth-stencil surface are kept for the
 * device's life.
 */
#pragma once

#include <map>
#include <memory>

#include "d3d9/Adapter.h"
#include "d3d9/DeviceState.h"
#include "d3d9/Object.h"
#include "d3d9/d3d9.h"

// The device's front end: it checks every call, keeps what the application
// set (DeviceState) with references to everything bound, applies Direct3D
// 9's side effects (a new render target resets the viewport, SetFVF replaces
// the declaration, DrawPrimitiveUP unbinds stream 0), and hands validated
// work to the back end.
namespace plat::d3d9 {

// Implements the interface through the Object base. Because the destructor is private, a Device
// can be destroyed only by deleting it through a base pointer.
class Device final : public Object<IDirect3DDevice9> {
public:
    // The back end behind the core is open for the completed present
    // parameters.
    Device(std::shared_ptr<DeviceCore> core, IDirect3D9& direct3D, const AdapterDesc& adapter,
           const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& parameters);

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** direct3D) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND overrideWindow,
                    const RGNDATA* dirtyRegion) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** target) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;

    // In Direct3D 9 a levels value of 0 asks for the whole chain down to 1x1. CheckTexture fills
    // that count in: for example, 256x128 gives 9 levels, from 256 down to 1 on the longer side.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multiSampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    // The element array ends at a D3DDECL_END entry, so no count is passed.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    // The function is a shader token stream that ends with its end token, so no length is passed.
    // Vertex and pixel creation share this shape, which is why CreateShader takes a bool to tell
    // them apart.
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    // A flexible vertex format maps to a declaration from m_fvfDeclarations, so setting the same
    // code again reuses the one already made.
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT startRegister, const int* data, UINT vector4iCount) override;
    HRESULT GetVertexShaderConstantI(UINT startRegister, int* data, UINT vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL* data, UINT boolCount) override;
    HRESULT GetVertexShaderConstantB(UINT startRegister, BOOL* data, UINT boolCount) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT startRegister, const int* data, UINT vector4iCount) override;
    HRESULT GetPixelShaderConstantI(UINT startRegister, int* data, UINT vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL* data, UINT boolCount) override;
    HRESULT GetPixelShaderConstantB(UINT startRegister, BOOL* data, UINT boolCount) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    // Segments of 0 or less leave N-patches off.
    HRESULT SetNPatchMode(float segments) override;
    // Returns the value itself rather than an HRESULT, so a failure here cannot be reported.
    float GetNPatchMode() override;

    // The count is in primitives, not vertices. Two primitives of a triangle list read 6 vertices
    // from startVertex, and two of a triangle strip read 4.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    // baseVertexIndex is added to every fetched index and may be negative. minVertexIndex and
    // numVertices only bound the range of vertices those indices reach.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;

    // The shape of the monitor a fullscreen device is (SetMonitorAspect).
    HRESULT SetMonitorAspect(float aspect);

private:
    ~Device() override;

    // The object behind an interface pointer, when this device made it.
    template <class T, class I>
    T* Own(I* object) const;

    // Takes the entry's name in the same form that DeviceCore's Call, Fail and Refuse take for
    // their log lines.
    HRESULT Draw(const char* method, DrawCall draw);
    // Checks a texture's description and completes its level count.
    HRESULT CheckTexture(const char* method, TextureDesc& desc, bool haveOutput);
    template <class Shader, class Interface>
    HRESULT CreateShader(const char* method, bool vertex, const DWORD* function, Interface** shader);
    // ConstantFile selects the register file. The count is in the same units as the public entry's
    // count, and data is untyped so float, int and BOOL arrays can share one path.
    HRESULT SetConstants(const char* method, ConstantFile file, UINT start, const void* data, UINT count);
    HRESULT GetConstants(const char* method, ConstantFile file, UINT start, void* data, UINT count);
    // Brings the viewport back to the full size of the current render target.
    void ResetViewportToTarget();

    Ref<IDirect3D9> m_direct3D;
    AdapterDesc m_adapter;
    // Returned as copies by GetCreationParameters.
    D3DDEVICE_CREATION_PARAMETERS m_creation;
    // The present parameters in completed form, the same ones the back end behind the core was
    // opened with.
    D3DPRESENT_PARAMETERS m_parameters;
    // Handed out by GetBackBuffer and bound as the first render target. As a Ref member, it is
    // held for as long as the device exists.
    Ref<Surface> m_backBuffer;
    // Exists only when the present parameters ask for an automatic depth-stencil surface.
    Ref<Surface> m_autoDepthStencil;
    // Width / height of the monitor a fullscreen device is; 0: the back
    // buffer's own.
    float m_monitorAspect = 0.0f;
    // The declarations standing for flexible vertex formats, made once each.
    std::map<DWORD, Ref<VertexDeclaration>> m_fvfDeclarations;
    // Holds what the application set, including references to everything bound, so those objects
    // stay alive while they are bound.
    DeviceState m_state;
    // What changed since the last draw a back end saw.
    StateChanges m_changes = StateChanges::Everything();
};

}  // namespace plat::d3d9
