/*
 * Compresses members into RAR 2.0 packed bits, keeping the window bytes, hash chains, copy
 * history, code tables and audio predictor across the members of a solid stream. EncodeMember
 * appends each member to m_vData and cuts it into blocks of options.blockSize. Each block is
 * either tokenized as LZ (ChooseCopy picks a copy, CodeCopy turns it into symbols, RecordCopy
 * updates the history) or turned into audio deltas by PredictAudio. The estimated bit counts
 * choose between the two, and WriteLzBlock or WriteAudioBlock emits the block after its table set.
 * Every position must pass through Insert in order, after it has been searched, so that the chains
 * hold only earlier bytes.
 */
#include "rar/CRarEncoder.h"

#include <algorithm>
#include <cstring>

#include "rar/RarHuffman.h"

namespace Tools::Rar {

using namespace Kabelwurm::IO;

namespace {

// The head table has 2^16 entries; Hash keeps the top kHashBits bits of its product.
constexpr unsigned kHashBits = 16;
// FindMatch stops its chain walk at this distance, and ChooseCopy skips recent distances beyond
// it.
constexpr uint32_t kMaxDistance = kRarWindowSize - 1;
// Every coding of a copy can carry this length.
constexpr uint32_t kMaxMatch = 255;
// Matches at least this long are taken without looking one byte further.
constexpr uint32_t kLazyLimit = 64;
// A block is tried in the multimedia mode when LZ leaves more than this
// share (in tenths) of its bits, and packed in it when that saves at least
// kAudioGainPercent: it decodes at half the speed of LZ.
constexpr uint64_t kAudioTrialTenths = 6;
constexpr uint64_t kAudioGainPercent = 3;

// The shortest match worth a distance code at this distance: far distances
// cost more bits, and their coded length is one or two shorter.
uint32_t MinMatchLength(uint32_t distance) {
    // For example, length 4 is enough at distance 300, but distance 0x3000 needs 5 and distance
    // 0x40000 needs 6.
    if (distance <= 256) return 3;
    if (distance < 0x2000) return 4;
    if (distance < 0x40000) return 5;
    return 6;
}

// The slot of a value in a table of bases: the last base not above it.
template <size_t N, class T>
unsigned SlotOf(const T (&bases)[N], uint32_t value) {
    // A linear scan that needs ascending bases; a value below bases[1] gives slot 0. With bases 0,
    // 4, 8, the value 6 gives slot 1.
    unsigned slot = 0;
    while (slot + 1 < N && bases[slot + 1] <= value) ++slot;
    return slot;
}

uint32_t Hash(const uint8_t* p) {
    // Reads three bytes; Insert and FindMatch check that position + 3 is within the data before
    // calling it.
    const uint32_t key = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return (key * 2654435761u) >> (32 - kHashBits);
}

// The two bytes index the 65536-entry m_vLastPair directly, with no collisions.
uint32_t PairKey(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// Canonical codes of consecutive tables given by their sizes.
std::vector<uint32_t> CodesOf(const std::vector<uint8_t>& lengths, const std::vector<unsigned>& sizes) {
    // Each consecutive part gets its own canonical codes, so index i of the result pairs with
    // lengths[i]; the sizes must not sum past lengths.size().
    std::vector<uint32_t> codes;
    size_t offset = 0;
    for (unsigned size : sizes) {
        const std::vector<uint8_t> part(lengths.begin() + offset, lengths.begin() + offset + size);
        const std::vector<uint32_t> partCodes = RarCanonicalCodes(part);
        codes.insert(codes.end(), partCodes.begin(), partCodes.end());
        offset += size;
    }
    return codes;
}

}  // namespace

// Both tables store position + 1, so 0 means that no position has been seen.
CRarEncoder::CRarEncoder()
    : m_vHead(1u << kHashBits, 0), m_vLastPair(1u << 16, 0) {}

// Called for each member that is not solid, so that the member decodes without anything that came
// before it.
void CRarEncoder::StartStream() {
    m_vData.clear();
    std::fill(m_vHead.begin(), m_vHead.end(), 0u);
    m_vPrevious.clear();
    std::fill(m_vLastPair.begin(), m_vLastPair.end(), 0u);
    m_CHistory = {};
    m_CTables.Reset();
    m_CAudio.Reset();
    m_bHasTables = false;
    m_bAudio = false;
}

// Links the position to the previous holder of its hash (m_vPrevious is indexed modulo the window)
// and marks it as the last place its byte pair occurred. The last two positions of the data lack
// three bytes and skip the hash; the last one also skips the pair.
void CRarEncoder::Insert(size_t position) {
    const uint8_t* const p = m_vData.data() + position;
    if (position + 3 <= m_vData.size()) {
        const uint32_t h = Hash(p);
        m_vPrevious[position & kRarWindowMask] = m_vHead[h];
        m_vHead[h] = static_cast<uint32_t>(position + 1);
    }
    if (position + 2 <= m_vData.size()) m_vLastPair[PairKey(p)] = static_cast<uint32_t>(position + 1);
}

uint32_t CRarEncoder::MatchLength(size_t a, size_t b, uint32_t limit) const {
    const uint8_t* const data = m_vData.data();
    uint32_t n = 0;
    // Compares eight bytes at a time. On a little-endian load, the lowest set bit of x ^ y lies in
    // the first differing byte; a difference first at byte 3 gives ctz 24..31, and /8 gives 3.
    for (; n + 8 <= limit; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, data + a + n, 8);
        std::memcpy(&y, data + b + n, 8);
        if (x != y) return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y)) / 8;
    }
    while (n < limit && data[a + n] == data[b + n]) ++n;
    return n;
}

