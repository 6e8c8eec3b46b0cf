#pragma once

#include <string_view>

namespace plat::os {

// Debugger output: the text goes to stderr when the environment variable
// GROPFEL_DEBUG_OUTPUT is "1", and nowhere otherwise.
void WriteDebugOutput(std::string_view text);

}  // namespace plat::os
