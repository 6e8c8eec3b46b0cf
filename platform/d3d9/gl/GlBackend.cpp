/*
 * Carries out Direct3D 9 device work through OpenGL's direct-state-access calls on an SDL context.
 * Textures, renderbuffers, buffers, vertex layouts and compiled stages are GlObject subclasses,
 * and each takes a serial from the back end. Framebuffers, multisample resolves and linked
 * programs are cached under those serials, and Forget drops the cached entries when an object is
 * destroyed. Draw merges the given changes with those left over, selects a program (generated
 * fixed-function stages or the application's shaders), binds targets, applies states, uploads
 * constants, binds textures and the layout, and then issues the GL draw. Calls that disturb state,
 * such as the scissor or the write masks, mark it in m_unapplied so the next draw sets it again.
 */
#include "d3d9/gl/GlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "d3d9/Formats.h"
#include "d3d9/Resources.h"
#include "d3d9/Semantics.h"
#include "d3d9/gl/GlContext.h"
#include "d3d9/gl/GlFormats.h"
#include "d3d9/gl/GlStates.h"
#include "os/LogSink.h"
#include "ui/NativeWindow.h"

namespace plat::d3d9::gl {
namespace {

// The rasteriser's vertex precision: 8 bits below the pixel.
constexpr float kSubpixel = 1.0f / 256.0f;

// A GL object of one back end: its serial names it in framebuffer and
// program caches, which drop what it was part of when it goes.
class GlObject : public GpuObject {
public:
    uint64_t Serial() const { return m_serial; }

protected:
    // The serial is fixed for the object's life, because the framebuffer and program caches are
    // keyed on it and Forget matches entries by it.
    explicit GlObject(GlBackend& owner) : m_owner(owner), m_serial(owner.NextSerial()) {}
    // Makes the context current and drops the caches' entries; true when
    // the caller may delete its names.
    bool Retire() {
        // If the context cannot be made current, no cache entry is dropped and the destructor
        // deletes none of its names.
        if (!m_owner.MakeCurrent()) return false;
        // Cached framebuffers and programs built on this object are deleted before the object's
        // own names, so no cache entry outlives what it refers to.
        m_owner.Forget(m_serial);
        return true;
    }

private:
    // Held by reference, so the back end must outlive every object it created.
    GlBackend& m_owner;
    uint64_t m_serial;
};

// Any resource type other than cube or volume maps to a 2D target.
GLenum TargetOf(D3DRESOURCETYPE type) {
    switch (type) {
        case D3DRTYPE_CUBETEXTURE: return GL_TEXTURE_CUBE_MAP;
        case D3DRTYPE_VOLUMETEXTURE: return GL_TEXTURE_3D;
        default: return GL_TEXTURE_2D;
    }
}

class GlTexture final : public GlObject {
public:
    GlTexture(GlBackend& owner, const TextureDesc& desc, const GlFormat& format)
        : GlObject(owner), m_target(TargetOf(desc.type)), m_format(format) {
        glCreateTextures(m_target, 1, &m_name);
        const auto levels = static_cast<GLsizei>(desc.levels);
        const auto width = static_cast<GLsizei>(desc.width), height = static_cast<GLsizei>(desc.height);
        // Only volumes get 3D storage. Cube storage is allocated with the 2D call, which gives all
        // six faces their levels.
        if (m_target == GL_TEXTURE_3D)
            glTextureStorage3D(m_name, levels, format.internalFormat, width, height, static_cast<GLsizei>(desc.depth));
        else
            glTextureStorage2D(m_name, levels, format.internalFormat, width, height);
        // Configure runs before the view is made, so the view is set up separately with the same
        // level count and swizzle.
        Configure(m_name, desc.levels);
        if (Cube()) {
            // A 2D sampler over a cube reads its +X face.
            glGenTextures(1, &m_view2D);
            // The view covers layer 0 (the first face) and every level. It works because
            // glTextureStorage gave the cube immutable storage.
            glTextureView(m_view2D, GL_TEXTURE_2D, m_name, format.internalFormat, 0, desc.levels, 0, 1);
            Configure(m_view2D, desc.levels);
        }
        // The CPU copies start at zero; so does the GL storage.
        if (format.layout != GL_NONE)
            for (UINT level = 0; level < desc.levels; ++level)
                glClearTexImage(m_name, static_cast<GLint>(level), format.layout, format.type, nullptr);
    }
    // When Retire fails, the texture and view names stay allocated.
    ~GlTexture() override {
        if (!Retire()) return;
        if (m_view2D != 0) glDeleteTextures(1, &m_view2D);
        glDeleteTextures(1, &m_name);
    }

    GLuint Name() const { return m_name; }
    // For a texture that is not a cube, this returns the texture itself, so callers need not test
    // Cube() before binding.
    GLuint View2D() const { return Cube() ? m_view2D : m_name; }
    GLenum Target() const { return m_target; }
    bool Cube() const { return m_target == GL_TEXTURE_CUBE_MAP; }
    // The format of the GL storage.
    const GlFormat& Format() const { return m_format; }

private:
    // MAX_LEVEL is levels - 1, so a texture with a short chain is complete. For example, 1 level
    // gives MAX_LEVEL 0. The swizzle comes from the format entry, so the shader reads channels in
    // the order the format sets.
    void Configure(GLuint texture, UINT levels) {
        glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
        glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, m_format.swizzle);
    }