void CRarEncoder::FindMatch(size_t position, size_t end, uint32_t& length, uint32_t& distance,
                            unsigned depth) const {
    length = 0;
    distance = 0;
    // Fewer than three bytes remain, so there is no hash and no match.
    if (position + 3 > end) return;
    const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, end - position));
    // The current position has not been inserted yet, so the chain yields only earlier positions,
    // newest first.
    uint32_t candidate = m_vHead[Hash(m_vData.data() + position)];
    for (unsigned step = 0; candidate && step < depth; ++step) {
        const size_t earlier = candidate - 1;
        const size_t d = position - earlier;
        // Later candidates are older still, so none of them can be nearer.
        if (d > kMaxDistance) break;
        // A longer match must agree at index length, so this single byte test skips MatchLength
        // for most candidates.
        if (m_vData[earlier + length] == m_vData[position + length]) {
            const uint32_t n = MatchLength(earlier, position, limit);
            if (n > length) {
                length = n;
                distance = static_cast<uint32_t>(d);
                // Nothing can beat the limit, so the rest of the chain is skipped.
                if (n == limit) break;
            }
        }
        candidate = m_vPrevious[earlier & kRarWindowMask];
    }
    // For example, length 4 at distance 300 is kept, but length 4 at distance 0x3000 is dropped.
    if (length < MinMatchLength(distance)) length = distance = 0;
}

void CRarEncoder::ChooseCopy(size_t position, size_t end, unsigned depth, uint32_t& length, uint32_t& distance) {
    const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, end - position));

    // The recent distances cost no distance bits.
    uint32_t recentLength = 0, recentDistance = 0;
    // Walks the four-entry ring backwards from the newest distance; the & 3 wraps recentCount - i.
    for (uint32_t i = 1; i <= 4; ++i) {
        const uint32_t d = m_CHistory.recent[(m_CHistory.recentCount - i) & 3];
        // A distance above the position would reach before the start of the stream.
        if (d == 0 || d > position || d > kMaxDistance) continue;
        const uint32_t n = MatchLength(position - d, position, limit);
        // A recent copy must meet the same minimum that CodeCopy uses for its recent coding,
        // raised by the bonus for that distance.
        if (n > recentLength && n >= 2 + KWRarRecentLengthBonus(d)) {
            recentLength = n;
            recentDistance = d;
        }
    }
    uint32_t matchLength, matchDistance;
    FindMatch(position, end, matchLength, matchDistance, depth);
    uint32_t pairDistance = 0;
    if (limit >= 2) {
        const uint32_t pair = m_vLastPair[PairKey(m_vData.data() + position)];
        // The last occurrence of the same two bytes, within 256 bytes, serves as a fallback copy
        // of length 2.
        if (pair && position - (pair - 1) <= 256) pairDistance = static_cast<uint32_t>(position - (pair - 1));
    }
    // Inserting only after the searches keeps the position from matching itself.
    Insert(position);

    length = distance = 0;
    // A recent distance wins unless the hash match is at least two bytes longer: recent 5 against
    // match 6 takes the recent one; against match 7 it takes the match.
    if (recentLength && recentLength + 1 >= matchLength) {
        length = recentLength;
        distance = recentDistance;
    } else if (matchLength) {
        length = matchLength;
        distance = matchDistance;
    } else if (pairDistance) {
        length = 2;
        distance = pairDistance;
    }

    // A much longer match one byte further is worth a literal first.
    if (length >= 3 && length < kLazyLimit && position + 1 < end) {
        uint32_t nextLength, nextDistance;
        FindMatch(position + 1, end, nextLength, nextDistance, depth);
        if (nextLength > length + 1) length = distance = 0;
    }
}

