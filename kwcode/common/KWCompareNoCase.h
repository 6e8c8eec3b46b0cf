#pragma once

namespace Kabelwurm::Common {

// A-Z folded to a-z; every other byte as it is. No locale is involved.
inline unsigned char KWFoldCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Compares two NUL-terminated texts ignoring ASCII case, byte by byte as
// unsigned values: negative, 0 or positive (so '_' sorts before letters).
inline int KWCompareNoCase(const char* left, const char* right) {
    for (;; ++left, ++right) {
        const unsigned char a = KWFoldCase(*left);
        const unsigned char b = KWFoldCase(*right);
        if (a != b || a == 0) return a - b;
    }
}

}  // namespace Kabelwurm::Common