    GLenum m_target;
    // A reference into the format table, which must outlive the texture.
    const GlFormat& m_format;
    GLuint m_name = 0;
    GLuint m_view2D = 0;
};

// Back buffers and depth-stencil surfaces.
class GlRenderbuffer final : public GlObject {
public:
    // A sample count of 0 gives single-sample storage.
    GlRenderbuffer(GlBackend& owner, GLenum internalFormat, GLsizei samples, UINT width, UINT height)
        : GlObject(owner) {
        glCreateRenderbuffers(1, &m_name);
        glNamedRenderbufferStorageMultisample(m_name, samples, internalFormat, static_cast<GLsizei>(width),
                                              static_cast<GLsizei>(height));
    }
    ~GlRenderbuffer() override {
        if (Retire()) glDeleteRenderbuffers(1, &m_name);
    }
    GLuint Name() const { return m_name; }

private:
    GLuint m_name = 0;
};

class GlBuffer final : public GlObject {
public:
    // The hint is kept because UploadBuffer passes it again when it reallocates the whole buffer.
    GlBuffer(GlBackend& owner, UINT bytes, DWORD usage)
        : GlObject(owner), m_usage((usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW) {
        glCreateBuffers(1, &m_name);
        glNamedBufferData(m_name, bytes, nullptr, m_usage);
        // A null data pointer clears every byte to zero, matching the zeroed CPU copy.
        glClearNamedBufferData(m_name, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, nullptr);
    }
    ~GlBuffer() override {
        if (Retire()) glDeleteBuffers(1, &m_name);
    }
    GLuint Name() const { return m_name; }
    GLenum UsageHint() const { return m_usage; }

private:
    GLenum m_usage;
    GLuint m_name = 0;
};

struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

// A declaration type not listed falls to the default entry, four normalised unsigned bytes. For
// D3DCOLOR, a size of GL_BGRA tells GL to swap the first and third bytes, so the shader sees R, G,
// B, A.
AttributeFormat FormatOf(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
        case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
        case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
        case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
        // D3DCOLOR is the DWORD 0xAARRGGBB: bytes B, G, R, A.
        case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
        case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
        case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
        case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
        default: return {4, GL_UNSIGNED_BYTE, GL_TRUE};  // UBYTE4N
    }
}

// One vertex array per declaration; stream n is binding point n.
class GlLayout final : public GlObject {
public:
    // Each element's attribute location follows from its usage and usage index, and its binding
    // index is its stream number. ApplyLayout later attaches each stream's buffer at that index.
    // The element list is copied so ApplyLayout can walk it at draw time.
    GlLayout(GlBackend& owner, const std::vector<D3DVERTEXELEMENT9>& elements) : GlObject(owner), m_elements(elements) {
        glCreateVertexArrays(1, &m_name);
        for (const D3DVERTEXELEMENT9& element : elements) {
            const GLuint location = static_cast<GLuint>(VertexInputLocation(element.Usage, element.UsageIndex));
            const AttributeFormat format = FormatOf(element.Type);
            glVertexArrayAttribFormat(m_name, location, format.size, format.type, format.normalized, element.Offset);
            glVertexArrayAttribBinding(m_name, location, element.Stream);
        }
    }
    ~GlLayout() override {
        if (Retire()) glDeleteVertexArrays(1, &m_name);
    }
    GLuint Name() const { return m_name; }
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }

private:
    std::vector<D3DVERTEXELEMENT9> m_elements;
    GLuint m_name = 0;
};

class GlStage final : public GlObject {
public:
    // Takes ownership of a shader name that has already been compiled and deletes it on
    // destruction.
    GlStage(GlBackend& owner, GLuint stage) : GlObject(owner), m_stage(stage) {}
    ~GlStage() override {
        if (Retire()) glDeleteShader(m_stage);
    }
    GLuint Name() const { return m_stage; }

private:
    GLuint m_stage;
};

// NONE gives 0 (single-sample storage). NONMASKABLE gives quality + 2, so quality 0 means 2
// samples and quality 2 means 4. Any other type's enum value is its sample count, so
// D3DMULTISAMPLE_4_SAMPLES gives 4.
GLsizei SamplesOf(const D3DSURFACE_DESC& desc) {
    if (desc.MultiSampleType == D3DMULTISAMPLE_NONE) return 0;
    if (desc.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE) return static_cast<GLsizei>(desc.MultiSampleQuality + 2);
    return static_cast<GLsizei>(desc.MultiSampleType);
}

GLenum AttachmentPoint(const Surface& surface) {
    if (!surface.IsDepthStencil()) return GL_COLOR_ATTACHMENT0;
    // A depth format with stencil bits attaches at the combined depth-stencil point. One without
    // attaches at depth only.
    return FindFormat(surface.Desc().Format)->stencilBits != 0 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

void Attach(GLuint framebuffer, const Surface& surface) {
    const GLenum point = AttachmentPoint(surface);
    // A surface with a container is one level of a texture, and for a cube one face, which becomes
    // a layer attachment. Any other surface is a renderbuffer.
    if (surface.Container() != nullptr) {
        const auto& texture = static_cast<const GlTexture&>(*surface.Storage());
        const auto level = static_cast<GLint>(surface.Level());
        if (texture.Cube())
            glNamedFramebufferTextureLayer(framebuffer, point, texture.Name(), level, static_cast<GLint>(surface.Face()));
        else
            glNamedFramebufferTexture(framebuffer, point, texture.Name(), level);
    } else {
        glNamedFramebufferRenderbuffer(framebuffer, point, GL_RENDERBUFFER,
                                       static_cast<const GlRenderbuffer&>(*surface.Storage()).Name());
    }
}

// Assumes the surface's storage is a GlObject made by this back end.
uint64_t SerialOf(const Surface& surface) { return static_cast<const GlObject&>(*surface.Storage()).Serial(); }

// Any type not listed, including the triangle fan, maps to GL_TRIANGLE_FAN.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        default: return GL_TRIANGLE_FAN;
    }
}

// Writes each distinct line at most once per process. The set grows by one entry for each distinct
// message, and the mutex guards it against concurrent callers.
void LogOnce(const std::string& line) {
    static std::mutex s_mutex;
    static std::set<std::string> s_logged;
    std::lock_guard lock(s_mutex);
    if (s_logged.insert(line).second) os::WriteLogLine("d3d9: " + line);
}

}  // namespace

GlBackend::GlBackend() = default;

