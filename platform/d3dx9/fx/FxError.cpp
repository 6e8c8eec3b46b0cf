#include "d3dx9/fx/FxError.h"

namespace plat::d3dx9::fx {
namespace {

// Texts quote the input, which may hold any byte: control characters and
// bytes outside ASCII are written as \xNN so that the message stays one
// readable line in the log.
std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string printable;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            printable += c;
        } else {
            printable += "\\x";
            printable += kHex[byte >> 4];
            printable += kHex[byte & 15];
        }
    }
    return printable;
}

}  // namespace

std::string FxMessage(const std::string& file, int line, const char* kind, const std::string& text) {
    return Printable(file) + "(" + std::to_string(line) + "): " + kind + ": " + Printable(text);
}

FxError::FxError(const std::string& file, int line, const std::string& text)
    : std::runtime_error(FxMessage(file, line, "error", text)),
      m_file(file),
      m_line(line),
      m_text(text) {}

}  // namespace plat::d3dx9::fx
