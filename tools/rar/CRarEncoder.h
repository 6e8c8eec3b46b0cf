#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "IO/KWRarFormat.h"
#include "rar/CRarBitWriter.h"
#include "rar/CRarTableCoder.h"

namespace Tools::Rar {

// Audio choices of the encoder: a channel count of 1 to 4 packs every block
// in the multimedia mode with that many channels.
inline constexpr int kRarAudioAuto = 0;   // per block, whichever mode is smaller
inline constexpr int kRarAudioNever = -1; // LZ only

struct SRarEncoderOptions {
    int audioChannels = kRarAudioAuto;
    // Input bytes coded with one table set.
    uint32_t blockSize = 128 * 1024;
    // Earlier positions tried per match search.
    unsigned chainDepth = 32;
};

// What the encoder wrote, so that tests can see which parts of the format a
// fixture exercises.
struct SRarEncoderStats {
    uint64_t literals = 0;
    uint64_t matches = 0;         // symbols 270 to 297
    uint64_t nearMatches = 0;     // distance 1: runs of one byte
    uint64_t recentMatches = 0;   // symbols 257 to 260
    uint64_t shortMatches = 0;    // symbols 261 to 268
    uint64_t repeatLast = 0;      // symbol 256
    uint64_t audioBytes = 0;
    uint64_t lzTableSets = 0;
    uint64_t audioTableSets[5] = {};  // by channel count
    uint64_t keptTableSets = 0;       // coded against the old lengths
    uint64_t modeSwitches = 0;        // LZ to audio or back
};

// The RAR 2.0 encoder: LZ77 with a hash-chain match finder and lazy
// matching over the 1 MB window, Huffman tables made from the frequencies of
// each block, and the multimedia mode, chosen per block or forced. It keeps
// the decoder's state in step (history, recent distances, old table lengths,
// audio predictors) so that the members of a solid archive can continue it.
class CRarEncoder {
public:
    CRarEncoder();

    // Packs one member. A solid member continues the state of the member
    // packed before it; any other starts afresh. Returns the packed bytes.
    std::vector<uint8_t> EncodeMember(const uint8_t* data, size_t size, bool solid,
                                      const SRarEncoderOptions& options);

    const SRarEncoderStats& GetStats() const { return m_CStats; }

private:
    enum class ETokenKind : uint8_t { kLiteral, kRepeatLast, kRecent, kShort, kMatch };
    struct SToken {
        ETokenKind kind;
        uint16_t symbol;
        uint8_t slot;  // repeat-length slot or distance slot
        uint8_t lengthExtraBits;
        uint8_t distanceExtraBits;
        uint32_t lengthExtra;
        uint32_t distanceExtra;
        uint32_t distance;
    };
    // The decoder's copy history, which the choice of codes depends on.
    struct SHistory {
        uint32_t recent[4] = {};
        uint32_t recentCount = 0;
        uint32_t prevDistance = 0;
        uint32_t prevLength = 0;
    };
    struct SLzBlock {
        std::vector<SToken> tokens;
        std::vector<uint8_t> lengths;  // the 374 table lengths
        uint64_t bits = 0;
        size_t end = 0;
    };
    struct SAudioBlock {
        std::vector<uint8_t> deltas;
        std::vector<uint8_t> channels;
        std::vector<uint8_t> lengths;  // 257 per channel
        Kabelwurm::IO::CKWRarAudioState state;
        int channelCount = 0;
        uint64_t bits = 0;
    };

    void StartStream();
    void Insert(size_t position);
    uint32_t MatchLength(size_t a, size_t b, uint32_t limit) const;
    void FindMatch(size_t position, size_t end, uint32_t& length, uint32_t& distance, unsigned depth) const;
    // The copy to make at position: length 0 for a literal.
    void ChooseCopy(size_t position, size_t end, unsigned depth, uint32_t& length, uint32_t& distance);
    // The cheapest code of a copy, given the decoder's copy history.
    SToken CodeCopy(uint32_t length, uint32_t distance) const;
    void RecordCopy(uint32_t length, uint32_t distance);
    SLzBlock TokenizeLz(size_t start, size_t limit, size_t end, unsigned depth);
    SAudioBlock PredictAudio(size_t start, size_t end, int channelCount) const;

    void WriteTableCode(CRarBitWriter& out);
    void WriteLzBlock(CRarBitWriter& out, const SLzBlock& block);
    void WriteAudioBlock(CRarBitWriter& out, SAudioBlock& block);

    std::vector<uint8_t> m_vData;  // everything packed since the stream started
    std::vector<uint32_t> m_vHead;
    std::vector<uint32_t> m_vPrevious;
    std::vector<uint32_t> m_vLastPair;

    SHistory m_CHistory;
    CRarTableCoder m_CTables;
    Kabelwurm::IO::CKWRarAudioState m_CAudio;
    bool m_bHasTables = false;
    bool m_bAudio = false;
    // The codes of the tables in force.
    std::vector<uint8_t> m_vLengths;
    std::vector<uint32_t> m_vCodes;

    SRarEncoderStats m_CStats;
};

}  // namespace Tools::Rar
