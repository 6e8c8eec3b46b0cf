#include "os/PrintableText.h"

#include <cstddef>

namespace plat::os {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 character of a printing code point that starts
// the text, or 0 when the text does not start with one. Overlong forms,
// surrogates and code points past U+10FFFF are no characters; the C1
// controls U+0080 to U+009F do not print.
size_t PrintingCharacterLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    if (lead == '\t' || lead == '\n' || lead == '\r') return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!IsContinuation(byte(i))) return 0;
    return length;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string printable;
    printable.reserve(text.size());
    while (!text.empty()) {
        const size_t length = PrintingCharacterLength(text);
        if (length != 0) {
            printable.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        const auto byte = static_cast<unsigned char>(text.front());
        printable += "\\x";
        printable += kDigits[byte >> 4];
        printable += kDigits[byte & 0x0F];
        text.remove_prefix(1);
    }
    return printable;
}

}  // namespace plat::os
