#pragma once

#include "ui/WinTypes.h"

struct SDL_Window;

namespace plat::ui {

// The SDL window behind a window handle, where the graphics layer makes its
// GL context; null for a handle that is not (or no longer) a window.
SDL_Window* GetSdlWindow(HWND window);

}  // namespace plat::ui
