#include "d3d9/Device.h"

#include <algorithm>
#include <cstring>

#include "d3d9/Formats.h"
#include "d3d9/VertexLayout.h"

namespace plat::d3d9 {
namespace {

// Vertices (or indices) a primitive count stands for; 0 for unknown types.
UINT ElementsOf(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
        case D3DPT_POINTLIST: return primitives;
        case D3DPT_LINELIST: return primitives * 2;
        case D3DPT_LINESTRIP: return primitives + 1;
        case D3DPT_TRIANGLELIST: return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return primitives + 2;
        default: return 0;
    }
}

bool ValidTransform(DWORD state) {
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION ||
           (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) || (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256);
}

RECT WholeRect(const D3DSURFACE_DESC& desc) {
    return {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A default light, as LightEnable makes one for an index never set.
D3DLIGHT9 DefaultLight() {
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Direction = {0, 0, 1};
    return light;
}

}  // namespace

Device::Device(std::shared_ptr<DeviceCore> core, IDirect3D9& direct3D, const AdapterDesc& adapter,
               const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& parameters)
    : Object(std::move(core)),
      m_direct3D(&direct3D),
      m_adapter(adapter),
      m_creation(creation),
      m_parameters(parameters) {
    Backend& backend = Core().GetBackend();
    const D3DSURFACE_DESC backBuffer = {parameters.BackBufferFormat,
                                        D3DRTYPE_SURFACE,
                                        D3DUSAGE_RENDERTARGET,
                                        D3DPOOL_DEFAULT,
                                        parameters.MultiSampleType,
                                        parameters.MultiSampleQuality,
                                        parameters.BackBufferWidth,
                                        parameters.BackBufferHeight};
    m_backBuffer = Ref<Surface>::Adopt(new Surface(SharedCore(), backBuffer, backend.CreateSurface(backBuffer)));
    if (parameters.EnableAutoDepthStencil) {
        D3DSURFACE_DESC depth = backBuffer;
        depth.Format = parameters.AutoDepthStencilFormat;
        depth.Usage = D3DUSAGE_DEPTHSTENCIL;
        m_autoDepthStencil = Ref<Surface>::Adopt(new Surface(SharedCore(), depth, backend.CreateSurface(depth)));
    }

    const bool autoDepth = parameters.EnableAutoDepthStencil != FALSE;
    for (UINT state = 0; state < kRenderStateCount; ++state)
        m_state.renderStates[state] = DefaultRenderState(state, autoDepth);
    for (UINT stage = 0; stage < kStageCount; ++stage)
        for (UINT type = 0; type < kStageStateCount; ++type)
            m_state.stageStates[stage][type] = DefaultStageState(stage, type);
    for (auto& sampler : m_state.samplerStates)
        for (UINT type = 0; type < kSamplerStateCount; ++type) sampler[type] = DefaultSamplerState(type);
    m_state.renderTarget = m_backBuffer;
    m_state.depthStencil = m_autoDepthStencil;
    ResetViewportToTarget();
}

Device::~Device() = default;

template <class T, class I>
T* Device::Own(I* object) const {
    T* own = static_cast<T*>(object);
    return own != nullptr && &own->Core() == &Core() ? own : nullptr;
}

void Device::ResetViewportToTarget() {
    const D3DSURFACE_DESC& target = m_state.renderTarget->Desc();
    m_state.viewport = {0, 0, target.Width, target.Height, 0.0f, 1.0f};
    m_state.scissor = WholeRect(target);
    m_state.dirty |= kDirtyTargets | kDirtyViewport | kDirtyScissor;
}

// Frame, targets and surfaces

HRESULT Device::TestCooperativeLevel() {
    return Core().Call("TestCooperativeLevel", [] { return D3D_OK; });
}

HRESULT Device::GetDirect3D(IDirect3D9** direct3D) {
    return Core().Call("GetDirect3D", [&] {
        if (direct3D == nullptr) return Core().Fail("IDirect3DDevice9::GetDirect3D", D3DERR_INVALIDCALL, "no output");
        *direct3D = m_direct3D.Share();
        return D3D_OK;
    });
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    return Core().Call("GetDeviceCaps", [&] {
        if (caps == nullptr) return Core().Fail("IDirect3DDevice9::GetDeviceCaps", D3DERR_INVALIDCALL, "no output");
        *caps = m_adapter.caps;
        caps->AdapterOrdinal = m_creation.AdapterOrdinal;
        return D3D_OK;
    });
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    return Core().Call("GetCreationParameters", [&] {
        if (parameters == nullptr)
            return Core().Fail("IDirect3DDevice9::GetCreationParameters", D3DERR_INVALIDCALL, "no output");
        *parameters = m_creation;
        return D3D_OK;
    });
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer) {
    return Core().Call(
        "GetBackBuffer",
        [&] {
            if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || backBuffer == nullptr)
                return Core().Fail("IDirect3DDevice9::GetBackBuffer", D3DERR_INVALIDCALL,
                                   "there is one swap chain with one back buffer");
            *backBuffer = m_backBuffer.Share();
            Core().TraceObject(*backBuffer);
            return D3D_OK;
        },
        swapChain, index, type);
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND overrideWindow, const RGNDATA* dirtyRegion) {
    return Core().Call(
        "Present",
        [&] {
            if (m_state.inScene)
                return Core().Fail("IDirect3DDevice9::Present", D3DERR_INVALIDCALL, "called inside a scene");
            if (overrideWindow != nullptr) Core().LogOnce("Present: the override window is ignored");
            if (sourceRect != nullptr || destRect != nullptr || dirtyRegion != nullptr)
                Core().LogOnce("Present: rectangles and regions are ignored");
            Core().GetBackend().Present(*m_backBuffer.Get());
            return D3D_OK;
        },
        sourceRect, destRect, overrideWindow != nullptr, dirtyRegion != nullptr);
}

HRESULT Device::BeginScene() {
    return Core().Call("BeginScene", [&] {
        if (m_state.inScene)
            return Core().Fail("IDirect3DDevice9::BeginScene", D3DERR_INVALIDCALL, "already inside a scene");
        m_state.inScene = true;
        return D3D_OK;
    });
}

HRESULT Device::EndScene() {
    return Core().Call("EndScene", [&] {
        if (!m_state.inScene) return Core().Fail("IDirect3DDevice9::EndScene", D3DERR_INVALIDCALL, "not inside a scene");
        m_state.inScene = false;
        return D3D_OK;
    });
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    return Core().Call(
        "Clear",
        [&] {
            const char* method = "IDirect3DDevice9::Clear";
            const Surface* depth = m_state.depthStencil.Get();
            if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
                return Core().Fail(method, D3DERR_INVALIDCALL, "unknown flags");
            if ((flags & D3DCLEAR_ZBUFFER) && depth == nullptr)
                return Core().Fail(method, D3DERR_INVALIDCALL, "no depth surface to clear");
            if ((flags & D3DCLEAR_STENCIL) && (depth == nullptr || FindFormat(depth->Desc().Format)->stencilBits == 0))
                return Core().Fail(method, D3DERR_INVALIDCALL, "no stencil to clear");
            if (count != 0 && rects == nullptr)
                return Core().Fail(method, D3DERR_INVALIDCALL, "rectangle count without rectangles");
            Core().GetBackend().Clear(m_state, rects != nullptr ? count : 0, rects, flags, color, z, stencil);
            return D3D_OK;
        },
        count, rects, flags, color, z, stencil);
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* target) {
    return Core().Call(
        "SetRenderTarget",
        [&] {
            const char* method = "IDirect3DDevice9::SetRenderTarget";
            Surface* surface = Own<Surface>(target);
            if (index != 0) return Core().Fail(method, D3DERR_INVALIDCALL, "there is one render target, index 0");
            if (surface == nullptr || !surface->IsRenderTarget())
                return Core().Fail(method, D3DERR_INVALIDCALL, "not a render target of this device");
            m_state.renderTarget = Ref<Surface>(surface);
            ResetViewportToTarget();
            return D3D_OK;
        },
        index, target);
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** target) {
    return Core().Call(
        "GetRenderTarget",
        [&] {
            if (index != 0 || target == nullptr)
                return Core().Fail("IDirect3DDevice9::GetRenderTarget", D3DERR_INVALIDCALL, "no such target");
            *target = m_state.renderTarget.Share();
            Core().TraceObject(*target);
            return D3D_OK;
        },
        index);
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    return Core().Call(
        "SetDepthStencilSurface",
        [&] {
            Surface* own = Own<Surface>(surface);
            if (surface != nullptr && (own == nullptr || !own->IsDepthStencil()))
                return Core().Fail("IDirect3DDevice9::SetDepthStencilSurface", D3DERR_INVALIDCALL,
                                   "not a depth-stencil surface of this device");
            m_state.depthStencil = Ref<Surface>(own);
            m_state.dirty |= kDirtyTargets;
            return D3D_OK;
        },
        surface);
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    return Core().Call("GetDepthStencilSurface", [&] {
        if (surface == nullptr)
            return Core().Fail("IDirect3DDevice9::GetDepthStencilSurface", D3DERR_INVALIDCALL, "no output");
        *surface = m_state.depthStencil.Share();
        Core().TraceObject(*surface);
        return *surface != nullptr ? D3D_OK : D3DERR_NOTFOUND;
    });
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    return Core().Call(
        "SetViewport",
        [&] {
            const D3DSURFACE_DESC& target = m_state.renderTarget->Desc();
            if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0 ||
                viewport->X >= target.Width || viewport->Y >= target.Height ||
                viewport->Width > target.Width - viewport->X || viewport->Height > target.Height - viewport->Y ||
                !(viewport->MinZ >= 0.0f && viewport->MinZ <= viewport->MaxZ && viewport->MaxZ <= 1.0f))
                return Core().Fail("IDirect3DDevice9::SetViewport", D3DERR_INVALIDCALL,
                                   "viewport outside the render target");
            m_state.viewport = *viewport;
            m_state.dirty |= kDirtyViewport;
            return D3D_OK;
        },
        viewport);
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    return Core().Call("GetViewport", [&] {
        if (viewport == nullptr) return Core().Fail("IDirect3DDevice9::GetViewport", D3DERR_INVALIDCALL, "no output");
        *viewport = m_state.viewport;
        return D3D_OK;
    });
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    return Core().Call(
        "SetScissorRect",
        [&] {
            if (rect == nullptr || rect->left > rect->right || rect->top > rect->bottom)
                return Core().Fail("IDirect3DDevice9::SetScissorRect", D3DERR_INVALIDCALL, "bad rectangle");
            m_state.scissor = *rect;
            m_state.dirty |= kDirtyScissor;
            return D3D_OK;
        },
        rect);
}

