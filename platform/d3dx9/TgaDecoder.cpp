// stb_image with its TGA decoder alone.
#define STBI_ONLY_TGA
#include "d3dx9/StbImageInstance.h"

const plat::d3dx9::ImageDecoder plat::d3dx9::kTgaDecoder = kThisDecoder;
