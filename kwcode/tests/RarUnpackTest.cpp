#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "IO/KWRarFormat.h"
#include "IO/KWRarUnpack.h"
#include "rar/CRarBitWriter.h"
#include "rar/CRarTableCoder.h"
#include "rar/RarHuffman.h"

using namespace Kabelwurm::IO;
using namespace Tools::Rar;

namespace {

// Writes a packed stream symbol by symbol, with tables of the test's
// choosing, and collects the bytes the decoder must make of it.
class CStreamBuilder {
public:
    void LzTables(const std::vector<uint8_t>& lengths, std::optional<bool> keepOld = std::nullopt) {
        m_CTables.Write(m_CBits, lengths, 0, keepOld);
        AssumeLzTables(lengths);
    }
    // Codes with the given LZ tables from here on, as a decoder that
    // already holds them would read them.
    void AssumeLzTables(const std::vector<uint8_t>& lengths) {
        SetCodes(lengths, {kRarLiteralSymbols, kRarDistanceSymbols, kRarRepeatSymbols});
        m_bAudio = false;
    }
    void AudioTables(int channels, const std::vector<uint8_t>& lengths, std::optional<bool> keepOld = std::nullopt) {
        m_CTables.Write(m_CBits, lengths, channels, keepOld);
        SetCodes(lengths, std::vector<unsigned>(channels, kRarAudioSymbols));
        m_CAudio.SetChannelCount(channels);
        m_bAudio = true;
    }
    // Symbol index into the tables in force, one after the other.
    void Symbol(unsigned index) { m_CBits.Write(m_vCodes.at(index), m_vLengths.at(index)); }
    void Bits(uint32_t value, unsigned count) { m_CBits.Write(value, count); }
    void TableCode() {
        Symbol(m_bAudio ? kRarAudioSymbols * m_CAudio.GetCurrentChannel() + kRarAudioSymbolTables : kRarSymbolTables);
    }
    void Literal(uint8_t byte) {
        Symbol(byte);
        m_vExpected.push_back(byte);
    }
    void AudioByte(uint8_t byte) {
        const int channel = m_CAudio.GetCurrentChannel();
        const int prediction = m_CAudio.Predict();
        const auto delta = static_cast<uint8_t>(prediction - byte);
        m_CAudio.Apply(prediction, delta);
        Symbol(kRarAudioSymbols * channel + delta);
        m_vExpected.push_back(byte);
    }
    // What a copy makes, byte after byte.
    void ExpectCopy(uint32_t length, uint32_t distance) {
        for (uint32_t i = 0; i < length; ++i) m_vExpected.push_back(m_vExpected[m_vExpected.size() - distance]);
    }
    uint64_t GetBitCount() const { return m_CBits.GetBitCount(); }

    // The member's packed bytes; the tables stay in force for a solid member after it.
    std::vector<uint8_t> TakeMember() {
        std::vector<uint8_t> bytes = m_CBits.TakeBytes();
        m_CBits = CRarBitWriter();
        return bytes;
    }
    std::vector<uint8_t> TakeExpected() { return std::exchange(m_vExpected, {}); }

private:
    void SetCodes(const std::vector<uint8_t>& lengths, const std::vector<unsigned>& sizes) {
        m_vLengths = lengths;
        m_vCodes.clear();
        size_t offset = 0;
        for (unsigned size : sizes) {
            const std::vector<uint32_t> codes =
                RarCanonicalCodes(std::vector<uint8_t>(lengths.begin() + offset, lengths.begin() + offset + size));
            m_vCodes.insert(m_vCodes.end(), codes.begin(), codes.end());
            offset += size;
        }
    }

