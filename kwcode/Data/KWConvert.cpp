/*
 * Implements the text conversions of stored values. Integers are written digit by digit into
 * per-thread buffers, one per type, so converting an int never overwrites the text of an unsigned;
 * floats go through the double writer. Parsing reads at 32 or 64 bits and narrows with a cast.
 */
#include "Data/KWConvert.h"

#include <cstdio>
#include <cstring>

#include "Data/CKWString.h"
#include "Data/KWNumberText.h"
#include "common/KWCompareNoCase.h"

namespace Kabelwurm::Data {
namespace {

// Writes the decimal digits of the magnitude, with "-" when negative.
const char* WriteDecimal(char* buffer, uint64_t magnitude, bool negative) {
    // Digits are gathered least significant first and written back in reverse: 305 gathers 5, 0, 3
    // and writes "305". The do loop writes a single 0 for a zero magnitude.
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char* out = buffer;
    if (negative) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    *out = '\0';
    return buffer;
}

const char* WriteSigned(char* buffer, int64_t value) {
    // Negating in unsigned arithmetic keeps the smallest int64 valid: it gives a magnitude of
    // 9223372036854775808, which no positive int64 holds.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return WriteDecimal(buffer, magnitude, value < 0);
}

// The small rows fit their largest texts exactly: "255" and "65535" plus the terminator.
thread_local char t_intText[34];
thread_local char t_unsignedText[34];
thread_local char t_ushortText[6];
thread_local char t_ucharText[4];
thread_local char t_int64Text[66];
thread_local char t_floatText[kFloatTextBufferSize];
thread_local char t_addressText[36];

}  // namespace

// int widens to int64 for the shared signed writer.
template <> const char* KWToString<int>(const int& value) { return WriteSigned(t_intText, value); }
template <> const char* KWToString<unsigned int>(const unsigned int& value) {
    return WriteDecimal(t_unsignedText, value, false);
}
template <> const char* KWToString<unsigned short>(const unsigned short& value) {
    return WriteDecimal(t_ushortText, value, false);
}
template <> const char* KWToString<unsigned char>(const unsigned char& value) {
    return WriteDecimal(t_ucharText, value, false);
}
template <> const char* KWToString<int64_t>(const int64_t& value) { return WriteSigned(t_int64Text, value); }
template <> const char* KWToString<float>(const float& value) { return FloatToString(&value); }
template <> const char* KWToString<bool>(const bool& value) { return value ? "true" : "false"; }
template <> const char* KWToString<_>(const _&) { return NoValueToString(); }

template <> void KWFromString<int>(int& value, const char* text) { value = KWReadInt32(text); }
// Read as a 64-bit number and cut to the stored width, so "-1" gives the
// largest value.
template <> void KWFromString<unsigned int>(unsigned int& value, const char* text) {
    value = static_cast<unsigned int>(KWReadInt64(text));
}
template <> void KWFromString<unsigned short>(unsigned short& value, const char* text) {
    // Read at 32 bits and cut to 16, so a value read as 70000 is stored as 4464, and -1 as 65535.
    value = static_cast<unsigned short>(KWReadInt32(text));
}
template <> void KWFromString<unsigned char>(unsigned char& value, const char* text) {
    // Cut to 8 bits the same way: 256 becomes 0.
    value = static_cast<unsigned char>(KWReadInt32(text));
}
template <> void KWFromString<int64_t>(int64_t& value, const char* text) { value = KWReadInt64(text); }
template <> void KWFromString<float>(float& value, const char* text) {
    value = static_cast<float>(KWReadDouble(text));
}
template <> void KWFromString<bool>(bool& value, const char* text) { StringToBool(&value, text); }

// Each range spans the full values of its type; bool lists its two texts and the value-less type
// shows "<N/A>".
template <> const char* KWDefaultRange<bool>() { return "true,false"; }
template <> const char* KWDefaultRange<signed char>() { return "[-128,127]"; }
template <> const char* KWDefaultRange<unsigned char>() { return "[0,255]"; }
template <> const char* KWDefaultRange<short>() { return "[-32768,32767]"; }
template <> const char* KWDefaultRange<unsigned short>() { return "[0,65535]"; }
template <> const char* KWDefaultRange<int>() { return "[-2147483648,2147483647]"; }
template <> const char* KWDefaultRange<unsigned int>() { return "[0,4294967295]"; }
template <> const char* KWDefaultRange<int64_t>() { return "[-9223372036854775808,9223372036854775807]"; }
template <> const char* KWDefaultRange<uint64_t>() { return "[0,18446744073709551615]"; }
template <> const char* KWDefaultRange<float>() { return "[-3.402823e+38,3.402823e+38]"; }
template <> const char* KWDefaultRange<double>() { return "[-1.79769313486232e+308,1.79769313486232e+308]"; }
template <> const char* KWDefaultRange<_>() { return "<N/A>"; }

const char* KWAddressToString(const void* address) {
    // Bounded by the buffer size; the address appears as 0x followed by lowercase hexadecimal
    // digits.
    std::snprintf(t_addressText, sizeof t_addressText, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    return t_addressText;
}

void KWThrowFromStringUnsupported() { KWThrow("KWFromString failed. Type is not supported!"); }

const char* IntToString(const int* value) { return KWToString<int>(*value); }

const char* DoubleToString(const double* value, char* buffer, int size) {
    // Returns the caller's buffer on success, else a constant literal that must not be written to.
    return KWWriteDouble(*value, buffer, size) ? buffer : "<ERROR>";
}

const char* FloatToString(const float* value) {
    // Widened because the double writer does the formatting; the text lands in this thread's float
    // row.
    const double widened = *value;
    return DoubleToString(&widened, t_floatText, kFloatTextBufferSize);
}

const char* NoValueToString() { return "<N/A>"; }

void StringToBool(bool* result, const char* text) {
    // Case is ignored, so "TRUE" and "False" both convert.
    if (Common::KWCompareNoCase(text, "true") == 0)
        *result = true;
    else if (Common::KWCompareNoCase(text, "false") == 0)
        *result = false;
    else
        KWThrow("Conversion fault converting to bool!");
}

}  // namespace Kabelwurm::Data
