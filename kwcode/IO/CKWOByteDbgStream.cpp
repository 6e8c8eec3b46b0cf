/*
 * Forwards each write to the platform's debug output as text.
 */
#include "IO/CKWOByteDbgStream.h"

#include <string_view>

#include "os/DebugOutput.h"

namespace Kabelwurm::IO {

int CKWOByteDbgStream::Write(const char* data, int count) {
    if (count <= 0) return count;
    const std::string_view bytes(data, static_cast<size_t>(count));
    // Without a NUL, find gives npos and every byte is kept.
    plat::os::WriteDebugOutput(bytes.substr(0, bytes.find('\0')));
    return count;
}

}  // namespace Kabelwurm::IO
