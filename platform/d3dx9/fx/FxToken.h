#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::d3dx9::fx {

enum class FxTokenKind { Identifier, Number, String, Punctuator, End };

// Numbers of the macros a token came out of, ascending; they are not
// expanded again within it, which ends self-referring macros.
using FxHideSet = std::shared_ptr<const std::vector<int>>;

struct FxToken {
    FxTokenKind kind = FxTokenKind::End;
    // The spelling as written; strings keep their quotes and escapes.
    std::string text;
    // Index into the source's file names, and the 1-based line.
    int file = 0;
    int line = 0;
    // First token of a line of the file (preprocessing directives start so).
    bool lineStart = false;
    // White space or a comment stands before it (a function-like macro's
    // name is followed by its parenthesis without).
    bool spaceBefore = false;
    FxHideSet hidden;

    bool Is(std::string_view spelling) const { return kind != FxTokenKind::String && text == spelling; }
};

// Preprocessed effect source: the tokens end with one End token.
struct FxSource {
    std::vector<FxToken> tokens;
    std::vector<std::string> files;
    // #pragma pack_matrix: from the token at index on, matrices without a
    // row_major or column_major of their own are row-major (true) or
    // column-major (false); ascending by index.
    std::vector<std::pair<size_t, bool>> matrixPacking;
};

// Splits source text into tokens, dropping comments and joining lines ended
// by a backslash. Characters that form no token of the language become
// one-character punctuators, so that the parser names them in its error.
// Throws FxError on an unterminated string or comment, and when out would
// hold more than limit tokens.
void Lex(std::string_view source, int file, const std::string& fileName, size_t limit, std::vector<FxToken>& out);

// The value of a string literal token: quotes removed, escapes resolved.
std::string StringValue(const FxToken& token);

// A string literal of the value, which StringValue reads back.
std::string StringLiteral(const std::string& value);

// Equal ignoring ASCII case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace plat::d3dx9::fx
