/*
 * Turns effect source text into tokens, and converts between string literals and their values. Lex
 * walks the text once with one index, tracking the line and two flags, lineStart and spaceBefore.
 * The emit helper copies both flags into each token and then clears them. White space, comments
 * and backslash-joined lines only set the flags or count lines. Identifiers, numbers, strings and
 * punctuators are each taken by a greedy scan.
 */
#include "d3dx9/fx/FxToken.h"

#include <array>

#include "d3dx9/fx/FxError.h"

namespace plat::d3dx9::fx {
namespace {

bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || IsDigit(c); }
// Folds only A to Z; every other byte, including those of UTF-8 text, stays as it is, so SameName
// ignores case for ASCII letters alone.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Longest first, so that the first match is the longest.
constexpr std::array<std::string_view, 27> kPunctuators = {
    "<<=", ">>=", "##", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "++", "--", "+=",
    "-=",  "*=",  "/=", "%=", "&=", "|=", "^=", "::", "->", "..", "<",  ">",  "=",
};

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The limit counts tokens already in out, since emit compares out.size() before each push, so a
// caller appending to a filled vector gets less room.
void Lex(std::string_view source, int file, const std::string& fileName, size_t limit, std::vector<FxToken>& out) {
    size_t i = 0;
    int line = 1;
    bool lineStart = true;
    bool spaceBefore = false;
    const size_t n = source.size();
    // The token's text runs from begin to the current i, so each branch moves i past the token
    // before calling; clearing both flags afterwards leaves them set only on the first token after
    // a newline or gap.
    auto emit = [&](FxTokenKind kind, size_t begin, int tokenLine) {
        if (out.size() >= limit) throw FxError(fileName, tokenLine, "file is too large");
        FxToken token;
        token.kind = kind;
        token.text = std::string(source.substr(begin, i - begin));
        token.file = file;
        token.line = tokenLine;
        token.lineStart = lineStart;
        token.spaceBefore = spaceBefore;
        out.push_back(std::move(token));
        lineStart = false;
        spaceBefore = false;
    };
    while (i < n) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            spaceBefore = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            spaceBefore = true;
            continue;
        }
        // A backslash ending a line joins the next line to it.
        if (c == '\\' && (source.substr(i + 1, 1) == "\n" || source.substr(i + 1, 2) == "\r\n")) {
            i += source[i + 1] == '\n' ? 2 : 3;
            ++line;
            continue;
        }
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            while (i < n && source[i] != '\n') ++i;
            spaceBefore = true;
            continue;
        }
        if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const int startLine = line;
            i += 2;
            while (i + 1 < n && !(source[i] == '*' && source[i + 1] == '/')) {
                if (source[i] == '\n') ++line;
                ++i;
            }
            if (i + 1 >= n) throw FxError(fileName, startLine, "unterminated comment");
            i += 2;
            spaceBefore = true;
            continue;
        }
        const size_t begin = i;
        if (IsIdentifierStart(c)) {
            while (i < n && IsIdentifierChar(source[i])) ++i;
            emit(FxTokenKind::Identifier, begin, line);
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(source[i + 1]))) {
            // Digits, a fraction, an exponent with its sign, hex digits and
            // suffixes; the parser checks the spelling.
            while (i < n) {
                const char d = source[i];
                // A sign belongs to the number only right after an e or E, and never in a number
                // that starts with 0x: 1.5e-3 is one token, while in 0x1e-3 the minus begins a new
                // one.
                if ((d == '+' || d == '-') && (Lower(source[i - 1]) == 'e') && !(source.substr(begin, 2) == "0x"))
                    ++i;
                else if (IsIdentifierChar(d) || d == '.')
                    ++i;
                else
                    break;
            }
            emit(FxTokenKind::Number, begin, line);
        } else if (c == '"') {
            ++i;
            while (i < n && source[i] != '"' && source[i] != '\n') i += source[i] == '\\' && i + 1 < n ? 2 : 1;
            if (i >= n || source[i] != '"') throw FxError(fileName, line, "unterminated string");
            ++i;
            emit(FxTokenKind::String, begin, line);
        } else {
            // A character matching no entry still advances by one as a punctuator: '{' and '@'
            // each become one token, while '<<=' is taken whole because three-character entries
            // come first.
            size_t length = 1;
            for (std::string_view p : kPunctuators)
                if (source.substr(i, p.size()) == p) {
                    length = p.size();
                    break;
                }
            i += length;
            emit(FxTokenKind::Punctuator, begin, line);
        }
    }
}

// Skips the first and last characters as the quotes. A backslash right before the closing quote is
// kept as written, since nothing follows it to escape; unlisted escapes keep only the escaped
// character, so an escaped quote gives a quote.
std::string StringValue(const FxToken& token) {
    std::string value;
    const std::string& s = token.text;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != '\\' || i + 2 >= s.size()) {
            value += s[i];
            continue;
        }
        const char e = s[++i];
        switch (e) {
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '0': value += '\0'; break;
            default: value += e; break;
        }
    }
    return value;
}

std::string StringLiteral(const std::string& value) {
    std::string literal = "\"";
    for (const char c : value) {
        switch (c) {
            case '\n': literal += "\\n"; break;
            case '\t': literal += "\\t"; break;
            case '\r': literal += "\\r"; break;
            case '\0': literal += "\\0"; break;
            case '"':
            case '\\': literal += '\\'; literal += c; break;
            default: literal += c; break;
        }
    }
    return literal + '"';
}

}  // namespace plat::d3dx9::fx
