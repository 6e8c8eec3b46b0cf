#pragma once

#include "ui/WinTypes.h"

struct SDL_Window;

namespace plat::ui {

// The SDL window behind a window handle, where the graphics layer makes its
// GL context; null for a handle that is not (or no longer) a window.
SDL_Window* GetSdlWindow(HWND window);

// Shows the window over the whole display it is on, as a fullscreen
// device's window, without changing the display's mode. What SDL refuses is
// logged; the window is shown in any case, so that its pictures are seen.
void ShowFullscreen(HWND window);

}  // namespace plat::ui
