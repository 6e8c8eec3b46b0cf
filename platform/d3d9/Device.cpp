/*
 * Implements the IDirect3DDevice9 front end over a Backend. Each entry point runs its body through
 * Core().Call with its name and arguments, checks the arguments against the adapter description
 * and the stored state, and on a bad call returns what Core().Refuse gives for a Refusal reason.
 * Accepted state goes into m_state, and what it touched is marked in m_changes as group bits,
 * texture and sampler slot masks or constant ranges. Draw passes both to the back end and then
 * clears m_changes, so each draw learns only what changed since the last draw the back end
 * received. Objects are accepted only when they belong to this device's core.
 */
#include "d3d9/Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "d3d9/ExpressionDepth.h"
#include "d3d9/Formats.h"
#include "d3d9/Monitor.h"
#include "d3d9/VertexLayout.h"

namespace plat::d3d9 {
namespace {

// Vertices (or indices) a primitive count stands for; 0 for unknown types.
UINT ElementsOf(D3DPRIMITIVETYPE type, UINT primitives) {
    // Example: 10 primitives read 10 points, 20 vertices as a line list, 11 as a line strip, 30 as
    // a triangle list and 12 as a strip or fan.
    switch (type) {
        case D3DPT_POINTLIST: return primitives;
        case D3DPT_LINELIST: return primitives * 2;
        case D3DPT_LINESTRIP: return primitives + 1;
        case D3DPT_TRIANGLELIST: return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return primitives + 2;
        // Draw treats 0 together with a nonzero primitive count as an unknown type.
        default: return 0;
    }
}

bool ValidTransform(DWORD state) {
    // Accepts view, projection, the eight texture matrices, and the 256 world matrices that begin
    // at D3DTS_WORLD.
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION ||
           (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) || (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256);
}

RECT WholeRect(const D3DSURFACE_DESC& desc) {
    return {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

RECT Intersection(const RECT& a, const RECT& b) {
    // Disjoint rectangles give an empty or inverted result; Clear drops such results afterwards.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool Overlap(const RECT& a, const RECT& b) {
    // Comparisons are strict: {0,0,10,10} and {10,0,20,10} share only an edge and do not overlap,
    // so StretchRect allows that copy within one surface.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A default light, as LightEnable makes one for an index never set.
D3DLIGHT9 DefaultLight() {
    // Fields left zero: specular, ambient, position, range, falloff, attenuation and the cone
    // angles.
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
    // The back buffer is a DEFAULT-pool render target with the requested format, size and
    // multisampling; the braces follow D3DSURFACE_DESC's field order of format, type, usage, pool,
    // multisample type and quality, width and height.
    const D3DSURFACE_DESC backBuffer = {parameters.BackBufferFormat,
                                        D3DRTYPE_SURFACE,
                                        D3DUSAGE_RENDERTARGET,
                                        D3DPOOL_DEFAULT,
                                        parameters.MultiSampleType,
                                        parameters.MultiSampleQuality,
                                        parameters.BackBufferWidth,
                                        parameters.BackBufferHeight};
    // Created first because the render-target binding and the viewport reset below read its
    // description.
    m_backBuffer = Ref<Surface>::Adopt(new Surface(SharedCore(), backBuffer, backend.CreateSurface(backBuffer)));
    if (parameters.EnableAutoDepthStencil) {
        // The depth surface copies the back buffer's size and multisampling and differs only in
        // format and usage.
        D3DSURFACE_DESC depth = backBuffer;
        depth.Format = parameters.AutoDepthStencilFormat;
        depth.Usage = D3DUSAGE_DEPTHSTENCIL;
        m_autoDepthStencil = Ref<Surface>::Adopt(new Surface(SharedCore(), depth, backend.CreateSurface(depth)));
    }

    const bool autoDepth = parameters.EnableAutoDepthStencil != FALSE;
    // Render-state defaults depend on whether an auto depth surface exists; SetRenderState uses
    // the same default to decide when a stored value earns a log entry.
    for (UINT state = 0; state < kRenderStateCount; ++state)
        m_state.renderStates[state] = DefaultRenderState(state, autoDepth);
    for (UINT stage = 0; stage < kStageCount; ++stage)
        for (UINT type = 0; type < kStageStateCount; ++type)
            m_state.stageStates[stage][type] = DefaultStageState(stage, type);
    for (auto& sampler : m_state.samplerStates)
        for (UINT type = 0; type < kSamplerStateCount; ++type) sampler[type] = DefaultSamplerState(type);
    m_state.renderTarget = m_backBuffer;
    m_state.depthStencil = m_autoDepthStencil;
    // Must follow the binding: it sizes viewport and scissor from the bound render target and
    // marks them dirty, so the first draw sends them.
    ResetViewportToTarget();
    // Registration comes last, once the state is complete; the destructor undoes it.
    Core().SetDevice(this);
}

// Clears the device the constructor registered with the core.
Device::~Device() { Core().SetDevice(nullptr); }

template <class T, class I>
T* Device::Own(I* object) const {
    // The cast takes the interface to be a T; the core comparison then turns null and objects of
    // another core into null, which callers compare with the argument to refuse foreign objects.
    T* own = static_cast<T*>(object);
    return own != nullptr && &own->Core() == &Core() ? own : nullptr;
}

void Device::ResetViewportToTarget() {
    // Example: an 800x600 target gives the viewport {0,0,800,600,0,1} and the scissor
    // {0,0,800,600}; targets, viewport and scissor are all marked for the next draw.
    const D3DSURFACE_DESC& target = m_state.renderTarget->Desc();
    m_state.viewport = {0, 0, target.Width, target.Height, 0.0f, 1.0f};
    m_state.scissor = WholeRect(target);
    m_changes.groups |= kDirtyTargets | kDirtyViewport | kDirtyScissor;
}

// Frame, targets and surfaces

HRESULT Device::TestCooperativeLevel() {
    // Returns D3D_OK in every case, so this device does not report itself lost.
    return Core().Call("TestCooperativeLevel", [] { return D3D_OK; });
}

HRESULT Device::GetDirect3D(IDirect3D9** direct3D) {
    return Core().Call("GetDirect3D", [&] {
        if (direct3D == nullptr) return Core().Refuse("IDirect3DDevice9::GetDirect3D", Refusal::MissingPointer);
        *direct3D = m_direct3D.Share();
        return D3D_OK;
    });
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    return Core().Call("GetDeviceCaps", [&] {
        if (caps == nullptr) return Core().Refuse("IDirect3DDevice9::GetDeviceCaps", Refusal::MissingPointer);
        *caps = m_adapter.caps;
        // The caps come from the adapter; only the ordinal is taken from this device's creation
        // parameters.
        caps->AdapterOrdinal = m_creation.AdapterOrdinal;
        return D3D_OK;
    });
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    return Core().Call("GetCreationParameters", [&] {
        if (parameters == nullptr)
            return Core().Refuse("IDirect3DDevice9::GetCreationParameters", Refusal::MissingPointer);
        *parameters = m_creation;
        return D3D_OK;
    });
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer) {
    return Core().Call(
        "GetBackBuffer",
        [&] {
            // Only swap chain 0's single mono back buffer exists; any other request, or a null
            // output, is refused with one reason.
            if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || backBuffer == nullptr)
                return Core().Refuse("IDirect3DDevice9::GetBackBuffer", Refusal::NoSuchBackBuffer);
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
            // Present is refused between BeginScene and EndScene.
            if (m_state.inScene)
                return Core().Refuse("IDirect3DDevice9::Present", Refusal::PresentInsideScene);
            // The override window, rectangles and dirty region are accepted but only logged; the
            // back end receives just the back buffer and a shape.
            if (overrideWindow != nullptr) Core().LogOnce("Present: the override window is ignored");
            if (sourceRect != nullptr || destRect != nullptr || dirtyRegion != nullptr)
                Core().LogOnce("Present: rectangles and regions are ignored");
            // A window shows the back buffer as a monitor of square pixels
            // does, in its own proportions; fullscreen, the device is the
            // monitor and gives it the monitor's shape.
            const D3DSURFACE_DESC& backBuffer = m_backBuffer->Desc();
            // Example: windowed, a 1024x768 back buffer gives 1.333; fullscreen after
            // SetMonitorAspect(16/9) gives 1.778, so the 4:3 image is shown at 16:9 proportions. A
            // value of 0 means SetMonitorAspect has not succeeded, since it refuses anything not
            // above 0.
            const double shape = m_parameters.Windowed || m_monitorAspect == 0.0f
                                     ? static_cast<double>(backBuffer.Width) / backBuffer.Height
                                     : m_monitorAspect;
            Core().GetBackend().Present(*m_backBuffer.Get(), shape);
            return D3D_OK;
        },
        sourceRect, destRect, overrideWindow != nullptr, dirtyRegion != nullptr);
}

HRESULT Device::SetMonitorAspect(float aspect) {
    return Core().Call(
        "SetMonitorAspect",
        [&] {
            // The negated comparison also catches NaN; infinity is refused by the isfinite test.
            if (!(aspect > 0.0f) || !std::isfinite(aspect))
                return Core().Refuse("SetMonitorAspect", Refusal::BadMonitorAspect, std::to_string(aspect));
            m_monitorAspect = aspect;
            return D3D_OK;
        },
        aspect);
}

HRESULT SetMonitorAspect(IDirect3DDevice9* device, float aspect) {
    // Lets a caller holding only the interface set the aspect; an interface that is not a Device
    // gets D3DERR_INVALIDCALL without going through Refuse.
    auto* own = dynamic_cast<Device*>(device);
    return own != nullptr ? own->SetMonitorAspect(aspect) : D3DERR_INVALIDCALL;
}

HRESULT Device::BeginScene() {
    return Core().Call("BeginScene", [&] {
        // BeginScene and EndScene must alternate; Present is refused inside a scene and Draw
        // outside one.
        if (m_state.inScene)
            return Core().Refuse("IDirect3DDevice9::BeginScene", Refusal::SceneAlreadyBegun);
        m_state.inScene = true;
        return D3D_OK;
    });
}

HRESULT Device::EndScene() {
    return Core().Call("EndScene", [&] {
        if (!m_state.inScene) return Core().Refuse("IDirect3DDevice9::EndScene", Refusal::SceneNotBegun);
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
            // Flags outside target, depth and stencil are refused before anything else is checked.
            if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
                return Core().Refuse(method, Refusal::UnknownClearFlags);
            if ((flags & D3DCLEAR_ZBUFFER) && depth == nullptr)
                return Core().Refuse(method, Refusal::ClearWithoutDepth);
            // A stencil clear needs a bound depth surface whose format has stencil bits, so it
            // fails with D16 or D24X8 bound and passes with D24S8.
            if ((flags & D3DCLEAR_STENCIL) && (depth == nullptr || FindFormat(depth->Desc().Format)->stencilBits == 0))
                return Core().Refuse(method, Refusal::ClearWithoutStencil);
            // The viewport, cut by the scissor rectangle while the scissor
            // test is on; each given rectangle is cut by that area. No
            // rectangles clear the area, a count of 0 with rectangles clears
            // nothing.
            RECT area = {static_cast<LONG>(m_state.viewport.X), static_cast<LONG>(m_state.viewport.Y),
                         static_cast<LONG>(m_state.viewport.X + m_state.viewport.Width),
                         static_cast<LONG>(m_state.viewport.Y + m_state.viewport.Height)};
            // Example: a 640x480 viewport at 0,0 with the scissor test on and scissor
            // {100,100,200,200} cuts a given rectangle {150,150,300,300} to {150,150,200,200}.
            if (m_state.renderStates[D3DRS_SCISSORTESTENABLE]) area = Intersection(area, m_state.scissor);
            ClearCall clear{{}, flags, color, z, stencil};
            if (rects == nullptr) {
                clear.rects.push_back(area);
            } else {
                for (DWORD i = 0; i < count; ++i)
                    clear.rects.push_back(Intersection(area, {rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}));
            }
            // Empty and inverted rectangles, whether from a disjoint intersection or from the
            // caller, are dropped, so the back end gets only non-empty ones as ClearCall requires.
            std::erase_if(clear.rects,
                          [](const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; });
            // Flags of 0, or nothing left to clear, succeed without reaching the back end.
            if (!clear.rects.empty() && flags != 0) Core().GetBackend().Clear(m_state, clear);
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
            // The index is checked before the surface, so a bad index with a bad surface reports
            // NoSuchRenderTarget.
            if (index != 0) return Core().Refuse(method, Refusal::NoSuchRenderTarget);
            if (surface == nullptr || !surface->IsRenderTarget())
                return Core().Refuse(method, Refusal::NotARenderTarget);
            // Binding a target resets viewport and scissor to its full size, so a viewport set
            // before is replaced.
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
                return Core().Refuse("IDirect3DDevice9::GetRenderTarget", Refusal::NoSuchRenderTarget);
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
            // Null unbinds the depth surface; a non-null one must belong to this core and be a
            // depth-stencil surface.
            if (surface != nullptr && (own == nullptr || !own->IsDepthStencil()))
                return Core().Refuse("IDirect3DDevice9::SetDepthStencilSurface", Refusal::NotADepthStencil);
            m_state.depthStencil = Ref<Surface>(own);
            m_changes.groups |= kDirtyTargets;
            return D3D_OK;
        },
        surface);
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    return Core().Call("GetDepthStencilSurface", [&] {
        if (surface == nullptr)
            return Core().Refuse("IDirect3DDevice9::GetDepthStencilSurface", Refusal::MissingPointer);
        *surface = m_state.depthStencil.Share();
        Core().TraceObject(*surface);
        // With nothing bound the output is set to null and D3DERR_NOTFOUND is returned.
        return *surface != nullptr ? D3D_OK : D3DERR_NOTFOUND;
    });
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    return Core().Call(
        "SetViewport",
        [&] {
            const D3DSURFACE_DESC& target = m_state.renderTarget->Desc();
            // The subtractions run only after X and Y are known to lie inside the target, so they
            // cannot wrap: with a target 800 wide, X of 700 and Width of 200, 200 > 100 is
            // refused. Depth must keep 0 <= MinZ <= MaxZ <= 1.
            if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0 ||
                viewport->X >= target.Width || viewport->Y >= target.Height ||
                viewport->Width > target.Width - viewport->X || viewport->Height > target.Height - viewport->Y ||
                !(viewport->MinZ >= 0.0f && viewport->MinZ <= viewport->MaxZ && viewport->MaxZ <= 1.0f))
                return Core().Refuse("IDirect3DDevice9::SetViewport", Refusal::ViewportOutsideTarget);
            m_state.viewport = *viewport;
            m_changes.groups |= kDirtyViewport;
            return D3D_OK;
        },
        viewport);
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    return Core().Call("GetViewport", [&] {
        if (viewport == nullptr) return Core().Refuse("IDirect3DDevice9::GetViewport", Refusal::MissingPointer);
        *viewport = m_state.viewport;
        return D3D_OK;
    });
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    return Core().Call(
        "SetScissorRect",
        [&] {
            // Equal edges pass, so an empty scissor rectangle can be stored.
            if (rect == nullptr || rect->left > rect->right || rect->top > rect->bottom)
                return Core().Refuse("IDirect3DDevice9::SetScissorRect", Refusal::BadRectangle);
            m_state.scissor = *rect;
            m_changes.groups |= kDirtyScissor;
            return D3D_OK;
        },
        rect);
}

HRESULT Device::GetScissorRect(RECT* rect) {
    return Core().Call("GetScissorRect", [&] {
        if (rect == nullptr) return Core().Refuse("IDirect3DDevice9::GetScissorRect", Refusal::MissingPointer);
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
            // Both surfaces must be render targets of this core.
            if (from == nullptr || to == nullptr || !from->IsRenderTarget() || !to->IsRenderTarget())
                return Core().Refuse(method, Refusal::NotARenderTarget);
            // Only D3DTEXF_NONE, POINT and LINEAR pass, the values 0 to 2.
            if (filter > D3DTEXF_LINEAR) return Core().Refuse(method, Refusal::UnsupportedFilter);
            if (to->Desc().MultiSampleType != D3DMULTISAMPLE_NONE)
                return Core().Refuse(method, Refusal::MultiSampledDestination);
            // A null rectangle stands for the whole surface.
            const RECT fromRect = sourceRect != nullptr ? *sourceRect : WholeRect(from->Desc());
            const RECT toRect = destRect != nullptr ? *destRect : WholeRect(to->Desc());
            if (!RectInside(fromRect, from->Desc().Width, from->Desc().Height) ||
                !RectInside(toRect, to->Desc().Width, to->Desc().Height))
                return Core().Refuse(method, Refusal::RectangleOutsideSurface);
            // A copy within one surface is allowed only between rectangles that do not overlap.
            if (from == to && Overlap(fromRect, toRect))
                return Core().Refuse(method, Refusal::OverlappingCopy);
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
            // The source must be a render target of this core; the destination must be a level of
            // a SYSTEMMEM texture with the same width, height and format.
            if (from == nullptr || to == nullptr || !from->IsRenderTarget())
                return Core().Refuse(method, Refusal::NotARenderTarget);
            if (to->Container() == nullptr || to->Desc().Pool != D3DPOOL_SYSTEMMEM)
                return Core().Refuse(method, Refusal::NotASystemMemoryLevel);
            const D3DSURFACE_DESC& a = from->Desc();
            const D3DSURFACE_DESC& b = to->Desc();
            if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format)
                return Core().Refuse(method, Refusal::SizeOrFormatDiffer);
            // The back end writes into that level's memory with that level's pitch.
            TextureStorage& storage = *to->Container();
            Core().GetBackend().ReadRenderTarget(*from, storage.LevelMemory(to->Face(), to->Level()),
                                                 storage.LevelPitch(to->Level()));
            return D3D_OK;
        },
        renderTarget, destSurface);
}

// Resources

HRESULT Device::CheckTexture(const char* method, TextureDesc& desc, bool haveOutput) {
    // The checks run in a fixed order (output pointer, size, format, block alignment, usage for
    // volumes, usage against pool, level count), and the first that fails decides the refusal. On
    // success a level count of 0 has been replaced by the full chain length, which is why desc is
    // taken by reference.
    const FormatInfo* info = FindFormat(desc.format);
    if (!haveOutput) return Core().Refuse(method, Refusal::MissingPointer);
    const D3DCAPS9& caps = m_adapter.caps;
    const bool volume = desc.type == D3DRTYPE_VOLUMETEXTURE;
    // Volumes are bounded by MaxVolumeExtent on every side; 2D and cube textures by the texture
    // width and height, with a depth of 1.
    const UINT maxWidth = volume ? caps.MaxVolumeExtent : caps.MaxTextureWidth;
    const UINT maxHeight = volume ? caps.MaxVolumeExtent : caps.MaxTextureHeight;
    const UINT maxDepth = volume ? caps.MaxVolumeExtent : 1;
    if (desc.width == 0 || desc.height == 0 || desc.depth == 0 || desc.width > maxWidth || desc.height > maxHeight ||
        desc.depth > maxDepth)
        return Core().Refuse(method, Refusal::BadSize,
                             "size " + std::to_string(desc.width) + "x" + std::to_string(desc.height) +
                                 (volume ? "x" + std::to_string(desc.depth) : ""));
    // The format must be known and listed for its kind; volumes use the volume list.
    if (info == nullptr || !Contains(volume ? m_adapter.volumeFormats : m_adapter.textureFormats, desc.format))
        return Core().Refuse(method, Refusal::UnsupportedFormat, "format " + std::to_string(desc.format));
    // Compressed formats need both sides a multiple of 4: 8x8 passes, 6x8 is refused.
    if (info->compressed && (desc.width % 4 != 0 || desc.height % 4 != 0))
        return Core().Refuse(method, Refusal::CompressedSizeNotBlockMultiple);
    if (volume && (desc.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return Core().Refuse(method, Refusal::UsageNotForVolumes);
    const bool renderTarget = (desc.usage & D3DUSAGE_RENDERTARGET) != 0;
    // Depth-stencil usage is refused on any texture, as is any pool above SYSTEMMEM; render-target
    // textures must also be in the DEFAULT pool with a render-target format.
    if ((desc.usage & D3DUSAGE_DEPTHSTENCIL) || desc.pool > D3DPOOL_SYSTEMMEM ||
        (renderTarget && (desc.pool != D3DPOOL_DEFAULT || !Contains(m_adapter.renderTargetFormats, desc.format))))
        return Core().Refuse(method, Refusal::UsageAndPoolConflict);
    const UINT chain = FullChainLength(desc.width, desc.height, desc.depth);
    // A count above the full chain is refused; 0 asks for the full chain.
    if (desc.levels > chain) return Core().Refuse(method, Refusal::TooManyLevels);
    if (desc.levels == 0) desc.levels = chain;
    return D3D_OK;
}

// The three texture creators each build a TextureDesc and share CheckTexture; the object is made
// only when every check passed.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    return Core().Call(
        "CreateTexture",
        [&] {
            TextureDesc desc = {D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool};
            // A non-null shared handle is folded into the output check, so it is refused as a
            // missing pointer.
            const HRESULT checked = CheckTexture("IDirect3DDevice9::CreateTexture", desc,
                                                 texture != nullptr && sharedHandle == nullptr);
            if (FAILED(checked)) return checked;
            *texture = new Texture(SharedCore(), desc);
            Core().TraceObject(*texture);
            return D3D_OK;
        },
        width, height, levels, usage, format, pool);
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) {
    return Core().Call(
        "CreateVolumeTexture",
        [&] {
            // Volume textures carry their depth; the other kinds pass 1.
            TextureDesc desc = {D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format, pool};
            const HRESULT checked = CheckTexture("IDirect3DDevice9::CreateVolumeTexture", desc,
                                                 texture != nullptr && sharedHandle == nullptr);
            if (FAILED(checked)) return checked;
            *texture = new VolumeTexture(SharedCore(), desc);
            Core().TraceObject(*texture);
            return D3D_OK;
        },
        width, height, depth, levels, usage, format, pool);
}

HRESULT Device::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) {
    return Core().Call(
        "CreateCubeTexture",
        [&] {
            // A cube's faces are square, so the edge length fills both width and height.
            TextureDesc desc = {D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, 1, levels, usage, format, pool};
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
            // Every failure here, a null output or a shared handle included, is reported as
            // BadBufferLength with length and pool in the message; pools above SYSTEMMEM are
            // refused.
            if (buffer == nullptr || sharedHandle != nullptr || length == 0 || pool > D3DPOOL_SYSTEMMEM)
                return Core().Refuse("IDirect3DDevice9::CreateVertexBuffer", Refusal::BadBufferLength,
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
            // Index buffers also need a 16- or 32-bit index format.
            if (buffer == nullptr || sharedHandle != nullptr || length == 0 || pool > D3DPOOL_SYSTEMMEM ||
                (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
                return Core().Refuse("IDirect3DDevice9::CreateIndexBuffer", Refusal::BadBufferLength,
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
            // Depth surfaces are bounded by the 2D texture limits.
            if (surface == nullptr || sharedHandle != nullptr || width == 0 || height == 0 ||
                width > m_adapter.caps.MaxTextureWidth || height > m_adapter.caps.MaxTextureHeight)
                return Core().Refuse(method, Refusal::BadSize);
            if (!Contains(m_adapter.depthFormats, format))
                return Core().Refuse(method, Refusal::UnsupportedFormat, "format " + std::to_string(format));
            const MultiSampleSupport* support = FindMultiSample(m_adapter, multiSample);
            // The quality must be below the adapter's count for that type: with maxSamples of 8,
            // NONMASKABLE accepts qualities 0 to 6 and every other type only 0.
            if (support == nullptr || multiSampleQuality >= support->qualityLevels)
                return Core().Refuse(method, Refusal::UnsupportedMultiSample,
                                     "multisampling " + std::to_string(multiSample));
            // discard is handed to Call only; the surface description does not hold it.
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
            return Core().Refuse(method, Refusal::MissingPointer);
        std::vector<D3DVERTEXELEMENT9> layout;
        std::string error;
        // ReadDeclaration fills the layout, or the message the refusal carries.
        if (!ReadDeclaration(elements, layout, error)) return Core().Refuse(method, Refusal::BadDeclaration, error);
        // The parsed layout is traced, then moved into the declaration, which keeps it.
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
    // Order: pointers, blob parse, stage, nesting depth, then compilation by the back end, so the
    // back end only sees shaders that passed every front-end check.
    if (function == nullptr || shader == nullptr) return Core().Refuse(method, Refusal::MissingPointer);
    if (!ParseShaderBlob(function, desc, error)) return Core().Refuse(method, Refusal::BadShaderBlob, error);
    if ((vertex ? !desc.IsVertexShader() : !desc.IsPixelShader()))
        return Core().Refuse(method, Refusal::ShaderOfTheOtherStage);
    // The nesting depth of the parsed source is bounded by kMaxExpressionDepth before compilation;
    // the message gives both numbers.
    if (const size_t depth = ExpressionDepth(desc.source); depth > kMaxExpressionDepth)
        return Core().Refuse(method, Refusal::ShaderNestsTooDeeply,
                             std::to_string(depth) + " levels, at most " + std::to_string(kMaxExpressionDepth));
    std::unique_ptr<GpuObject> gpu = Core().GetBackend().CreateShader(desc, error);
    // Failure is read from the error text, not from a null object, because a back end that keeps
    // nothing for shaders may return null for a shader that compiles.
    if (!error.empty()) return Core().Refuse(method, Refusal::ShaderDoesNotCompile, error);
    *shader = new Shader(SharedCore(), function, std::move(desc), std::move(gpu));
    Core().TraceObject(*shader);
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    return Core().Call("CreateVertexShader", [&] {
        // Vertex and pixel creation share CreateShader; the flag picks the stage the blob must
        // declare.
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
            // A null buffer unbinds the stream; a non-null buffer of another core is refused like
            // a stream index out of range.
            if (stream >= kStreamCount || (buffer != nullptr && own == nullptr))
                return Core().Refuse("IDirect3DDevice9::SetStreamSource", Refusal::NoSuchStream,
                                     "stream " + std::to_string(stream));
            StreamSource& source = m_state.streams[stream];
            // Rebinding the same buffer, offset and stride marks nothing for the next draw.
            if (source.buffer == own && source.offset == offset && source.stride == stride) return D3D_OK;
            source = {Ref<VertexBuffer>(own), offset, stride};
            m_changes.groups |= kDirtyStreams;
            return D3D_OK;
        },
        stream, buffer, offset, stride);
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
    return Core().Call(
        "GetStreamSource",
        [&] {
            if (stream >= kStreamCount || buffer == nullptr || offset == nullptr || stride == nullptr)
                return Core().Refuse("IDirect3DDevice9::GetStreamSource", Refusal::NoSuchStream,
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
                return Core().Refuse("IDirect3DDevice9::SetIndices", Refusal::ForeignObject);
            // Rebinding the same index buffer marks nothing.
            if (m_state.indices == own) return D3D_OK;
            m_state.indices = Ref<IndexBuffer>(own);
            m_changes.groups |= kDirtyIndices;
            return D3D_OK;
        },
        indices);
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** indices) {
    return Core().Call("GetIndices", [&] {
        if (indices == nullptr) return Core().Refuse("IDirect3DDevice9::GetIndices", Refusal::MissingPointer);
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
                return Core().Refuse("IDirect3DDevice9::SetVertexDeclaration", Refusal::ForeignObject);
            // Binding a declaration clears the stored FVF, so GetFVF then reads 0.
            m_state.declaration = Ref<VertexDeclaration>(own);
            m_state.fvf = 0;
            m_changes.groups |= kDirtyLayout;
            return D3D_OK;
        },
        declaration);
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    return Core().Call("GetVertexDeclaration", [&] {
        if (declaration == nullptr)
            return Core().Refuse("IDirect3DDevice9::GetVertexDeclaration", Refusal::MissingPointer);
        *declaration = m_state.declaration.Share();
        return D3D_OK;
    });
}

HRESULT Device::SetFVF(DWORD fvf) {
    return Core().Call(
        "SetFVF",
        [&] {
            Ref<VertexDeclaration> declaration;
            // An FVF of 0 unbinds the declaration.
            if (fvf != 0) {
                // One declaration per FVF value is kept in the cache for the device's lifetime, so
                // repeated SetFVF calls with one value bind the same object.
                Ref<VertexDeclaration>& cached = m_fvfDeclarations[fvf];
                if (!cached) {
                    std::vector<D3DVERTEXELEMENT9> layout;
                    if (!LayoutFromFvf(fvf, layout)) {
                        // operator[] inserted an empty entry; erasing it on failure keeps empty
                        // entries out of the cache.
                        m_fvfDeclarations.erase(fvf);
                        return Core().Refuse("IDirect3DDevice9::SetFVF", Refusal::UnsupportedFvf,
                                             "format " + std::to_string(fvf) + " has parts the device does not read");
                    }
                    cached = Ref<VertexDeclaration>::Adopt(new VertexDeclaration(SharedCore(), std::move(layout)));
                }
                declaration = cached;
            }
            m_state.declaration = declaration;
            m_state.fvf = fvf;
            m_changes.groups |= kDirtyLayout;
            return D3D_OK;
        },
        fvf);
}

HRESULT Device::GetFVF(DWORD* fvf) {
    return Core().Call("GetFVF", [&] {
        if (fvf == nullptr) return Core().Refuse("IDirect3DDevice9::GetFVF", Refusal::MissingPointer);
        *fvf = m_state.fvf;
        return D3D_OK;
    });
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    return Core().Call(
        "SetTexture",
        [&] {
            // SamplerSlot maps a sampler number to a slot, kSamplerSlots meaning none.
            const UINT slot = SamplerSlot(sampler);
            TextureStorage* storage = StorageOf(texture);
            // A texture whose storage belongs to another core is refused; null unbinds.
            if (slot == kSamplerSlots || (storage != nullptr && &storage->Owner() != &Core()))
                return Core().Refuse("IDirect3DDevice9::SetTexture", Refusal::NoSuchSampler,
                                     "sampler " + std::to_string(sampler));
            BoundTexture& bound = m_state.textures[slot];
            if (bound.texture == texture) return D3D_OK;
            // The slot after the sampler units is the displacement-map sampler; a texture bound
            // there is kept but logged.
            if (slot == kSamplerUnits && texture != nullptr)
                Core().LogOnce("a texture on the displacement-map sampler is stored but not read");
            bound = {Ref<IDirect3DBaseTexture9>(texture), storage};
            // One bit per slot in a 32-bit mask.
            m_changes.textures |= 1u << slot;
            return D3D_OK;
        },
        sampler, texture);
}

HRESULT Device::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
    return Core().Call(
        "GetTexture",
        [&] {
            const UINT slot = SamplerSlot(sampler);
            // A bad sampler number or a null output is refused with one reason.
            if (slot == kSamplerSlots || texture == nullptr)
                return Core().Refuse("IDirect3DDevice9::GetTexture", Refusal::NoSuchSampler,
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
                return Core().Refuse("IDirect3DDevice9::SetVertexShader", Refusal::ForeignObject);
            // Binding the same shader marks nothing.
            if (m_state.vertexShader == own) return D3D_OK;
            m_state.vertexShader = Ref<VertexShader>(own);
            m_changes.groups |= kDirtyShaders;
            return D3D_OK;
        },
        shader);
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    return Core().Call("GetVertexShader", [&] {
        if (shader == nullptr) return Core().Refuse("IDirect3DDevice9::GetVertexShader", Refusal::MissingPointer);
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
                return Core().Refuse("IDirect3DDevice9::SetPixelShader", Refusal::ForeignObject);
            if (m_state.pixelShader == own) return D3D_OK;
            m_state.pixelShader = Ref<PixelShader>(own);
            m_changes.groups |= kDirtyShaders;
            return D3D_OK;
        },
        shader);
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    return Core().Call("GetPixelShader", [&] {
        if (shader == nullptr) return Core().Refuse("IDirect3DDevice9::GetPixelShader", Refusal::MissingPointer);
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
            // ViewOf gives the register file's memory, its register count and its bytes per
            // register.
            const ConstantView view = ViewOf(m_state, file);
            if (data == nullptr && count != 0)
                return Core().Refuse(("IDirect3DDevice9::" + std::string(method)).c_str(), Refusal::MissingPointer);
            // The trace holds every register the caller passed, those past the file's end
            // included.
            Core().TraceData(data, size_t{count} * view.registerBytes);
            // A start past the file, or a count of 0, succeeds with nothing stored.
            if (start >= view.registers || count == 0) return D3D_OK;
            // Example: in a file of 256 registers, start 250 and count 10 keep 6 registers, 250 to
            // 255, and drop the other 4 without a refusal.
            const UINT kept = std::min(count, view.registers - start);
            std::memcpy(view.data + size_t{start} * view.registerBytes, data, size_t{kept} * view.registerBytes);
            // Only the kept range is marked for the next draw.
            m_changes.constants[file].Add(start, kept);
            return D3D_OK;
        },
        start, count);
}

HRESULT Device::GetConstants(const char* method, ConstantFile file, UINT start, void* data, UINT count) {
    return Core().Call(
        method,
        [&] {
            const ConstantView view = ViewOf(m_state, file);
            // Reads are refused when any part lies outside the file; the test count > registers -
            // start runs after start <= registers is known, so it cannot wrap.
            if ((data == nullptr && count != 0) || start > view.registers || count > view.registers - start)
                return Core().Refuse(("IDirect3DDevice9::" + std::string(method)).c_str(),
                                     Refusal::RegistersOutsideFile);
            std::memcpy(data, view.data + size_t{start} * view.registerBytes, size_t{count} * view.registerBytes);
            return D3D_OK;
        },
        start, count);
}

HRESULT Device::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
    // Each typed entry point passes its own name, used for Call and the refusal message, and its
    // register file.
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
            // Direct3D 9 ignores a state number it does not know.
            if (state >= kRenderStateCount) {
                Core().LogOnce("render state " + std::to_string(state) + " is unknown and ignored");
                return D3D_OK;
            }
            DWORD& stored = m_state.renderStates[state];
            // An unchanged value marks nothing.
            if (stored == value) return D3D_OK;
            stored = value;
            // Only the state's group is marked, so the back end revisits that group at the next
            // draw.
            m_changes.groups |= GroupOfRenderState(state);
            // Logged only when the state is neither realised nor listed as ignored and differs
            // from its default, so setting a state back to its default stays quiet.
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
                return Core().Refuse("IDirect3DDevice9::GetRenderState", Refusal::NoSuchRenderState,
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
            // Type 0 is refused because D3D9's stage-state numbers start at 1.
            if (stage >= kStageCount || type == 0 || type >= kStageStateCount)
                return Core().Refuse("IDirect3DDevice9::SetTextureStageState", Refusal::NoSuchStageState,
                                     "stage " + std::to_string(stage) + " state " + std::to_string(type));
            DWORD& stored = m_state.stageStates[stage][type];
            if (stored == value) return D3D_OK;
            stored = value;
            // Any stage change marks the whole stage group.
            m_changes.groups |= kDirtyStages;
            return D3D_OK;
        },
        stage, type, value);
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    return Core().Call(
        "GetTextureStageState",
        [&] {
            if (stage >= kStageCount || type == 0 || type >= kStageStateCount || value == nullptr)
                return Core().Refuse("IDirect3DDevice9::GetTextureStageState", Refusal::NoSuchStageState,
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
            // As with stage states, type 0 is refused.
            if (slot == kSamplerSlots || type == 0 || type >= kSamplerStateCount)
                return Core().Refuse("IDirect3DDevice9::SetSamplerState", Refusal::NoSuchSampler,
                                     "sampler " + std::to_string(sampler) + " state " + std::to_string(type));
            DWORD& stored = m_state.samplerStates[slot][type];
            if (stored == value) return D3D_OK;
            stored = value;
            // One bit per sampler slot.
            m_changes.samplers |= 1u << slot;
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
                return Core().Refuse("IDirect3DDevice9::GetSamplerState", Refusal::NoSuchSampler,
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
                return Core().Refuse("IDirect3DDevice9::SetTransform", Refusal::NoSuchTransform,
                                     "transform " + std::to_string(state));
            // Transforms live in a map keyed by state number, so only set ones take room.
            m_state.transforms[state] = *matrix;
            m_changes.groups |= kDirtyTransforms;
            return D3D_OK;
        },
        state, matrix);
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return Core().Call(
        "GetTransform",
        [&] {
            if (!ValidTransform(state) || matrix == nullptr)
                return Core().Refuse("IDirect3DDevice9::GetTransform", Refusal::NoSuchTransform,
                                     "transform " + std::to_string(state));
            // A transform never set reads back as the identity matrix.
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
        if (material == nullptr) return Core().Refuse("IDirect3DDevice9::SetMaterial", Refusal::MissingPointer);
        m_state.material = *material;
        // The material belongs to the lighting group.
        m_changes.groups |= kDirtyLighting;
        return D3D_OK;
    });
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    return Core().Call("GetMaterial", [&] {
        if (material == nullptr) return Core().Refuse("IDirect3DDevice9::GetMaterial", Refusal::MissingPointer);
        *material = m_state.material;
        return D3D_OK;
    });
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    return Core().Call(
        "SetLight",
        [&] {
            // Types from D3DLIGHT_POINT to D3DLIGHT_DIRECTIONAL are accepted.
            if (light == nullptr || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
                return Core().Refuse("IDirect3DDevice9::SetLight", Refusal::BadLight);
            // A new index starts disabled; an existing one keeps its enabled flag and only its
            // light is replaced.
            auto [slot, added] = m_state.lights.try_emplace(index, LightSlot{*light, false});
            if (!added) slot->second.light = *light;
            m_changes.groups |= kDirtyLighting;
            return D3D_OK;
        },
        index);
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    return Core().Call(
        "GetLight",
        [&] {
            const auto found = m_state.lights.find(index);
            // An index counts as set once SetLight or LightEnable has created it.
            if (found == m_state.lights.end() || light == nullptr)
                return Core().Refuse("IDirect3DDevice9::GetLight", Refusal::LightNeverSet,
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
            // Enabling or disabling an index never set creates it with DefaultLight; an existing
            // light keeps its parameters.
            auto [slot, added] = m_state.lights.try_emplace(index, LightSlot{DefaultLight(), false});
            slot->second.enabled = enable != FALSE;
            m_changes.groups |= kDirtyLighting;
            return D3D_OK;
        },
        index, enable);
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    return Core().Call(
        "GetLightEnable",
        [&] {
            const auto found = m_state.lights.find(index);
            // Like GetLight, this refuses an index neither SetLight nor LightEnable created.
            if (found == m_state.lights.end() || enable == nullptr)
                return Core().Refuse("IDirect3DDevice9::GetLightEnable", Refusal::LightNeverSet,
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
            // Stored without a dirty mark, so the next draw does not report it as changed.
            m_state.nPatchSegments = segments;
            return D3D_OK;
        },
        segments);
}

// Reads the stored value directly, outside Core().Call.
float Device::GetNPatchMode() { return m_state.nPatchSegments; }

// Drawing

HRESULT Device::Draw(const char* method, DrawCall draw) {
    // Checks run in order: inside a scene, a known primitive type, a bound layout, then ranges. A
    // count of 0 passes the first three and returns D3D_OK without drawing.
    if (!m_state.inScene) return Core().Refuse(method, Refusal::SceneNotBegun);
    // Callers pass 0 for elementCount; it is derived here.
    draw.elementCount = ElementsOf(draw.type, draw.primitiveCount);
    if (draw.primitiveCount != 0 && draw.elementCount == 0)
        return Core().Refuse(method, Refusal::UnknownPrimitiveType, "primitive type " + std::to_string(draw.type));
    if (!m_state.declaration) return Core().Refuse(method, Refusal::NoVertexLayout);
    if (draw.primitiveCount == 0) return D3D_OK;
    if (draw.indexed) {
        const IndexBuffer* indices = m_state.indices.Get();
        if (indices == nullptr) return Core().Refuse(method, Refusal::NoIndexBuffer);
        // Example: a 600-byte buffer of 16-bit indices holds 300; startIndex 290 with 12 indices
        // is refused since 12 > 10.
        const UINT available = indices->Size() / indices->IndexBytes();
        // The subtraction runs only after startIndex <= available is known, so it cannot wrap.
        // Indexed draws are checked against the index buffer only.
        if (draw.startIndex > available || draw.elementCount > available - draw.startIndex)
            return Core().Refuse(method, Refusal::IndicesPastEnd);
    } else if (draw.userVertices == nullptr) {
        // Without indices the vertices read are known: they must lie inside
        // every buffer the layout reads.
        for (const D3DVERTEXELEMENT9& element : m_state.declaration->Elements()) {
            const StreamSource& stream = m_state.streams[element.Stream];
            // Streams without a buffer are skipped.
            if (!stream.buffer) continue;
            // 64-bit arithmetic keeps the sum from wrapping. Example: startVertex 0, 4 vertices,
            // stride 32, stream offset 0 and a FLOAT3 element at offset 12 give last vertex 3 and
            // an end of 96 + 12 + 12 = 120 bytes, refused when the buffer holds fewer.
            const uint64_t last = uint64_t{draw.startVertex} + draw.elementCount - 1;
            const uint64_t end = stream.offset + last * stream.stride + element.Offset + ElementSize(element.Type);
            if (end > stream.buffer->Size())
                return Core().Refuse(method, Refusal::VerticesPastEnd,
                                     "vertices past the end of stream " + std::to_string(element.Stream));
        }
    }
    Core().GetBackend().Draw(m_state, m_changes, draw);
    // Cleared only once a draw reaches the back end; a refused or empty draw leaves the
    // accumulated changes for the next one.
    m_changes.Clear();
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    return Core().Call(
        "DrawPrimitive",
        [&] {
            // Draw derives elementCount, so 0 is passed for it.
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
            // minVertexIndex and numVertices go only to Call; the draw uses baseVertexIndex and
            // startIndex.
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
            // Null data or a zero stride is refused before anything is traced.
            if (vertexData == nullptr || vertexStride == 0)
                return Core().Refuse(method, Refusal::NoUserVertices);
            // The traced size is the vertex count times the stride, e.g. two triangles in a list
            // at stride 24 trace 144 bytes.
            Core().TraceData(vertexData, size_t{ElementsOf(type, primitiveCount)} * vertexStride);
            const HRESULT result =
                Draw(method, {type, primitiveCount, 0, 0, false, 0, 0, vertexData, vertexStride});
            // After a successful draw stream 0 is emptied, as Direct3D 9 does after
            // DrawPrimitiveUP, so a later DrawPrimitive must bind a buffer again.
            if (SUCCEEDED(result)) {
                m_state.streams[0] = StreamSource{};
                m_changes.groups |= kDirtyStreams;
            }
            return result;
        },
        type, primitiveCount, vertexStride);
}

}  // namespace plat::d3d9
