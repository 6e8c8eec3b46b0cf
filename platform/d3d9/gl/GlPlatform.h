#pragma once

#include <memory>

#include "d3d9/Adapter.h"

// The GL platform: one adapter, probed once per process through a hidden
// 1×1 window ("OpenGL " + GL_RENDERER, SDL's modes of display 0, the limits
// of the context), and a GL back end for every device. Null when no GL 4.5
// core context can be made.
namespace plat::d3d9::gl {

std::shared_ptr<Platform> GlPlatform();

}  // namespace plat::d3d9::gl
