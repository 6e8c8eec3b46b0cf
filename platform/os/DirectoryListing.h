#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::os {

struct DirectoryEntry {
    std::string name;
    bool isDirectory;
};

// The entries of a directory without "." and "..", sorted byte-wise by name;
// nothing, with the last error set, when it cannot be read.
std::optional<std::vector<DirectoryEntry>> ReadDirectory(const std::string& path);

// Whether the path (resolved like every path) names an existing directory.
bool IsDirectory(const std::string& path);

// The entries of one directory that match a wildcard pattern, handed out one
// at a time in name order.
class DirectoryListing {
public:
    DirectoryListing() = default;
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Lists the directory named by the pattern's directory part (resolved like
    // every path) and keeps the entries whose names match its last component:
    // '*' and '?' as wildcards, ASCII case ignored. False, with the last error
    // set, when the directory cannot be read or nothing matches.
    bool Open(std::string_view pattern);
    // The next entry, valid until the listing is opened again or closed; null
    // at the end (kErrorNoMoreFiles) or when no listing is open
    // (kErrorInvalidHandle).
    const DirectoryEntry* Next();
    void Close();
    bool IsOpen() const { return m_open; }

private:
    std::vector<DirectoryEntry> m_entries;
    size_t m_next = 0;
    bool m_open = false;
};

}  // namespace plat::os
