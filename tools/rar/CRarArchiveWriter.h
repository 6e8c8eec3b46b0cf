#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IO/KWRarFormat.h"
#include "rar/CRarEncoder.h"

namespace Tools::Rar {

// 1 May 2024, 12:00, as an MS-DOS time stamp: fixtures stay the same from run to run.
inline constexpr uint32_t kRarDefaultTime = (2024u - 1980u) << 25 | 5u << 21 | 1u << 16 | 12u << 11;

struct SRarMember {
    // The stored name: '\\' between folders, code page 850.
    std::string name;
    std::vector<uint8_t> data;
    // Method 0x30 instead of packing. Empty members are always stored; in a
    // solid archive only they are.
    bool stored = false;
    SRarEncoderOptions packing;
    uint32_t dosTime = kRarDefaultTime;
    // A file comment inside the header, after the name (flag 0x08).
    std::string comment;
    // Eight salt bytes after the name (flag 0x400); the data are not encrypted.
    bool salt = false;
    // Extended times after the name (flag 0x1000).
    bool extendedTime = false;

    // Headers that readers must refuse; the data stay as they are.
    bool encryptedFlag = false;   // flag 0x04
    bool largeSizes = false;      // flag 0x100, with zero high sizes
    uint8_t unpackVersion = Kabelwurm::IO::kRarUnpackVersion;
};

struct SRarArchiveOptions {
    // Packed members continue the decoder state of the packed members
    // before them (flag 0x08 in the main header, 0x10 in the members').
    bool solid = false;
    // The seven letters "Wampel!" in place of the RAR marker.
    bool wampelMarker = false;
    // An archive comment inside the main header (flag 0x02).
    std::string comment;
};

struct SRarWrittenArchive {
    std::vector<uint8_t> bytes;
    SRarEncoderStats stats;
};

// Writes a RAR 2.0 archive of the given members in the given order.
SRarWrittenArchive WriteRarArchive(const std::vector<SRarMember>& members, const SRarArchiveOptions& options = {});

}  // namespace Tools::Rar
