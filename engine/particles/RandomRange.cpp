/*
 * Implements the generator step and the bounded sampling that the three range types build on.
 * Every sample goes through RandomBetween, so a range's state advances once per component whose
 * bounds differ.
 */
#include "particles/RandomRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlak {

float RandomStep(uint32_t& state) {
    // All arithmetic wraps modulo 2^32. The low bit decides whether the first constant is added,
    // and the shifted state times the second constant is subtracted.
    state = (state & 1u) * 0x5EB0A82Fu - (state >> 1) * 0x429EAF9Du;
    return static_cast<float>(static_cast<double>(state) * 0x1p-32);
}

float RandomBetween(uint32_t& state, float a, float b) {
    if (a == b) return a;
    // The step comes before the NaN test, so NaN bounds still advance the state.
    const float u = RandomStep(state);
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
    const float d = b - a;
    float value;
    if (std::isfinite(d)) {
        // For a = 0, b = 10 and u = 0.25, the value is 2.5.
        const float p = u * d;
        value = a + p;
    } else {
        // Finite bounds more than the largest float apart, or an infinite
        // bound: interpolate in double, where the difference still fits.
        const double lerp = (1.0 - u) * static_cast<double>(a) + static_cast<double>(u) * b;
        // An infinite bound can make the double lerp NaN (0 × ∞); in that case a is returned.
        value = std::isnan(lerp) ? a : static_cast<float>(lerp);
    }
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

template <>
float RandomRange<float>::Next() {
    return RandomBetween(m_uState, m_min, m_max);
}

template <>
Vector RandomRange<Vector>::Next() {
    if (m_min.X() == m_max.X() && m_min.Y() == m_max.Y() && m_min.Z() == m_max.Z()) return m_min;
    const float z = RandomBetween(m_uState, m_min.Z(), m_max.Z());
    const float y = RandomBetween(m_uState, m_min.Y(), m_max.Y());
    const float x = RandomBetween(m_uState, m_min.X(), m_max.X());
    return Vector(x, y, z);
}

template <>
Color RandomRange<Color>::Next() {
    if (m_min.r == m_max.r && m_min.g == m_max.g && m_min.b == m_max.b && m_min.a == m_max.a) return m_min;
    const float a = RandomBetween(m_uState, m_min.a, m_max.a);
    const float b = RandomBetween(m_uState, m_min.b, m_max.b);
    const float g = RandomBetween(m_uState, m_min.g, m_max.g);
    const float r = RandomBetween(m_uState, m_min.r, m_max.r);
    return Color(r, g, b, a);
}

}  // namespace vorlak
