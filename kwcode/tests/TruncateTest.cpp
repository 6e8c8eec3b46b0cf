/*
 * Checks KWTruncateLow32 and KWTruncateToInt over a table: a double is truncated toward zero as a
 * 64-bit integer, and its low 32 bits are returned as unsigned or as int.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Data/KWTruncate.h"

using Kabelwurm::Data::KWTruncateLow32;
using Kabelwurm::Data::KWTruncateToInt;

namespace {

// -2.9 truncates to -2, whose low bits are 0xFFFFFFFE, and 4294967301 keeps only 5. 1e30 and
// +infinity saturate to the largest 64-bit value, whose low bits are all ones, while -1e30 and
// -infinity go to the smallest, whose low bits are 0.
TEST(Truncate, TowardZeroThroughSixtyFourBits) {
    struct Case {
        double value;
        uint32_t low32;
        int asInt;
    } cases[] = {
        {0.0, 0, 0},
        {2.9, 2, 2},
        {-2.9, 0xFFFFFFFEu, -2},
        {-0.99, 0, 0},
        {-1.0, 0xFFFFFFFFu, -1},
        {2147483647.5, 0x7FFFFFFFu, 2147483647},
        {2147483648.0, 0x80000000u, -2147483647 - 1},  // beyond int: wraps
        {4294967296.0 + 5, 5, 5},
        {-4294967296.0 - 5, 0xFFFFFFFBu, -5},
        // Beyond 64 bits the integer saturates; NaN counts as 0.
        {1e30, 0xFFFFFFFFu, -1},
        {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu, -1},
        {-1e30, 0, 0},
        {-std::numeric_limits<double>::infinity(), 0, 0},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWTruncateLow32(c.value), c.low32) << c.value;
        EXPECT_EQ(KWTruncateToInt(c.value), c.asInt) << c.value;
    }
}

}  // namespace
