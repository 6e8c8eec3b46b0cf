#pragma once

#include <epoxy/gl.h>

#include <array>
#include <string>

#include "d3d9/DeviceState.h"
#include "d3d9/ShaderBlob.h"

// GL programs from the device's shader form: each stage's text wrapped in
// the declarations its metadata names, a main() with the epilogues (the
// half-pixel offset and point size after the vertex stage, the alpha test
// after the pixel stage), compiled per stage and linked per pair.
namespace plat::d3d9::gl {

// Uniform locations, fixed so that every program takes the same uploads.
constexpr GLint kPixelOffsetLocation = 544;  // vec2: clip-space offset of half a pixel
constexpr GLint kAlphaTestLocation = 545;    // vec2: D3DCMP function, reference 0–255
constexpr GLint kPointSizeLocation = 546;    // vec3: size, minimum, maximum
constexpr std::array<GLint, kConstantFiles> kConstantLocations = {0, 256, 272, 288, 512, 528};

std::string StageSource(const ShaderDesc& desc);

// The compiled stage, or 0 with the compiler's log.
GLuint CompileStage(const ShaderDesc& desc, std::string& error);

// A linked pair and where its register files are: the location of
// register 0 and how many registers the program uses (0: none).
struct LinkedProgram {
    GLuint program = 0;
    std::array<GLint, kConstantFiles> registers{};
};

LinkedProgram LinkProgram(GLuint vertexStage, GLuint pixelStage, std::string& error);

}  // namespace plat::d3d9::gl
