/*
 * Decodes RAR 2.0 packed data through a 1 MB sliding window and copies the bytes out to the
 * caller's buffer. Unpack starts the bit reader over a member's packed bytes and reads code tables
 * unless the member is solid. It then runs DecodeLz or DecodeAudio, switching whenever new tables
 * change the mode, until the remaining count goes negative. Flush copies the window bytes between
 * m_uFlushPosition and m_uOutPosition whenever writing nears the unflushed bytes, and once at the
 * end. Tables, recent distances, the predictor and the window persist between calls so that a
 * solid member continues the one before. Reset clears all of it; StartMember clears everything
 * except the tables and the mode.
 */
#include "IO/KWRarUnpack.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Kabelwurm::IO {
namespace {

// The loading schedule of the packed data (see CBitInput::Refill): the
// thresholds, as bytes consumed within the current block, and the sizes.
constexpr uint32_t kRefillBeforeSymbol = 8162;
constexpr uint32_t kRefillBeforeTables = 8167;
constexpr uint32_t kRefillBeforeLength = 8187;
constexpr uint32_t kFirstLoad = 8192;
constexpr uint32_t kLoadStep = 8160;
// The first load is 8192 bytes. Each later step moves the block start on by 8160 and loads up to
// 8160 more, with 32 bytes carried over, so 8160 + 32 = 8192 bytes of a block stay loaded.
constexpr uint32_t kCarriedBytes = 32;

// The tables that a solid member's data may end with are read only when at
// least this many loaded bytes follow the last symbol.
constexpr uint32_t kTrailingTablesMinimum = 5;

// Copies length bytes from distance back, byte after byte as the format
// defines it (a copy may overlap the bytes it makes), wrapping at the end of
// the window. Returns the position after the copy.
uint32_t CopyMatch(unsigned char* window, uint32_t target, uint32_t length, uint32_t distance) {
    const uint32_t source = (target - distance) & kRarWindowMask;
    // A range that crosses the window end is copied byte by byte with wrapping. Example: target
    // 0xFFFFE with length 4 writes 0xFFFFE, 0xFFFFF, 0 and 1.
    if (target + length > kRarWindowSize || source + length > kRarWindowSize) {
        for (uint32_t i = 0; i < length; ++i)
            window[(target + i) & kRarWindowMask] = window[(source + i) & kRarWindowMask];
    } else if (source >= target || target - source >= length) {
        // The source is ahead of the target or apart from it: reading never
        // sees a byte this copy wrote.
        std::memmove(window + target, window + source, length);
    } else if (distance == 1) {
        // Distance 1 repeats the byte before the target, so the whole copy is that one byte.
        std::memset(window + target, window[source], length);
    } else {
        // Overlapping forward copy at distance 2 or more: each byte may read one this copy just
        // wrote, so distance 2 repeats a two-byte pattern. memmove would read the bytes from
        // before the copy instead.
        for (uint32_t i = 0; i < length; ++i) window[target + i] = window[source + i];
    }
    return (target + length) & kRarWindowMask;
}

}  // namespace

void CKWRarUnpacker::CBitInput::Start(const unsigned char* data, uint32_t size) {
    m_pData = data;
    m_uSize = size;
    m_uBuffer = 0;
    m_uBuffered = 0;
    m_uNextByte = 0;
    m_uBitPosition = 0;
    // Kept 64-bit because 0x20000000 bytes are 2^32 bits, which a 32-bit count cannot hold.
    m_uBitSize = static_cast<uint64_t>(size) * 8;
    m_uBlockStart = 0;
    m_uLoaded = std::min(size, kFirstLoad);
    m_uLoadedEnd = m_uLoaded;
}

// Tops the buffer up to at least 57 bits: whole bytes, zeros past the end.
void CKWRarUnpacker::CBitInput::Fill() {
    if (m_uNextByte + 8 <= m_uSize) {
        uint64_t bytes;
        std::memcpy(&bytes, m_pData + m_uNextByte, sizeof bytes);
        // The eight bytes are placed below the m_uBuffered bits already held, the first byte
        // highest, and only whole bytes that fit within 63 bits are counted. Example: with 10 bits
        // buffered, (63 - 10) >> 3 = 6 bytes are taken, leaving 58 bits.
        m_uBuffer |= __builtin_bswap64(bytes) >> m_uBuffered;
        const unsigned taken = (63 - m_uBuffered) >> 3;
        m_uNextByte += taken;
        m_uBuffered += 8 * taken;
        return;
    }
    // Near the end of the data the bytes are added one at a time, with zeros past the end, until
    // more than 56 bits are held.
    for (; m_uBuffered <= 56; m_uBuffered += 8, ++m_uNextByte) {
        const uint64_t byte = m_uNextByte < m_uSize ? m_pData[m_uNextByte] : 0;
        m_uBuffer |= byte << (56 - m_uBuffered);
    }
}