HRESULT Device::GetScissorRect(RECT* rect) {
    return Core().Call("GetScissorRect", [&] {
        if (rect == nullptr) return Core().Fail("IDirect3DDevice9::GetScissorRect", D3DERR_INVALIDCALL, "no output");
        *rect = m_state.scissor;
        return D3D_OK;
    });
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    return Core().Call(
        "StretchRect",
        [&] {
            const char* method = "IDirect3DDevice9::StretchRect";
            Surface* from = Own<Surface>(source);
            Surface* to = Own<Surface>(dest);
            if (from == nullptr || to == nullptr || !from->IsRenderTarget() || !to->IsRenderTarget())
                return Core().Fail(method, D3DERR_INVALIDCALL, "copies between render targets of this device only");
            if (filter > D3DTEXF_LINEAR) return Core().Fail(method, D3DERR_INVALIDCALL, "filter NONE, POINT or LINEAR");
            if (to->Desc().MultiSampleType != D3DMULTISAMPLE_NONE)
                return Core().Fail(method, D3DERR_INVALIDCALL, "multisampled destination");
            const RECT fromRect = sourceRect != nullptr ? *sourceRect : WholeRect(from->Desc());
            const RECT toRect = destRect != nullptr ? *destRect : WholeRect(to->Desc());
            if (!RectInside(fromRect, from->Desc().Width, from->Desc().Height) ||
                !RectInside(toRect, to->Desc().Width, to->Desc().Height))
                return Core().Fail(method, D3DERR_INVALIDCALL, "rectangle outside its surface");
            if (from == to && Overlap(fromRect, toRect))
                return Core().Fail(method, D3DERR_INVALIDCALL, "overlapping copy within one surface");
            Core().GetBackend().StretchRect(*from, fromRect, *to, toRect, filter);
            return D3D_OK;
        },
        source, sourceRect, dest, destRect, filter);
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
    return Core().Call(
        "GetRenderTargetData",
        [&] {
            const char* method = "IDirect3DDevice9::GetRenderTargetData";
            Surface* from = Own<Surface>(renderTarget);
            Surface* to = Own<Surface>(destSurface);
            if (from == nullptr || to == nullptr || !from->IsRenderTarget())
                return Core().Fail(method, D3DERR_INVALIDCALL, "not a render target of this device");
            if (to->Container() == nullptr || to->Desc().Pool != D3DPOOL_SYSTEMMEM)
                return Core().Fail(method, D3DERR_INVALIDCALL, "destination is not a SYSTEMMEM level");
            const D3DSURFACE_DESC& a = from->Desc();
            const D3DSURFACE_DESC& b = to->Desc();
            if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format)
                return Core().Fail(method, D3DERR_INVALIDCALL, "size or format differ");
            TextureStorage& storage = *to->Container();
            Core().GetBackend().ReadRenderTarget(*from, storage.LevelMemory(to->Face(), to->Level()),
                                                 storage.LevelPitch(to->Level()));
            return D3D_OK;
        },
        renderTarget, destSurface);
}