    CRarBitWriter m_CBits;
    CRarTableCoder m_CTables;
    CKWRarAudioState m_CAudio;
    bool m_bAudio = false;
    std::vector<uint8_t> m_vLengths;
    std::vector<uint32_t> m_vCodes;
    std::vector<uint8_t> m_vExpected;
};

// LZ tables with a code for every symbol: literals and lengths of 9 bits,
// the other symbols of 5, distance slots of 6 and repeat slots of 5.
std::vector<uint8_t> FullLzLengths() {
    std::vector<uint8_t> lengths(kRarLzTableSize, 0);
    for (unsigned s = 0; s < kRarLiteralSymbols; ++s) lengths[s] = s >= 256 && s < kRarSymbolMatchFirst ? 5 : 9;
    for (unsigned s = 0; s < kRarDistanceSymbols; ++s) lengths[kRarLiteralSymbols + s] = 6;
    for (unsigned s = 0; s < kRarRepeatSymbols; ++s) lengths[kRarLiteralSymbols + kRarDistanceSymbols + s] = 5;
    return lengths;
}

// LZ tables that code only the given literals (and the table symbol).
std::vector<uint8_t> LiteralLengths(std::initializer_list<std::pair<uint8_t, uint8_t>> literals, uint8_t tableCode) {
    std::vector<uint8_t> lengths(kRarLzTableSize, 0);
    for (const auto& [literal, length] : literals) lengths[literal] = length;
    lengths[kRarSymbolTables] = tableCode;
    return lengths;
}

// Audio tables: every delta 9 bits, the table symbol 1 bit in channel 0;
// the other channels give the table symbol 2 bits and their deltas 9 or 10,
// so that a byte decoded with the wrong channel's table goes astray.
std::vector<uint8_t> AudioLengths(int channels) {
    std::vector<uint8_t> lengths;
    for (int c = 0; c < channels; ++c) {
        std::vector<uint8_t> table(kRarAudioSymbols, 9);
        table[kRarAudioSymbolTables] = 1;
        if (c > 0) {
            table[kRarAudioSymbolTables] = 2;
            for (unsigned s = 0; s < 128; ++s) table[s] = 10;
        }
        lengths.insert(lengths.end(), table.begin(), table.end());
    }
    return lengths;
}

// A long match: length slot, its extra bits, distance slot, its extra bits.
void LongMatch(CStreamBuilder& b, unsigned lengthSlot, uint32_t lengthExtra, unsigned distanceSlot,
               uint32_t distanceExtra) {
    b.Symbol(kRarSymbolMatchFirst + lengthSlot);
    b.Bits(lengthExtra, kRarLengthExtra[lengthSlot]);
    b.Symbol(kRarLiteralSymbols + distanceSlot);
    b.Bits(distanceExtra, kRarDistanceExtra[distanceSlot]);
}

// A copy from the nth most recent distance with a repeat-length slot.
void RecentMatch(CStreamBuilder& b, unsigned nth, unsigned lengthSlot, uint32_t lengthExtra) {
    b.Symbol(kRarSymbolRepeatLast + nth);
    b.Symbol(kRarLiteralSymbols + kRarDistanceSymbols + lengthSlot);
    b.Bits(lengthExtra, kRarLengthExtra[lengthSlot]);
}

std::vector<uint8_t> Unpack(CKWRarUnpacker& unpacker, const std::vector<uint8_t>& packed, uint32_t size, bool solid,
                            bool* ok = nullptr) {
    std::vector<uint8_t> output(size);
    const bool result = unpacker.Unpack(packed.data(), static_cast<uint32_t>(packed.size()), size, solid, output.data());
    if (ok) *ok = result;
    return result ? output : std::vector<uint8_t>{};
}

}  // namespace

