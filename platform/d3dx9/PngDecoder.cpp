// stb_image with its PNG decoder alone.
#define STBI_ONLY_PNG
#include "d3dx9/StbImageInstance.h"

const plat::d3dx9::ImageDecoder plat::d3dx9::kPngDecoder = kThisDecoder;
