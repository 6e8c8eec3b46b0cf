#pragma once

#include <string>

struct SDL_Window;

// GL contexts of the layer: OpenGL 4.5 core with robust buffer access (a
// draw that reads past a buffer reads zeros instead of crashing), made
// current on creation.
namespace plat::d3d9::gl {

// Null with the reason when the window cannot have one.
void* CreateContext(SDL_Window* window, std::string& error);

// With debug output on (GROPFEL_GL_DEBUG=1, or tests asking for it before
// they make a device), contexts report GL errors through KHR_debug: each is
// logged and counted.
void EnableDebugOutput(bool enable);
unsigned ReportedErrorCount();

}  // namespace plat::d3d9::gl