GlBackend::~GlBackend() {
    // Without a context, Open never got far enough to create any GL object.
    if (m_context == nullptr) return;
    // The cached GL objects are deleted only when the context can be made current. The context
    // itself is deleted either way.
    if (MakeCurrent()) {
        for (const auto& [key, framebuffer] : m_framebuffers) glDeleteFramebuffers(1, &framebuffer);
        for (const auto& [serial, resolve] : m_resolves) {
            glDeleteFramebuffers(1, &resolve.framebuffer);
            glDeleteRenderbuffers(1, &resolve.renderbuffer);
        }
        for (const auto& [key, linked] : m_programs) glDeleteProgram(linked.program);
        for (const auto& [key, generated] : m_fixedVertex) glDeleteShader(generated.stage);
        for (const auto& [key, generated] : m_fixedPixel) glDeleteShader(generated.stage);
        glDeleteBuffers(1, &m_fixedUniformBuffer);
        glDeleteSamplers(static_cast<GLsizei>(m_samplers.size()), m_samplers.data());
        glDeleteBuffers(1, &m_userVertices);
        // Releases the context from the window before deleting it.
        SDL_GL_MakeCurrent(ui::GetSdlWindow(m_windowHandle), nullptr);
    }
    SDL_GL_DeleteContext(m_context);
}

HRESULT GlBackend::Open(const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps, HWND window,
                        std::string& error) {
    // Kept so that ApplyStates can cap the maximum point size at what the caps report.
    m_maxPointSize = caps.MaxPointSize;
    SDL_Window* sdl = ui::GetSdlWindow(window);
    // The error text goes back to the caller along with D3DERR_NOTAVAILABLE.
    if (sdl == nullptr) {
        error = "the device window is no GL window";
        return D3DERR_NOTAVAILABLE;
    }
    m_windowHandle = window;
    m_context = CreateContext(sdl, error);
    if (m_context == nullptr) return D3DERR_NOTAVAILABLE;
    // IMMEDIATE turns off waiting for vertical sync (interval 0). Every other presentation
    // interval waits one frame (interval 1).
    SDL_GL_SetSwapInterval(parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // A fullscreen device takes its window over: it shows it over the whole
    // display, which keeps its mode, and Present scales the back buffer to
    // it. A windowed device's window is shown by its program.
    if (!parameters.Windowed) ui::ShowFullscreen(window);
    // Needs the new context to be current, which SDL makes it when it creates it.
    InitContextState();
    return D3D_OK;
}

void GlBackend::InitContextState() {
    // Puts the clip-space origin at the upper left and the depth range at 0 to 1, as Direct3D
    // uses. This is why framebuffers hold D3D's top row at GL row 0, and why Present flips.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    // Lets vertex stages write the point size themselves.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Window y grows downwards here, so GL's lower-left sprite origin is the
    // top-left D3D puts (0, 0) at.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // One sampler object per unit, bound once here. ApplySampler then only edits parameters, and
    // never rebinds.
    glCreateSamplers(static_cast<GLsizei>(m_samplers.size()), m_samplers.data());
    for (UINT unit = 0; unit < kSamplerUnits; ++unit) glBindSampler(unit, m_samplers[unit]);
    glCreateBuffers(1, &m_userVertices);
    glCreateBuffers(1, &m_fixedUniformBuffer);
    // Allocated once at the block's size and bound at its fixed binding point. UploadFixedUniforms
    // overwrites the whole block afterwards.
    glNamedBufferData(m_fixedUniformBuffer, sizeof(FixedUniforms), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFixedFunctionBinding, m_fixedUniformBuffer);
}

bool GlBackend::MakeCurrent() {
    // Skips the SDL call when the context is already current. Returns false when the window is
    // gone or SDL fails.
    if (SDL_GL_GetCurrentContext() == m_context) return true;
    SDL_Window* window = ui::GetSdlWindow(m_windowHandle);
    return window != nullptr && SDL_GL_MakeCurrent(window, m_context) == 0;
}

// Deletes every cached framebuffer that uses the serial as its colour or depth attachment, any
// resolve keyed by it, and every program linked from a stage with that serial.
void GlBackend::Forget(uint64_t serial) {
    for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
        const auto& [color, face, level, depth] = it->first;
        if (color == serial || depth == serial) {
            // GL reverts to framebuffer 0 when the bound one is deleted. Setting the cached value
            // to 0 keeps it in step, so the next BindTargets binds again.
            if (m_boundFramebuffer == it->second) m_boundFramebuffer = 0;
            glDeleteFramebuffers(1, &it->second);
            it = m_framebuffers.erase(it);
        } else {
            ++it;
        }
    }
    if (const auto resolve = m_resolves.find(serial); resolve != m_resolves.end()) {
        glDeleteFramebuffers(1, &resolve->second.framebuffer);
        glDeleteRenderbuffers(1, &resolve->second.renderbuffer);
        m_resolves.erase(resolve);
    }
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->first.first == serial || it->first.second == serial) {
            // m_program points into the map. Clearing it keeps the pointer from dangling and makes
            // ApplyProgram select a program again.
            if (m_program == &it->second) m_program = nullptr;
            glDeleteProgram(it->second.program);
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
}

// Resources

std::unique_ptr<GpuObject> GlBackend::CreateSurface(const D3DSURFACE_DESC& desc) {
    // The result of MakeCurrent is not checked here or in the other Create and Upload calls below.
    MakeCurrent();
    return std::make_unique<GlRenderbuffer>(*this, FindGlFormat(desc.Format)->internalFormat, SamplesOf(desc),
                                            desc.Width, desc.Height);
}

std::unique_ptr<GpuObject> GlBackend::CreateTexture(const TextureDesc& desc) {
    // System-memory textures live in their CPU copies only.
    if (desc.pool == D3DPOOL_SYSTEMMEM) return nullptr;
    MakeCurrent();
    // GL has no S3TC volumes: a compressed volume is kept decoded.
    const bool decoded = desc.type == D3DRTYPE_VOLUMETEXTURE && FindFormat(desc.format)->compressed;
    return std::make_unique<GlTexture>(*this, desc, *FindGlFormat(decoded ? D3DFMT_A8R8G8B8 : desc.format));
}

