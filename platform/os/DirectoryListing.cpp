/*
 * Reads a directory in one pass into a vector sorted by name, and serves wildcard listings from
 * that snapshot. Open resolves the pattern, splits it at its last slash, reads the directory and
 * erases the entries that do not match; Next then hands out the rest by index. Changes to the
 * directory after Open are not seen.
 */
#include "os/DirectoryListing.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "os/LastError.h"
#include "os/PathResolver.h"

namespace plat::os {

std::optional<std::vector<DirectoryEntry>> ReadDirectory(const std::string& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(path.c_str()), &closedir);
    if (!directory) {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    std::vector<DirectoryEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on an error, so errno is cleared before each
        // call to let the check after the loop tell the two apart.
        errno = 0;
        const dirent* entry = readdir(directory.get());
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not tell the type; a link counts as what it
        // points to.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status;
            // Flag 0 makes fstatat follow the link; a failing call counts the entry as no
            // directory rather than failing the listing.
            isDirectory = fstatat(dirfd(directory.get()), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        entries.push_back({name, isDirectory});
    }
    if (errno != 0) {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    std::ranges::sort(entries, {}, &DirectoryEntry::name);
    return entries;
}

bool DirectoryListing::Open(std::string_view pattern) {
    // Dropping the previous snapshot first means a failed Open leaves the listing closed, so Next
    // then reports kErrorInvalidHandle.
    Close();
    const std::string path = ResolvePath(pattern, ResolveScope::DirectoryPart);
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string namePattern = slash == std::string::npos ? path : path.substr(slash + 1);

    std::optional<std::vector<DirectoryEntry>> entries = ReadDirectory(directory);
    if (!entries) return false;
    // fnmatch also knows bracket sets; the system's patterns use only '*' and '?'.
    std::erase_if(*entries, [&](const DirectoryEntry& entry) {
        return fnmatch(namePattern.c_str(), entry.name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) != 0;
    });
    if (entries->empty()) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    m_entries = std::move(*entries);
    m_open = true;
    return true;
}

const DirectoryEntry* DirectoryListing::Next() {
    if (!m_open) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    if (m_next == m_entries.size()) {
        SetLastError(kErrorNoMoreFiles);
        return nullptr;
    }
    return &m_entries[m_next++];
}

void DirectoryListing::Close() {
    m_entries.clear();
    m_next = 0;
    m_open = false;
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(ResolvePath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace plat::os