void CKWRarUnpacker::CBitInput::Refill(uint32_t threshold) {
    const uint64_t position = m_uBitPosition >> 3;
    // Moves the block on only after more than threshold bytes of the current block have been
    // consumed. The call sites pass 8162, 8167 or 8187, all below the 8192 bytes a block has
    // loaded.
    if (position - m_uBlockStart <= threshold) return;
    m_uBlockStart += kLoadStep;
    const uint64_t count = std::min<uint64_t>(kLoadStep, m_uSize - m_uLoaded);
    m_uLoaded += count;
    // Once nothing is left to load, the loaded end becomes the current byte position instead of
    // moving on.
    m_uLoadedEnd = count ? m_uBlockStart + kCarriedBytes + count : position;
}

CKWRarUnpacker::CKWRarUnpacker() : m_pWindow(static_cast<unsigned char*>(std::calloc(kRarWindowSize, 1))) {
    // calloc gives a zeroed window. The failure is thrown as std::bad_alloc, which the archive's
    // Decode turns into kOutOfMemory.
    if (!m_pWindow) throw std::bad_alloc();
    Reset();
}

// A fresh start: besides everything StartMember clears, the code tables and the audio mode go back
// to their empty state.
void CKWRarUnpacker::Reset() {
    StartMember();
    m_CLiteralTable = {};
    m_CDistanceTable = {};
    m_CRepeatTable = {};
    m_CLengthTable = {};
    for (SDecodeTable& table : m_aCAudioTables) table = {};
    m_bAudio = false;
}

void CKWRarUnpacker::StartMember() {
    m_CAudio.Reset();
    std::fill(std::begin(m_auRecentDistances), std::end(m_auRecentDistances), 0u);
    std::fill(std::begin(m_aucOldTable), std::end(m_aucOldTable), uint8_t{0});
    m_uRecentCount = 0;
    m_uPrevDistance = 0;
    m_uPrevLength = 0;
    m_uOutPosition = 0;
    m_uFlushPosition = 0;
    // Only the first m_uDirtyEnd bytes can hold output. After a 100-byte member just those 100 are
    // zeroed; after a wrap, the whole window.
    std::memset(m_pWindow.get(), 0, m_uDirtyEnd);
    m_uDirtyEnd = 0;
    m_uProduced = 0;
}

// Builds a canonical code from code lengths, where length 0 means unused. auLimit[k] is the first
// left-justified 16-bit value past the codes of length k, clamped to 0xFFFF, and auFirstIndex[k]
// is where those symbols begin in auSymbols. Example: lengths 1, 2, 2 give limits 0x8000 and
// 0xFFFF. Values below 0x8000 decode to symbol 0, 0x8000 to 0xBFFF to symbol 1, and 0xC000 up to
// symbol 2.
void CKWRarUnpacker::MakeDecodeTable(const uint8_t* lengths, unsigned count, SDecodeTable& table) {
    uint32_t lengthCount[16] = {};
    for (unsigned i = 0; i < count; ++i) ++lengthCount[lengths[i] & 0xF];
    lengthCount[0] = 0;

    uint32_t nextIndex[16] = {};
    uint32_t codes = 0;
    table.auLimit[0] = 0;
    table.auFirstIndex[0] = 0;
    for (unsigned k = 1; k < 16; ++k) {
        codes = 2 * (codes + lengthCount[k]);
        table.auLimit[k] = std::min<uint32_t>(codes << (15 - k), 0xFFFF);
        table.auFirstIndex[k] = table.auFirstIndex[k - 1] + lengthCount[k - 1];
        nextIndex[k] = table.auFirstIndex[k];
    }
    for (unsigned i = 0; i < count; ++i)
        if (lengths[i] != 0) table.auSymbols[nextIndex[lengths[i] & 0xF]++] = static_cast<uint16_t>(i);
    table.uSymbolCount = count;

    // The first kQuickBits bits decide every code up to that length, because
    // the limits of those lengths are multiples of 2^(16 - length).
    for (uint32_t prefix = 0; prefix < (1u << kQuickBits); ++prefix) {
        const uint32_t bits = prefix << (16 - kQuickBits);
        unsigned k = 1;
        while (k < 15 && bits >= table.auLimit[k]) ++k;
        // Codes longer than kQuickBits: an entry of 0 has no length part, which sends DecodeSymbol
        // to DecodeLongSymbol.
        if (k > kQuickBits) {
            table.auQuick[prefix] = 0;
            continue;
        }
        const uint32_t index = table.auFirstIndex[k] + ((bits - table.auLimit[k - 1]) >> (16 - k));
        // The symbol takes the low 9 bits and the code length the bits above them. An index past
        // the symbols falls back to slot 0 instead of reading beyond them.
        table.auQuick[prefix] = static_cast<uint16_t>(table.auSymbols[index < count ? index : 0] | k << 9);
    }
}