// Resources

HRESULT Device::CheckTexture(const char* method, TextureDesc& desc, bool haveOutput) {
    const FormatInfo* info = FindFormat(desc.format);
    if (!haveOutput) return Core().Fail(method, D3DERR_INVALIDCALL, "no output, or a shared handle");
    if (desc.width == 0 || desc.height == 0 || desc.width > m_adapter.caps.MaxTextureWidth ||
        desc.height > m_adapter.caps.MaxTextureHeight)
        return Core().Fail(method, D3DERR_INVALIDCALL,
                           "size " + std::to_string(desc.width) + "x" + std::to_string(desc.height));
    if (info == nullptr || !Contains(m_adapter.textureFormats, desc.format))
        return Core().Fail(method, D3DERR_INVALIDCALL, "format " + std::to_string(desc.format));
    if (info->compressed && (desc.width % 4 != 0 || desc.height % 4 != 0))
        return Core().Fail(method, D3DERR_INVALIDCALL, "compressed sizes are multiples of 4");
    const bool renderTarget = (desc.usage & D3DUSAGE_RENDERTARGET) != 0;
    if ((desc.usage & D3DUSAGE_DEPTHSTENCIL) || desc.pool > D3DPOOL_SYSTEMMEM ||
        (renderTarget && (desc.pool != D3DPOOL_DEFAULT || !Contains(m_adapter.renderTargetFormats, desc.format))))
        return Core().Fail(method, D3DERR_INVALIDCALL, "usage and pool do not go together");
    const UINT chain = FullChainLength(desc.width, desc.height);
    if (desc.levels > chain) return Core().Fail(method, D3DERR_INVALIDCALL, "more levels than the chain has");
    if (desc.levels == 0) desc.levels = chain;
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    return Core().Call(
        "CreateTexture",
        [&] {
            TextureDesc desc = {D3DRTYPE_TEXTURE, width, height, levels, usage, format, pool};
            const HRESULT checked = CheckTexture("IDirect3DDevice9::CreateTexture", desc,
                                                 texture != nullptr && sharedHandle == nullptr);
            if (FAILED(checked)) return checked;
            *texture = new Texture(SharedCore(), desc);
            Core().TraceObject(*texture);
            return D3D_OK;
        },
        width, height, levels, usage, format, pool);
}

