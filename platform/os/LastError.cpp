#include "os/LastError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat::os {
namespace {

thread_local uint32_t t_lastError = 0;

struct ErrnoCode {
    int err;
    uint32_t code;
};

// The first row for a code gives the errno whose text describes it.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kErrorFileNotFound},       {ENOTDIR, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied},       {EPERM, kErrorAccessDenied},
    {EROFS, kErrorAccessDenied},        {EBADF, kErrorInvalidHandle},
    {ENOTSUP, kErrorNotSupported},      {EEXIST, kErrorFileExists},
    {EINVAL, kErrorInvalidParameter},   {ENOSPC, kErrorDiskFull},
    {ERANGE, kErrorInsufficientBuffer}, {EISDIR, kErrorAccessDenied},
};

// errno values without a Windows counterpart are kept with this bit set, so
// their text stays available.
constexpr uint32_t kPosixBit = 0x20000000;

int ErrnoOf(uint32_t code) {
    if (code & kPosixBit) return static_cast<int>(code & ~kPosixBit);
    for (const ErrnoCode& row : kErrnoCodes)
        if (row.code == code) return row.err;
    switch (code) {
        case kErrorNoMoreFiles: return ENOENT;
        case kErrorAlreadyExists: return EEXIST;
        case kErrorNotOwner: return EPERM;
        case kErrorStoppedOnSymlink: return ELOOP;
        case kErrorFileInvalid: return ENODATA;  // an empty file, which cannot be mapped
        case kErrorResourceNameNotFound: return ENOENT;
        case kErrorModuleNotFound: return ELIBACC;
        default: return 0;
    }
}

}  // namespace

uint32_t LastError() { return t_lastError; }

void SetLastError(uint32_t code) { t_lastError = code; }

uint32_t SetLastErrorFromErrno(int err) {
    uint32_t code = kPosixBit | static_cast<uint32_t>(err);
    for (const ErrnoCode& row : kErrnoCodes) {
        if (row.err == err) {
            code = row.code;
            break;
        }
    }
    t_lastError = code;
    return code;
}

bool SystemMessage(uint32_t code, char* buffer, size_t size) {
    const int err = ErrnoOf(code);
    if (err == 0 || size == 0) return false;
    char text[256];
    // The GNU strerror_r may return a static text instead of filling ours.
    const char* sentence = strerror_r(err, text, sizeof text);
    const int written = std::snprintf(buffer, size, "%s\r\n", sentence);
    return written > 0 && static_cast<size_t>(written) < size;
}

}  // namespace plat::os
