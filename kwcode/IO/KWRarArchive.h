#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Data/CKWArray.h"
#include "Data/CKWString.h"

namespace Kabelwurm::IO {

class CKWRarUnpacker;

// What became of a request for a member's bytes.
enum class EKWRarStatus {
    kExtracted,
    // No member of that name (also every name of data that are no archive).
    kNotFound,
    // The packed data are cut short or corrupt, or the member's header is.
    kDamaged,
    // The bytes do not have the CRC the header gives.
    kCrcFailed,
    // Packed with a method other than RAR 2.0's, or with 64-bit sizes.
    kUnsupported,
    kEncrypted,
    // The member's size could not be allocated.
    kOutOfMemory,
    // The member unpacks to more than kRarLargestMember bytes.
    kTooLarge,
};

// The most bytes a member may unpack to. Every member is held whole in
// memory and its size travels through the streams as an int; the largest
// assets of a production (its music, a video) take tens of megabytes, so
// this leaves them ample room while a forged or bomb-like size cannot make
// the player take gigabytes (or wrap the int) before anything is decoded.
// The failure texts give the limit as 512 MB.
inline constexpr uint32_t kRarLargestMember = 512u << 20;

// How the walk over the archive's blocks ended.
enum class EKWRarWalkEnd {
    // At the end of the data, right after the last block.
    kComplete,
    // A block (its header or the data it announces) runs past the end of the
    // data: the archive was cut short.
    kTruncated,
    // A block header gives a size no block can have; what follows cannot be
    // found.
    kImpossibleSize,
};

// A file header as the block walk found it.
struct KWRarEntry {
    // The stored name (OEM code page), up to its first zero byte and at most
    // 259 bytes.
    Data::CKWString name;
    uint16_t flags;
    uint8_t unpackVersion;
    uint8_t method;
    uint32_t packedSize;
    uint32_t unpackedSize;
    uint32_t crc;
    uint32_t fileTime;
    uint32_t headerOffset;
    // Where the packed data start: after the whole header, which may hold a
    // comment, a salt or extended times after the name.
    uint64_t dataOffset;
    // Whether the header is long enough for the name it declares.
    bool headerComplete;

    bool IsDirectory() const;
};

// Frees a member's bytes: they are a malloc block, which the system's memory
// streams take over and free.
struct KWRarFree {
    void operator()(char* data) const noexcept { std::free(data); }
};

// A member's bytes (a malloc block of size bytes, never null when the status
// is kExtracted), or the reason there are none.
struct KWRarMember {
    EKWRarStatus status = EKWRarStatus::kNotFound;
    std::unique_ptr<char, KWRarFree> data;
    uint32_t size = 0;
};

// A RAR 2.0 archive held in memory (the block stays the caller's and must
// outlive this object; it is never copied). The constructor walks the
// blocks; members are then looked up by name and unpacked, each into its own
// block of exactly its size, after checking its CRC. Failures are written to
// the error log ("Archive member '%s' is damaged." and the like).
//
// In a solid archive a member can only be unpacked after every member
// before it; the decoder state stays with this object, so unpacking members
// in archive order decodes each one once.
class CKWRarArchive {
public:
    CKWRarArchive(const char* data, uint32_t size);
    ~CKWRarArchive();
    CKWRarArchive(const CKWRarArchive&) = delete;
    CKWRarArchive& operator=(const CKWRarArchive&) = delete;

    // The data start with the RAR 2.0 marker or "Wampel!". Data with neither
    // hold no members.
    bool HasMarker() const { return m_bMarker; }
    bool HasWampelMarker() const { return m_bWampel; }
    bool IsSolid() const { return m_bSolid; }
    const Data::CKWArray<KWRarEntry>& GetEntries() const { return m_CEntries; }
    // How the walk ended (kComplete for data without a marker), and the
    // offset of the block it stopped at.
    EKWRarWalkEnd GetWalkEnd() const { return m_eWalkEnd; }
    uint32_t GetWalkEndOffset() const { return m_uWalkEndOffset; }

    // The index of the first member whose stored name matches the given
    // name in the OEM code page (see KWRarNamesMatch); -1 when there is none.
    // Members with 64-bit sizes are never found.
    int FindEntry(const char* oemName) const;

    // Unpacks the member of the given name (in the system's code page,
    // converted to the OEM code page of RAR names for the lookup).
    KWRarMember Extract(const Data::CKWString& name);

    // Unpacks the member at the given index of GetEntries.
    KWRarMember ExtractEntry(unsigned index);

private:
    void Walk(const unsigned char* data, uint32_t size);
    void EndWalk(EKWRarWalkEnd end, uint64_t offset);
    KWRarMember Unpack(unsigned index, const char* logName);
    EKWRarStatus DecodeMembersBefore(unsigned index);
    EKWRarStatus UnpackEntry(const KWRarEntry& entry, KWRarMember& member);
    EKWRarStatus CheckEntry(const KWRarEntry& entry) const;
    EKWRarStatus Decode(const KWRarEntry& entry, unsigned char* output);

    const unsigned char* m_pData;
    uint32_t m_uSize;
    bool m_bMarker = false;
    bool m_bWampel = false;
    bool m_bSolid = false;
    Data::CKWArray<KWRarEntry> m_CEntries;
    EKWRarWalkEnd m_eWalkEnd = EKWRarWalkEnd::kComplete;
    uint32_t m_uWalkEndOffset = 0;

    std::unique_ptr<CKWRarUnpacker> m_pCUnpacker;
    // In a solid archive: the members before this index have been decoded
    // into the unpacker's state (0 when the state is that of a fresh start).
    unsigned m_uSolidNext = 0;
};

// Converts a name from the system's code page (Windows-1252) to the OEM code
// page of RAR 2.0 names (code page 850). Characters that code page 850 lacks
// become their nearest plain letter or sign, or '?'.
Data::CKWString KWRarAnsiToOem(const char* name);

// Archive names match when they are equal after folding ASCII letters to
// upper case and making every '\\' and '/' an '_'.
bool KWRarNamesMatch(const char* requested, const char* stored);

}  // namespace Kabelwurm::IO
