// stb_image with its JPEG decoder alone.
#define STBI_ONLY_JPEG
#include "d3dx9/StbImageInstance.h"

const plat::d3dx9::ImageDecoder plat::d3dx9::kJpegDecoder = kThisDecoder;