inline unsigned CKWRarUnpacker::DecodeSymbol(CBitInput& input, const SDecodeTable& table) {
    const unsigned bits = input.Peek16();
    const unsigned quick = table.auQuick[bits >> (16 - kQuickBits)];
    if (quick >> 9) {
        input.Skip(quick >> 9);
        return quick & 0x1FF;
    }
    // Bit 0 never belongs to a code of at most 15 bits. Clearing it keeps the value below a limit
    // clamped to 0xFFFF.
    return DecodeLongSymbol(input, table, bits & 0xFFFE);
}

unsigned CKWRarUnpacker::DecodeLongSymbol(CBitInput& input, const SDecodeTable& table, unsigned bits) {
    // Lengths up to kQuickBits were already ruled out by the quick table, so the search starts
    // above them.
    unsigned k = kQuickBits + 1;
    while (k < 15 && bits >= table.auLimit[k]) ++k;
    input.Skip(k);
    const uint32_t index = table.auFirstIndex[k] + ((bits - table.auLimit[k - 1]) >> (16 - k));
    return table.auSymbols[index < table.uSymbolCount ? index : 0];
}

bool CKWRarUnpacker::Unpack(const unsigned char* packed, uint32_t packedSize, uint32_t unpackedSize, bool solid,
                            unsigned char* output) {
    m_CInput.Start(packed, packedSize);
    m_pOutput = output;
    m_uOutputSize = unpackedSize;
    m_uWritten = 0;
    if (!solid) {
        StartMember();
        if (!ReadTables()) return false;
    }
    // Until the member is complete, any part of the window may have been written.
    m_uDirtyEnd = kRarWindowSize;
    // Counting from size - 1 keeps the loops running while a byte is left, and an empty member
    // decodes nothing. A copy may drive the count below -1.
    m_iRemaining = static_cast<int64_t>(unpackedSize) - 1;
    while (m_iRemaining >= 0)
        if (!(m_bAudio ? DecodeAudio() : DecodeLz())) return false;

    // A solid archive may store the tables of the next member after this
    // member's last symbol.
    if (m_CInput.HasLoaded(kTrailingTablesMinimum)) {
        // The symbol is consumed either way; only the table-set symbol leads to ReadTables, which
        // gives the next solid member its tables.
        const bool tables =
            m_bAudio ? DecodeSymbol(m_CInput, m_aCAudioTables[m_CAudio.GetCurrentChannel()]) == kRarAudioSymbolTables
                     : DecodeSymbol(m_CInput, m_CLiteralTable) == kRarSymbolTables;
        if (tables && !ReadTables()) return false;
    }
    // A copy that ran past the declared size leaves more window bytes than the output has room
    // for, so Flush fails.
    if (m_CInput.IsOverrun() || !Flush() || m_uWritten != unpackedSize) return false;
    // Output fills the window from its start until it wraps.
    m_uProduced += unpackedSize;
    // Example: after members of 300000 and 900000 bytes, m_uProduced is 1200000, past the
    // 1048576-byte window, so the whole window counts as dirty.
    m_uDirtyEnd = static_cast<uint32_t>(std::min<uint64_t>(m_uProduced, kRarWindowSize));
    return true;
}

