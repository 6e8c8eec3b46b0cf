#pragma once

// stb_image's code compiled into the file that includes this, private to
// it, with the one decoder its STBI_ONLY_ macro names (defined before the
// include): stb_image tries every decoder it has on a file, so an instance
// of one decoder tries only that. No file is opened by name here.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#include <stb_image.h>

#include "d3dx9/ImageDecoders.h"

namespace {

constexpr plat::d3dx9::ImageDecoder kThisDecoder = {stbi_info_from_memory, stbi_load_from_memory, stbi_image_free,
                                                    stbi_failure_reason};

}  // namespace
