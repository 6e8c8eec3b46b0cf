#pragma once

#include <cstdint>

#include "Data/Color.h"
#include "core/Vector.h"

// The particle systems' random values: one small generator whose state is a
// 32-bit number, so that the same settings give the same particles on every
// run, and ranges that pair a minimum and a maximum with a state of their own.
namespace vorlak {

// Where every generator state starts.
constexpr uint32_t kRandomSeed = 0x58DEAC0u;

// Advances the state by one step and returns the new state times 2^-32,
// rounded to float: 0 to 1, both included.
float RandomStep(uint32_t& state);

// A value between a and b (either may be the larger): a itself, without a
// step, when they are equal; otherwise a + (b − a) × u for the next u, each
// operation rounded to float. The value stays within the bounds: bounds too
// far apart for a float difference are interpolated in double, and a value
// that rounding took past a bound is that bound. A NaN bound gives NaN.
float RandomBetween(uint32_t& state, float a, float b);

// A minimum, a maximum and the state its samples advance; a copy continues
// the same sequence, a range built anew starts at the seed again.
template <class T>
class RandomRange {
public:
    RandomRange(const T& minimum, const T& maximum) : m_min(minimum), m_max(maximum) {}

    // The next value between minimum and maximum.
    T Next();
    // One float between minimum and maximum from the given state, for the
    // float ranges held as three fields.
    static float Next(uint32_t& state, float minimum, float maximum) { return RandomBetween(state, minimum, maximum); }

    T m_min;
    T m_max;
    uint32_t m_uState = kRandomSeed;
};

// Float: one sample. Vector: z, then y, then x. Colour: alpha, blue, green,
// then red. A component with equal bounds takes no step, so equal ranges
// never move the state.
template <>
float RandomRange<float>::Next();
template <>
Vector RandomRange<Vector>::Next();
template <>
Color RandomRange<Color>::Next();

}  // namespace vorlak
