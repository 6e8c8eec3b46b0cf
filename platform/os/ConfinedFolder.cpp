/*
 * Opens a base directory and creates directories and files below it, one path part at a time, with
 * calls relative to a descriptor. Parts must be non-empty, not "." or "..", and free of '/'. Each
 * step opens with O_NOFOLLOW, so a symbolic link at any step stops the walk. OpenDirectory
 * duplicates the base descriptor, then walks and creates missing parts; CreateDirectories and
 * CreateFile build on it. Failures record a last-error code, and a link reports
 * kErrorStoppedOnSymlink. The object owns its descriptor; CreateFile hands a new one to the File.
 */
#include "os/ConfinedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/LastError.h"

namespace plat::os {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsPlainPart(const std::string& part) {
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
}

bool ArePlainParts(const std::vector<std::string>& parts) {
    for (const std::string& part : parts)
        if (!IsPlainPart(part)) return false;
    // An empty list is refused: CreateFile uses parts.back() and parts.size() - 1.
    return !parts.empty();
}

// Records why opening the entry failed: a link standing in its place has
// its own code, whatever the system reported for it.
void RecordOpenFailure(int directory, const std::string& name) {
    // errno is saved before fstatat can overwrite it.
    const int err = errno;
    struct stat status;
    if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        SetLastError(kErrorStoppedOnSymlink);
    else
        SetLastErrorFromErrno(err);
}

}  // namespace

ConfinedFolder::~ConfinedFolder() {
    if (m_descriptor >= 0) close(m_descriptor);
}

bool ConfinedFolder::Open(const std::string& path) {
    // The base itself may be reached through links. The old descriptor is closed only after the
    // new one opens, so a failed Open keeps the previous folder.
    const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    if (m_descriptor >= 0) close(m_descriptor);
    m_descriptor = descriptor;
    return true;
}

int ConfinedFolder::OpenDirectory(const std::vector<std::string>& parts, size_t count) const {
    if (m_descriptor < 0) {
        SetLastError(kErrorInvalidHandle);
        return -1;
    }
    // A duplicate lets the loop close every level alike while m_descriptor stays open. With count
    // 0 the duplicate itself is returned.
    int directory = fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    if (directory < 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        const char* const name = parts[i].c_str();
        // EEXIST is tolerated so existing directories are reused; an existing file there then
        // fails at openat through O_DIRECTORY.
        if (mkdirat(directory, name, 0777) != 0 && errno != EEXIST) {
            SetLastErrorFromErrno(errno);
            close(directory);
            return -1;
        }
        const int next = openat(directory, name, kDirectoryFlags);
        // The failure is recorded before directory is closed, since RecordOpenFailure inspects the
        // entry through it.
        if (next < 0) RecordOpenFailure(directory, parts[i]);
        close(directory);
        if (next < 0) return -1;
        directory = next;
    }
    return directory;
}

bool ConfinedFolder::CreateDirectories(const std::vector<std::string>& parts) {
    if (!ArePlainParts(parts)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const int directory = OpenDirectory(parts, parts.size());
    if (directory < 0) return false;
    close(directory);
    return true;
}

bool ConfinedFolder::CreateFile(const std::vector<std::string>& parts, File& file) {
    file.Close();
    if (!ArePlainParts(parts)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    // All parts but the last are directories; the last names the file.
    const int directory = OpenDirectory(parts, parts.size() - 1);
    if (directory < 0) return false;
    const char* const name = parts.back().c_str();
    // A new file in place of the old entry: a link there is removed, not
    // followed, and O_EXCL refuses anything that appears there meanwhile.
    int descriptor = -1;
    if (unlinkat(directory, name, 0) != 0 && errno != ENOENT)
        SetLastErrorFromErrno(errno);
    else if ((descriptor = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) < 0)
        RecordOpenFailure(directory, parts.back());
    close(directory);
    if (descriptor < 0) return false;
    file.m_descriptor = descriptor;
    return true;
}

}  // namespace plat::os
