#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "d3d9/Adapter.h"
#include "d3d9/Backend.h"
#include "d3d9/DeviceState.h"
#include "d3d9/gl/FixedFunction.h"
#include "d3d9/gl/GlPrograms.h"

struct SDL_Window;

// The device on OpenGL 4.5 core, in a context of its own on the device's SDL
// window. D3D9's raster rules hold through glClipControl(GL_UPPER_LEFT,
// GL_ZERO_TO_ONE): GL rows are D3D rows (row 0 on top) in every texture,
// surface and target, so uploads, read-backs and blits copy rows as they
// are; glFrontFace(GL_CW) keeps clockwise triangles in front; the vertex
// epilogue adds D3D's half-pixel offset; the one flip is the blit to the
// window at Present. State reaches GL at each draw, for what changed since
// the last one.
namespace plat::d3d9::gl {

class GlBackend final : public Backend {
public:
    GlBackend();
    ~GlBackend() override;

    HRESULT Open(const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps, HWND window,
                 std::string& error) override;
    std::unique_ptr<GpuObject> CreateSurface(const D3DSURFACE_DESC& desc) override;
    std::unique_ptr<GpuObject> CreateTexture(const TextureDesc& desc) override;
    void UploadTexture(GpuObject& texture, const TextureDesc& desc, UINT face, UINT level, const D3DBOX& box,
                       const BYTE* data, UINT rowPitch, UINT slicePitch) override;
    std::unique_ptr<GpuObject> CreateBuffer(UINT bytes, DWORD usage) override;
    void UploadBuffer(GpuObject& buffer, UINT offset, UINT bytes, const BYTE* data, bool whole) override;
    std::unique_ptr<GpuObject> CreateLayout(const std::vector<D3DVERTEXELEMENT9>& elements) override;
    std::unique_ptr<GpuObject> CreateShader(const ShaderDesc& desc, std::string& error) override;
    void Clear(const DeviceState& state, const ClearCall& clear) override;
    void Draw(const DeviceState& state, const StateChanges& changes, const DrawCall& draw) override;
    void StretchRect(Surface& source, const RECT& sourceRect, Surface& dest, const RECT& destRect,
                     D3DTEXTUREFILTERTYPE filter) override;
    void ReadRenderTarget(Surface& source, BYTE* data, UINT pitch) override;
    void Present(Surface& backBuffer, double shape) override;

    // Makes the device's context current; false once the device window is
    // gone (objects released after it leave their names to the context).
    bool MakeCurrent();
    // Framebuffers and programs made of a GL object go with it.
    void Forget(uint64_t serial);
    uint64_t NextSerial() { return ++m_lastSerial; }

private:
    void InitContextState();
    // The framebuffer drawing into the surfaces (depth may be null).
    GLuint FramebufferFor(const Surface& color, const Surface* depth);
    // A single-sample copy of a multisampled surface (the surface itself
    // when it has one sample): its framebuffer for reading.
    GLuint Resolved(const Surface& surface);
    void BindTargets(const DeviceState& state);
    void ApplyStates(const DeviceState& state, DWORD groups);
    // Binds the program of the draw: the application's stages, generated
    // ones in place of those it lacks. False when it cannot be built;
    // changed tells whether another program is in use now.
    bool ApplyProgram(const DeviceState& state, const StateChanges& changes, bool& changed);
    struct GeneratedStage {
        uint64_t serial = 0;
        GLuint stage = 0;
    };
    const GeneratedStage* FixedVertexStage(const DeviceState& state, DWORD groups);
    const GeneratedStage* FixedPixelStage(const DeviceState& state, const StateChanges& changes);
    // Stage 0 when the text does not compile.
    GeneratedStage Generate(const ShaderDesc& desc);
    void UploadFixedUniforms(const DeviceState& state, DWORD groups);
    void UploadConstants(const DeviceState& state, const StateChanges& changes, bool all);
    void ApplyTextures(const DeviceState& state, const StateChanges& changes);
    void ApplySampler(const DeviceState& state, UINT slot);
    void ApplyLayout(const DeviceState& state, DWORD groups, const DrawCall& draw);

    // The window is looked up through its handle each time, so that a
    // destroyed window is never touched.
    HWND m_windowHandle = nullptr;
    void* m_context = nullptr;
    uint64_t m_lastSerial = 0;
    // Points are no larger than the caps say, whatever POINTSIZE_MAX asks.
    float m_maxPointSize = 1.0f;
    // Changes GL saw from the back end's own work (clears, blits, present),
    // which the next draw undoes from the state, and changes of draws that
    // drew nothing.
    StateChanges m_unapplied;

    std::map<std::tuple<uint64_t, UINT, UINT, uint64_t>, GLuint> m_framebuffers;
    struct Resolve {
        uint64_t serial;
        GLuint framebuffer;
        GLuint renderbuffer;
    };
    std::map<uint64_t, Resolve> m_resolves;
    std::map<std::pair<uint64_t, uint64_t>, LinkedProgram> m_programs;
    const LinkedProgram* m_program = nullptr;
    std::pair<uint64_t, uint64_t> m_programKey;
    // Generated stages by the state that made them, kept for the context's
    // life; the last ones used.
    std::unordered_map<FixedVertexKey, GeneratedStage, FixedKeyHash> m_fixedVertex;
    std::unordered_map<FixedPixelKey, GeneratedStage, FixedKeyHash> m_fixedPixel;
    const GeneratedStage* m_fixedVertexStage = nullptr;
    const GeneratedStage* m_fixedPixelStage = nullptr;
    // The generated stages' uniform block.
    GLuint m_fixedUniformBuffer = 0;
    GLuint m_boundFramebuffer = 0;
    GLuint m_boundLayout = 0;
    std::array<GLuint, kSamplerUnits> m_samplers{};
    GLuint m_userVertices = 0;
};

}  // namespace plat::d3d9::gl
