#pragma once

#include <cstdint>

namespace Kabelwurm::Data {

// The empty value type of objects that carry no value of their own (strings,
// parameter groups).
struct _ {
    bool operator==(const _&) const { return true; }
};

// Text forms of the stored types of value objects. The texts live in
// per-thread buffers, one per row, valid until the next conversion of the same
// row on the same thread; callers copy them at once.
template <class T>
const char* KWToString(const T& value);
template <class T>
void KWFromString(T& value, const char* text);
// The range text a value object of type T reports while it has none of its own.
template <class T>
const char* KWDefaultRange();

template <> const char* KWToString<int>(const int& value);
template <> const char* KWToString<unsigned int>(const unsigned int& value);
template <> const char* KWToString<unsigned short>(const unsigned short& value);
template <> const char* KWToString<unsigned char>(const unsigned char& value);
template <> const char* KWToString<int64_t>(const int64_t& value);
template <> const char* KWToString<float>(const float& value);
template <> const char* KWToString<bool>(const bool& value);
template <> const char* KWToString<_>(const _& value);

template <> void KWFromString<int>(int& value, const char* text);
template <> void KWFromString<unsigned int>(unsigned int& value, const char* text);
template <> void KWFromString<unsigned short>(unsigned short& value, const char* text);
template <> void KWFromString<unsigned char>(unsigned char& value, const char* text);
template <> void KWFromString<int64_t>(int64_t& value, const char* text);
template <> void KWFromString<float>(float& value, const char* text);
template <> void KWFromString<bool>(bool& value, const char* text);

template <> const char* KWDefaultRange<bool>();
template <> const char* KWDefaultRange<signed char>();
template <> const char* KWDefaultRange<unsigned char>();
template <> const char* KWDefaultRange<short>();
template <> const char* KWDefaultRange<unsigned short>();
template <> const char* KWDefaultRange<int>();
template <> const char* KWDefaultRange<unsigned int>();
template <> const char* KWDefaultRange<int64_t>();
template <> const char* KWDefaultRange<uint64_t>();
template <> const char* KWDefaultRange<float>();
template <> const char* KWDefaultRange<double>();
template <> const char* KWDefaultRange<_>();

// Types without a text form of their own show the address of the value.
const char* KWAddressToString(const void* address);
[[noreturn]] void KWThrowFromStringUnsupported();

template <class T>
const char* KWToString(const T& value) {
    return KWAddressToString(&value);
}
template <class T>
void KWFromString(T&, const char*) {
    KWThrowFromStringUnsupported();
}

const char* IntToString(const int* value);
// Writes the double with 12 significant digits into the buffer; "<ERROR>" when
// it has no such text (not finite).
const char* DoubleToString(const double* value, char* buffer, int size);
const char* FloatToString(const float* value);
const char* NoValueToString();
// "true" or "false" in any case; anything else throws "Conversion fault
// converting to bool!" and leaves the result unchanged.
void StringToBool(bool* result, const char* text);

// The size of the buffer of the float texts.
constexpr int kFloatTextBufferSize = 349;

}  // namespace Kabelwurm::Data
