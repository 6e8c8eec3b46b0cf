#include "os/File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/LastError.h"
#include "os/PathResolver.h"

namespace plat::os {
namespace {

bool Fail() {
    SetLastErrorFromErrno(errno);
    return false;
}

// Repeats a system call that a signal interrupted.
template <class Call>
auto Retried(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

int AccessFlags(FileAccess access) {
    switch (access) {
        case FileAccess::Read: return O_RDONLY;
        case FileAccess::Write: return O_WRONLY;
        case FileAccess::ReadWrite: return O_RDWR;
    }
    return O_RDONLY;
}

}  // namespace

File::~File() { Close(); }

bool File::Open(const std::string& path, FileAccess access, Disposition disposition) {
    Close();
    int flags = AccessFlags(access) | O_CLOEXEC;
    ResolveScope scope = ResolveScope::DirectoryPart;
    switch (disposition) {
        case Disposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
        case Disposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
        case Disposition::OpenAlways: flags |= O_CREAT; break;
        case Disposition::OpenExisting: scope = ResolveScope::WholePath; break;
        case Disposition::TruncateExisting:
            flags |= O_TRUNC;
            scope = ResolveScope::WholePath;
            break;
        default: SetLastError(kErrorInvalidParameter); return false;
    }
    // What is opened only to be read is a file a program was given to load:
    // it must be a regular file.
    return OpenDescriptor(ResolvePath(path, scope), flags, access == FileAccess::Read);
}

bool File::OpenAnyKind(const std::string& path) {
    Close();
    return OpenDescriptor(ResolvePath(path, ResolveScope::WholePath), O_RDONLY | O_CLOEXEC, false);
}

bool File::OpenDescriptor(const std::string& resolved, int flags, bool regularOnly) {
    // Opening without waiting keeps a pipe that nobody writes to from holding
    // the open up before it is refused.
    const int descriptor =
        Retried([&] { return open(resolved.c_str(), flags | (regularOnly ? O_NONBLOCK : 0), 0666); });
    if (descriptor < 0) return Fail();
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        const int error = errno;
        close(descriptor);
        SetLastErrorFromErrno(error);
        return false;
    }
    // A directory opens on Linux but is no file to read or write; a pipe or
    // a device is refused as a missing file is.
    if (S_ISDIR(status.st_mode) || (regularOnly && !S_ISREG(status.st_mode))) {
        close(descriptor);
        SetLastError(S_ISDIR(status.st_mode) ? kErrorAccessDenied : kErrorFileNotFound);
        return false;
    }
    if (regularOnly) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    m_descriptor = descriptor;
    return true;
}

int64_t File::Read(void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = Retried([&] { return read(m_descriptor, static_cast<char*>(buffer) + done, count - done); });
        if (got < 0) {
            SetLastErrorFromErrno(errno);
            return -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool File::Write(const void* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t put =
            Retried([&] { return write(m_descriptor, static_cast<const char*>(data) + done, count - done); });
        if (put < 0) return Fail();
        done += static_cast<size_t>(put);
    }
    return true;
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
    static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2);
    const off_t position = lseek(m_descriptor, offset, static_cast<int>(origin));
    if (position < 0) SetLastErrorFromErrno(errno);
    return position;
}

int64_t File::Size() const {
    struct stat status;
    if (fstat(m_descriptor, &status) != 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    return status.st_size;
}

bool File::Truncate(int64_t size) {
    if (ftruncate(m_descriptor, size) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

bool File::Close() {
    if (m_descriptor < 0) return true;
    // Linux releases the descriptor even when close reports an error (EINTR
    // included), so it is never closed twice.
    const int result = close(m_descriptor);
    m_descriptor = -1;
    if (result != 0 && errno != EINTR) return Fail();
    return true;
}

MappedFile::~MappedFile() { Unmap(); }

bool MappedFile::Map(const File& file) {
    if (!Unmap()) return false;
    const int64_t size = file.Size();
    if (size < 0) return false;
    if (size == 0) {
        SetLastError(kErrorFileInvalid);
        return false;
    }
    void* data = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, file.m_descriptor, 0);
    if (data == MAP_FAILED) return Fail();
    m_data = data;
    m_size = static_cast<size_t>(size);
    return true;
}

bool MappedFile::Unmap() {
    if (m_data == nullptr) return true;
    if (munmap(m_data, m_size) != 0) return Fail();
    m_data = nullptr;
    m_size = 0;
    return true;
}

}  // namespace plat::os