// Bit 15 of the header selects audio mode, and bit 14 keeps the previous lengths as the base for
// deltas (clear, they count from zero). In audio mode bits 12 and 13 give the channels minus one:
// 2 means three channels and 3 * 257 = 771 lengths, against 298 + 48 + 28 = 374 otherwise.
bool CKWRarUnpacker::ReadTables() {
    CBitInput& input = m_CInput;
    input.Refill(kRefillBeforeTables);
    const unsigned header = input.Peek16();
    m_bAudio = (header & 0x8000) != 0;
    if (!(header & 0x4000)) std::fill(std::begin(m_aucOldTable), std::end(m_aucOldTable), uint8_t{0});
    input.Skip(2);

    unsigned tableSize = kRarLzTableSize;
    if (m_bAudio) {
        m_CAudio.SetChannelCount(static_cast<int>((header >> 12) & 3) + 1);
        input.Skip(2);
        tableSize = kRarAudioSymbols * static_cast<unsigned>(m_CAudio.GetChannelCount());
    }

    uint8_t lengthLengths[kRarLengthSymbols];
    // Nineteen 4-bit lengths define the code that carries the table's own lengths.
    for (uint8_t& length : lengthLengths) length = static_cast<uint8_t>(input.Get(4));
    MakeDecodeTable(lengthLengths, kRarLengthSymbols, m_CLengthTable);

    uint8_t table[kRarMaxTableSize] = {};
    for (unsigned i = 0; i < tableSize;) {
        input.Refill(kRefillBeforeLength);
        if (input.IsOverrun()) return false;
        const unsigned symbol = DecodeSymbol(input, m_CLengthTable);
        if (symbol < kRarLengthRepeat) {
            // Adds to the old length modulo 16: an old 14 plus a delta of 5 gives 3.
            table[i] = (symbol + m_aucOldTable[i]) & 0xF;
            ++i;
        } else if (symbol == kRarLengthRepeat) {
            // Nothing precedes the first entry to repeat.
            if (i == 0) return false;
            // Repeats the previous length 3 to 6 times, stopping at the end of the table.
            for (unsigned n = input.Get(2) + 3; n > 0 && i < tableSize; --n, ++i) table[i] = table[i - 1];
        } else {
            // Symbol 17 gives 3 to 10 zeros, symbol 18 gives 11 to 138.
            const unsigned zeros = symbol == kRarLengthZeros ? input.Get(3) + 3 : input.Get(7) + 11;
            for (unsigned n = zeros; n > 0 && i < tableSize; --n) table[i++] = 0;
        }
    }
    if (input.IsOverrun()) return false;

    if (m_bAudio) {
        for (int channel = 0; channel < m_CAudio.GetChannelCount(); ++channel)
            MakeDecodeTable(table + kRarAudioSymbols * channel, kRarAudioSymbols, m_aCAudioTables[channel]);
    } else {
        MakeDecodeTable(table, kRarLiteralSymbols, m_CLiteralTable);
        MakeDecodeTable(table + kRarLiteralSymbols, kRarDistanceSymbols, m_CDistanceTable);
        MakeDecodeTable(table + kRarLiteralSymbols + kRarDistanceSymbols, kRarRepeatSymbols, m_CRepeatTable);
    }
    // Only the entries just read replace the old ones: the others keep the
    // lengths of the last set that had them, or zero after a cleared set.
    std::copy(table, table + tableSize, m_aucOldTable);
    return true;
}