HRESULT Device::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) {
    return Core().Call(
        "CreateCubeTexture",
        [&] {
            TextureDesc desc = {D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, levels, usage, format, pool};
            const HRESULT checked = CheckTexture("IDirect3DDevice9::CreateCubeTexture", desc,
                                                 texture != nullptr && sharedHandle == nullptr);
            if (FAILED(checked)) return checked;
            *texture = new CubeTexture(SharedCore(), desc);
            Core().TraceObject(*texture);
            return D3D_OK;
        },
        edgeLength, levels, usage, format, pool);
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE* sharedHandle) {
    return Core().Call(
        "CreateVertexBuffer",
        [&]() -> HRESULT {
            if (buffer == nullptr || sharedHandle != nullptr || length == 0 || pool > D3DPOOL_SYSTEMMEM)
                return Core().Fail("IDirect3DDevice9::CreateVertexBuffer", D3DERR_INVALIDCALL,
                                   "length " + std::to_string(length) + ", pool " + std::to_string(pool));
            *buffer = new VertexBuffer(SharedCore(), length, usage, fvf, pool);
            Core().TraceObject(*buffer);
            return D3D_OK;
        },
        length, usage, fvf, pool);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) {
    return Core().Call(
        "CreateIndexBuffer",
        [&]() -> HRESULT {
            if (buffer == nullptr || sharedHandle != nullptr || length == 0 || pool > D3DPOOL_SYSTEMMEM ||
                (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
                return Core().Fail("IDirect3DDevice9::CreateIndexBuffer", D3DERR_INVALIDCALL,
                                   "length " + std::to_string(length) + ", format " + std::to_string(format));
            *buffer = new IndexBuffer(SharedCore(), length, usage, format, pool);
            Core().TraceObject(*buffer);
            return D3D_OK;
        },
        length, usage, format, pool);
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD multiSampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                          HANDLE* sharedHandle) {
    return Core().Call(
        "CreateDepthStencilSurface",
        [&]() -> HRESULT {
            const char* method = "IDirect3DDevice9::CreateDepthStencilSurface";
            if (surface == nullptr || sharedHandle != nullptr || width == 0 || height == 0 ||
                width > m_adapter.caps.MaxTextureWidth || height > m_adapter.caps.MaxTextureHeight)
                return Core().Fail(method, D3DERR_INVALIDCALL, "no output, or a bad size");
            if (!Contains(m_adapter.depthFormats, format))
                return Core().Fail(method, D3DERR_INVALIDCALL, "format " + std::to_string(format));
            const MultiSampleSupport* support = FindMultiSample(m_adapter, multiSample);
            if (support == nullptr || multiSampleQuality >= support->qualityLevels)
                return Core().Fail(method, D3DERR_INVALIDCALL, "multisampling " + std::to_string(multiSample));
            const D3DSURFACE_DESC desc = {format,      D3DRTYPE_SURFACE,   D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                          multiSample, multiSampleQuality, width,                 height};
            *surface = new Surface(SharedCore(), desc, Core().GetBackend().CreateSurface(desc));
            Core().TraceObject(*surface);
            return D3D_OK;
        },
        width, height, format, multiSample, multiSampleQuality, discard);
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    return Core().Call("CreateVertexDeclaration", [&]() -> HRESULT {
        const char* method = "IDirect3DDevice9::CreateVertexDeclaration";
        if (elements == nullptr || declaration == nullptr)
            return Core().Fail(method, D3DERR_INVALIDCALL, "no elements or no output");
        std::vector<D3DVERTEXELEMENT9> layout;
        std::string error;
        if (!ReadDeclaration(elements, layout, error)) return Core().Fail(method, D3DERR_INVALIDCALL, error);
        Core().TraceData(layout.data(), layout.size() * sizeof(D3DVERTEXELEMENT9));
        *declaration = new VertexDeclaration(SharedCore(), std::move(layout));
        Core().TraceObject(*declaration);
        return D3D_OK;
    });
}

template <class Shader, class Interface>
HRESULT Device::CreateShader(const char* method, bool vertex, const DWORD* function, Interface** shader) {
    ShaderDesc desc;
    std::string error;
    if (function == nullptr || shader == nullptr) return Core().Fail(method, D3DERR_INVALIDCALL, "no blob or output");
    if (!ParseShaderBlob(function, desc, error)) return Core().Fail(method, D3DERR_INVALIDCALL, error);
    if ((vertex ? !desc.IsVertexShader() : !desc.IsPixelShader()))
        return Core().Fail(method, D3DERR_INVALIDCALL, "a shader of the other stage");
    std::unique_ptr<GpuObject> gpu = Core().GetBackend().CreateShader(desc, error);
    if (!error.empty()) return Core().Fail(method, D3DERR_INVALIDCALL, error);
    *shader = new Shader(SharedCore(), function, std::move(desc), std::move(gpu));
    Core().TraceObject(*shader);
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    return Core().Call("CreateVertexShader", [&] {
        return CreateShader<VertexShader>("IDirect3DDevice9::CreateVertexShader", true, function, shader);
    });
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    return Core().Call("CreatePixelShader", [&] {
        return CreateShader<PixelShader>("IDirect3DDevice9::CreatePixelShader", false, function, shader);
    });
}

// Binding

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    return Core().Call(
        "SetStreamSource",
        [&] {
            VertexBuffer* own = Own<VertexBuffer>(buffer);
            if (stream >= kStreamCount || (buffer != nullptr && own == nullptr))
                return Core().Fail("IDirect3DDevice9::SetStreamSource", D3DERR_INVALIDCALL,
                                   "stream " + std::to_string(stream));
            StreamSource& source = m_state.streams[stream];
            if (source.buffer == own && source.offset == offset && source.stride == stride) return D3D_OK;
            source = {Ref<VertexBuffer>(own), offset, stride};
            m_state.dirty |= kDirtyStreams;
            return D3D_OK;
        },
        stream, buffer, offset, stride);
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
    return Core().Call(
        "GetStreamSource",
        [&] {
            if (stream >= kStreamCount || buffer == nullptr || offset == nullptr || stride == nullptr)
                return Core().Fail("IDirect3DDevice9::GetStreamSource", D3DERR_INVALIDCALL,
                                   "stream " + std::to_string(stream));
            const StreamSource& source = m_state.streams[stream];
            *buffer = source.buffer.Share();
            *offset = source.offset;
            *stride = source.stride;
            return D3D_OK;
        },
        stream);
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices) {
    return Core().Call(
        "SetIndices",
        [&] {
            IndexBuffer* own = Own<IndexBuffer>(indices);
            if (indices != nullptr && own == nullptr)
                return Core().Fail("IDirect3DDevice9::SetIndices", D3DERR_INVALIDCALL, "not a buffer of this device");
            if (m_state.indices == own) return D3D_OK;
            m_state.indices = Ref<IndexBuffer>(own);
            m_state.dirty |= kDirtyIndices;
            return D3D_OK;
        },
        indices);
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** indices) {
    return Core().Call("GetIndices", [&] {
        if (indices == nullptr) return Core().Fail("IDirect3DDevice9::GetIndices", D3DERR_INVALIDCALL, "no output");
        *indices = m_state.indices.Share();
        return D3D_OK;
    });
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    return Core().Call(
        "SetVertexDeclaration",
        [&] {
            VertexDeclaration* own = Own<VertexDeclaration>(declaration);
            if (declaration != nullptr && own == nullptr)
                return Core().Fail("IDirect3DDevice9::SetVertexDeclaration", D3DERR_INVALIDCALL,
                                   "not a declaration of this device");
            m_state.declaration = Ref<VertexDeclaration>(own);
            m_state.fvf = 0;
            m_state.dirty |= kDirtyLayout;
            return D3D_OK;
        },
        declaration);
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    return Core().Call("GetVertexDeclaration", [&] {
        if (declaration == nullptr)
            return Core().Fail("IDirect3DDevice9::GetVertexDeclaration", D3DERR_INVALIDCALL, "no output");
        *declaration = m_state.declaration.Share();
        return D3D_OK;
    });
}

HRESULT Device::SetFVF(DWORD fvf) {
    return Core().Call(
        "SetFVF",
        [&] {
            Ref<VertexDeclaration> declaration;
            if (fvf != 0) {
                Ref<VertexDeclaration>& cached = m_fvfDeclarations[fvf];
                if (!cached) {
                    std::vector<D3DVERTEXELEMENT9> layout;
                    if (!LayoutFromFvf(fvf, layout)) {
                        m_fvfDeclarations.erase(fvf);
                        return Core().Fail("IDirect3DDevice9::SetFVF", D3DERR_INVALIDCALL,
                                           "format " + std::to_string(fvf) + " has parts the device does not read");
                    }
                    cached = Ref<VertexDeclaration>::Adopt(new VertexDeclaration(SharedCore(), std::move(layout)));
                }
                declaration = cached;
            }
            m_state.declaration = declaration;
            m_state.fvf = fvf;
            m_state.dirty |= kDirtyLayout;
            return D3D_OK;
        },
        fvf);
}

HRESULT Device::GetFVF(DWORD* fvf) {
    return Core().Call("GetFVF", [&] {
        if (fvf == nullptr) return Core().Fail("IDirect3DDevice9::GetFVF", D3DERR_INVALIDCALL, "no output");
        *fvf = m_state.fvf;
        return D3D_OK;
    });
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    return Core().Call(
        "SetTexture",
        [&] {
            const UINT slot = SamplerSlot(sampler);
            TextureStorage* storage = StorageOf(texture);
            if (slot == kSamplerSlots || (storage != nullptr && &storage->Owner() != &Core()))
                return Core().Fail("IDirect3DDevice9::SetTexture", D3DERR_INVALIDCALL,
                                   "sampler " + std::to_string(sampler));
            BoundTexture& bound = m_state.textures[slot];
            if (bound.texture == texture) return D3D_OK;
            if (slot == kSamplerUnits && texture != nullptr)
                Core().LogOnce("a texture on the displacement-map sampler is stored but not read");
            bound = {Ref<IDirect3DBaseTexture9>(texture), storage};
            m_state.dirtyTextures |= 1u << slot;
            return D3D_OK;
        },
        sampler, texture);
}

HRESULT Device::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
    return Core().Call(
        "GetTexture",
        [&] {
            const UINT slot = SamplerSlot(sampler);
            if (slot == kSamplerSlots || texture == nullptr)
                return Core().Fail("IDirect3DDevice9::GetTexture", D3DERR_INVALIDCALL,
                                   "sampler " + std::to_string(sampler));
            *texture = m_state.textures[slot].texture.Share();
            return D3D_OK;
        },
        sampler);
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    return Core().Call(
        "SetVertexShader",
        [&] {
            VertexShader* own = Own<VertexShader>(shader);
            if (shader != nullptr && own == nullptr)
                return Core().Fail("IDirect3DDevice9::SetVertexShader", D3DERR_INVALIDCALL,
                                   "not a shader of this device");
            if (m_state.vertexShader == own) return D3D_OK;
            m_state.vertexShader = Ref<VertexShader>(own);
            m_state.dirty |= kDirtyShaders;
            return D3D_OK;
        },
        shader);
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    return Core().Call("GetVertexShader", [&] {
        if (shader == nullptr) return Core().Fail("IDirect3DDevice9::GetVertexShader", D3DERR_INVALIDCALL, "no output");
        *shader = m_state.vertexShader.Share();
        return D3D_OK;
    });
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    return Core().Call(
        "SetPixelShader",
        [&] {
            PixelShader* own = Own<PixelShader>(shader);
            if (shader != nullptr && own == nullptr)
                return Core().Fail("IDirect3DDevice9::SetPixelShader", D3DERR_INVALIDCALL,
                                   "not a shader of this device");
            if (m_state.pixelShader == own) return D3D_OK;
            m_state.pixelShader = Ref<PixelShader>(own);
            m_state.dirty |= kDirtyShaders;
            return D3D_OK;
        },
        shader);
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    return Core().Call("GetPixelShader", [&] {
        if (shader == nullptr) return Core().Fail("IDirect3DDevice9::GetPixelShader", D3DERR_INVALIDCALL, "no output");
        *shader = m_state.pixelShader.Share();
        return D3D_OK;
    });
}

