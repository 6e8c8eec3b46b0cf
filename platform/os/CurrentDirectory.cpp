#include "os/CurrentDirectory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "os/LastError.h"
#include "os/PathResolver.h"

namespace plat::os {

std::string CurrentDirectory() {
    // getcwd allocates a buffer of the size needed when given none.
    const std::unique_ptr<char, void (*)(void*)> path(getcwd(nullptr, 0), &std::free);
    if (!path) {
        SetLastErrorFromErrno(errno);
        return std::string();
    }
    return path.get();
}

bool SetCurrentDirectory(const std::string& path) {
    if (chdir(ResolvePath(path).c_str()) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

}  // namespace plat::os
