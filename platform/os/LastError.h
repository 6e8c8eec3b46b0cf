#pragma once

#include <cstddef>
#include <cstdint>

// The calling thread's last system error, kept as the Windows error code that
// the system's messages and logs carry, with the system's sentence for it.
namespace plat::os {

// Codes the layer reports.
enum : uint32_t {
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNoMoreFiles = 18,
    kErrorNotSupported = 50,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorDiskFull = 112,
    kErrorInsufficientBuffer = 122,
    kErrorModuleNotFound = 126,
    kErrorAlreadyExists = 183,
    kErrorNotOwner = 288,
    kErrorStoppedOnSymlink = 681,
    kErrorFileInvalid = 1006,
    kErrorResourceNameNotFound = 1814,
};

uint32_t LastError();
void SetLastError(uint32_t code);

// Records the code that stands for a POSIX errno value and returns it.
uint32_t SetLastErrorFromErrno(int err);

// Writes the system's sentence for the code, ended by CR LF, into the buffer.
// Returns false (and writes nothing) when the system has no text for it.
bool SystemMessage(uint32_t code, char* buffer, size_t size);

}  // namespace plat::os