// The loops below keep the input, the window position, the count and the
// predictors in locals: stores into the window may alias any member, which
// would make the compiler reload them for every byte.
bool CKWRarUnpacker::DecodeLz() {
    CBitInput input = m_CInput;
    unsigned char* const window = m_pWindow.get();
    uint32_t position = m_uOutPosition;
    int64_t remaining = m_iRemaining;
    // Writes the locals back; Flush and ReadTables work on the members, so this must run before
    // either is called.
    const auto save = [&] {
        m_CInput = input;
        m_uOutPosition = position;
        m_iRemaining = remaining;
    };
    // Stores the distance in the ring of the four most recent, and remembers length and distance
    // for the repeat-last symbol.
    const auto copy = [&](uint32_t length, uint32_t distance) {
        m_auRecentDistances[m_uRecentCount++ & 3] = distance;
        m_uPrevDistance = distance;
        m_uPrevLength = length;
        remaining -= length;
        position = CopyMatch(window, position, length, distance);
    };

    while (remaining >= 0) {
        input.Refill(kRefillBeforeSymbol);
        // Flushes when fewer than 270 bytes lie between the write position and the unflushed
        // start, so the longest copy of 260 bytes cannot overwrite bytes not yet copied out. Equal
        // positions mean nothing is pending.
        if (((m_uFlushPosition - position) & kRarWindowMask) < kRarFlushMargin && position != m_uFlushPosition) {
            save();
            if (!Flush()) return false;
        }
        const unsigned symbol = DecodeSymbol(input, m_CLiteralTable);
        if (symbol < 256) {
            window[position] = static_cast<unsigned char>(symbol);
            position = (position + 1) & kRarWindowMask;
            --remaining;
        } else if (symbol >= kRarSymbolMatchFirst) {
            const unsigned slot = symbol - kRarSymbolMatchFirst;
            // Example: slot 8 gives 8 + 3 plus one extra bit, so 11 or 12.
            uint32_t length = kRarLengthBase[slot] + 3 + input.Get(kRarLengthExtra[slot]);
            const unsigned distanceSlot = DecodeSymbol(input, m_CDistanceTable);
            // Example: distance slot 4 gives 4 + 1 plus one extra bit, so 5 or 6.
            const uint32_t distance =
                kRarDistanceBase[distanceSlot] + 1 + input.Get(kRarDistanceExtra[distanceSlot]);
            length += KWRarMatchLengthBonus(distance);
            copy(length, distance);
        } else if (symbol == kRarSymbolRepeatLast) {
            copy(m_uPrevLength, m_uPrevDistance);
        } else if (symbol < kRarSymbolShortFirst) {
            // Symbols 257 to 260 pick the first to fourth most recent distance; 257 reads the one
            // stored last.
            const uint32_t distance = m_auRecentDistances[(m_uRecentCount - (symbol - kRarSymbolRepeatLast)) & 3];
            const unsigned slot = DecodeSymbol(input, m_CRepeatTable);
            const uint32_t length =
                kRarLengthBase[slot] + 2 + input.Get(kRarLengthExtra[slot]) + KWRarRecentLengthBonus(distance);
            copy(length, distance);
        } else if (symbol < kRarSymbolTables) {
            const unsigned slot = symbol - kRarSymbolShortFirst;
            // Two-byte copies at short distances: slot 0 gives 1 to 4, slot 7 gives 193 to 256.
            copy(2, kRarShortDistanceBase[slot] + 1 + input.Get(kRarShortDistanceExtra[slot]));
        } else {
            save();
            if (!ReadTables()) return false;
            // After a switch to audio mode Unpack's loop continues with DecodeAudio. Otherwise the
            // input is taken back, because ReadTables advanced m_CInput.
            if (m_bAudio) return true;
            input = m_CInput;
        }
        if (input.IsOverrun()) return false;
    }
    save();
    return true;
}

bool CKWRarUnpacker::DecodeAudio() {
    CBitInput input = m_CInput;
    // The predictor is copied into a local as well and written back by save.
    CKWRarAudioState audio = m_CAudio;
    unsigned char* const window = m_pWindow.get();
    uint32_t position = m_uOutPosition;
    int64_t remaining = m_iRemaining;
    const auto save = [&] {
        m_CInput = input;
        m_CAudio = audio;
        m_uOutPosition = position;
        m_iRemaining = remaining;
    };

    while (remaining >= 0) {
        input.Refill(kRefillBeforeSymbol);
        if (((m_uFlushPosition - position) & kRarWindowMask) < kRarFlushMargin && position != m_uFlushPosition) {
            save();
            if (!Flush()) return false;
        }
        const unsigned symbol = DecodeSymbol(input, m_aCAudioTables[audio.GetCurrentChannel()]);
        if (symbol == kRarAudioSymbolTables) {
            save();
            if (!ReadTables()) return false;
            if (!m_bAudio) return true;
            input = m_CInput;
            audio = m_CAudio;
        } else {
            // Predict must run before Apply for each byte; Apply then moves on to the next
            // channel.
            window[position] = audio.Apply(audio.Predict(), symbol);
            position = (position + 1) & kRarWindowMask;
            --remaining;
        }
        if (input.IsOverrun()) return false;
    }
    save();
    return true;
}

// Copies the pending bytes in two pieces when they wrap. Example: flush position 0xFFF00 and out
// position 0x100 give 0x200 bytes, 0x100 from the end of the window and 0x100 from its start.
bool CKWRarUnpacker::Flush() {
    const uint32_t count = (m_uOutPosition - m_uFlushPosition) & kRarWindowMask;
    // More pending bytes than output space means the member decoded past its declared size.
    if (count > m_uOutputSize - m_uWritten) return false;
    if (m_pOutput) {
        unsigned char* const target = m_pOutput + m_uWritten;
        const uint32_t tail = std::min(count, kRarWindowSize - m_uFlushPosition);
        std::memcpy(target, m_pWindow.get() + m_uFlushPosition, tail);
        std::memcpy(target + tail, m_pWindow.get(), count - tail);
    }
    m_uWritten += count;
    m_uFlushPosition = m_uOutPosition;
    return true;
}

}  // namespace Kabelwurm::IO
