#pragma once

#include <string>

namespace plat::os {

// The process's current directory; empty, with the last error set, on failure.
std::string CurrentDirectory();

// The path is resolved like every path.
bool SetCurrentDirectory(const std::string& path);

}  // namespace plat::os