// The shader-constant entries, one per register file and direction. Writes
// beyond the register file are dropped, the rest is kept.
HRESULT Device::SetConstants(const char* method, ConstantFile file, UINT start, const void* data, UINT count) {
    return Core().Call(
        method,
        [&] {
            const ConstantView view = ViewOf(m_state, file);
            if (data == nullptr && count != 0)
                return Core().Fail(("IDirect3DDevice9::" + std::string(method)).c_str(), D3DERR_INVALIDCALL,
                                   "no data");
            Core().TraceData(data, size_t{count} * view.registerBytes);
            if (start >= view.registers || count == 0) return D3D_OK;
            const UINT kept = std::min(count, view.registers - start);
            std::memcpy(view.data + size_t{start} * view.registerBytes, data, size_t{kept} * view.registerBytes);
            m_state.dirtyConstants[file].Add(start, kept);
            return D3D_OK;
        },
        start, count);
}

HRESULT Device::GetConstants(const char* method, ConstantFile file, UINT start, void* data, UINT count) {
    return Core().Call(
        method,
        [&] {
            const ConstantView view = ViewOf(m_state, file);
            if ((data == nullptr && count != 0) || start > view.registers || count > view.registers - start)
                return Core().Fail(("IDirect3DDevice9::" + std::string(method)).c_str(), D3DERR_INVALIDCALL,
                                   "registers outside the file");
            std::memcpy(data, view.data + size_t{start} * view.registerBytes, size_t{count} * view.registerBytes);
            return D3D_OK;
        },
        start, count);
}

