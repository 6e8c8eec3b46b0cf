/*
 * Turns a table set's code lengths into a plan of length symbols (4-bit differences, zero runs and
 * repeats), prices that plan and writes it. MakePlan builds a plan coded either against the old
 * lengths or against zeros, and ChoosePlan picks between the two. Cost and Write both go through
 * ChoosePlan, so they make the same keep-or-clear choice. Write then updates m_aOld, m_uLastSize
 * and m_bLastKept so that the next set is planned against what the decoder now holds. Reset clears
 * that state at the start of a stream.
 */
#include "rar/CRarTableCoder.h"

#include <algorithm>

#include "rar/RarHuffman.h"

namespace Tools::Rar {

using namespace Kabelwurm::IO;

void CRarTableCoder::Reset() {
    std::fill(std::begin(m_aOld), std::end(m_aOld), uint8_t{0});
    m_uLastSize = 0;
    m_bLastKept = false;
}

CRarTableCoder::SPlan CRarTableCoder::MakePlan(const std::vector<uint8_t>& lengths, bool keep) const {
    SPlan plan;
    plan.keep = keep;
    const size_t size = lengths.size();
    for (size_t i = 0; i < size;) {
        size_t run = 1;
        while (i + run < size && lengths[i + run] == lengths[i]) ++run;
        // Runs of 11 or more zeros take the long zero symbol, at most 138 per symbol, with the run
        // minus 11 in 7 extra bits. A run of 150 zeros becomes 138 here (extra 127), then 12 more
        // (extra 1).
        if (lengths[i] == 0 && run >= 11) {
            const size_t n = std::min<size_t>(run, 138);
            plan.symbols.push_back({kRarLengthManyZeros, static_cast<uint8_t>(n - 11), 7});
            i += n;
        } else if (lengths[i] == 0 && run >= 3) {
            const size_t n = std::min<size_t>(run, 10);
            plan.symbols.push_back({kRarLengthZeros, static_cast<uint8_t>(n - 3), 3});
            i += n;
        } else if (i > 0 && lengths[i] == lengths[i - 1] && run >= 3) {
            const size_t n = std::min<size_t>(run, 6);
            plan.symbols.push_back({kRarLengthRepeat, static_cast<uint8_t>(n - 3), 2});
            i += n;
        } else {
            // The symbol is the difference to the old length modulo 16: old 9 and new 3 give (3 -
            // 9) & 0xF = 10. When the set is cleared, the old length is 0 and the symbol is the
            // length itself.
            const uint8_t old = keep ? m_aOld[i] : 0;
            plan.symbols.push_back({static_cast<uint8_t>((lengths[i] - old) & 0xF), 0, 0});
            ++i;
        }
    }
    // The length-symbol code is built from this plan's own counts. Its code lengths cost 4 bits
    // each, then each symbol costs its code plus its extra bits.
    std::vector<uint32_t> frequencies(kRarLengthSymbols, 0);
    for (const SLengthSymbol& s : plan.symbols) ++frequencies[s.symbol];
    plan.codeLengths = RarCodeLengths(frequencies, kRarMaxCodeLength);
    plan.bits = 4 * kRarLengthSymbols + RarCodedSize(frequencies, plan.codeLengths);
    for (const SLengthSymbol& s : plan.symbols) plan.bits += s.extraBits;
    return plan;
}

CRarTableCoder::SPlan CRarTableCoder::ChoosePlan(const std::vector<uint8_t>& lengths,
                                                 std::optional<bool> keepOld) const {
    if (keepOld) return MakePlan(lengths, *keepOld);
    SPlan cleared = MakePlan(lengths, false);
    // Keeping is considered only when an earlier set exists and the new one is no larger, so every
    // index has an old length. A tie goes to clearing.
    if (m_uLastSize == 0 || lengths.size() > m_uLastSize) return cleared;
    SPlan kept = MakePlan(lengths, true);
    return kept.bits < cleared.bits ? kept : cleared;
}

uint64_t CRarTableCoder::Cost(const std::vector<uint8_t>& lengths) const {
    // The 4 covers the flag bits Write puts ahead of the lengths: two flags, plus the two-bit
    // channel count for audio sets.
    return 4 + ChoosePlan(lengths, std::nullopt).bits;
}

void CRarTableCoder::Write(CRarBitWriter& out, const std::vector<uint8_t>& lengths, int audioChannels,
                           std::optional<bool> keepOld) {
    const SPlan plan = ChoosePlan(lengths, keepOld);
    // Header order: audio flag, keep flag, then for audio the channel count minus 1 in two bits,
    // then each length-symbol code length in 4 bits.
    out.Write(audioChannels > 0 ? 1 : 0, 1);
    out.Write(plan.keep ? 1 : 0, 1);
    if (audioChannels > 0) out.Write(static_cast<uint32_t>(audioChannels - 1), 2);
    for (uint8_t length : plan.codeLengths) out.Write(length, 4);
    const std::vector<uint32_t> codes = RarCanonicalCodes(plan.codeLengths);
    for (const SLengthSymbol& s : plan.symbols) {
        out.Write(codes[s.symbol], plan.codeLengths[s.symbol]);
        out.Write(s.extra, s.extraBits);
    }

    // After a cleared set, old lengths past the new size are zeroed too; after a kept set they
    // remain. In both cases the first lengths.size() entries take the new lengths.
    if (!plan.keep) std::fill(std::begin(m_aOld), std::end(m_aOld), uint8_t{0});
    std::copy(lengths.begin(), lengths.end(), m_aOld);
    m_uLastSize = static_cast<unsigned>(lengths.size());
    m_bLastKept = plan.keep;
}

}  // namespace Tools::Rar
