#pragma once

#include "ui/WinTypes.h"

// Help for tests of the layer and of the code above it: headless windows and
// SDL events as the system would send them, made on the user-interface
// thread.
namespace plat::ui::testing {

// Windows open on SDL's offscreen driver unless SDL_VIDEODRIVER names one
// already; call it before the first window opens.
void UseOffscreenVideo();

// The window manager asks the window to close.
void PushCloseRequest(HWND window);
// The session asks the program to quit.
void PushQuitRequest();
// A key of the keyboard goes down or up while the window has the focus.
void PushKey(HWND window, int virtualKey, bool down);

}  // namespace plat::ui::testing