HRESULT Device::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
    return SetConstants("SetVertexShaderConstantF", kVertexFloats, startRegister, data, vector4fCount);
}

HRESULT Device::GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) {
    return GetConstants("GetVertexShaderConstantF", kVertexFloats, startRegister, data, vector4fCount);
}

HRESULT Device::SetVertexShaderConstantI(UINT startRegister, const int* data, UINT vector4iCount) {
    return SetConstants("SetVertexShaderConstantI", kVertexInts, startRegister, data, vector4iCount);
}

HRESULT Device::GetVertexShaderConstantI(UINT startRegister, int* data, UINT vector4iCount) {
    return GetConstants("GetVertexShaderConstantI", kVertexInts, startRegister, data, vector4iCount);
}

HRESULT Device::SetVertexShaderConstantB(UINT startRegister, const BOOL* data, UINT boolCount) {
    return SetConstants("SetVertexShaderConstantB", kVertexBools, startRegister, data, boolCount);
}

HRESULT Device::GetVertexShaderConstantB(UINT startRegister, BOOL* data, UINT boolCount) {
    return GetConstants("GetVertexShaderConstantB", kVertexBools, startRegister, data, boolCount);
}

HRESULT Device::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
    return SetConstants("SetPixelShaderConstantF", kPixelFloats, startRegister, data, vector4fCount);
}

HRESULT Device::GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) {
    return GetConstants("GetPixelShaderConstantF", kPixelFloats, startRegister, data, vector4fCount);
}

