// Archive reading and decompression on arbitrary input: the input is read as
// an archive (every member extracted, in order and by name), and as the
// packed data of a member, alone and as the solid continuation of itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "IO/KWRarArchive.h"
#include "IO/KWRarFormat.h"
#include "IO/KWRarUnpack.h"

using namespace Kabelwurm::IO;

namespace {

// Unpacked sizes for the raw decoder stay below this, so that one input
// takes little memory and time.
constexpr uint32_t kLargestOutput = 1 << 16;

void ReadArchive(const uint8_t* data, size_t size) {
    CKWRarArchive archive(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    const unsigned count = archive.GetEntries().Size();
    unsigned sum = 0;
    for (unsigned i = 0; i < count; ++i) {
        const KWRarMember member = archive.ExtractEntry(i);
        if (member.status == EKWRarStatus::kExtracted && member.size) sum += static_cast<unsigned char>(member.data.get()[member.size - 1]);
    }
    if (count) archive.Extract(archive.GetEntries()[count - 1].name);
    volatile unsigned keep = sum;
    (void)keep;
}

// The first two bytes give the unpacked size, the rest are packed data. One
// decoder serves every input: a member that is not solid starts afresh,
// which is part of what is tested.
void Decode(const uint8_t* data, size_t size) {
    static CKWRarUnpacker s_unpacker;
    static std::vector<unsigned char> s_output(kLargestOutput);
    if (size < 2) return;
    const uint32_t unpacked = static_cast<uint32_t>(data[0] | data[1] << 8) % kLargestOutput;
    const uint32_t packed = static_cast<uint32_t>(size - 2);
    if (s_unpacker.Unpack(data + 2, packed, unpacked, false, s_output.data()))
        s_unpacker.Unpack(data + 2, packed, unpacked, true, s_output.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    ReadArchive(data, size);
    Decode(data, size);
    return 0;
}
