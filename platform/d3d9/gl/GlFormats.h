#pragma once

#include <epoxy/gl.h>

#include "d3d9/d3d9types.h"

// How each surface format lives in GL: storage, the client layout of its
// bytes in D3D memory order, and the swizzle that makes it read as D3D reads
// it.
namespace plat::d3d9::gl {

struct GlFormat {
    D3DFORMAT format;
    GLenum internalFormat;
    // Client layout; compressed formats have none.
    GLenum layout;
    GLenum type;
    GLint swizzle[4];
};

// Null for formats without GL storage here.
const GlFormat* FindGlFormat(D3DFORMAT format);

}  // namespace plat::d3d9::gl
