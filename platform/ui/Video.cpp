#include "ui/Video.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "os/LastError.h"
#include "os/LogSink.h"

namespace plat::ui {
namespace {

std::mutex g_startMutex;
std::atomic<bool> g_started{false};
// Written once, before g_started is set.
std::thread::id g_uiThread;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool HasDisplay() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

bool IsHeadless(bool display, const std::string& driver) {
    return !display || driver == "offscreen" || driver == "dummy";
}

bool IsHeadless() { return IsHeadless(HasDisplay(), VideoDriver()); }

bool IsMainThread() { return gettid() == getpid(); }

std::string VideoDriver() {
    if (g_started) return SDL_GetCurrentVideoDriver();
    if (IsSet("SDL_VIDEODRIVER")) return std::getenv("SDL_VIDEODRIVER");
    return HasDisplay() ? "" : "offscreen";
}

bool VideoStarted() { return g_started; }

bool StartVideo() {
    std::lock_guard lock(g_startMutex);
    if (g_started) return true;
    const std::string driver = VideoDriver();
    if (!driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    // Closing the last window is the program's business (WM_CLOSE), not a
    // quit request of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SIGINT and SIGTERM keep ending the program: SDL would turn them into
    // quit requests that only a pumping window ever sees.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogSdlFailure("SDL_InitSubSystem(SDL_INIT_VIDEO)");
        os::SetLastError(os::kErrorNotSupported);
        return false;
    }
    // SDL loads the GL driver with the first GL window and unloads it with
    // the last; loading it here keeps it for the program's life, so windows
    // come and go without reloading the driver.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        LogSdlFailure("SDL_GL_LoadLibrary");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        os::SetLastError(os::kErrorNotSupported);
        return false;
    }
    g_uiThread = std::this_thread::get_id();
    g_started = true;
    return true;
}

bool IsUiThread() { return !g_started || std::this_thread::get_id() == g_uiThread; }

bool CheckUiThread(const char* method) {
    if (IsUiThread()) return true;
#ifndef NDEBUG
    std::fprintf(stderr, "%s called off the user-interface thread\n", method);
    std::abort();
#else
    static std::atomic<bool> s_logged{false};
    if (!s_logged.exchange(true))
        os::WriteLogLine(std::string(method) + " called off the user-interface thread; such calls fail");
    os::SetLastError(os::kErrorAccessDenied);
    return false;
#endif
}

void LogSdlFailure(const char* call) { os::WriteLogLine(std::string(call) + " failed: " + SDL_GetError()); }

}  // namespace plat::ui
