#pragma once

#include <memory>
#include <string>
#include <vector>

#include "d3d9/d3d9caps.h"
#include "d3d9/d3d9types.h"

// The translation side of the device: what the front end asks of a back end
// once a call has been validated and the state stored. The GL back end turns
// it into OpenGL; the recording back end keeps nothing on a GPU and traces.
namespace plat::d3d9 {

class Surface;
struct DeviceState;
struct ShaderDesc;
struct StateChanges;

// What a back end keeps for an object (GL names); null where it keeps
// nothing.
class GpuObject {
public:
    virtual ~GpuObject() = default;
};

struct TextureDesc {
    D3DRESOURCETYPE type;  // D3DRTYPE_TEXTURE, D3DRTYPE_CUBETEXTURE or D3DRTYPE_VOLUMETEXTURE
    UINT width;
    UINT height;
    // 1 but for volumes.
    UINT depth;
    UINT levels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;

    UINT Faces() const { return type == D3DRTYPE_CUBETEXTURE ? 6 : 1; }
};

// One draw, checked: counts derived from the primitive count.
struct DrawCall {
    D3DPRIMITIVETYPE type;
    UINT primitiveCount;
    // Vertices (or indices, when indexed) the draw reads.
    UINT elementCount;
    UINT startVertex;
    bool indexed;
    INT baseVertex;
    UINT startIndex;
    // Vertices given with the call (DrawPrimitiveUP), read as stream 0.
    const void* userVertices;
    UINT userStride;
};

// One clear, checked: rectangles inside the viewport (and the scissor
// rectangle while the scissor test is on), none of them empty.
struct ClearCall {
    std::vector<RECT> rects;
    DWORD flags;
    D3DCOLOR color;
    float z;
    DWORD stencil;
};

// The front end has checked every call before a back end sees it: a back
// end draws what it is given and refuses nothing. It reads the state, never
// changes it, and learns what changed since the previous draw from the
// changes handed over with the draw.
class Backend {
public:
    virtual ~Backend() = default;

    // Sets up presentation for the completed present parameters on the
    // window (null on the recording back end); the caps hold the limits the
    // device reports, which drawing keeps to.
    virtual HRESULT Open(const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps, HWND window,
                         std::string& error) = 0;

    virtual std::unique_ptr<GpuObject> CreateSurface(const D3DSURFACE_DESC& desc) = 0;
    virtual std::unique_ptr<GpuObject> CreateTexture(const TextureDesc& desc) = 0;
    // The box's slices from its front, each's rows in D3D order from its
    // top; pitches in bytes. 2D and cube levels have one slice.
    virtual void UploadTexture(GpuObject& texture, const TextureDesc& desc, UINT face, UINT level, const D3DBOX& box,
                               const BYTE* data, UINT rowPitch, UINT slicePitch) = 0;
    virtual std::unique_ptr<GpuObject> CreateBuffer(UINT bytes, DWORD usage) = 0;
    // whole: the range is the whole buffer and its old content may go.
    virtual void UploadBuffer(GpuObject& buffer, UINT offset, UINT bytes, const BYTE* data, bool whole) = 0;
    virtual std::unique_ptr<GpuObject> CreateLayout(const std::vector<D3DVERTEXELEMENT9>& elements) = 0;
    // Null with the reason when the shader does not compile.
    virtual std::unique_ptr<GpuObject> CreateShader(const ShaderDesc& desc, std::string& error) = 0;

    // Clears the rectangles of the bound targets, ignoring the write masks.
    virtual void Clear(const DeviceState& state, const ClearCall& clear) = 0;
    virtual void Draw(const DeviceState& state, const StateChanges& changes, const DrawCall& draw) = 0;
    virtual void StretchRect(Surface& source, const RECT& sourceRect, Surface& dest, const RECT& destRect,
                             D3DTEXTUREFILTERTYPE filter) = 0;
    // Copies a render target into memory, rows from the top.
    virtual void ReadRenderTarget(Surface& source, BYTE* data, UINT pitch) = 0;
    // Shows the back buffer stretched over the largest rectangle of the
    // shape (width / height) the window holds, centred between black bars.
    virtual void Present(Surface& backBuffer, double shape) = 0;
};

}  // namespace plat::d3d9
