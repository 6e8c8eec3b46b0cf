#pragma once

#include "IO/IKWStream.h"

namespace Kabelwurm::IO {

// Writes to the debugger's output (see plat::os::WriteDebugOutput).
class CKWOByteDbgStream : public CKWOStream<char> {
public:
    // Writes the data as a text: up to its terminator, and never more than
    // count bytes. Returns the count.
    int Write(const char* data, int count) override;
    void Close() override {}
};

}  // namespace Kabelwurm::IO
