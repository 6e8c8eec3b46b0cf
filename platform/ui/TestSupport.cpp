/*
 * Builds SDL events as the window manager, the session or the keyboard would send them and pushes
 * them onto SDL's queue, where the layer's message pump later turns them into window messages;
 * windows are addressed by their SDL window id.
 */
#include "ui/TestSupport.h"

#include <SDL.h>

#include <cstdlib>

#include "ui/Keys.h"
#include "ui/NativeWindow.h"

namespace plat::ui::testing {
namespace {

Uint32 IdOf(HWND window) { return SDL_GetWindowID(GetSdlWindow(window)); }

}  // namespace

// The overwrite flag 0 keeps a driver already named in the environment.
void UseOffscreenVideo() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

void PushCloseRequest(HWND window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = IdOf(window);
    SDL_PushEvent(&event);
}

void PushQuitRequest() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void PushKey(HWND window, int virtualKey, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = IdOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = SdlKeyOf(virtualKey);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    SDL_PushEvent(&event);
}

}  // namespace plat::ui::testing
