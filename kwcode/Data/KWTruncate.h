#pragma once

#include <cmath>
#include <cstdint>

namespace Kabelwurm::Data {

// Truncates toward zero with a defined result for every value: the integer is
// taken in 64 bits (saturated at its ends, NaN as 0) and its low 32 bits are
// kept, so a result beyond 32 bits wraps around. Read as signed, the same
// bits are the int result.
inline uint32_t KWTruncateLow32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return static_cast<uint32_t>(INT64_MAX);
    if (value < -9223372036854775808.0) return static_cast<uint32_t>(INT64_MIN);
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

// The int a computed real number gives: truncated toward zero, beyond the
// 32-bit range wrapped.
inline int KWTruncateToInt(double value) { return static_cast<int>(KWTruncateLow32(value)); }

}  // namespace Kabelwurm::Data
