/*
 * Table test of PrintableText: each case pairs input bytes with the exact expected output, and the
 * case name labels any failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/PrintableText.h"

namespace {

// What prints stays; control characters and bytes of no UTF-8 character are
// written as \xNN, so that nothing of the text acts on a terminal.
TEST(PrintableText, KeepsWhatPrintsAndEscapesEveryOtherByte) {
    // The texts are std::string so zero bytes are kept; the NUL is appended with std::string(1,
    // '\0'), since a literal would end at it.
    const struct {
        const char* name;
        std::string text;
        std::string printable;
    } cases[] = {
        {"plain text and a Windows path", "Effects\\Mesh-Wobbel 100%", "Effects\\Mesh-Wobbel 100%"},
        {"tabs and line breaks", "a\tb\r\nc\n", "a\tb\r\nc\n"},
        {"control characters", std::string("\x01\x07\x08", 3) + std::string(1, '\0') + "x\x7F",
         "\\x01\\x07\\x08\\x00x\\x7F"},
        {"a terminal's colour command", "\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
        {"UTF-8 of two, three and four bytes", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"a C1 control in UTF-8", "a\xC2\x85z\xC2\x9B", "a\\xC2\\x85z\\xC2\\x9B"},
        {"the first character past the C1 controls", "\xC2\xA0", "\xC2\xA0"},
        {"Latin-1, no UTF-8", "Gr\xFC\xDF\x65", "Gr\\xFC\\xDFe"},
        {"a character cut off at the end", "ab\xE2\x82", "ab\\xE2\\x82"},
        {"a lone continuation byte", "\x80x", "\\x80x"},
        {"overlong forms", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80\xF5", "\\xF4\\x90\\x80\\x80\\xF5"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"nothing", "", ""},
    };
    // EXPECT_EQ does not stop the loop, so every case is checked even after one fails.
    for (const auto& c : cases) {
        // SCOPED_TRACE names the case in each failure message raised within this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::os::PrintableText(c.text), c.printable);
    }
}

}  // namespace