// Tries the cheapest coding first: a repeat of the last copy, then one of the four recent
// distances, then a short copy of length 2, then a full match.
CRarEncoder::SToken CRarEncoder::CodeCopy(uint32_t length, uint32_t distance) const {
    SToken token{};
    token.distance = distance;
    if (distance == m_CHistory.prevDistance && length == m_CHistory.prevLength) {
        token.kind = ETokenKind::kRepeatLast;
        token.symbol = kRarSymbolRepeatLast;
        return token;
    }
    const uint32_t recentBonus = KWRarRecentLengthBonus(distance);
    // Age 1 is the newest distance; it picks the symbol after kRarSymbolRepeatLast, and the length
    // is sent less 2 and the distance's bonus.
    for (uint32_t age = 1; age <= 4 && length >= 2 + recentBonus; ++age) {
        if (m_CHistory.recent[(m_CHistory.recentCount - age) & 3] != distance) continue;
        const uint32_t value = length - recentBonus - 2;
        token.kind = ETokenKind::kRecent;
        token.symbol = static_cast<uint16_t>(kRarSymbolRepeatLast + age);
        token.slot = static_cast<uint8_t>(SlotOf(kRarLengthBase, value));
        token.lengthExtraBits = kRarLengthExtra[token.slot];
        token.lengthExtra = value - kRarLengthBase[token.slot];
        return token;
    }
    // A length of 2 that is not a recent copy comes only from ChooseCopy's pair fallback, so its
    // distance is at most 256.
    if (length == 2) {
        const unsigned slot = SlotOf(kRarShortDistanceBase, distance - 1);
        token.kind = ETokenKind::kShort;
        token.symbol = static_cast<uint16_t>(kRarSymbolShortFirst + slot);
        token.distanceExtraBits = kRarShortDistanceExtra[slot];
        token.distanceExtra = distance - 1 - kRarShortDistanceBase[slot];
        return token;
    }
    // A full match sends its length less 3 and the distance's bonus, which matches the minimum
    // lengths in MinMatchLength.
    const uint32_t value = length - KWRarMatchLengthBonus(distance) - 3;
    const unsigned lengthSlot = SlotOf(kRarLengthBase, value);
    token.kind = ETokenKind::kMatch;
    token.symbol = static_cast<uint16_t>(kRarSymbolMatchFirst + lengthSlot);
    token.lengthExtraBits = kRarLengthExtra[lengthSlot];
    token.lengthExtra = value - kRarLengthBase[lengthSlot];
    token.slot = static_cast<uint8_t>(SlotOf(kRarDistanceBase, distance - 1));
    token.distanceExtraBits = kRarDistanceExtra[token.slot];
    token.distanceExtra = distance - 1 - kRarDistanceBase[token.slot];
    return token;
}

// The four-entry ring wraps through & 3 as recentCount grows.
void CRarEncoder::RecordCopy(uint32_t length, uint32_t distance) {
    m_CHistory.recent[m_CHistory.recentCount++ & 3] = distance;
    m_CHistory.prevDistance = distance;
    m_CHistory.prevLength = length;
}

// Tokenizes from start until limit, but a copy may run to end, so block.end can pass limit. The
// returned bits estimate includes the cost of the table set.
CRarEncoder::SLzBlock CRarEncoder::TokenizeLz(size_t start, size_t limit, size_t end, unsigned depth) {
    SLzBlock block;
    std::vector<uint32_t> literals(kRarLiteralSymbols, 0), distances(kRarDistanceSymbols, 0),
        repeats(kRarRepeatSymbols, 0);
    uint64_t extraBits = 0;
    size_t position = start;
    while (position < limit) {
        uint32_t length, distance;
        ChooseCopy(position, end, depth, length, distance);
        // The default token is a literal whose symbol is the byte itself.
        SToken token{ETokenKind::kLiteral, m_vData[position], 0, 0, 0, 0, 0, 0};
        if (length == 0) {
            length = 1;
        } else {
            token = CodeCopy(length, distance);
            RecordCopy(length, distance);
        }
        // ChooseCopy already inserted the first position; the rest of the copy is inserted here so
        // that later searches can find it.
        for (size_t p = position + 1; p < position + length; ++p) Insert(p);
        ++literals[token.symbol];
        if (token.kind == ETokenKind::kMatch) ++distances[token.slot];
        if (token.kind == ETokenKind::kRecent) ++repeats[token.slot];
        extraBits += token.lengthExtraBits + token.distanceExtraBits;
        block.tokens.push_back(token);
        position += length;
    }
    block.end = position;
    // Every LZ table can introduce the next table set.
    ++literals[kRarSymbolTables];

    const std::vector<uint8_t> literalLengths = RarCodeLengths(literals, kRarMaxCodeLength);
    const std::vector<uint8_t> distanceLengths = RarCodeLengths(distances, kRarMaxCodeLength);
    const std::vector<uint8_t> repeatLengths = RarCodeLengths(repeats, kRarMaxCodeLength);
    block.lengths = literalLengths;
    block.lengths.insert(block.lengths.end(), distanceLengths.begin(), distanceLengths.end());
    block.lengths.insert(block.lengths.end(), repeatLengths.begin(), repeatLengths.end());
    block.bits = RarCodedSize(literals, literalLengths) + RarCodedSize(distances, distanceLengths) +
                 RarCodedSize(repeats, repeatLengths) + extraBits + m_CTables.Cost(block.lengths);
    return block;
}

