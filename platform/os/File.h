#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Files of the file system: an open file and a read-only mapping of a whole
// file. Names are resolved (see PathResolver.h); every failing call sets the
// thread's last error and reports failure.
namespace plat::os {

enum class FileAccess { Read, Write, ReadWrite };

// What to do when the file exists or is missing; the values are the ones the
// system's open modes are computed in.
enum class Disposition : uint32_t {
    CreateNew = 1,         // create; fails when it exists
    CreateAlways = 2,      // create, or empty the existing file
    OpenExisting = 3,      // open; fails when it is missing
    OpenAlways = 4,        // open, or create the missing file
    TruncateExisting = 5,  // open and empty; fails when it is missing
};

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Closes an open file first. The dispositions that may create the file
    // resolve only the directory part of the path. A directory is refused
    // (kErrorAccessDenied), and so is any value outside the dispositions
    // (kErrorInvalidParameter). Read access opens regular files only: a
    // pipe or a device is refused at once, as a missing file is
    // (kErrorFileNotFound).
    bool Open(const std::string& path, FileAccess access, Disposition disposition);
    // Opens an existing file of any kind but a directory to read it to its
    // end: a pipe or a terminal as well as a regular file. A pipe's open
    // waits for its writer, as a reader of the pipe does.
    bool OpenAnyKind(const std::string& path);
    bool IsOpen() const { return m_descriptor >= 0; }

    // Reads until the count or the end of the file; the bytes read, -1 on failure.
    int64_t Read(void* buffer, size_t count);
    // Writes all bytes.
    bool Write(const void* data, size_t count);
    // The new position, -1 on failure.
    int64_t Seek(int64_t offset, SeekOrigin origin);
    // -1 on failure.
    int64_t Size() const;
    // Cuts the file to the size (or lengthens it with zeros).
    bool Truncate(int64_t size);
    // The file is closed afterwards even when the system reports a failure.
    bool Close();

private:
    // Opens the resolved path with the flags; a file that is not regular is
    // refused when regular files only are asked for.
    bool OpenDescriptor(const std::string& resolved, int flags, bool regularOnly);

    friend class MappedFile;
    friend class ConfinedFolder;
    int m_descriptor = -1;
};

// A read-only view of a whole open file. It stays valid after the file is
// closed, until it is unmapped.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Unmaps a previous view first. An empty file cannot be mapped
    // (kErrorFileInvalid).
    bool Map(const File& file);
    // Keeps the view when the system refuses.
    bool Unmap();
    bool IsMapped() const { return m_data != nullptr; }
    // Null while nothing is mapped.
    const char* Data() const { return static_cast<const char*>(m_data); }
    size_t Size() const { return m_size; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace plat::os
