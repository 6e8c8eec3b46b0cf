#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "IO/KWRarFormat.h"

namespace Kabelwurm::IO {

// The RAR 2.0 decoder: LZ77 over a 1 MB window with Huffman-coded literals,
// lengths and distances, and the multimedia mode in which the deltas of up to
// four interleaved channels are predicted. One object keeps the state from
// one member to the next, so that the members of a solid archive continue
// where the one before them ended; separate objects decode independently.
//
// Decoding reads only the member's packed bytes, writes only its window and
// the caller's output block, and ends after at most one symbol per packed bit
// (every symbol costs at least one bit).
class CKWRarUnpacker {
public:
    CKWRarUnpacker();

    // Forgets everything, as at the start of an extraction.
    void Reset();

    // Decodes one member of unpackedSize bytes from its packedSize packed
    // bytes. A solid member continues the state of the member decoded before
    // it; any other starts afresh. The member's bytes go to output, which
    // must hold unpackedSize bytes; with a null output the member is decoded
    // only to keep the state for the next one. False when the data are
    // damaged: they would need bits beyond packedSize, hold a table the
    // format cannot have, or do not make exactly unpackedSize bytes. After a
    // failure only a non-solid member can be decoded.
    bool Unpack(const unsigned char* packed, uint32_t packedSize, uint32_t unpackedSize, bool solid,
                unsigned char* output);

private:
    // Bits of the packed data, most significant first, taken through a
    // 64-bit buffer. Reads never leave the packed bytes: beyond them the
    // input gives zero bits, and having taken any of those marks the data as
    // damaged (checked once per symbol).
    class CBitInput {
    public:
        void Start(const unsigned char* data, uint32_t size);
        // The next 16 bits.
        unsigned Peek16() {
            if (m_uBuffered < 16) Fill();
            return static_cast<unsigned>(m_uBuffer >> 48);
        }
        // At most the 16 bits of the last Peek16.
        void Skip(unsigned count) {
            m_uBuffer <<= count;
            m_uBuffered -= count;
            m_uBitPosition += count;
        }
        unsigned Get(unsigned count) {
            const unsigned value = count ? Peek16() >> (16 - count) : 0;
            Skip(count);
            return value;
        }
        bool IsOverrun() const { return m_uBitPosition > m_uBitSize; }

        // Archives are made for a decoder that loads the packed data in
        // blocks: 8192 bytes first, then 8160 more (32 carried over) whenever
        // decoding passes a threshold at fixed points. Whether the tables
        // after a member's data are read depends on how far those blocks
        // reach, so their schedule is kept although the bytes are read in
        // place: Refill at each of those points, HasLoaded for the test.
        void Refill(uint32_t threshold);
        bool HasLoaded(uint32_t count) const { return m_uLoadedEnd >= (m_uBitPosition >> 3) + count; }

    private:
        void Fill();

        const unsigned char* m_pData = nullptr;
        uint32_t m_uSize = 0;
        uint64_t m_uBuffer = 0;
        unsigned m_uBuffered = 0;
        uint64_t m_uNextByte = 0;
        uint64_t m_uBitPosition = 0;
        uint64_t m_uBitSize = 0;
        uint64_t m_uBlockStart = 0;
        uint64_t m_uLoaded = 0;
        uint64_t m_uLoadedEnd = 0;
    };

    // A canonical Huffman code: codes are ordered by length, then by symbol.
    // Limit[k] is the first 16-bit value past the codes of length k.
    // Codes up to kQuickBits long are found with one lookup of their first
    // bits; longer ones by comparing with the limits.
    static constexpr unsigned kQuickBits = 10;
    struct SDecodeTable {
        uint32_t uSymbolCount = 0;
        uint32_t auLimit[16] = {};
        uint32_t auFirstIndex[16] = {};
        uint16_t auSymbols[kRarLiteralSymbols] = {};
        // Symbol in bits 0 to 8, code length in bits 9 to 12; length 0 when
        // the code is longer than kQuickBits.
        uint16_t auQuick[1u << kQuickBits] = {};
    };

    static void MakeDecodeTable(const uint8_t* lengths, unsigned count, SDecodeTable& table);
    static unsigned DecodeSymbol(CBitInput& input, const SDecodeTable& table);
    static unsigned DecodeLongSymbol(CBitInput& input, const SDecodeTable& table, unsigned bits);

    void StartMember();
    bool ReadTables();
    bool DecodeLz();
    bool DecodeAudio();
    bool Flush();

    struct SFree {
        void operator()(unsigned char* p) const noexcept { std::free(p); }
    };
    // Allocated zeroed, which costs no more than the pages decoding touches.
    std::unique_ptr<unsigned char, SFree> m_pWindow;
    // The window holds zeros from here to its end: starting a member clears
    // only what was written since the last start.
    uint32_t m_uDirtyEnd = 0;
    uint64_t m_uProduced = 0;
    uint32_t m_uOutPosition = 0;
    uint32_t m_uFlushPosition = 0;
    // Bytes still to make, minus one.
    int64_t m_iRemaining = 0;

    unsigned char* m_pOutput = nullptr;
    uint32_t m_uOutputSize = 0;
    uint32_t m_uWritten = 0;

    CBitInput m_CInput;

    uint32_t m_auRecentDistances[4] = {};
    uint32_t m_uRecentCount = 0;
    uint32_t m_uPrevDistance = 0;
    uint32_t m_uPrevLength = 0;

    SDecodeTable m_CLiteralTable;
    SDecodeTable m_CDistanceTable;
    SDecodeTable m_CRepeatTable;
    SDecodeTable m_CLengthTable;
    SDecodeTable m_aCAudioTables[4];
    uint8_t m_aucOldTable[kRarMaxTableSize] = {};

    bool m_bAudio = false;
    CKWRarAudioState m_CAudio;
};

}  // namespace Kabelwurm::IO
