#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rar/RarHuffman.h"

using namespace Tools::Rar;

namespace {

std::vector<uint32_t> Fibonacci(size_t count) {
    std::vector<uint32_t> f = {1, 1};
    while (f.size() < count) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    return f;
}

}  // namespace

// Codes stay within the format's 15 bits, every used symbol gets a code, and
// the canonical codes are complete and prefix-free.
TEST(RarHuffman, LimitedCodesAreCompleteAndPrefixFree) {
    const struct {
        const char* what;
        std::vector<uint32_t> frequencies;
    } cases[] = {
        {"Fibonacci frequencies (depth 29 unlimited)", Fibonacci(30)},
        {"all alike", std::vector<uint32_t>(298, 7)},
        {"two symbols among unused", {0, 5, 0, 0, 1000, 0}},
        {"skewed with gaps", {100000, 0, 1, 1, 2, 0, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> lengths = RarCodeLengths(c.frequencies, 15);
        ASSERT_EQ(lengths.size(), c.frequencies.size());
        double kraft = 0;
        for (size_t s = 0; s < lengths.size(); ++s) {
            EXPECT_EQ(lengths[s] != 0, c.frequencies[s] != 0) << s;
            EXPECT_LE(lengths[s], 15) << s;
            if (lengths[s]) kraft += 1.0 / (1u << lengths[s]);
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0);

        // As 15-bit strings, no code is the start of the next one.
        const std::vector<uint32_t> codes = RarCanonicalCodes(lengths);
        std::vector<std::pair<uint32_t, uint8_t>> padded;
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s]) padded.push_back({codes[s] << (15 - lengths[s]), lengths[s]});
        std::sort(padded.begin(), padded.end());
        for (size_t i = 1; i < padded.size(); ++i)
            EXPECT_GE(padded[i].first, padded[i - 1].first + (1u << (15 - padded[i - 1].second)));
    }
    // One used symbol still takes one bit: the decoder reads at least one.
    EXPECT_EQ(RarCodeLengths({0, 0, 9, 0}, 15), (std::vector<uint8_t>{0, 0, 1, 0}));
}