// Works on a copy of m_CAudio, so trial runs leave the encoder unchanged; WriteAudioBlock commits
// the chosen state.
CRarEncoder::SAudioBlock CRarEncoder::PredictAudio(size_t start, size_t end, int channelCount) const {
    SAudioBlock block;
    block.state = m_CAudio;
    block.state.SetChannelCount(channelCount);
    block.channelCount = channelCount;
    std::vector<std::vector<uint32_t>> frequencies(channelCount, std::vector<uint32_t>(kRarAudioSymbols, 0));
    block.deltas.reserve(end - start);
    block.channels.reserve(end - start);
    for (size_t p = start; p < end; ++p) {
        const int channel = block.state.GetCurrentChannel();
        const int prediction = block.state.Predict();
        // The delta is the prediction minus the byte, taken modulo 256.
        const auto delta = static_cast<uint8_t>(prediction - m_vData[p]);
        block.state.Apply(prediction, delta);
        block.deltas.push_back(delta);
        block.channels.push_back(static_cast<uint8_t>(channel));
        ++frequencies[channel][delta];
    }
    for (std::vector<uint32_t>& channel : frequencies) {
        // Every channel's table can introduce the next table set: the
        // decoder reads that symbol with the table of whichever channel is due.
        ++channel[kRarAudioSymbolTables];
        const std::vector<uint8_t> lengths = RarCodeLengths(channel, kRarMaxCodeLength);
        block.lengths.insert(block.lengths.end(), lengths.begin(), lengths.end());
        block.bits += RarCodedSize(channel, lengths);
    }
    block.bits += m_CTables.Cost(block.lengths);
    return block;
}

// The first table set of a stream has no codes before it, so nothing is written. Otherwise the
// table symbol is coded with the current tables, in audio mode with the table of the channel that
// is due next.
void CRarEncoder::WriteTableCode(CRarBitWriter& out) {
    if (!m_bHasTables) return;
    const size_t index = m_bAudio ? kRarAudioSymbols * m_CAudio.GetCurrentChannel() + kRarAudioSymbolTables
                                  : kRarSymbolTables;
    out.Write(m_vCodes[index], m_vLengths[index]);
}

void CRarEncoder::WriteLzBlock(CRarBitWriter& out, const SLzBlock& block) {
    WriteTableCode(out);
    // The last argument is 0 for LZ and the channel count for audio.
    m_CTables.Write(out, block.lengths, 0);
    ++m_CStats.lzTableSets;
    if (m_CTables.LastKeptOld()) ++m_CStats.keptTableSets;
    if (m_bHasTables && m_bAudio) ++m_CStats.modeSwitches;
    m_bHasTables = true;
    m_bAudio = false;
    m_vLengths = block.lengths;
    // The codes stay as members because the next block's WriteTableCode codes its symbol with
    // them.
    m_vCodes = CodesOf(m_vLengths, {kRarLiteralSymbols, kRarDistanceSymbols, kRarRepeatSymbols});

    const auto write = [&](size_t index) { out.Write(m_vCodes[index], m_vLengths[index]); };
    for (const SToken& token : block.tokens) {
        write(token.symbol);
        switch (token.kind) {
            case ETokenKind::kLiteral:
                ++m_CStats.literals;
                break;
            case ETokenKind::kRepeatLast:
                ++m_CStats.repeatLast;
                break;
            case ETokenKind::kRecent:
                ++m_CStats.recentMatches;
                // The recent length slot uses the repeat table, which follows the literal and
                // distance tables.
                write(kRarLiteralSymbols + kRarDistanceSymbols + token.slot);
                out.Write(token.lengthExtra, token.lengthExtraBits);
                break;
            case ETokenKind::kShort:
                ++m_CStats.shortMatches;
                out.Write(token.distanceExtra, token.distanceExtraBits);
                break;
            // A match writes its symbol, its length extra bits, its distance slot and then its
            // distance extra bits.
            case ETokenKind::kMatch:
                ++m_CStats.matches;
                out.Write(token.lengthExtra, token.lengthExtraBits);
                write(kRarLiteralSymbols + token.slot);
                out.Write(token.distanceExtra, token.distanceExtraBits);
                break;
        }
        if (token.kind != ETokenKind::kLiteral && token.distance == 1) ++m_CStats.nearMatches;
    }
}

