/*
 * Implements CKWPath over the platform's directory listing and current-directory calls.
 * FindNextFile keeps one open listing for the last pattern, and DeliverNext copies each entry into
 * the fixed FindData record. The path helpers read the text of a CKWString through a string_view.
 */
#include "common/CKWPath.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "Data/CKWException.h"
#include "os/CurrentDirectory.h"
#include "os/LastError.h"

namespace Kabelwurm::Common {
namespace {

using Data::CKWString;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool CKWPath::FindNextFile(const CKWString& pattern) {
    // A different pattern closes any old listing and opens a new one; a failed open or an empty
    // listing returns false.
    if (pattern != m_CPattern) {
        m_CSearch.Close();
        m_CPattern = pattern;
        return m_CSearch.Open(pattern.GetText()) && DeliverNext();
    }
    if (DeliverNext()) return true;
    // Only the system's "no more files" ends the search quietly; any other failure throws with the
    // system's text.
    if (plat::os::LastError() == plat::os::kErrorNoMoreFiles) return false;
    throw Data::CKWException(Data::Exceptions::KWGetLastErrorString());
}

bool CKWPath::DeliverNext() {
    const plat::os::DirectoryEntry* entry = m_CSearch.Next();
    if (entry == nullptr) return false;
    m_CFindData.dwFileAttributes = entry->isDirectory ? kFileAttributeDirectory : kFileAttributeNormal;
    // A long name is cut to 259 bytes, so the terminating NUL always fits into the 260-byte field.
    const size_t length = std::min(entry->name.size(), sizeof m_CFindData.cFileName - 1);
    std::memcpy(m_CFindData.cFileName, entry->name.data(), length);
    m_CFindData.cFileName[length] = '\0';
    return true;
}

void CKWPath::Close() { m_CSearch.Close(); }

CKWString CKWPath::GetCurrentDirectory() {
    const std::string directory = plat::os::CurrentDirectory();
    if (directory.empty()) throw Data::CKWException(Data::Exceptions::KWGetLastErrorString());
    return CKWString(directory.c_str());
}

CKWString CKWPath::GetCurrentFolderPrefix() {
    const std::string directory = plat::os::CurrentDirectory();
    // Unlike GetCurrentDirectory, a failure here gives an empty prefix instead of throwing.
    return directory.empty() ? CKWString() : CKWString((directory + "/").c_str());
}

CKWString CKWPath::GetFileName(const CKWString& path) {
    const std::string_view text(path.GetText(), path.GetLength());
    // The search starts at the second-to-last character: a separator at the
    // very end stays part of the name.
    if (text.size() >= 2) {
        // For "a\b\" (size 4) the search starts at index 2 and finds the '\' at index 1, which
        // yields "b\".
        const size_t separator = text.find_last_of("\\/", text.size() - 2);
        if (separator != std::string_view::npos)
            return path.SubString(static_cast<int>(separator + 1), static_cast<int>(text.size()));
    }
    return path;
}

CKWString CKWPath::GetAbsolutePath(const CKWString& path) {
    const std::string_view text(path.GetText(), path.GetLength());
    // A text with a separator is never empty, so front() below is read only on a non-empty text.
    const bool hasSeparator = std::ranges::any_of(text, IsSeparator);
    // E.g. "C:\x" is returned as it is, but "C:x" has no separator and is treated as relative.
    if (hasSeparator && (text.front() == '/' || (text.size() >= 2 && text[1] == ':'))) return path;
    CKWString absolute = GetCurrentDirectory();
    // E.g. "\x" becomes the current directory followed directly by "\x", while "x" gets a '/' in
    // between.
    if (text.empty() || text.front() != '\\') absolute += "/";
    absolute += path;
    return absolute;
}

}  // namespace Kabelwurm::Common
