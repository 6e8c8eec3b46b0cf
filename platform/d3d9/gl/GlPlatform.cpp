/*
 * Builds the GL platform once per process. Probe makes a hidden 1×1 OpenGL window and a context on
 * it, reads the renderer name, the sample, texture-size and point-size limits and display 0's
 * modes, then destroys both and restores whatever context was current. GlPlatform keeps the result
 * under a mutex, null included, so a failed probe is never retried. The Gl platform holds that
 * single adapter, makes a GlBackend per device, and answers window sizes by looking the SDL window
 * up from its handle.
 */
#include "d3d9/gl/GlPlatform.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <mutex>

#include "d3d9/gl/GlBackend.h"
#include "d3d9/gl/GlContext.h"
#include "os/LogSink.h"
#include "ui/NativeWindow.h"
#include "ui/Video.h"

namespace plat::d3d9::gl {
namespace {

// Desktop size used when SDL reports no desktop mode or one with a zero or negative side.
constexpr int kHeadlessWidth = 1024;
constexpr int kHeadlessHeight = 768;

class Gl final : public Platform {
public:
    explicit Gl(AdapterDesc adapter) { m_adapters.push_back(std::move(adapter)); }

    const std::vector<AdapterDesc>& Adapters() const override { return m_adapters; }
    std::unique_ptr<Backend> CreateBackend() override { return std::make_unique<GlBackend>(); }
    // False when the handle maps to no SDL window; width and height are then left untouched.
    bool WindowSize(HWND window, UINT& width, UINT& height) const override {
        SDL_Window* sdl = ui::GetSdlWindow(window);
        if (sdl == nullptr) return false;
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl, &w, &h);
        width = static_cast<UINT>(w);
        height = static_cast<UINT>(h);
        return true;
    }

private:
    std::vector<AdapterDesc> m_adapters;
};

// Every mode is reported as X8R8G8B8; SDL's own pixel format field is not read.
D3DDISPLAYMODE ModeOf(const SDL_DisplayMode& mode) {
    return {static_cast<UINT>(mode.w), static_cast<UINT>(mode.h), static_cast<UINT>(mode.refresh_rate),
            D3DFMT_X8R8G8B8};
}

// Reads the adapter from a context on a hidden window, leaving the context
// that was current before as it was.
std::shared_ptr<Platform> Probe() {
    if (!ui::StartVideo()) return nullptr;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        os::WriteLogLine(std::string("d3d9: no window to probe GL: ") + SDL_GetError());
        return nullptr;
    }
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    std::string error;
    void* context = CreateContext(window, error);
    std::shared_ptr<Platform> platform;
    if (context == nullptr) {
        os::WriteLogLine("d3d9: " + error);
    } else {
        GLint samples = 0, textureSize = 0;
        GLfloat pointSizes[2] = {1.0f, 1.0f};
        glGetIntegerv(GL_MAX_SAMPLES, &samples);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
        // Only the upper end of the range, pointSizes[1], reaches the adapter.
        glGetFloatv(GL_POINT_SIZE_RANGE, pointSizes);
        const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // Headless drivers may report a desktop without a size.
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
            desktop = {SDL_PIXELFORMAT_RGB888, kHeadlessWidth, kHeadlessHeight, 0, nullptr};
        std::vector<D3DDISPLAYMODE> modes;
        for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(0, i, &mode) == 0) modes.push_back(ModeOf(mode));
        }
        platform = std::make_shared<Gl>(StandardAdapter(renderer, ModeOf(desktop), std::move(modes),
                                                        static_cast<UINT>(samples), static_cast<UINT>(textureSize),
                                                        pointSizes[1]));
        // Deleted while its window still exists; the window goes right after.
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    // When nothing was current before the probe, nothing is made current afterwards.
    if (previousContext != nullptr) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return platform;
}

}  // namespace

std::shared_ptr<Platform> GlPlatform() {
    static std::mutex s_mutex;
    static bool s_probed = false;
    static std::shared_ptr<Platform> s_platform;
    std::lock_guard lock(s_mutex);
    if (!s_probed) {
        s_platform = Probe();
        s_probed = true;
    }
    return s_platform;
}

}  // namespace plat::d3d9::gl