HRESULT Device::SetPixelShaderConstantI(UINT startRegister, const int* data, UINT vector4iCount) {
    return SetConstants("SetPixelShaderConstantI", kPixelInts, startRegister, data, vector4iCount);
}

HRESULT Device::GetPixelShaderConstantI(UINT startRegister, int* data, UINT vector4iCount) {
    return GetConstants("GetPixelShaderConstantI", kPixelInts, startRegister, data, vector4iCount);
}

HRESULT Device::SetPixelShaderConstantB(UINT startRegister, const BOOL* data, UINT boolCount) {
    return SetConstants("SetPixelShaderConstantB", kPixelBools, startRegister, data, boolCount);
}

HRESULT Device::GetPixelShaderConstantB(UINT startRegister, BOOL* data, UINT boolCount) {
    return GetConstants("GetPixelShaderConstantB", kPixelBools, startRegister, data, boolCount);
}

// States

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return Core().Call(
        "SetRenderState",
        [&] {
            if (state >= kRenderStateCount)
                return Core().Fail("IDirect3DDevice9::SetRenderState", D3DERR_INVALIDCALL,
                                   "state " + std::to_string(state));
            DWORD& stored = m_state.renderStates[state];
            if (stored == value) return D3D_OK;
            stored = value;
            m_state.dirty |= GroupOfRenderState(state);
            if (!IsRealisedRenderState(state) && !IsIgnoredRenderState(state) &&
                value != DefaultRenderState(state, m_parameters.EnableAutoDepthStencil != FALSE))
                Core().LogOnce("render state " + std::to_string(state) + " is stored but has no effect");
            return D3D_OK;
        },
        state, value);
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return Core().Call(
        "GetRenderState",
        [&] {
            if (state >= kRenderStateCount || value == nullptr)
                return Core().Fail("IDirect3DDevice9::GetRenderState", D3DERR_INVALIDCALL,
                                   "state " + std::to_string(state));
            *value = m_state.renderStates[state];
            return D3D_OK;
        },
        state);
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return Core().Call(
        "SetTextureStageState",
        [&] {
            if (stage >= kStageCount || type == 0 || type >= kStageStateCount)
                return Core().Fail("IDirect3DDevice9::SetTextureStageState", D3DERR_INVALIDCALL,
                                   "stage " + std::to_string(stage) + " state " + std::to_string(type));
            m_state.stageStates[stage][type] = value;
            return D3D_OK;
        },
        stage, type, value);
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    return Core().Call(
        "GetTextureStageState",
        [&] {
            if (stage >= kStageCount || type == 0 || type >= kStageStateCount || value == nullptr)
                return Core().Fail("IDirect3DDevice9::GetTextureStageState", D3DERR_INVALIDCALL,
                                   "stage " + std::to_string(stage) + " state " + std::to_string(type));
            *value = m_state.stageStates[stage][type];
            return D3D_OK;
        },
        stage, type);
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    return Core().Call(
        "SetSamplerState",
        [&] {
            const UINT slot = SamplerSlot(sampler);
            if (slot == kSamplerSlots || type == 0 || type >= kSamplerStateCount)
                return Core().Fail("IDirect3DDevice9::SetSamplerState", D3DERR_INVALIDCALL,
                                   "sampler " + std::to_string(sampler) + " state " + std::to_string(type));
            DWORD& stored = m_state.samplerStates[slot][type];
            if (stored == value) return D3D_OK;
            stored = value;
            m_state.dirtySamplers |= 1u << slot;
            return D3D_OK;
        },
        sampler, type, value);
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    return Core().Call(
        "GetSamplerState",
        [&] {
            const UINT slot = SamplerSlot(sampler);
            if (slot == kSamplerSlots || type == 0 || type >= kSamplerStateCount || value == nullptr)
                return Core().Fail("IDirect3DDevice9::GetSamplerState", D3DERR_INVALIDCALL,
                                   "sampler " + std::to_string(sampler) + " state " + std::to_string(type));
            *value = m_state.samplerStates[slot][type];
            return D3D_OK;
        },
        sampler, type);
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return Core().Call(
        "SetTransform",
        [&] {
            if (!ValidTransform(state) || matrix == nullptr)
                return Core().Fail("IDirect3DDevice9::SetTransform", D3DERR_INVALIDCALL,
                                   "transform " + std::to_string(state));
            m_state.transforms[state] = *matrix;
            return D3D_OK;
        },
        state, matrix);
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return Core().Call(
        "GetTransform",
        [&] {
            if (!ValidTransform(state) || matrix == nullptr)
                return Core().Fail("IDirect3DDevice9::GetTransform", D3DERR_INVALIDCALL,
                                   "transform " + std::to_string(state));
            const auto found = m_state.transforms.find(state);
            if (found != m_state.transforms.end()) {
                *matrix = found->second;
            } else {
                *matrix = {};
                for (int i = 0; i < 4; ++i) matrix->m[i][i] = 1.0f;
            }
            return D3D_OK;
        },
        state);
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    return Core().Call("SetMaterial", [&] {
        if (material == nullptr) return Core().Fail("IDirect3DDevice9::SetMaterial", D3DERR_INVALIDCALL, "no material");
        m_state.material = *material;
        return D3D_OK;
    });
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    return Core().Call("GetMaterial", [&] {
        if (material == nullptr) return Core().Fail("IDirect3DDevice9::GetMaterial", D3DERR_INVALIDCALL, "no output");
        *material = m_state.material;
        return D3D_OK;
    });
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    return Core().Call(
        "SetLight",
        [&] {
            if (light == nullptr || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
                return Core().Fail("IDirect3DDevice9::SetLight", D3DERR_INVALIDCALL, "bad light");
            auto [slot, added] = m_state.lights.try_emplace(index, LightSlot{*light, false});
            if (!added) slot->second.light = *light;
            return D3D_OK;
        },
        index);
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    return Core().Call(
        "GetLight",
        [&] {
            const auto found = m_state.lights.find(index);
            if (found == m_state.lights.end() || light == nullptr)
                return Core().Fail("IDirect3DDevice9::GetLight", D3DERR_INVALIDCALL,
                                   "light " + std::to_string(index) + " was never set");
            *light = found->second.light;
            return D3D_OK;
        },
        index);
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    return Core().Call(
        "LightEnable",
        [&] {
            auto [slot, added] = m_state.lights.try_emplace(index, LightSlot{DefaultLight(), false});
            slot->second.enabled = enable != FALSE;
            return D3D_OK;
        },
        index, enable);
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    return Core().Call(
        "GetLightEnable",
        [&] {
            const auto found = m_state.lights.find(index);
            if (found == m_state.lights.end() || enable == nullptr)
                return Core().Fail("IDirect3DDevice9::GetLightEnable", D3DERR_INVALIDCALL,
                                   "light " + std::to_string(index) + " was never set");
            *enable = found->second.enabled ? TRUE : FALSE;
            return D3D_OK;
        },
        index);
}

