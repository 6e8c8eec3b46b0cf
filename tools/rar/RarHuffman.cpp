/*
 * Builds the Huffman code lengths and canonical codes of the RAR 2.0 tables. RarCodeLengths calls
 * an unlimited Huffman construction. While the longest code exceeds the limit, it halves every
 * nonzero frequency (plus one) and tries again. RarCanonicalCodes turns the accepted lengths into
 * codes, and RarCodedSize prices frequencies under them.
 */
#include "rar/RarHuffman.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace Tools::Rar {
namespace {

// Plain Huffman code lengths (unlimited).
std::vector<uint8_t> HuffmanLengths(const std::vector<uint32_t>& frequencies) {
    // Each used symbol gets a leaf, and the two least frequent nodes are merged under a new parent
    // until one root remains. A symbol's length is the number of parent links from its leaf to the
    // root.
    std::vector<uint8_t> lengths(frequencies.size(), 0);
    // Nodes: the symbols first, then the merged pairs; parent links give depths.
    std::vector<int> parent;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    std::vector<int> symbolNode(frequencies.size(), -1);
    for (size_t s = 0; s < frequencies.size(); ++s) {
        if (frequencies[s] == 0) continue;
        symbolNode[s] = static_cast<int>(parent.size());
        queue.push({frequencies[s], static_cast<int>(parent.size())});
        parent.push_back(-1);
    }
    // A lone used symbol would have depth 0, which no code can carry, so it gets length 1. With no
    // used symbols, every length stays 0.
    if (parent.size() == 1) {
        for (size_t s = 0; s < frequencies.size(); ++s)
            if (symbolNode[s] >= 0) lengths[s] = 1;
        return lengths;
    }
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        const int node = static_cast<int>(parent.size());
        parent.push_back(-1);
        parent[a.second] = node;
        parent[b.second] = node;
        queue.push({a.first + b.first, node});
    }
    for (size_t s = 0; s < frequencies.size(); ++s) {
        if (symbolNode[s] < 0) continue;
        unsigned depth = 0;
        for (int n = symbolNode[s]; parent[n] >= 0; n = parent[n]) ++depth;
        // Capped at 255 to fit a byte; RarCodeLengths rejects anything above its limit in any
        // case.
        lengths[s] = static_cast<uint8_t>(std::min(depth, 255u));
    }
    return lengths;
}

}  // namespace

std::vector<uint8_t> RarCodeLengths(const std::vector<uint32_t>& frequencies, unsigned maxLength) {
    // Flattening the frequencies until the code fits costs little and keeps
    // every used symbol codable.
    std::vector<uint32_t> scaled = frequencies;
    for (;;) {
        std::vector<uint8_t> lengths = HuffmanLengths(scaled);
        if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
        // Halving narrows the gaps between frequencies and so makes the tree shallower, and the +1
        // keeps a used symbol from reaching 0 and dropping out of the code. For example, counts
        // 1000 and 1 become 501 and 1.
        for (uint32_t& f : scaled)
            if (f) f = f / 2 + 1;
    }
}

std::vector<uint32_t> RarCanonicalCodes(const std::vector<uint8_t>& lengths) {
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t code = 0;
    // Lengths are visited from 1 to 15. Within one length, symbols take consecutive codes in index
    // order, and the shift appends a zero bit for the next length. Lengths {2,1,2} give codes 10,
    // 0 and 11.
    for (unsigned length = 1; length <= 15; ++length) {
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == length) codes[s] = code++;
        code <<= 1;
    }
    return codes;
}

uint64_t RarCodedSize(const std::vector<uint32_t>& frequencies, const std::vector<uint8_t>& lengths) {
    uint64_t bits = 0;
    // Sum of frequency times length, without any table header.
    for (size_t s = 0; s < frequencies.size(); ++s) bits += static_cast<uint64_t>(frequencies[s]) * lengths[s];
    return bits;
}

}  // namespace Tools::Rar
