#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The RAR 2.0 archive format as the archive reader, its decoder and the
// project's own archive writer (tools/rar) see it: block layout, flags,
// the decoder's symbol alphabet and constant tables, the CRC and the
// multimedia predictor. The writer and the decoder share these so that both
// sides of the format are written once.
namespace Kabelwurm::IO {

// Markers: the RAR 2.0 marker block, and the seven letters "Wampel!" that
// archives of the system's own packer carry in its place.
inline constexpr unsigned char kRarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
inline constexpr unsigned char kRarWampelMarker[7] = {'W', 'a', 'm', 'p', 'e', 'l', '!'};
inline constexpr unsigned kRarMarkerSize = 7;

// Fixed parts of the headers.
inline constexpr unsigned kRarMainHeaderSize = 13;
inline constexpr unsigned kRarFileHeaderSize = 32;
inline constexpr unsigned kRarCommentHeaderSize = 13;
inline constexpr unsigned kRarMaxNameSize = 259;

// Block types.
inline constexpr uint8_t kRarBlockMain = 0x73;
inline constexpr uint8_t kRarBlockFile = 0x74;
inline constexpr uint8_t kRarBlockComment = 0x75;
inline constexpr uint8_t kRarBlockSub = 0x77;

// Main header flags.
inline constexpr uint16_t kRarMainComment = 0x0002;
inline constexpr uint16_t kRarMainSolid = 0x0008;

// Block and file header flags.
inline constexpr uint16_t kRarFileEncrypted = 0x0004;
inline constexpr uint16_t kRarFileComment = 0x0008;
inline constexpr uint16_t kRarFileSolid = 0x0010;
inline constexpr uint16_t kRarFileDictionaryMask = 0x00E0;
inline constexpr uint16_t kRarFileDictionary1M = 0x0080;
inline constexpr uint16_t kRarFileDirectory = 0x00E0;
inline constexpr uint16_t kRarFileLarge = 0x0100;
inline constexpr uint16_t kRarFileUnicode = 0x0200;
inline constexpr uint16_t kRarFileSalt = 0x0400;
inline constexpr uint16_t kRarFileExtTime = 0x1000;
inline constexpr uint16_t kRarLongBlock = 0x8000;

// Methods and unpack versions.
inline constexpr uint8_t kRarMethodStored = 0x30;
inline constexpr uint8_t kRarMethodBest = 0x35;
inline constexpr uint8_t kRarUnpackVersion = 20;
inline constexpr uint8_t kRarOldestVersion = 13;

// The decoder's window and code alphabets.
inline constexpr uint32_t kRarWindowSize = 0x100000;
inline constexpr uint32_t kRarWindowMask = kRarWindowSize - 1;
inline constexpr unsigned kRarLiteralSymbols = 298;
inline constexpr unsigned kRarDistanceSymbols = 48;
inline constexpr unsigned kRarRepeatSymbols = 28;
inline constexpr unsigned kRarLengthSymbols = 19;
inline constexpr unsigned kRarAudioSymbols = 257;
inline constexpr unsigned kRarLzTableSize = kRarLiteralSymbols + kRarDistanceSymbols + kRarRepeatSymbols;
inline constexpr unsigned kRarMaxTableSize = kRarAudioSymbols * 4;
inline constexpr unsigned kRarMaxCodeLength = 15;

// Symbols of the literal table beyond the 256 literals.
inline constexpr unsigned kRarSymbolRepeatLast = 256;
inline constexpr unsigned kRarSymbolRecentFirst = 257;
inline constexpr unsigned kRarSymbolShortFirst = 261;
inline constexpr unsigned kRarSymbolTables = 269;
inline constexpr unsigned kRarSymbolMatchFirst = 270;
// The symbol of an audio table that introduces a new table set.
inline constexpr unsigned kRarAudioSymbolTables = 256;

// Symbols of the code-length alphabet beyond the 16 length deltas.
inline constexpr unsigned kRarLengthRepeat = 16;
inline constexpr unsigned kRarLengthZeros = 17;
inline constexpr unsigned kRarLengthManyZeros = 18;

// The longest copy one symbol makes (longest length, plus the two distance
// bonuses): every symbol costs at least one bit, so a member cannot unpack to
// more than this many bytes per packed bit.
inline constexpr uint32_t kRarLongestCopy = 260;
// Fewer free bytes than this before unwritten output makes the decoder write
// its window out.
inline constexpr uint32_t kRarFlushMargin = 270;

inline constexpr uint8_t kRarLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                               24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kRarLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint32_t kRarDistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t kRarDistanceExtra[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                  7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                  15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr uint8_t kRarShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kRarShortDistanceExtra[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Copies to far distances are coded one or two bytes shorter than they are.
inline uint32_t KWRarMatchLengthBonus(uint32_t distance) {
    return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}
// Copies to a recent distance also gain a byte from distance 0x101 on.
inline uint32_t KWRarRecentLengthBonus(uint32_t distance) {
    return (distance >= 0x101 ? 1u : 0u) + KWRarMatchLengthBonus(distance);
}

// CRC-32 (polynomial 0xEDB88320) of the archive's data and header checks;
// pass the previous result to continue over several pieces.
uint32_t KWRarCrc32(const void* data, size_t size, uint32_t previous = 0);

inline uint16_t KWRarRead16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t KWRarRead32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The predictor of the multimedia mode. Up to four interleaved channels each
// predict their next byte from their last byte, their last four deltas and
// the delta last decoded on any channel, with five weights that every 32
// bytes move towards the predictor that would have erred least. Only the
// difference between prediction and byte is coded. The decoder and the
// archive writer run this same state so that they stay in step.
class CKWRarAudioState {
public:
    void Reset() { *this = CKWRarAudioState(); }

    // A new table set names the number of channels; the current channel
    // starts over when it no longer exists.
    void SetChannelCount(int count) {
        m_iChannelCount = count;
        if (m_iCurrentChannel >= count) m_iCurrentChannel = 0;
    }
    int GetChannelCount() const { return m_iChannelCount; }
    int GetCurrentChannel() const { return m_iCurrentChannel; }

    // Starts the current channel's next byte; returns its prediction (0 to 255).
    [[gnu::always_inline]] int Predict() {
        SChannel& v = m_aChannels[m_iCurrentChannel];
        ++v.uBytes;
        v.iE4 = v.iE3;
        v.iE3 = v.iE2;
        v.iE2 = v.iPrevDelta - v.iE1;
        v.iE1 = v.iPrevDelta;
        const int sum = 8 * v.iPrevByte + v.aiWeight[0] * v.iE1 + v.aiWeight[1] * v.iE2 + v.aiWeight[2] * v.iE3 +
                        v.aiWeight[3] * v.iE4 + v.aiWeight[4] * m_iSharedDelta;
        return (sum >> 3) & 0xFF;
    }

    // Finishes the byte that Predict started with its coded delta (0 to
    // 255); returns the byte and moves on to the next channel.
    [[gnu::always_inline]] unsigned char Apply(int prediction, unsigned delta) {
        SChannel& v = m_aChannels[m_iCurrentChannel];
        const int byte = prediction - static_cast<int>(delta);
        const int d = static_cast<int8_t>(static_cast<uint8_t>(delta)) * 8;
        // Written out so that the compiler adds them side by side.
        uint32_t* const e = v.auErrors;
        e[0] += static_cast<uint32_t>(std::abs(d));
        e[1] += static_cast<uint32_t>(std::abs(d - v.iE1));
        e[2] += static_cast<uint32_t>(std::abs(d + v.iE1));
        e[3] += static_cast<uint32_t>(std::abs(d - v.iE2));
        e[4] += static_cast<uint32_t>(std::abs(d + v.iE2));
        e[5] += static_cast<uint32_t>(std::abs(d - v.iE3));
        e[6] += static_cast<uint32_t>(std::abs(d + v.iE3));
        e[7] += static_cast<uint32_t>(std::abs(d - v.iE4));
        e[8] += static_cast<uint32_t>(std::abs(d + v.iE4));
        e[9] += static_cast<uint32_t>(std::abs(d - m_iSharedDelta));
        e[10] += static_cast<uint32_t>(std::abs(d + m_iSharedDelta));
        v.iPrevDelta = m_iSharedDelta = static_cast<int8_t>(static_cast<uint8_t>(byte - v.iPrevByte));
        v.iPrevByte = byte;
        if ((v.uBytes & 31) == 0) AdaptWeights(v);
        if (++m_iCurrentChannel >= m_iChannelCount) m_iCurrentChannel = 0;
        return static_cast<unsigned char>(byte & 0xFF);
    }

private:
    struct SChannel {
        int aiWeight[5] = {};
        int iE1 = 0, iE2 = 0, iE3 = 0, iE4 = 0;
        int iPrevDelta = 0;
        uint32_t auErrors[11] = {};
        uint32_t uBytes = 0;
        int iPrevByte = 0;
    };

    // Sums 2k-1 and 2k (k = 1 to 5) ask weight k to go down or up; sum 0
    // asks for no change. Weights stay within -17 to 16.
    static void AdaptWeights(SChannel& v) {
        int best = 0;
        for (int i = 1; i < 11; ++i)
            if (v.auErrors[i] < v.auErrors[best]) best = i;
        for (uint32_t& error : v.auErrors) error = 0;
        if (best == 0) return;
        int& weight = v.aiWeight[(best - 1) / 2];
        if (best % 2 == 1) {
            if (weight >= -16) --weight;
        } else if (weight < 16) {
            ++weight;
        }
    }

    SChannel m_aChannels[4];
    int m_iSharedDelta = 0;
    int m_iChannelCount = 1;
    int m_iCurrentChannel = 0;
};

}  // namespace Kabelwurm::IO
