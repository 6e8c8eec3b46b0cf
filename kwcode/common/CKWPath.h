#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "os/DirectoryListing.h"

namespace Kabelwurm::Common {

// The little file-system help the system needs: the current directory, the
// entries matching a wildcard pattern, and the file-name and absolute forms of
// a path. Paths may use '\' and '/' as separators.
class CKWPath {
public:
    static constexpr uint32_t kFileAttributeDirectory = 0x10;
    static constexpr uint32_t kFileAttributeNormal = 0x80;

    // The entry FindNextFile delivered last.
    struct FindData {
        uint32_t dwFileAttributes;
        char cFileName[260];
    };

    CKWPath() = default;
    CKWPath(const CKWPath&) = delete;
    CKWPath& operator=(const CKWPath&) = delete;
    virtual ~CKWPath() = default;

    // Delivers the next entry matching the pattern ('*' and '?', case ignored)
    // into the record and returns true; false once the search is exhausted or
    // found nothing. A pattern other than the last one (compared ignoring
    // case) starts a new search. After a search that found nothing, asking
    // with the same pattern again throws: callers stop at the first false.
    // Other failures throw CKWException with the system's text.
    bool FindNextFile(const Data::CKWString& pattern);
    // Ends the open search, if any.
    void Close();
    const FindData& GetFindData() const { return m_CFindData; }

    // Throws CKWException with the system's text when the system cannot tell.
    static Data::CKWString GetCurrentDirectory();
    // The part after the last separator; a separator at the very end is not
    // taken as one ("a\b\" gives "b\"). A path without separators is returned
    // whole.
    static Data::CKWString GetFileName(const Data::CKWString& path);
    // Absolute paths ('/' first, or a drive letter and colon with a separator
    // somewhere) are returned unchanged. Any other path is appended to the
    // current directory after a '/', except one that starts with '\', which is
    // appended directly.
    static Data::CKWString GetAbsolutePath(const Data::CKWString& path);
    // The current directory with a "/" at its end, for the files a part of
    // the player keeps in the folder it started in whatever the current
    // directory becomes; empty when it cannot be read, so that names stay
    // relative. Never throws.
    static Data::CKWString GetCurrentFolderPrefix();

private:
    bool DeliverNext();

    plat::os::DirectoryListing m_CSearch;
    FindData m_CFindData{};
    Data::CKWString m_CPattern;
};

}  // namespace Kabelwurm::Common
