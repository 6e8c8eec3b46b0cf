#pragma once

#include <string>

namespace plat::os {

// The full path of the running program's file.
std::string ExecutablePath();

}  // namespace plat::os
