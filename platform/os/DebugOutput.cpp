/*
 * Writes text to stderr only when the environment variable is exactly "1", flushing after each
 * piece so it shows at once.
 */
#include "os/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat::os {

void WriteDebugOutput(std::string_view text) {
    const char* setting = std::getenv("GROPFEL_DEBUG_OUTPUT");
    if (setting == nullptr || std::strcmp(setting, "1") != 0) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace plat::os
