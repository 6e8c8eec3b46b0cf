/*
 * Reads a RAR 2.0 or "Wampel!" archive held in memory. The constructor walks the block chain once
 * and records each file header as a KWRarEntry; members are then found by folded name and unpacked
 * on request. Extract converts the name to the OEM code page and FindEntry picks an index. Unpack
 * first replays the earlier members of a solid archive through the shared CKWRarUnpacker, then
 * checks the entry, allocates its block, decodes it and compares the CRC. m_uSolidNext records how
 * far that shared decoder state has advanced, and every failure sets it back to zero.
 */
#include "IO/KWRarArchive.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "Data/KWFormat.h"
#include "IO/KWRarFormat.h"
#include "IO/KWRarUnpack.h"
#include "common/KWDiagnostics.h"

namespace Kabelwurm::IO {
namespace {

// Code page 850 for the characters 0x80 to 0xFF of Windows-1252.
// Characters that code page 850 lacks take a plain letter or sign that
// looks like them, or '?' when nothing does.
constexpr unsigned char kAnsiToOem[128] = {
    0x3F, 0x3F, 0x2C, 0x9F, 0x22, 0x2E, 0x2B, 0x2B, 0x5E, 0x25, 0x53, 0x3C, 0x4F, 0x3F, 0x5A, 0x3F,
    0x3F, 0x27, 0x27, 0x22, 0x22, 0xFA, 0x2D, 0x2D, 0x7E, 0x54, 0x73, 0x3E, 0x6F, 0x3F, 0x7A, 0x59,
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

// Fields of a file header, from the block start.
constexpr unsigned kOffsetType = 2;
constexpr unsigned kOffsetFlags = 3;
constexpr unsigned kOffsetHeaderSize = 5;
constexpr unsigned kOffsetPackedSize = 7;
constexpr unsigned kOffsetUnpackedSize = 11;
constexpr unsigned kOffsetCrc = 16;
constexpr unsigned kOffsetTime = 20;
constexpr unsigned kOffsetVersion = 24;
constexpr unsigned kOffsetMethod = 25;
constexpr unsigned kOffsetNameSize = 26;
// Present only with kRarFileLarge: eight bytes of large sizes start here, the first four the high
// half of the packed size, and they push the name kLargeSizesSize bytes further on.
constexpr unsigned kOffsetHighPackedSize = 32;
constexpr unsigned kLargeSizesSize = 8;
// The main header is read from the start of the data, so these offsets include the seven marker
// bytes: flags at 7 + 3 = 10, header size at 7 + 5 = 12.
constexpr unsigned kOffsetMainFlags = 10;
constexpr unsigned kOffsetMainHeaderSize = 12;
// CRC, type, flags and header size end at byte 7; a shorter block cannot hold them, and a header
// size below this would not move the walk on.
constexpr unsigned kShortestBlock = 7;
// A block with the long-block flag also holds the size of its data.
constexpr unsigned kShortestLongBlock = kOffsetPackedSize + 4;

// Bytes 0x80 and above pass unchanged, so OEM letters keep their case and only ASCII letters and
// the two separators are folded.
unsigned char FoldNameCharacter(unsigned char c) {
    if (c == '\\' || c == '/') return '_';
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    return c;
}

// Returns a printf-style format with '%s' for the member name. kExtracted and kNotFound have none,
// so neither success nor an unknown name is ever logged.
const char* FailureText(EKWRarStatus status) {
    switch (status) {
        case EKWRarStatus::kDamaged:
            return "Archive member '%s' is damaged.\r\n";
        case EKWRarStatus::kCrcFailed:
            return "Archive member '%s' failed its CRC check.\r\n";
        case EKWRarStatus::kUnsupported:
            return "Archive member '%s' is packed with an unsupported method.\r\n";
        case EKWRarStatus::kEncrypted:
            return "Archive member '%s' is encrypted.\r\n";
        case EKWRarStatus::kOutOfMemory:
            return "Archive member '%s' is too large to unpack.\r\n";
        case EKWRarStatus::kTooLarge:
            return "Archive member '%s' unpacks to more than 512 MB.\r\n";
        case EKWRarStatus::kExtracted:
        case EKWRarStatus::kNotFound:
            break;
    }
    return nullptr;
}

void LogFailure(EKWRarStatus status, const char* name) {
    const char* const format = FailureText(status);
    if (!format) return;
    const Data::CKWString text = Data::KWFormatString(format, name);
    Common::KWWriteError(text.CStr(), static_cast<int>(text.GetLength()));
}

}  // namespace

// A directory is the one value of the three dictionary bits with all of them (0xE0) set; the other
// values name a dictionary size.
bool KWRarEntry::IsDirectory() const { return (flags & kRarFileDictionaryMask) == kRarFileDirectory; }

Data::CKWString KWRarAnsiToOem(const char* name) {
    std::string converted(name);
    for (char& c : converted) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x80 are ASCII in both code pages and stay as they are; a byte from 0x80 up
        // indexes the table at byte - 0x80, so 0x80 reads entry 0.
        if (byte >= 0x80) c = static_cast<char>(kAnsiToOem[byte - 0x80]);
    }
    return Data::CKWString(converted.c_str());
}

bool KWRarNamesMatch(const char* requested, const char* stored) {
    // Both strings advance together and stop at the first folded byte that differs. A name that is
    // a prefix of the other fails where its zero meets a nonzero byte. Example: "data\a.txt"
    // matches "DATA/A.TXT", since both separators become '_'.
    for (;; ++requested, ++stored) {
        const unsigned char a = FoldNameCharacter(static_cast<unsigned char>(*requested));
        const unsigned char b = FoldNameCharacter(static_cast<unsigned char>(*stored));
        if (a != b) return false;
        if (a == 0) return true;
    }
}

// Only the pointer is kept. Walk runs here, so the entries and the walk's end are ready once
// construction ends.
CKWRarArchive::CKWRarArchive(const char* data, uint32_t size)
    : m_pData(reinterpret_cast<const unsigned char*>(data)), m_uSize(size) {
    Walk(m_pData, m_uSize);
}

CKWRarArchive::~CKWRarArchive() = default;

void CKWRarArchive::EndWalk(EKWRarWalkEnd end, uint64_t offset) {
    m_eWalkEnd = end;
    // Every caller passes an offset below the data size, which is itself a uint32_t, so the
    // narrowing loses nothing.
    m_uWalkEndOffset = static_cast<uint32_t>(offset);
}

void CKWRarArchive::Walk(const unsigned char* data, uint32_t size) {
    // Data shorter than a marker are no archive: m_bMarker stays false, there are no entries and
    // the walk end stays kComplete.
    if (size < kRarMarkerSize) return;
    m_bWampel = std::memcmp(data, kRarWampelMarker, kRarMarkerSize) == 0;
    m_bMarker = m_bWampel || std::memcmp(data, kRarMarker, kRarMarkerSize) == 0;
    if (!m_bMarker) return;
    // The marker is there but the main header does not fit, so the walk ends at offset 7, where
    // the main header would start.
    if (size < kRarMarkerSize + kRarMainHeaderSize) return EndWalk(EKWRarWalkEnd::kTruncated, kRarMarkerSize);
    m_bSolid = (KWRarRead16(data + kOffsetMainFlags) & kRarMainSolid) != 0;
    const uint16_t mainHeaderSize = KWRarRead16(data + kOffsetMainHeaderSize);
    if (mainHeaderSize < kShortestBlock) return EndWalk(EKWRarWalkEnd::kImpossibleSize, kRarMarkerSize);

    // A block starts with its CRC, type, flags and header size; a file
    // header's fixed fields and name follow, and blocks of other types with
    // the long-block flag give the size of the data after their header
    // where a file gives its packed size. Blocks of other types are skipped
    // by those sizes. Every step moves on by at least the shortest block.
    uint64_t position = kRarMarkerSize + mainHeaderSize;
    // A main header ending exactly at the end of the data leaves an archive without blocks; the
    // loop is skipped and the walk ends as kComplete.
    if (position > size) return EndWalk(EKWRarWalkEnd::kTruncated, kRarMarkerSize);
    while (position < size) {
        const unsigned char* const block = data + position;
        if (size - position < kShortestBlock) return EndWalk(EKWRarWalkEnd::kTruncated, position);
        const uint8_t type = block[kOffsetType];
        const uint16_t flags = KWRarRead16(block + kOffsetFlags);
        const uint16_t headerSize = KWRarRead16(block + kOffsetHeaderSize);
        const bool file = type == kRarBlockFile;
        const bool large = file && (flags & kRarFileLarge);
        const bool carriesData = (flags & kRarLongBlock) != 0;
        const unsigned nameOffset = kRarFileHeaderSize + (large ? kLargeSizesSize : 0);
        // The bytes that must lie within the data before any field is read. A file header needs
        // 32, or 40 with large sizes, up to its name; another block with a data size needs 7 + 4 =
        // 11, and any other block 7.
        const unsigned fixedSize = file ? nameOffset : carriesData ? kShortestLongBlock : kShortestBlock;
        // A file header shorter than its fixed part is still listed, with headerComplete false,
        // and CheckEntry reports it as damaged. Other blocks must hold their own fixed fields.
        if (headerSize < kShortestBlock || (!file && headerSize < fixedSize))
            return EndWalk(EKWRarWalkEnd::kImpossibleSize, position);
        // The fixed fields are read even when headerSize is smaller, so they must lie within the
        // data themselves.
        if (position + fixedSize > size) return EndWalk(EKWRarWalkEnd::kTruncated, position);
        // Example: a file header of 45 bytes at offset 20 with 100 packed bytes puts the next
        // block at 20 + 45 + 100 = 165.
        uint64_t next = position + headerSize;
        if (carriesData) {
            next += KWRarRead32(block + kOffsetPackedSize);
            if (large) next += static_cast<uint64_t>(KWRarRead32(block + kOffsetHighPackedSize)) << 32;
        }

        if (file) {
            const unsigned nameSize = KWRarRead16(block + kOffsetNameSize);
            // A name longer than 259 bytes is cut to 259 in the entry, while dataOffset still
            // counts the full header size.
            const unsigned nameRead = std::min(nameSize, kRarMaxNameSize);
            if (position + nameOffset + nameRead > size) return EndWalk(EKWRarWalkEnd::kTruncated, position);
            char name[kRarMaxNameSize + 1];
            std::memcpy(name, block + nameOffset, nameRead);
            name[nameRead] = '\0';
            m_CEntries.PushBack(KWRarEntry{
                .name = Data::CKWString(name),
                .flags = flags,
                .unpackVersion = block[kOffsetVersion],
                .method = block[kOffsetMethod],
                .packedSize = KWRarRead32(block + kOffsetPackedSize),
                .unpackedSize = KWRarRead32(block + kOffsetUnpackedSize),
                .crc = KWRarRead32(block + kOffsetCrc),
                .fileTime = KWRarRead32(block + kOffsetTime),
                .headerOffset = static_cast<uint32_t>(position),
                .dataOffset = position + headerSize,
                .headerComplete = headerSize >= nameOffset + nameSize,
            });
        }
        // The member stays listed; extracting it finds its data cut short.
        if (next > size) return EndWalk(EKWRarWalkEnd::kTruncated, position);
        // Every step adds at least the header size, which is at least 7, so the walk always ends.
        position = next;
    }
}

// A linear search; with duplicate names the first in archive order wins. Members with large sizes
// are skipped because CheckEntry refuses them.
int CKWRarArchive::FindEntry(const char* oemName) const {
    for (unsigned i = 0; i < m_CEntries.Size(); ++i) {
        const KWRarEntry& entry = m_CEntries[i];
        if (!(entry.flags & kRarFileLarge) && KWRarNamesMatch(oemName, entry.name.CStr())) return static_cast<int>(i);
    }
    return -1;
}

KWRarMember CKWRarArchive::Extract(const Data::CKWString& name) {
    const int index = FindEntry(KWRarAnsiToOem(name.CStr()).CStr());
    // An unknown name yields the default member, kNotFound with no data, and nothing is logged.
    if (index < 0) return {};
    return Unpack(static_cast<unsigned>(index), name.CStr());
}

// An index past the entries yields kNotFound. Failures are logged under the stored OEM name.
KWRarMember CKWRarArchive::ExtractEntry(unsigned index) {
    if (index >= m_CEntries.Size()) return {};
    return Unpack(index, m_CEntries[index].name.CStr());
}

EKWRarStatus CKWRarArchive::CheckEntry(const KWRarEntry& entry) const {
    // The checks run in this order, so an encrypted member with a large size reports kUnsupported,
    // and an encrypted one of a wrong version reports kEncrypted.
    if (entry.flags & kRarFileLarge) return EKWRarStatus::kUnsupported;
    if (entry.flags & kRarFileEncrypted) return EKWRarStatus::kEncrypted;
    const bool stored = entry.method == kRarMethodStored;
    // Versions before 2.0 packed with older methods; stored members read the
    // same in all of them.
    if (entry.unpackVersion < kRarOldestVersion || entry.unpackVersion > kRarUnpackVersion ||
        (!stored && entry.unpackVersion != kRarUnpackVersion))
        return EKWRarStatus::kUnsupported;
    // dataOffset is 64-bit, so adding the packed size to it cannot wrap before the comparison.
    if (!entry.headerComplete || entry.dataOffset + entry.packedSize > m_uSize) return EKWRarStatus::kDamaged;
    // A stored member is its packed bytes; a packed one cannot make more than
    // the longest copy per packed bit. This bounds what a damaged size makes
    // us allocate and decode.
    const uint64_t largest =
        stored ? entry.packedSize : static_cast<uint64_t>(entry.packedSize) * 8 * kRarLongestCopy;
    // Example: a packed member of 10 bytes may claim at most 10 * 8 * 260 = 20800 bytes. A larger
    // claim is called damaged before kTooLarge is checked.
    if (entry.unpackedSize > largest) return EKWRarStatus::kDamaged;
    if (entry.unpackedSize > kRarLargestMember) return EKWRarStatus::kTooLarge;
    return EKWRarStatus::kExtracted;
}

// With a null output only the decoder state moves on. Stored members never touch the unpacker, so
// none is created for them.
EKWRarStatus CKWRarArchive::Decode(const KWRarEntry& entry, unsigned char* output) {
    const unsigned char* const packed = m_pData + entry.dataOffset;
    if (entry.method == kRarMethodStored) {
        if (output) std::memcpy(output, packed, entry.unpackedSize);
        return EKWRarStatus::kExtracted;
    }
    if (!m_pCUnpacker) {
        try {
            // Created on first need and kept for later members, because its window carries a solid
            // archive's state. Its constructor throws std::bad_alloc when the window cannot be
            // allocated.
            m_pCUnpacker = std::make_unique<CKWRarUnpacker>();
        } catch (const std::bad_alloc&) {
            return EKWRarStatus::kOutOfMemory;
        }
    }
    // The member's own solid flag decides whether decoding continues the state left by the member
    // before it.
    const bool solid = (entry.flags & kRarFileSolid) != 0;
    return m_pCUnpacker->Unpack(packed, entry.packedSize, entry.unpackedSize, solid, output)
               ? EKWRarStatus::kExtracted
               : EKWRarStatus::kDamaged;
}

// Outside a solid archive the state is reset on every call. In a solid one, decoding restarts from
// member 0 only when the request lies before m_uSolidNext. Example: after member 3, m_uSolidNext
// is 4; asking for 6 decodes 4 and 5 without output, and asking for 2 resets and decodes 0 and 1.
EKWRarStatus CKWRarArchive::DecodeMembersBefore(unsigned index) {
    // A solid archive's members continue the decoder state of the members
    // before them; going back means starting again from the first.
    if (!m_bSolid || index < m_uSolidNext) {
        if (m_pCUnpacker) m_pCUnpacker->Reset();
        m_uSolidNext = 0;
    }
    if (!m_bSolid) return EKWRarStatus::kExtracted;
    for (; m_uSolidNext < index; ++m_uSolidNext) {
        const KWRarEntry& earlier = m_CEntries[m_uSolidNext];
        EKWRarStatus status = CheckEntry(earlier);
        // Earlier members are checked as well, so one damaged or unsupported member before the
        // request also stops the request, with that member's status.
        if (status == EKWRarStatus::kExtracted) status = Decode(earlier, nullptr);
        if (status != EKWRarStatus::kExtracted) return status;
    }
    return EKWRarStatus::kExtracted;
}

EKWRarStatus CKWRarArchive::UnpackEntry(const KWRarEntry& entry, KWRarMember& member) {
    const EKWRarStatus status = CheckEntry(entry);
    if (status != EKWRarStatus::kExtracted) return status;
    // One byte at least, so that an empty member has a block as well.
    member.data.reset(static_cast<char*>(std::malloc(std::max<uint32_t>(entry.unpackedSize, 1))));
    if (!member.data) return EKWRarStatus::kOutOfMemory;
    return Decode(entry, reinterpret_cast<unsigned char*>(member.data.get()));
}

// Any failure resets the decoder and m_uSolidNext, because a partial decode leaves state that
// follows no whole member.
KWRarMember CKWRarArchive::Unpack(unsigned index, const char* logName) {
    const KWRarEntry& entry = m_CEntries[index];
    KWRarMember member;
    member.status = DecodeMembersBefore(index);
    if (member.status == EKWRarStatus::kExtracted) member.status = UnpackEntry(entry, member);
    if (member.status != EKWRarStatus::kExtracted) {
        LogFailure(member.status, logName);
        if (m_pCUnpacker) m_pCUnpacker->Reset();
        m_uSolidNext = 0;
        member.data.reset();
        return member;
    }
    // Set before the CRC check: the decoder consumed this member whole even when its bytes then
    // prove wrong.
    m_uSolidNext = index + 1;

    if (KWRarCrc32(member.data.get(), entry.unpackedSize) != entry.crc) {
        LogFailure(EKWRarStatus::kCrcFailed, logName);
        // The writer of "Wampel!" archives left their CRCs unchecked: their
        // members are delivered all the same.
        if (!m_bWampel) {
            member.status = EKWRarStatus::kCrcFailed;
            member.data.reset();
            return member;
        }
    }
    // size is set only on delivery; every failure returns it as 0 with no data.
    member.size = entry.unpackedSize;
    return member;
}

}  // namespace Kabelwurm::IO