void GlBackend::UploadTexture(GpuObject& texture, const TextureDesc& desc, UINT face, UINT level, const D3DBOX& box,
                              const BYTE* data, UINT rowPitch, UINT slicePitch) {
    MakeCurrent();
    const auto& gl = static_cast<GlTexture&>(texture);
    const FormatInfo& format = *FindFormat(desc.format);
    const bool volume = gl.Target() == GL_TEXTURE_3D;
    const auto glLevel = static_cast<GLint>(level);
    const auto x = static_cast<GLint>(box.Left), y = static_cast<GLint>(box.Top);
    // A cube's faces are its layers, a volume's slices are.
    const auto z = static_cast<GLint>(volume ? box.Front : face);
    const UINT width = box.Right - box.Left, height = box.Bottom - box.Top, depth = box.Back - box.Front;
    if (format.compressed && !volume) {
        // Block rows of the rectangle, packed one after the other.
        const UINT rowBytes = RowPitch(format, width);
        const UINT rows = RowCount(format, height);
        std::vector<BYTE> blocks(size_t{rowBytes} * rows);
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(blocks.data() + size_t{row} * rowBytes, data + size_t{row} * rowPitch, rowBytes);
        const auto bytes = static_cast<GLsizei>(blocks.size());
        // A cube face is written as layer z of depth 1 through the 3D call. A plain 2D texture
        // uses the 2D call.
        if (gl.Cube())
            glCompressedTextureSubImage3D(gl.Name(), glLevel, x, y, z, static_cast<GLsizei>(width),
                                          static_cast<GLsizei>(height), 1, gl.Format().internalFormat, bytes,
                                          blocks.data());
        else
            glCompressedTextureSubImage2D(gl.Name(), glLevel, x, y, static_cast<GLsizei>(width),
                                          static_cast<GLsizei>(height), gl.Format().internalFormat, bytes,
                                          blocks.data());
        return;
    }
    std::vector<DWORD> decoded;
    // Each slice is decoded into A8R8G8B8 DWORDs and appended, and the pitches are rewritten to
    // tight ones. For example, a 16×16 box gives a row pitch of 64 and a slice pitch of 1024.
    if (format.compressed) {
        std::vector<DWORD> slice;
        for (UINT i = 0; i < depth; ++i) {
            ReadAsA8R8G8B8(desc.format, data + size_t{i} * slicePitch, rowPitch, width, height, slice);
            decoded.insert(decoded.end(), slice.begin(), slice.end());
        }
        data = reinterpret_cast<const BYTE*>(decoded.data());
        rowPitch = width * 4;
        slicePitch = rowPitch * height;
    }
    // The texel size of the storage format, which is 4 bytes after decoding, turns byte pitches
    // into the texel counts GL expects.
    const UINT texelBytes = FindFormat(gl.Format().format)->bytes;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A pitch of 512 bytes with 4-byte texels gives a row length of 128 texels. The image height
    // is the number of rows in a slice, slicePitch / rowPitch.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / texelBytes));
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(slicePitch / rowPitch));
    // 2D textures use the 2D call. Cubes and volumes use the 3D call, with z set to the face or
    // the box's front and the depth taken from the box.
    if (gl.Target() == GL_TEXTURE_2D)
        glTextureSubImage2D(gl.Name(), glLevel, x, y, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                            gl.Format().layout, gl.Format().type, data);
    else
        glTextureSubImage3D(gl.Name(), glLevel, x, y, z, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                            static_cast<GLsizei>(depth), gl.Format().layout, gl.Format().type, data);
    // Resets the row length and image height so that later uploads are not offset. The alignment
    // stays at 1.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
}

std::unique_ptr<GpuObject> GlBackend::CreateBuffer(UINT bytes, DWORD usage) {
    MakeCurrent();
    return std::make_unique<GlBuffer>(*this, bytes, usage);
}

void GlBackend::UploadBuffer(GpuObject& buffer, UINT offset, UINT bytes, const BYTE* data, bool whole) {
    MakeCurrent();
    const auto& gl = static_cast<GlBuffer&>(buffer);
    // A whole-buffer upload reallocates the storage with the same hint. A partial one writes bytes
    // at the given offset into the existing storage.
    if (whole)
        glNamedBufferData(gl.Name(), bytes, data, gl.UsageHint());
    else
        glNamedBufferSubData(gl.Name(), offset, bytes, data);
}

std::unique_ptr<GpuObject> GlBackend::CreateLayout(const std::vector<D3DVERTEXELEMENT9>& elements) {
    MakeCurrent();
    return std::make_unique<GlLayout>(*this, elements);
}

std::unique_ptr<GpuObject> GlBackend::CreateShader(const ShaderDesc& desc, std::string& error) {
    MakeCurrent();
    // On a compile failure, error holds the reason and the caller gets a null object.
    const GLuint stage = CompileStage(desc, error);
    if (stage == 0) return nullptr;
    return std::make_unique<GlStage>(*this, stage);
}

// Targets

GLuint GlBackend::FramebufferFor(const Surface& color, const Surface* depth) {
    // Keyed by colour serial, face, level and depth serial (0 when there is none). The map's
    // operator[] inserts a zero entry on the first lookup, and that zero is what triggers creation
    // and attachment.
    const auto key = std::make_tuple(SerialOf(color), color.Face(), color.Level(),
                                     depth != nullptr ? SerialOf(*depth) : uint64_t{0});
    GLuint& framebuffer = m_framebuffers[key];
    if (framebuffer == 0) {
        glCreateFramebuffers(1, &framebuffer);
        Attach(framebuffer, color);
        if (depth != nullptr) Attach(framebuffer, *depth);
    }
    return framebuffer;
}

