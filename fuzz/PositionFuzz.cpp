// Position files on arbitrary input: the reader takes the input as a .VPOS
// file from a memory stream. A cut or lying file keeps its complete sets
// and is never a fault, and what it reads is never more than the input
// holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "IO/CKWMStream.h"
#include "common/KWDiagnostics.h"
#include "particles/PositionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The error line of a cut file is the reader's business, not the run's.
    static const bool s_quiet = [] {
        Kabelwurm::Common::KWSetErrorSink([](const char*, int) {});
        return true;
    }();
    (void)s_quiet;
    std::vector<char> bytes(data, data + size);
    Kabelwurm::IO::CKWIMStream<char> stream(bytes.data(), static_cast<int>(bytes.size()),
                                            Kabelwurm::IO::CKWIMStream<char>::kReleaseNone);
    const std::vector<vorlak::PositionSet> sets = vorlak::ReadPositionSets(&stream, "fuzz.VPOS");
    size_t read = 0;
    for (const vorlak::PositionSet& set : sets) read += 4 + set.size() * sizeof(D3DXVECTOR3);
    if (read > size) __builtin_trap();
    return 0;
}
