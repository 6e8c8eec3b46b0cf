/*
 * Tests MulDiv's rounding and overflow handling, and checks that the memory figures and kernel
 * text look sane.
 */
#include <gtest/gtest.h>

#include "os/SystemInfo.h"

namespace {

// For example, 3*1/2 = 1.5 rounds to 2, and -5*1/2 = -2.5 rounds to -3. Division by zero and
// INT32_MAX*2/1 both give -1. INT32_MAX*2/2 still gives INT32_MAX, so the product is not cut to 32
// bits before the division.
TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesOverflow) {
    struct Case {
        int32_t value, numerator, denominator, result;
    } cases[] = {
        {3, 1, 2, 2},           {5, 1, 2, 3},          {-5, 1, 2, -3},         {5, -1, 2, -3},
        {-5, -1, -2, -3},       {2, 1, 3, 1},          {1, 1, 3, 0},           {44100, 1000, 60, 735000},
        {7, 3, 0, -1},          {INT32_MAX, 2, 1, -1}, {INT32_MAX, 2, 2, INT32_MAX}, {0, 5, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::os::MulDiv(c.value, c.numerator, c.denominator), c.result)
            << c.value << " * " << c.numerator << " / " << c.denominator;
}

TEST(SystemInfo, MemoryAndKernelArePlausible) {
    plat::os::MemoryStatus status{};
    ASSERT_TRUE(plat::os::GetMemoryStatus(status));
    EXPECT_GT(status.totalPhysical, 64ull << 20);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
    EXPECT_LE(status.memoryLoad, 100u);
    // rfind at position 0 tests that the text starts with "Linux ".
    EXPECT_EQ(plat::os::KernelVersionText().rfind("Linux ", 0), 0u);
}

}  // namespace