GLuint GlBackend::Resolved(const Surface& surface) {
    // A single-sample surface is read directly through its own framebuffer.
    const GLuint framebuffer = FramebufferFor(surface, nullptr);
    const GLsizei samples = SamplesOf(surface.Desc());
    if (samples == 0) return framebuffer;
    const auto width = static_cast<GLint>(surface.Desc().Width), height = static_cast<GLint>(surface.Desc().Height);
    // There is one resolve per surface serial, created on first use at the surface's size and
    // format. Forget deletes it with the surface.
    Resolve& resolve = m_resolves[SerialOf(surface)];
    if (resolve.framebuffer == 0) {
        glCreateRenderbuffers(1, &resolve.renderbuffer);
        glNamedRenderbufferStorage(resolve.renderbuffer, FindGlFormat(surface.Desc().Format)->internalFormat, width,
                                   height);
        glCreateFramebuffers(1, &resolve.framebuffer);
        glNamedFramebufferRenderbuffer(resolve.framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolve.renderbuffer);
    }
    // Blits honour the scissor test, so it is turned off. Marking the raster group makes the next
    // draw set it again.
    glDisable(GL_SCISSOR_TEST);
    m_unapplied.groups |= kGroupRaster;
    // Copies every sample down into the single-sample renderbuffer on each call, so the result
    // reflects the surface's current contents.
    glBlitNamedFramebuffer(framebuffer, resolve.framebuffer, 0, 0, width, height, 0, 0, width, height,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return resolve.framebuffer;
}

void GlBackend::BindTargets(const DeviceState& state) {
    const Surface& color = *state.renderTarget.Get();
    const Surface* depth = state.depthStencil.Get();
    // GL requires all attachments of a framebuffer to have the same sample count. A depth surface
    // that differs is dropped for this binding, and this is logged once.
    if (depth != nullptr && SamplesOf(depth->Desc()) != SamplesOf(color.Desc())) {
        LogOnce("a depth-stencil surface with another sample count than the render target is left out");
        depth = nullptr;
    }
    const GLuint framebuffer = FramebufferFor(color, depth);
    // Binds only when the framebuffer differs from the last one bound.
    if (framebuffer != m_boundFramebuffer) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        m_boundFramebuffer = framebuffer;
    }
}

// The write masks and scissor come back at the next draw.
void GlBackend::Clear(const DeviceState& state, const ClearCall& clear) {
    // Each rectangle is cleared through the scissor. The masks are opened because GL's clears
    // honour them, and every group touched is marked for the next draw.
    MakeCurrent();
    BindTargets(state);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    m_unapplied.groups |= kGroupRaster | kGroupDepth | kGroupStencil | kDirtyScissor;
    const auto rgba = ColorOf(clear.color);
    const bool depth = (clear.flags & D3DCLEAR_ZBUFFER) != 0, stencil = (clear.flags & D3DCLEAR_STENCIL) != 0;
    // Only the low 8 bits of the stencil value are used. For example, 0x1FF clears to 0xFF.
    const auto value = static_cast<GLint>(clear.stencil & 0xFF);
    // With an empty rectangle list, nothing is cleared.
    for (const RECT& rect : clear.rects) {
        glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        if (clear.flags & D3DCLEAR_TARGET) glClearBufferfv(GL_COLOR, 0, rgba.data());
        // Depth and stencil together go through the one combined call.
        if (depth && stencil)
            glClearBufferfi(GL_DEPTH_STENCIL, 0, clear.z, value);
        else if (depth)
            glClearBufferfv(GL_DEPTH, 0, &clear.z);
        else if (stencil)
            glClearBufferiv(GL_STENCIL, 0, &value);
    }
}