TEST(RarUnpack, CopiesFollowTheirCodes) {
    CStreamBuilder b;
    b.LzTables(FullLzLengths());
    for (uint8_t c : {'a', 'b', 'c'}) b.Literal(c);
    LongMatch(b, 2, 0, 2, 0);  // length 2 + 3, distance 2 + 1
    b.ExpectCopy(5, 3);
    b.Symbol(kRarSymbolRepeatLast);  // the same copy again, and distance 3 once more in the history
    b.ExpectCopy(5, 3);
    b.Literal('z');
    LongMatch(b, 7, 0, 0, 0);  // length 7 + 3 from distance 1: a run of the last byte
    b.ExpectCopy(10, 1);
    b.Symbol(kRarSymbolShortFirst);  // distance 0 + 1 + extra 2 bits, length 2
    b.Bits(1, 2);
    b.ExpectCopy(2, 2);
    RecentMatch(b, 2, 1, 0);  // second most recent distance (1), length 1 + 2
    b.ExpectCopy(3, 1);
    RecentMatch(b, 4, 8, 1);  // fourth most recent (3, pushed by the repeat), length 8 + 1 + 2
    b.ExpectCopy(11, 3);
    // Far distances make copies longer: 0x2000 adds one byte to a long
    // match, and two to a copy from the recent distances (from 0x101 on).
    for (int i = 0; i < 0x2000; ++i) b.Literal(static_cast<uint8_t>(i * 7 + i / 256));
    LongMatch(b, 0, 0, 25, 2047);  // distance 6144 + 1 + 2047 = 0x2000, length 3 + 1
    b.ExpectCopy(4, 0x2000);
    RecentMatch(b, 1, 0, 0);  // length 2 + 2
    b.ExpectCopy(4, 0x2000);
    const std::vector<uint8_t> expected = b.TakeExpected();

    CKWRarUnpacker unpacker;
    EXPECT_EQ(Unpack(unpacker, b.TakeMember(), static_cast<uint32_t>(expected.size()), false), expected);
}

TEST(RarUnpack, AudioChannelsTakeTurnsWithTheirOwnTables) {
    CStreamBuilder b;
    b.AudioTables(4, AudioLengths(4));
    for (int i = 0; i < 400; ++i) b.AudioByte(static_cast<uint8_t>(128 + 100 * ((i / 4) % 7) / 7 + (i % 4) * 9));
    const std::vector<uint8_t> expected = b.TakeExpected();
    CKWRarUnpacker unpacker;
    EXPECT_EQ(Unpack(unpacker, b.TakeMember(), static_cast<uint32_t>(expected.size()), false), expected);
}

// A set that clears the old lengths, followed by a larger set coded against
// them: the entries beyond the cleared set's size count as zero, not as the
// lengths of a set before it.
TEST(RarUnpack, OldLengthsAreOnlyThoseOfTheSetsRead) {
    CStreamBuilder b;
    b.AudioTables(4, AudioLengths(4));
    for (int i = 0; i < 40; ++i) b.AudioByte(static_cast<uint8_t>(i * 3));
    b.TableCode();
    b.LzTables(FullLzLengths(), false);
    for (uint8_t c : {'l', 'z'}) b.Literal(c);
    b.TableCode();
    b.AudioTables(4, AudioLengths(4), true);
    for (int i = 0; i < 40; ++i) b.AudioByte(static_cast<uint8_t>(200 - i));
    const std::vector<uint8_t> expected = b.TakeExpected();
    CKWRarUnpacker unpacker;
    EXPECT_EQ(Unpack(unpacker, b.TakeMember(), static_cast<uint32_t>(expected.size()), false), expected);
}