HRESULT Device::SetNPatchMode(float segments) {
    return Core().Call(
        "SetNPatchMode",
        [&] {
            m_state.nPatchSegments = segments;
            return D3D_OK;
        },
        segments);
}

float Device::GetNPatchMode() { return m_state.nPatchSegments; }

// Drawing

HRESULT Device::Draw(const char* method, DrawCall draw) {
    if (!m_state.inScene) return Core().Fail(method, D3DERR_INVALIDCALL, "drawing outside a scene");
    draw.elementCount = ElementsOf(draw.type, draw.primitiveCount);
    if (draw.primitiveCount != 0 && draw.elementCount == 0)
        return Core().Fail(method, D3DERR_INVALIDCALL, "primitive type " + std::to_string(draw.type));
    if (!m_state.declaration) return Core().Fail(method, D3DERR_INVALIDCALL, "no vertex declaration or FVF");
    if (draw.primitiveCount == 0) return D3D_OK;
    if (draw.indexed) {
        const IndexBuffer* indices = m_state.indices.Get();
        if (indices == nullptr) return Core().Fail(method, D3DERR_INVALIDCALL, "no index buffer");
        const UINT available = indices->Size() / indices->IndexBytes();
        if (draw.startIndex > available || draw.elementCount > available - draw.startIndex)
            return Core().Fail(method, D3DERR_INVALIDCALL, "indices past the end of the index buffer");
    } else if (draw.userVertices == nullptr) {
        // Without indices the vertices read are known: they must lie inside
        // every buffer the layout reads.
        for (const D3DVERTEXELEMENT9& element : m_state.declaration->Elements()) {
            const StreamSource& stream = m_state.streams[element.Stream];
            if (!stream.buffer) continue;
            const uint64_t last = uint64_t{draw.startVertex} + draw.elementCount - 1;
            const uint64_t end = stream.offset + last * stream.stride + element.Offset + ElementSize(element.Type);
            if (end > stream.buffer->Size())
                return Core().Fail(method, D3DERR_INVALIDCALL,
                                   "vertices past the end of stream " + std::to_string(element.Stream));
        }
    }
    return Core().GetBackend().Draw(m_state, draw);
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    return Core().Call(
        "DrawPrimitive",
        [&] {
            return Draw("IDirect3DDevice9::DrawPrimitive",
                        {type, primitiveCount, 0, startVertex, false, 0, 0, nullptr, 0});
        },
        type, startVertex, primitiveCount);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                     UINT numVertices, UINT startIndex, UINT primitiveCount) {
    return Core().Call(
        "DrawIndexedPrimitive",
        [&] {
            return Draw("IDirect3DDevice9::DrawIndexedPrimitive",
                        {type, primitiveCount, 0, 0, true, baseVertexIndex, startIndex, nullptr, 0});
        },
        type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                UINT vertexStride) {
    return Core().Call(
        "DrawPrimitiveUP",
        [&] {
            const char* method = "IDirect3DDevice9::DrawPrimitiveUP";
            if (vertexData == nullptr || vertexStride == 0)
                return Core().Fail(method, D3DERR_INVALIDCALL, "no vertices or no stride");
            Core().TraceData(vertexData, size_t{ElementsOf(type, primitiveCount)} * vertexStride);
            const HRESULT result =
                Draw(method, {type, primitiveCount, 0, 0, false, 0, 0, vertexData, vertexStride});
            if (SUCCEEDED(result)) {
                m_state.streams[0] = StreamSource{};
                m_state.dirty |= kDirtyStreams;
            }
            return result;
        },
        type, primitiveCount, vertexStride);
}

}  // namespace plat::d3d9