void GlBackend::StretchRect(Surface& source, const RECT& sourceRect, Surface& dest, const RECT& destRect,
                            D3DTEXTUREFILTERTYPE filter) {
    MakeCurrent();
    // A multisampled source is resolved first, because GL blits from a multisampled framebuffer
    // only at matching sizes. The destination is drawn to directly.
    const GLuint from = Resolved(source);
    const GLuint to = FramebufferFor(dest, nullptr);
    glDisable(GL_SCISSOR_TEST);
    m_unapplied.groups |= kGroupRaster;
    // A RECT's right and bottom edges are exclusive, which matches the blit's corner coordinates.
    // No flip is needed, since both framebuffers keep D3D's top row at row 0.
    glBlitNamedFramebuffer(from, to, sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom,
                           destRect.left, destRect.top, destRect.right, destRect.bottom, GL_COLOR_BUFFER_BIT,
                           filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
}

void GlBackend::ReadRenderTarget(Surface& source, BYTE* data, UINT pitch) {
    MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Resolved(source));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The row length in pixels is pitch / 4, since each BGRA pixel is 4 bytes. For example, a
    // pitch of 3200 gives 800. Row 0 read back is D3D's top row.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
    glReadPixels(0, 0, static_cast<GLsizei>(source.Desc().Width), static_cast<GLsizei>(source.Desc().Height), GL_BGRA,
                 GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

void GlBackend::Present(Surface& backBuffer, double shape) {
    SDL_Window* window = ui::GetSdlWindow(m_windowHandle);
    // Nothing is shown when the window is gone or the context cannot be made current.
    if (window == nullptr || !MakeCurrent()) return;
    const GLuint from = Resolved(backBuffer);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    const auto sourceWidth = static_cast<GLint>(backBuffer.Desc().Width);
    const auto sourceHeight = static_cast<GLint>(backBuffer.Desc().Height);
    // The largest rectangle of the shape the window holds: as high as the
    // window where the window is wider than the shape, else as wide. Rounded,
    // so that a window of the back buffer's size shows it whole, and never
    // thinner than a pixel.
    GLint shownWidth = width, shownHeight = height;
    // shape is the width divided by the height. For example, a 1920×1080 window with shape 4/3:
    // 1920 > 1440, so the shown width is 1440 and the height stays 1080.
    if (width > height * shape)
        shownWidth = std::max(1, static_cast<GLint>(std::lround(height * shape)));
    else
        shownHeight = std::max(1, static_cast<GLint>(std::lround(width / shape)));
    // Centres the picture. With the example above, left = (1920 - 1440) / 2 = 240 and top = 0.
    const GLint left = (width - shownWidth) / 2, top = (height - shownHeight) / 2;
    glDisable(GL_SCISSOR_TEST);
    m_unapplied.groups |= kGroupRaster;
    // The default framebuffer is cleared only when bars are left around the picture. The colour
    // mask is opened because the clear honours it.
    if (shownWidth != width || shownHeight != height) {
        static constexpr GLfloat kBlack[] = {0.0f, 0.0f, 0.0f, 1.0f};
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearNamedFramebufferfv(0, GL_COLOR, 0, kBlack);
    }
    // The one flip: D3D's top row goes to the top of the window, whose GL
    // rows count from the bottom.
    glBlitNamedFramebuffer(from, 0, 0, 0, sourceWidth, sourceHeight, left, height - top, left + shownWidth,
                           height - top - shownHeight, GL_COLOR_BUFFER_BIT,
                           shownWidth == sourceWidth && shownHeight == sourceHeight ? GL_NEAREST : GL_LINEAR);
    // Swaps on the window the context belongs to.
    SDL_GL_SwapWindow(window);
}

// Drawing

void GlBackend::Draw(const DeviceState& state, const StateChanges& given, const DrawCall& draw) {
    MakeCurrent();
    // Changes left over from Clear, blits or a skipped draw are merged in, so they reach GL with
    // this draw.
    StateChanges changes = given;
    changes.Merge(m_unapplied);
    m_unapplied.Clear();
    bool programChanged = false;
    // When no program is available, nothing is applied. Everything that changed waits in
    // m_unapplied for the next draw.
    if (!ApplyProgram(state, changes, programChanged)) {
        // Nothing drawn: what changed still has to reach GL.
        m_unapplied = std::move(changes);
        return;
    }
    // The pixel offset, alpha test and point size are set with glUniform at fixed locations, which
    // store them in the program in use. A newly used program therefore needs them set again.
    if (programChanged) changes.groups |= kDirtyViewport | kGroupAlphaTest | kGroupPoint;
    if (changes.groups & kDirtyTargets) BindTargets(state);
    ApplyStates(state, changes.groups);
    // When the program changed, all registers it uses are uploaded. Otherwise only the changed
    // ranges are.
    UploadConstants(state, changes, programChanged);
    if (changes.textures != 0 || changes.samplers != 0) ApplyTextures(state, changes);
    ApplyLayout(state, changes.groups, draw);

    const GLenum mode = PrimitiveMode(draw.type);
    const auto count = static_cast<GLsizei>(draw.elementCount);
    if (draw.indexed) {
        const UINT indexBytes = state.indices->IndexBytes();
        // The offset is counted in bytes into the element buffer. For example, startIndex 10 with
        // 2-byte indices gives offset 20. A 4-byte index size selects GL_UNSIGNED_INT, and any
        // other selects GL_UNSIGNED_SHORT.
        glDrawElementsBaseVertex(mode, count, indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t{draw.startIndex} * indexBytes),
                                 draw.baseVertex);
    } else {
        glDrawArrays(mode, static_cast<GLint>(draw.startVertex), count);
    }
}

namespace {

// What decides the text of a generated stage, and what its uniform block
// holds.
constexpr DWORD kVertexKeyGroups =
    kDirtyShaders | kDirtyLayout | kGroupFixedFunction | kDirtyLighting | kDirtyStages | kGroupPoint;
constexpr DWORD kPixelKeyGroups = kDirtyShaders | kDirtyStages | kGroupFixedFunction | kGroupPoint;
// One bit for each texture slot below kStageCount. For a count of 8, this is 0xFF.
constexpr DWORD kStageTextures = (1u << kStageCount) - 1;
// The groups whose values feed the uniform block. A change to any of them rewrites the whole
// block.
constexpr DWORD kFixedUniformGroups =
    kDirtyTransforms | kDirtyLighting | kGroupFixedFunction | kGroupPoint | kDirtyViewport | kDirtyStages;

}  // namespace

bool GlBackend::ApplyProgram(const DeviceState& state, const StateChanges& changes, bool& changed) {
    // Direct3D 9 runs no vertex shader on pre-transformed vertices.
    const bool fixedVertex = !state.vertexShader || IsPretransformed(state);
    const bool fixedPixel = !state.pixelShader;
    uint64_t vertexSerial = 0, pixelSerial = 0;
    GLuint vertexName = 0, pixelName = 0;
    if (fixedVertex) {
        const GeneratedStage* generated = FixedVertexStage(state, changes.groups);
        // A failed generation makes the draw skip. The caller keeps the changes for the next draw.
        if (generated == nullptr) return false;
        vertexSerial = generated->serial;
        vertexName = generated->stage;
    } else {
        const auto& vertex = static_cast<const GlStage&>(*state.vertexShader->Gpu());
        vertexSerial = vertex.Serial();
        vertexName = vertex.Name();
    }
    if (fixedPixel) {
        const GeneratedStage* generated = FixedPixelStage(state, changes);
        if (generated == nullptr) return false;
        pixelSerial = generated->serial;
        pixelName = generated->stage;
    } else {
        const auto& pixel = static_cast<const GlStage&>(*state.pixelShader->Gpu());
        pixelSerial = pixel.Serial();
        pixelName = pixel.Name();
    }
    // Uploaded before the program check, so the block is refreshed even when the same program
    // stays in use.
    UploadFixedUniforms(state, changes.groups);
    // A program is keyed by the serials of its two stages, so generated stages and the
    // application's shaders share one cache.
    const auto key = std::make_pair(vertexSerial, pixelSerial);
    // The fast path: the current program already matches, and changed stays false.
    if (m_program != nullptr && key == m_programKey) return true;
    auto found = m_programs.find(key);
    if (found == m_programs.end()) {
        std::string error;
        const LinkedProgram linked = LinkProgram(vertexName, pixelName, error);
        // A link failure is logged once per distinct message, and the draw is skipped.
        if (linked.program == 0) {
            LogOnce(error);
            return false;
        }
        found = m_programs.emplace(key, linked).first;
    }
    m_program = &found->second;
    m_programKey = key;
    glUseProgram(m_program->program);
    changed = true;
    return true;
}

const GlBackend::GeneratedStage* GlBackend::FixedVertexStage(const DeviceState& state, DWORD groups) {
    // Reuses the last stage when none of the groups that decide the key changed. Otherwise it
    // builds the key, looks it up, and generates and compiles on a miss.
    if (m_fixedVertexStage != nullptr && (groups & kVertexKeyGroups) == 0) return m_fixedVertexStage;
    const FixedVertexKey key = VertexKeyOf(state);
    auto found = m_fixedVertex.find(key);
    if (found == m_fixedVertex.end()) {
        const GeneratedStage generated = Generate(GenerateVertexStage(key));
        if (generated.stage == 0) return nullptr;
        found = m_fixedVertex.emplace(key, generated).first;
    }
    return m_fixedVertexStage = &found->second;
}

const GlBackend::GeneratedStage* GlBackend::FixedPixelStage(const DeviceState& state, const StateChanges& changes) {
    // The pixel key also records the dimension of each stage's texture, so a texture change in any
    // stage's slot also forces a lookup.
    if (m_fixedPixelStage != nullptr && (changes.groups & kPixelKeyGroups) == 0 &&
        (changes.textures & kStageTextures) == 0)
        return m_fixedPixelStage;
    const FixedPixelKey key = PixelKeyOf(state);
    auto found = m_fixedPixel.find(key);
    if (found == m_fixedPixel.end()) {
        const GeneratedStage generated = Generate(GeneratePixelStage(key));
        if (generated.stage == 0) return nullptr;
        found = m_fixedPixel.emplace(key, generated).first;
    }
    return m_fixedPixelStage = &found->second;
}

GlBackend::GeneratedStage GlBackend::Generate(const ShaderDesc& desc) {
    std::string error;
    // Takes a fresh serial so that programs linked from this stage are cached and keyed like those
    // from an application's stage. The stage name is 0 on a compile failure.
    const GeneratedStage made = {NextSerial(), CompileStage(desc, error)};
    // The generator's own text: a fault here is the device's, not the
    // application's.
    if (made.stage == 0) LogOnce("a generated fixed-function stage does not compile: " + error);
    return made;
}

// The block is kept current whatever the draw's stages: an application's
// shader may have been made from a generated stage.
void GlBackend::UploadFixedUniforms(const DeviceState& state, DWORD groups) {
    // Skips the upload when no value-bearing group changed. Otherwise the whole block is rebuilt
    // from the state and written at offset 0.
    if ((groups & kFixedUniformGroups) == 0) return;
    FixedUniforms uniforms{};
    FillFixedUniforms(state, uniforms);
    glNamedBufferSubData(m_fixedUniformBuffer, 0, sizeof(uniforms), &uniforms);
}

void GlBackend::UploadConstants(const DeviceState& state, const StateChanges& changes, bool all) {
    for (int file = 0; file < kConstantFiles; ++file) {
        // The number of registers of this file that the linked program uses. Ranges are cut to it,
        // so registers the program lacks are never written.
        const auto used = static_cast<UINT>(m_program->registers[file]);
        const auto upload = [&](UINT begin, UINT end) {
            // For example, a changed range [4, 12) with 8 registers used uploads registers 4
            // through 7: count 4, at the file's base location + 4.
            end = std::min(end, used);
            if (begin >= end) return;
            const GLint location = kConstantLocations[file] + static_cast<GLint>(begin);
            const auto count = static_cast<GLsizei>(end - begin);
            switch (file) {
                // Float and int registers take four values each, so register n starts at element n
                // × 4. Bool registers take one value each.
                case kVertexFloats: glUniform4fv(location, count, &state.vertexFloats[begin * 4]); break;
                case kPixelFloats: glUniform4fv(location, count, &state.pixelFloats[begin * 4]); break;
                case kVertexInts: glUniform4iv(location, count, &state.vertexInts[begin * 4]); break;
                case kPixelInts: glUniform4iv(location, count, &state.pixelInts[begin * 4]); break;
                case kVertexBools: glUniform1iv(location, count, &state.vertexBools[begin]); break;
                default: glUniform1iv(location, count, &state.pixelBools[begin]); break;
            }
        };
        if (all) {
            upload(0, used);
            continue;
        }
        for (const RegisterRanges::Range& range : changes.constants[file].Ranges()) upload(range.begin, range.end);
    }
}

void GlBackend::ApplyStates(const DeviceState& state, DWORD dirty) {
    const auto& rs = state.renderStates;
    if (dirty & kDirtyViewport) {
        const D3DVIEWPORT9& viewport = state.viewport;
        glViewport(static_cast<GLint>(viewport.X), static_cast<GLint>(viewport.Y),
                   static_cast<GLsizei>(viewport.Width), static_cast<GLsizei>(viewport.Height));
        glDepthRangef(viewport.MinZ, viewport.MaxZ);
        // Half a pixel right and down: D3D's pixel centres sit on integer
        // coordinates, GL's half a pixel off them. Down by a subpixel step
        // less, so that an edge on a row of centres keeps D3D's top-left
        // rule: GL's own rule, seen with row 0 on top, is bottom-left.
        glUniform2f(kPixelOffsetLocation, 1.0f / static_cast<float>(viewport.Width),
                    -(1.0f - 2.0f * kSubpixel) / static_cast<float>(viewport.Height));
    }
    if (dirty & kDirtyScissor) {
        const RECT& scissor = state.scissor;
        glScissor(scissor.left, scissor.top, scissor.right - scissor.left, scissor.bottom - scissor.top);
    }
    if (dirty & kGroupDepth) ApplyDepth(rs);
    if (dirty & kGroupBlend) ApplyBlend(rs);
    if (dirty & kGroupStencil) ApplyStencil(rs);
    if (dirty & kGroupRaster) {
        // The depth surface's bit count is passed along, or 0 when no depth surface is set.
        ApplyRaster(rs, state.depthStencil ? FindFormat(state.depthStencil->Desc().Format)->depthBits : 0);
        if (rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT) LogOnce("flat shading is drawn with Gouraud shading");
    }
    if (dirty & kGroupAlphaTest) {
        const bool enabled = rs[D3DRS_ALPHATESTENABLE] != FALSE;
        // A disabled alpha test is sent as ALWAYS. The reference is the state's low byte, so 0x180
        // gives 128.
        glUniform2f(kAlphaTestLocation, static_cast<float>(enabled ? rs[D3DRS_ALPHAFUNC] : D3DCMP_ALWAYS),
                    static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
    }
    // The maximum point size is capped at the MaxPointSize that Open recorded from the caps.
    if (dirty & kGroupPoint)
        glUniform3f(kPointSizeLocation, FloatOfState(rs[D3DRS_POINTSIZE]), FloatOfState(rs[D3DRS_POINTSIZE_MIN]),
                    std::min(FloatOfState(rs[D3DRS_POINTSIZE_MAX]), m_maxPointSize));
}

void GlBackend::ApplyTextures(const DeviceState& state, const StateChanges& changes) {
    for (UINT slot = 0; slot < kSamplerUnits; ++slot) {
        const DWORD bit = 1u << slot;
        // Sampler parameters are applied for each changed sampler bit, independently of whether
        // the slot's texture changed.
        if (changes.samplers & bit) ApplySampler(state, slot);
        if ((changes.textures & bit) == 0) continue;
        // Unbinding first empties the unit's other targets: a sampler of the
        // other dimension reads (0, 0, 0, 1).
        glBindTextureUnit(slot, 0);
        const TextureStorage* storage = state.textures[slot].storage;
        // A slot with no texture, or with system-memory storage that has no GPU object, stays
        // empty.
        if (storage == nullptr || storage->Gpu() == nullptr) continue;
        const auto& texture = static_cast<const GlTexture&>(*storage->Gpu());
        glBindTextureUnit(slot, texture.Name());
        // Binding the 2D view after the cube puts both on the unit, each at its own target. A 2D
        // sampler then reads the cube's first face.
        if (texture.Cube()) glBindTextureUnit(slot, texture.View2D());
    }
}

void GlBackend::ApplySampler(const DeviceState& state, UINT slot) {
    const auto& ss = state.samplerStates[slot];
    const GLuint sampler = m_samplers[slot];
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(ss[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(ss[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(ss[D3DSAMP_ADDRESSW]));
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, ColorOf(ss[D3DSAMP_BORDERCOLOR]).data());
    const DWORD minFilter = ss[D3DSAMP_MINFILTER];
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, MagFilter(ss[D3DSAMP_MAGFILTER]));
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(minFilter, ss[D3DSAMP_MIPFILTER]));
    // The anisotropy level is clamped to 1 through 16 only when the minification filter is
    // anisotropic. For example, 0 gives 1 and 32 gives 16. Any other filter gets 1.
    const float anisotropy = minFilter == D3DTEXF_ANISOTROPIC
                                 ? static_cast<float>(std::clamp<DWORD>(ss[D3DSAMP_MAXANISOTROPY], 1, 16))
                                 : 1.0f;
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOfState(ss[D3DSAMP_MIPMAPLODBIAS]));
    // D3D's most detailed level to use is GL's smallest level of detail.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
}

void GlBackend::ApplyLayout(const DeviceState& state, DWORD groups, const DrawCall& draw) {
    // Skipped when neither the layout, the streams nor the indices changed. A draw from user
    // memory always goes through, because its vertices are copied each time.
    if ((groups & (kDirtyLayout | kDirtyStreams | kDirtyIndices)) == 0 && draw.userVertices == nullptr) return;
    const auto& layout = static_cast<const GlLayout&>(*state.declaration->Gpu());
    // Binds the vertex array only when it differs from the last one bound.
    if (layout.Name() != m_boundLayout) {
        glBindVertexArray(layout.Name());
        m_boundLayout = layout.Name();
    }
    // The user vertices are copied into the shared stream buffer, elementCount × userStride bytes,
    // on every such draw.
    if (draw.userVertices != nullptr)
        glNamedBufferData(m_userVertices, GLsizeiptr{draw.elementCount} * draw.userStride, draw.userVertices,
                          GL_STREAM_DRAW);
    for (const D3DVERTEXELEMENT9& element : layout.Elements()) {
        const GLuint location = static_cast<GLuint>(VertexInputLocation(element.Usage, element.UsageIndex));
        const StreamSource& stream = state.streams[element.Stream];
        GLuint buffer = stream.buffer ? static_cast<const GlBuffer&>(*stream.buffer->Gpu()).Name() : 0;
        GLintptr offset = stream.offset;
        GLsizei stride = static_cast<GLsizei>(stream.stride);
        // User vertices stand in for stream 0 only, at offset 0 with the user stride. Other
        // streams keep their buffers.
        if (draw.userVertices != nullptr && element.Stream == 0) {
            buffer = m_userVertices;
            offset = 0;
            stride = static_cast<GLsizei>(draw.userStride);
        }
        // A stream without a buffer reads (0, 0, 0, 1), GL's value for an
        // attribute without an array.
        if (buffer == 0) {
            glDisableVertexArrayAttrib(layout.Name(), location);
            continue;
        }
        // Binding index = stream number, as the layout set. An element whose stream is already
        // bound sets the same binding again.
        glVertexArrayVertexBuffer(layout.Name(), element.Stream, buffer, offset, stride);
        glEnableVertexArrayAttrib(layout.Name(), location);
    }
    // The element buffer is part of the vertex array's state, so it is set on the layout being
    // drawn with, or set to 0 when there are no indices.
    glVertexArrayElementBuffer(layout.Name(),
                               state.indices ? static_cast<const GlBuffer&>(*state.indices->Gpu()).Name() : 0);
}

}  // namespace plat::d3d9::gl
