// stb_image with its BMP decoder alone.
#define STBI_ONLY_BMP
#include "d3dx9/StbImageInstance.h"

const plat::d3dx9::ImageDecoder plat::d3dx9::kBmpDecoder = kThisDecoder;
