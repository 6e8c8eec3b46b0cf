/*
 * Splits a byte stream into point sets, record by record. Each count is decoded by hand, and the
 * points are read straight into vector memory in bounded pieces. On a seekable stream, the
 * remaining size rejects an oversized count before anything is allocated.
 */
#include "particles/PositionFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/EngineLog.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;

namespace {

// The points are copied byte for byte into D3DXVECTOR3, which is only right for a 12-byte layout
// on a little-endian host.
static_assert(sizeof(D3DXVECTOR3) == 12 && std::endian::native == std::endian::little, "points are 12 bytes");

// Points are read in pieces of this many, so that a count that a stream of
// unknown size cannot back fails before it allocates much.
constexpr uint32_t kPointsPerRead = 4096;

// Reads exactly the bytes; false when the stream holds fewer.
bool ReadExactly(Kabelwurm::IO::IKWIStream<char>* stream, void* buffer, unsigned int bytes) {
    return stream->Read(static_cast<char*>(buffer), bytes) == static_cast<int>(bytes);
}

}  // namespace

std::vector<PositionSet> ReadPositionSets(Kabelwurm::IO::IKWIStream<char>* stream, const CKWString& fileName) {
    const auto* sized = dynamic_cast<const Kabelwurm::IO::IKWSeekableStream*>(stream);
    std::vector<PositionSet> sets;
    for (;;) {
        unsigned char bytes[4];
        const int got = stream->Read(reinterpret_cast<char*>(bytes), 4);
        if (got <= 0) return sets;
        // Zero bytes or a failed read at a record's start is a clean end. One to three bytes is a
        // cut count and ends in the error line.
        bool whole = got == 4;
        const auto count = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                                uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
        PositionSet set;
        // With 10 bytes left, a count of 1 fails here, because 10 / 12 is 0 points.
        if (whole && count > 0 && sized != nullptr)
            whole = static_cast<uint64_t>(count) <=
                    static_cast<uint64_t>(std::max(sized->GetSize() - sized->Tell(), 0)) / sizeof(D3DXVECTOR3);
        // A count of 10000 reads 4096, 4096 and then 1808 points. The set grows only piece by
        // piece, so memory follows what the stream actually delivered.
        for (uint32_t read = 0; whole && count > 0 && read < static_cast<uint32_t>(count);) {
            const uint32_t piece = std::min(static_cast<uint32_t>(count) - read, kPointsPerRead);
            set.resize(read + piece);
            whole = ReadExactly(stream, set.data() + read, piece * static_cast<unsigned int>(sizeof(D3DXVECTOR3)));
            read += piece;
        }
        if (!whole) {
            ErrorLine(CKWString("[vorlak][smoke]: Position file '") + fileName +
                      CKWString("' ends inside a record; the ") + Decimal(static_cast<long long>(sets.size())) +
                      CKWString(" complete sets before it are kept."));
            return sets;
        }
        sets.push_back(std::move(set));
    }
}

}  // namespace vorlak
