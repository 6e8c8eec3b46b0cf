#pragma once

#include <string>
#include <string_view>

#include "d3dx9/d3dx9shader.h"
#include "d3dx9/fx/FxEffect.h"
#include "d3dx9/fx/FxToken.h"

namespace plat::d3dx9::fx {

// Reads preprocessed effect source (as the preprocessor leaves it: ending in
// an End token) into the effect model. What it does not understand it
// refuses with FxError naming file and line; nesting, array sizes and value
// sizes are bounded.
FxEffect ParseEffect(const FxSource& source);

// Preprocesses (includes through the handler, which may be null) and parses.
FxEffect ReadEffect(const std::string& fileName, std::string_view source, ID3DXInclude* include);

}  // namespace plat::d3dx9::fx