void CRarEncoder::WriteAudioBlock(CRarBitWriter& out, SAudioBlock& block) {
    WriteTableCode(out);
    m_CTables.Write(out, block.lengths, block.channelCount);
    ++m_CStats.audioTableSets[block.channelCount];
    if (m_CTables.LastKeptOld()) ++m_CStats.keptTableSets;
    if (m_bHasTables && !m_bAudio) ++m_CStats.modeSwitches;
    m_bHasTables = true;
    m_bAudio = true;
    m_vLengths = block.lengths;
    m_vCodes = CodesOf(m_vLengths, std::vector<unsigned>(block.channelCount, kRarAudioSymbols));

    for (size_t i = 0; i < block.deltas.size(); ++i) {
        const size_t index = kRarAudioSymbols * block.channels[i] + block.deltas[i];
        out.Write(m_vCodes[index], m_vLengths[index]);
    }
    m_CStats.audioBytes += block.deltas.size();
    // The predictor continues from the written block, which makes the next trial start from the
    // state the decoder will have.
    m_CAudio = block.state;
}

std::vector<uint8_t> CRarEncoder::EncodeMember(const uint8_t* data, size_t size, bool solid,
                                               const SRarEncoderOptions& options) {
    // A solid member keeps the window, chains, history and tables of the members before it.
    if (!solid) StartStream();
    const size_t start = m_vData.size();
    m_vData.insert(m_vData.end(), data, data + size);
    const size_t end = m_vData.size();
    // The chains hold a link for each position of the window; they grow with
    // the stream, so that a small member zeroes no whole window for them.
    m_vPrevious.resize(std::min<size_t>(end, kRarWindowSize), 0u);

    CRarBitWriter out;
    for (size_t position = start; position < end;) {
        const size_t limit = std::min<size_t>(position + options.blockSize, end);
        // A fixed channel count makes every block audio, with no LZ trial.
        if (options.audioChannels > 0) {
            SAudioBlock audio = PredictAudio(position, limit, options.audioChannels);
            // Later LZ blocks may copy from these bytes too.
            for (size_t p = position; p < limit; ++p) Insert(p);
            WriteAudioBlock(out, audio);
            position = limit;
            continue;
        }
        // TokenizeLz changes the copy history through RecordCopy, so the history is restored if
        // audio wins.
        const SHistory before = m_CHistory;
        SLzBlock lz = TokenizeLz(position, limit, end, options.chainDepth);
        // Audio is tried when LZ keeps more than 6/10 of the raw bits: for 1000 bytes (8000 bits),
        // when lz.bits exceeds 4800. The trial covers the same bytes as the LZ block, up to
        // lz.end.
        if (options.audioChannels == kRarAudioAuto && lz.bits * 10 > (lz.end - position) * 8 * kAudioTrialTenths) {
            SAudioBlock best;
            for (int channels = 1; channels <= 4; ++channels) {
                SAudioBlock audio = PredictAudio(position, lz.end, channels);
                if (channels == 1 || audio.bits < best.bits) best = std::move(audio);
            }
            // Audio needs to be at least 3% smaller: against 5000 LZ bits it must come under 4850.
            if (best.bits * 100 < lz.bits * (100 - kAudioGainPercent)) {
                m_CHistory = before;
                WriteAudioBlock(out, best);
                position = lz.end;
                continue;
            }
        }
        WriteLzBlock(out, lz);
        position = lz.end;
    }
    // The decoder reads a table set at the start of every member that is not
    // solid, even an empty one.
    if (!m_bHasTables) WriteLzBlock(out, TokenizeLz(start, start, end, options.chainDepth));
    // Decoders that look 16 bits ahead for every symbol find these zero bits
    // after the last one; with the last byte they make fewer than the five
    // bytes that would be taken for tables after the member's data.
    out.Write(0, 16);
    return out.TakeBytes();
}

}  // namespace Tools::Rar