// A solid archive may end a member's data with the tables of the next
// member. They are read when the packed data were loaded far enough, as
// the buffered input of old loaded them: 8192 bytes first, then 8160 more
// whenever a symbol started beyond byte 8162 of the block.
TEST(RarUnpack, TablesAfterAMembersDataServeTheNextMember) {
    const auto first = LiteralLengths({{'a', 2}, {'b', 2}}, 1);
    const auto second = LiteralLengths({{'a', 1}, {'b', 2}}, 2);
    const struct {
        const char* what;
        uint64_t literalBits;  // bits of literals before the tables
        bool tablesRead;
    } cases[] = {
        {"short member", 800, true},
        {"the load after byte 8162 found nothing more", 8170 * 8, false},
        {"the load after byte 8162 found the tables", 8240 * 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CStreamBuilder b;
        b.LzTables(first);
        for (int i = 0; b.GetBitCount() < c.literalBits; ++i) b.Literal(i % 3 ? 'a' : 'b');
        b.TableCode();
        b.LzTables(second, false);
        const std::vector<uint8_t> firstExpected = b.TakeExpected();
        const std::vector<uint8_t> firstPacked = b.TakeMember();
        if (!c.tablesRead) {
            ASSERT_LE(firstPacked.size(), 8192u);  // the first load held all of it
            b.AssumeLzTables(first);
        }
        for (uint8_t literal : {'b', 'a', 'a', 'b'}) b.Literal(literal);
        const std::vector<uint8_t> secondExpected = b.TakeExpected();

        CKWRarUnpacker unpacker;
        EXPECT_EQ(Unpack(unpacker, firstPacked, static_cast<uint32_t>(firstExpected.size()), false), firstExpected);
        EXPECT_EQ(Unpack(unpacker, b.TakeMember(), 4, true), secondExpected);
    }
}

TEST(RarUnpack, DamagedStreamsFail) {
    const auto literals = [](CStreamBuilder& b) {
        b.LzTables(FullLzLengths());
        for (int i = 0; i < 100; ++i) b.Literal(static_cast<uint8_t>(i));
    };
    const struct {
        const char* what;
        std::function<std::vector<uint8_t>(CStreamBuilder&)> build;
        uint32_t unpackedSize;
    } cases[] = {
        {"no data", [](CStreamBuilder&) { return std::vector<uint8_t>{}; }, 10},
        {"data cut short",
         [&](CStreamBuilder& b) {
             literals(b);
             std::vector<uint8_t> packed = b.TakeMember();
             packed.resize(packed.size() / 2);
             return packed;
         },
         100},
        {"more bytes asked than coded",
         [&](CStreamBuilder& b) {
             literals(b);
             return b.TakeMember();
         },
         140},
        {"a copy past the member's end",
         [&](CStreamBuilder& b) {
             literals(b);
             LongMatch(b, 7, 0, 0, 0);  // 10 bytes where 5 remain
             return b.TakeMember();
         },
         105},
        {"a repeated length before any length",
         [](CStreamBuilder& b) {
             b.Bits(0, 2);
             for (unsigned i = 0; i < kRarLengthSymbols; ++i) b.Bits(i == kRarLengthRepeat ? 1 : 0, 4);
             b.Bits(0, 24);
             return b.TakeMember();
         },
         10},
    };
    CKWRarUnpacker unpacker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CStreamBuilder b;
        bool ok = true;
        Unpack(unpacker, c.build(b), c.unpackedSize, false, &ok);
        EXPECT_FALSE(ok);
        // The next member that is not solid decodes as ever.
        CStreamBuilder good;
        literals(good);
        const std::vector<uint8_t> expected = good.TakeExpected();
        EXPECT_EQ(Unpack(unpacker, good.TakeMember(), 100, false), expected);
    }
}

// A table set with fewer channels than the one before starts over at
// channel 0 when the channel due no longer exists; with as many or more
// channels the turn stays where it was.
TEST(RarUnpack, FewerAudioChannelsStartOverAtTheFirst) {
    const struct {
        int before;
        int bytes;  // decoded with the first set
        int after;
        int channelDue;
    } cases[] = {
        {4, 3, 2, 0}, {4, 2, 2, 0}, {4, 1, 2, 1}, {3, 2, 1, 0}, {2, 1, 4, 1}, {4, 3, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " channels, " << c.bytes << " bytes, then " << c.after);
        CKWRarAudioState state;
        state.SetChannelCount(c.before);
        for (int i = 0; i < c.bytes; ++i) state.Apply(state.Predict(), 0);
        state.SetChannelCount(c.after);
        EXPECT_EQ(state.GetCurrentChannel(), c.channelDue);

        // The decoder takes the next byte with that channel's table.
        CStreamBuilder b;
        b.AudioTables(c.before, AudioLengths(c.before));
        for (int i = 0; i < c.bytes; ++i) b.AudioByte(static_cast<uint8_t>(100 + 7 * i));
        b.TableCode();
        b.AudioTables(c.after, AudioLengths(c.after));
        for (int i = 0; i < 12; ++i) b.AudioByte(static_cast<uint8_t>(30 + 11 * i));
        const std::vector<uint8_t> expected = b.TakeExpected();
        CKWRarUnpacker unpacker;
        EXPECT_EQ(Unpack(unpacker, b.TakeMember(), static_cast<uint32_t>(expected.size()), false), expected);
    }
}

