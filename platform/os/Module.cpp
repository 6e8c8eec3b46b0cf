/*
 * Reads the /proc/self/exe link; on failure it records errno as the thread's last error and
 * returns an empty string.
 */
#include "os/Module.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "os/LastError.h"

namespace plat::os {

std::string ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) {
        SetLastErrorFromErrno(errno);
        return std::string();
    }
    // readlink writes no terminator, so the returned length bounds the string.
    return std::string(path, static_cast<size_t>(length));
}

}  // namespace plat::os
