#pragma once

#include <cstdint>

// The number texts that travel to the editor and back. They are written and
// read here by hand, independent of the C library and of the locale, because
// the editor expects exactly these forms.
namespace Kabelwurm::Data {

// Writes the value with 12 significant digits: fixed notation when the decimal
// exponent e of the rounded value lies in [-1, 11] (11 - e digits after the
// point), else exponential notation with 11 digits after the point, "e", a sign
// and at least three exponent digits; trailing zeros of the fraction are
// removed, the point stays ("1.", "0.5", "0.10000000149", "5.00000007451e-002",
// "999999995904", "0."). Returns false, writing nothing, when the value is not
// finite. The buffer must hold at least 32 bytes.
bool KWWriteDouble(double value, char* buffer, int size);

// The raw form of a single-precision value: sign, then "NAN", "INF",
// "DENORMAL", "0" or "0." + (fraction with the hidden bit) + "E" + exponent
// ("+0.8388608E0" for 1.0). The buffer must hold at least 32 bytes.
void KWWriteRawFloat(float value, char* buffer, int size);

// Lenient readers: leading blanks, an optional sign, then digits up to the
// first other character; no digits give 0; never an error. The integer
// readers clamp to their signed range.
int KWReadInt32(const char* text);
int64_t KWReadInt64(const char* text);

// Reads sign, digits, fraction and exponent as far as they form a decimal
// number; no number gives 0. Out of range gives an infinity or zero.
double KWReadDouble(const char* text);

}  // namespace Kabelwurm::Data