// A member that is not solid starts on a window of zeros: copies from
// before its first byte give zeros, whatever members before it left in the
// window, however far they reached and even when they failed.
TEST(RarUnpack, MembersThatAreNotSolidStartOnAZeroedWindow) {
    // A member of about size bytes: an 'x' and runs of it, the longest
    // copies there are.
    const auto fill = [](CStreamBuilder& b, uint32_t size) {
        b.LzTables(FullLzLengths());
        b.Literal('x');
        for (uint32_t made = 1; made + 258 <= size; made += 258) {
            LongMatch(b, 27, 31, 0, 0);
            b.ExpectCopy(258, 1);
        }
        return static_cast<uint32_t>(b.TakeExpected().size());
    };
    const struct {
        const char* what;
        std::function<void(CKWRarUnpacker&)> before;
    } cases[] = {
        {"a fresh decoder", [](CKWRarUnpacker&) {}},
        {"after a small member",
         [&](CKWRarUnpacker& unpacker) {
             CStreamBuilder b;
             const uint32_t size = fill(b, 3000);
             ASSERT_EQ(Unpack(unpacker, b.TakeMember(), size, false).size(), size);
         }},
        {"after a member larger than the window",
         [&](CKWRarUnpacker& unpacker) {
             CStreamBuilder b;
             const uint32_t size = fill(b, kRarWindowSize + 70000);
             ASSERT_EQ(Unpack(unpacker, b.TakeMember(), size, false).size(), size);
         }},
        {"after solid members that together pass the window's end",
         [&](CKWRarUnpacker& unpacker) {
             CStreamBuilder b;
             const uint32_t first = fill(b, kRarWindowSize - 100000);
             ASSERT_EQ(Unpack(unpacker, b.TakeMember(), first, false).size(), first);
             const uint32_t second = 1000 * 258;
             for (uint32_t made = 0; made < second; made += 258) LongMatch(b, 27, 31, 0, 0);
             ASSERT_EQ(Unpack(unpacker, b.TakeMember(), second, true).size(), second);
         }},
        {"after a member that failed",
         [&](CKWRarUnpacker& unpacker) {
             CStreamBuilder b;
             const uint32_t size = fill(b, kRarWindowSize - 1000);
             bool ok = true;
             Unpack(unpacker, b.TakeMember(), size + 500, false, &ok);
             ASSERT_FALSE(ok);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKWRarUnpacker unpacker;
        c.before(unpacker);
        // 50 bytes of its own, then copies from two places it never wrote:
        // near the window's start (reached by wrapping back over its end)
        // and near the window's end.
        CStreamBuilder b;
        b.LzTables(FullLzLengths());
        for (int i = 0; i < 50; ++i) b.Literal('y');
        // Copies of 10 bytes: 8 and 9 coded, lengthened for their distances.
        LongMatch(b, 5, 0, 47, kRarWindowSize - 50 - 1 - kRarDistanceBase[47]);  // from byte 100
        LongMatch(b, 6, 0, 32, 59);  // from byte 60 - 65596, that is 0xF0000
        b.Literal('e');
        b.TakeExpected();
        std::vector<uint8_t> expected(50, 'y');
        expected.insert(expected.end(), 20, 0);
        expected.push_back('e');
        EXPECT_EQ(Unpack(unpacker, b.TakeMember(), static_cast<uint32_t>(expected.size()), false), expected);
    }
}
