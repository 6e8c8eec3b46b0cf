#pragma once

#include <cstdarg>

#include "Data/CKWString.h"

namespace Kabelwurm::Data {

// The system's printf-like formatter. Directives are "%" and one letter:
// %d (int), %b (int in base 2), %x (unsigned, lowercase hex), %f (double,
// narrowed to float, 12 significant digits), %e (double, narrowed to float,
// raw bit form), %s (text, "<NULL>" for null), %o (IObject*, its text,
// "<NULLOBJ>" for null). Any other letter is copied with its "%" and uses no
// argument; a "%" at the very end is dropped. Output beyond size - 1
// characters is cut. Returns the number of characters written plus one.
int KWFormatCore(char* buffer, int size, const char* format, va_list args);

// The size of the buffer that CKWString::Format and KWFormatString format in.
constexpr int kFormatBufferSize = 1024;

CKWString KWFormatStringVariadic(const char* format, ...);
int KWSprintfVariadic(char* buffer, int size, const char* format, ...);

// A new string with the formatted text.
template <class... Args>
CKWString KWFormatString(const char* format, Args... args) {
    static_assert((KWIsFormatArgument<Args> && ...), "format arguments must be numbers or pointers");
    return KWFormatStringVariadic(format, args...);
}

// Formats into the caller's buffer of the given size.
template <class... Args>
int KWSprintf(char* buffer, int size, const char* format, Args... args) {
    static_assert((KWIsFormatArgument<Args> && ...), "format arguments must be numbers or pointers");
    return KWSprintfVariadic(buffer, size, format, args...);
}

}  // namespace Kabelwurm::Data
