#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "IO/KWRarFormat.h"
#include "rar/CRarBitWriter.h"

namespace Tools::Rar {

// Writes table sets: the code lengths of the three LZ tables (374 of them)
// or of one to four audio tables (257 each), coded as differences to the
// lengths of the sets before them, with runs, under a Huffman code of their
// own. Keeps the decoder's old lengths in step with what it wrote.
class CRarTableCoder {
public:
    // The start of a stream: no old lengths.
    void Reset();

    // The bits Write would take with its own choice of keeping or clearing
    // the old lengths.
    uint64_t Cost(const std::vector<uint8_t>& lengths) const;

    // Writes a set of lengths.size() lengths (374 for LZ tables, 257 times
    // audioChannels for audio tables). keepOld forces coding against the old
    // lengths (true) or against zeros (false); without it the cheaper of the
    // two is taken, keeping only where every reader agrees on the old lengths:
    // when the set is no larger than the one before it.
    void Write(CRarBitWriter& out, const std::vector<uint8_t>& lengths, int audioChannels,
               std::optional<bool> keepOld = std::nullopt);

    // Whether the last Write kept the old lengths.
    bool LastKeptOld() const { return m_bLastKept; }

private:
    struct SLengthSymbol {
        uint8_t symbol;
        uint8_t extra;
        uint8_t extraBits;
    };
    struct SPlan {
        std::vector<SLengthSymbol> symbols;
        std::vector<uint8_t> codeLengths;
        uint64_t bits = 0;
        bool keep = false;
    };

    SPlan MakePlan(const std::vector<uint8_t>& lengths, bool keep) const;
    SPlan ChoosePlan(const std::vector<uint8_t>& lengths, std::optional<bool> keepOld) const;

    uint8_t m_aOld[Kabelwurm::IO::kRarMaxTableSize] = {};
    unsigned m_uLastSize = 0;
    bool m_bLastKept = false;
};

}  // namespace Tools::Rar
