/*
 * Creates the layer's GL contexts through SDL, asking first for robust buffer access and, if that
 * fails, again without it. Debug output is on when the environment variable is "1" or
 * EnableDebugOutput(true) was called before creation. When it is on, GL errors reach
 * OnDebugMessage, which logs each one and adds it to a process-wide count that ReportedErrorCount
 * reads.
 */
#include "d3d9/gl/GlContext.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "os/LogSink.h"

namespace plat::d3d9::gl {
namespace {

// Atomics because any thread may create a context or read the count; a change only affects
// contexts created afterwards.
std::atomic<bool> g_debug{false};
std::atomic<unsigned> g_errors{0};

bool DebugWanted() {
    const char* value = std::getenv("GROPFEL_GL_DEBUG");
    return g_debug || (value != nullptr && std::strcmp(value, "1") == 0);
}

// Errors of GL calls; the compiler's reports reach the caller of the
// failing creation with its log.
void GLAPIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                               const void*) {
    // Messages of any type but error are dropped, as are compiler reports.
    if (type != GL_DEBUG_TYPE_ERROR || source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
    ++g_errors;
    os::WriteLogLine(std::string("d3d9: GL error: ") + message);
}

void* TryCreate(SDL_Window* window, int flags) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, flags);
    // The window's own buffer only receives the presented picture.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    return SDL_GL_CreateContext(window);
}

}  // namespace

void* CreateContext(SDL_Window* window, std::string& error) {
    const bool debug = DebugWanted();
    const int flags = SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG | (debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    void* context = TryCreate(window, flags);
    // The second try drops only the robustness flag; the debug flag stays as chosen.
    if (context == nullptr) context = TryCreate(window, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    if (context == nullptr) {
        error = std::string("no OpenGL 4.5 core context: ") + SDL_GetError();
        return nullptr;
    }
    // SDL_GL_CreateContext leaves the new context current, so the callback attaches to it;
    // synchronous output runs the callback inside the failing GL call.
    if (debug) {
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(&OnDebugMessage, nullptr);
    }
    return context;
}

void EnableDebugOutput(bool enable) { g_debug = enable; }

unsigned ReportedErrorCount() { return g_errors; }

}  // namespace plat::d3d9::gl
