#pragma once

#include <string>
#include <vector>

#include "os/File.h"

namespace plat::os {

// A folder that files and directories are made in by relative paths without
// ever leaving it: each directory on the way is opened inside the one before
// it, and no symbolic link inside the folder is followed, so a link that
// stands there (made by anyone) cannot send a write elsewhere. Paths are
// given as their parts, none of them empty, "." or ".." or holding a '/'
// (kErrorInvalidParameter). Failures set the last error; a symbolic link
// where a directory or the file would be gives kErrorStoppedOnSymlink.
class ConfinedFolder {
public:
    ConfinedFolder() = default;
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;
    ~ConfinedFolder();

    // Opens an existing folder. Its own path is the caller's choice and is
    // taken as it stands, links included.
    bool Open(const std::string& path);

    // Makes the directories of the path, those that are missing.
    bool CreateDirectories(const std::vector<std::string>& parts);

    // Makes a new file at the path for writing, with the directories before
    // it. Whatever stands at the path and is no directory (a file, a link)
    // is removed first, never written through.
    bool CreateFile(const std::vector<std::string>& parts, File& file);

private:
    // The descriptor of the directory made of the first count parts, opened
    // (made when missing); -1 on failure. The caller closes it.
    int OpenDirectory(const std::vector<std::string>& parts, size_t count) const;

    int m_descriptor = -1;
};

}  // namespace plat::os
