/*
 * Tests drive FxPreprocessor through small helpers. Preprocessed runs a source as "main.fx" with
 * an in-memory handler holding no files and flattens the tokens into one spaced string. Refusal
 * returns the FxError message, or "<accepted>" if nothing was thrown. ExpectTokens checks each
 * token's text, file index and line. Table-driven cases cover expansion and refusals. Other tests
 * give FxTestInclude named texts, then read its record of opens and closes to check the names
 * asked for, include types, parent data, closing order, and that no block stays open after success
 * or failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FxTestInclude.h"
#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxPreprocessor.h"

// The preprocessor of effect files: macros, conditionals, includes through
// the handler, the lines tokens carry, and its refusals of bad or hostile
// input, each naming file and line.

namespace {

using plat::d3dx9::fx::FxError;
using plat::d3dx9::fx::FxPreprocessor;
using plat::d3dx9::fx::FxSource;

// Joins token texts with single spaces and stops at the first End token, so the terminator never
// appears; for example "float a[N];" with N defined as 4 becomes "float a [ 4 ] ;".
std::string Joined(const FxSource& source) {
    std::string text;
    for (const auto& token : source.tokens) {
        if (token.kind == plat::d3dx9::fx::FxTokenKind::End) break;
        text += (text.empty() ? "" : " ") + token.text;
    }
    return text;
}

// Each call gets a fresh handler with no files, so any #include that is actually reached fails;
// the expansion cases only place includes inside skipped branches.
std::string Preprocessed(const std::string& source) {
    FxTestInclude include;
    return Joined(FxPreprocessor(&include).Run("main.fx", source));
}

// Only FxError is caught; any other exception escapes to the test. The "<accepted>" text turns a
// missing refusal into a readable mismatch, and with no handler given a local empty one is used,
// so every include is refused.
std::string Refusal(const std::string& source, FxTestInclude* include = nullptr) {
    FxTestInclude none;
    try {
        FxPreprocessor(include ? include : &none).Run("main.fx", source);
    } catch (const FxError& error) {
        return error.what();
    }
    return "<accepted>";
}

// Also reused for refusals, where expected holds the full error message rather than the output
// tokens.
struct ExpansionCase {
    const char* what;
    const char* source;
    const char* expected;
};

TEST(FxPreprocessor, ExpandsMacrosAndChoosesBranches) {
    // The expected outputs show the expansion rules. Arguments are expanded before substitution,
    // so G(F(1)) becomes F([1]) F([1]). Operands of ## are not expanded first, so CAT(N, 1) gives
    // N1. The extra XCAT level lets KIND become Glow before the paste, and the pasted TEX_Glow is
    // then expanded again to 7. A macro name inside its own expansion, directly or through another
    // macro, is left as it is.
    const ExpansionCase cases[] = {
        {"object macro", "#define N 4\nfloat a[N];", "float a [ 4 ] ;"},
        {"function macro", "#define MUL(a, b) ((a) * (b))\nx = MUL(1 + 2, y);", "x = ( ( 1 + 2 ) * ( y ) ) ;"},
        {"nested arguments", "#define F(a) [a]\n#define G(a) F(a) F(a)\nG(F(1))", "[ [ 1 ] ] [ [ 1 ] ]"},
        {"no parenthesis keeps the name", "#define F(a) a\nF + 1", "F + 1"},
        {"space makes an object macro", "#define F (a)\nF(1)", "( a ) ( 1 )"},
        {"self reference stops", "#define X X + 1\nX", "X + 1"},
        {"mutual reference stops", "#define A B\n#define B A\nA B", "A B"},
        {"stringize", "#define S(x) #x\nS(a \"q\" b)", "\"a \\\"q\\\" b\""},
        {"paste", "#define CAT(a, b) a##b\nCAT(Tex, 0) CAT(1, 2)", "Tex0 12"},
        {"paste keeps argument unexpanded", "#define N 3\n#define CAT(a, b) a##b\nCAT(N, 1)", "N1"},
        {"arguments span lines", "#define F(a, b) a b\nF(1,\n 2)", "1 2"},
        {"empty argument", "#define F(a, b) <a|b>\nF(, x)", "< | x >"},
        {"undef", "#define X 1\n#undef X\nX", "X"},
        {"ifdef and else", "#define A\n#ifdef A\nyes\n#else\nno\n#endif\n#ifndef A\nno2\n#endif", "yes"},
        {"elif chain", "#define V 2\n#if V == 1\none\n#elif V == 2\ntwo\n#elif V == 2\nagain\n#else\nother\n#endif", "two"},
        {"defined forms", "#define A\n#if defined(A) && !defined B\nok\n#endif", "ok"},
        {"arithmetic", "#if (1 << 4) - 6 * 2 == 4 && 7 % 4 == 3 && -8 / 2 == -4 && 0x10 == 16 && (0 ? 5 : 6) == 6\nok\n#endif",
         "ok"},
        {"unknown names are 0", "#if UNKNOWN\nno\n#else\nyes\n#endif", "yes"},
        {"nested skipped conditionals", "#if 0\n#if 1\nno\n#else\nno\n#endif\n#bogus\n#else\nyes\n#endif", "yes"},
        {"directive inside a skipped branch is not checked", "#ifdef NOPE\n#error never\n#include \"none\"\n#endif\nz", "z"},
        {"pragma ignored", "#pragma warning(disable: 3205)\nx", "x"},
        {"technique built by a macro",
         "#define TECH(name, entry) technique name { pass { PixelShader = compile ps_2_0 entry(); } }\nTECH(Glow, PS)",
         "technique Glow { pass { PixelShader = compile ps_2_0 PS ( ) ; } }"},
        {"continued define", "#define LONG 1 + \\\n 2\nLONG", "1 + 2"},
        {"statements as an argument", "#define PASS(name, states) pass name { states }\nPASS(P0, ZEnable = true; CullMode = None;)",
         "pass P0 { ZEnable = true ; CullMode = None ; }"},
        {"string as an argument", "#define ANNOTATE(n, t) n < string UIName = t; >\nANNOTATE(Tint, \"tint colour\")",
         "Tint < string UIName = \"tint colour\" ; >"},
        {"brackets and braces in an argument", "#define INIT(t, v) t x = v;\nINIT(float4, float4(1, 2, 3, 4)[0])",
         "float4 x = float4 ( 1 , 2 , 3 , 4 ) [ 0 ] ;"},
        {"pasted names expanded again", "#define TEX_Glow 7\n#define CAT(a, b) a##b\n#define XCAT(a, b) CAT(a, b)\n"
         "#define KIND Glow\nXCAT(TEX_, KIND)", "7"},
        {"line and file", "#define HERE __LINE__ __FILE__\n\nHERE", "3 \"main.fx\""},
        {"comments vanish", "a /* b \n c */ d // e\nf", "a d f"},
    };
    // The case name is streamed into the failure message so a mismatch says which row failed.
    for (const ExpansionCase& c : cases) EXPECT_EQ(Preprocessed(c.source), c.expected) << c.what;
}

// A token's text, file index and line.
struct ExpectedToken {
    const char* text;
    // Index into FxSource::files, not a file name.
    int file;
    int line;
};

// The source's tokens before its end are the expected ones.
void ExpectTokens(const FxSource& source, const std::vector<ExpectedToken>& expected) {
    // The extra one is the End token that closes every source; ASSERT stops the test before the
    // loop could index past the end.
    ASSERT_EQ(source.tokens.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(source.tokens[i].text, expected[i].text) << i;
        EXPECT_EQ(source.tokens[i].file, expected[i].file) << i;
        EXPECT_EQ(source.tokens[i].line, expected[i].line) << i;
    }
}

TEST(FxPreprocessor, TokensCarryTheFileAndLineTheAuthorWrote) {
    FxTestInclude include;
    include.files["lib.fxh"] = "\n\nfloat inLib;\n";
    const FxSource source = FxPreprocessor(&include).Run(
        "main.fx", "#define DECLARE(n) float n;\n\n#include \"lib.fxh\"\n/* two\nlines */ DECLARE(\n  a)\nb");
    // Files are numbered in order of first appearance, starting with the main file at index 0.
    ASSERT_EQ(source.files, (std::vector<std::string>{"main.fx", "lib.fxh"}));
    ExpectTokens(source, {{"float", 1, 3}, {"inLib", 1, 3}, {";", 1, 3}, {"float", 0, 5}, {"a", 0, 5}, {";", 0, 5}, {"b", 0, 7}});
}

// #line numbers the lines after it and may name their file; an include
// keeps its own numbering, and the including file its #line after it.
TEST(FxPreprocessor, LineDirectivesRenumberWhatFollows) {
    FxTestInclude include;
    include.files["lib.fxh"] = "lib\n";
    const FxSource source = FxPreprocessor(&include).Run(
        "main.fx", "a\n#line 40 \"gen.fx\"\nb\n#include \"lib.fxh\"\nc\n#define L 7\n#line L\nd\n");
    // gen.fx gets index 1 because the #line directive names it before lib.fxh is included.
    ASSERT_EQ(source.files, (std::vector<std::string>{"main.fx", "gen.fx", "lib.fxh"}));
    ExpectTokens(source, {{"a", 0, 1}, {"b", 1, 40}, {"lib", 2, 1}, {"c", 1, 42}, {"d", 1, 7}});
}

TEST(FxPreprocessor, AHeaderWithPragmaOnceIsReadOnce) {
    FxTestInclude include;
    include.files["once.fxh"] = "#pragma once\nfloat once;\n";
    include.files["twice.fxh"] = "float twice;\n";
    const FxSource source = FxPreprocessor(&include).Run(
        "main.fx", "#include \"once.fxh\"\n#include \"twice.fxh\"\n#include \"once.fxh\"\n#include \"twice.fxh\"\n");
    EXPECT_EQ(Joined(source), "float once ; float twice ; float twice ;");
}

TEST(FxPreprocessor, IncludesGoThroughTheHandlerAndAreClosedInTurn) {
    FxTestInclude include;
    include.files["common.fxh"] = "#pragma once\n#include <inner.fxh>\ncommon";
    include.files["inner.fxh"] = "inner";
    include.files["C:\\Effects\\Shared\\light.fxh"] = "#define LIGHTS 3\n";
    include.files["empty.fxh"] = "";
    const FxSource source = FxPreprocessor(&include).Run(
        "main.fx", "#include \"common.fxh\"\n#include \"C:\\Effects\\Shared\\light.fxh\"\n#include \"empty.fxh\"\nn = LIGHTS;");
    EXPECT_EQ(Joined(source), "inner common n = 3 ;");

    // Three includes come from main.fx and one nested include comes from common.fxh; empty.fxh
    // still counts, although its text is empty.
    ASSERT_EQ(include.opened.size(), 4u);
    EXPECT_EQ(include.opened[0].name, "common.fxh");
    // Quoted names are passed as D3DXINC_LOCAL and angle-bracketed ones as D3DXINC_SYSTEM. An
    // include written in the main file passes null as parent, and a nested one passes the data
    // block of the file that includes it.
    EXPECT_EQ(include.opened[0].type, D3DXINC_LOCAL);
    EXPECT_EQ(include.opened[0].parent, nullptr);
    EXPECT_EQ(include.opened[1].name, "inner.fxh");
    EXPECT_EQ(include.opened[1].type, D3DXINC_SYSTEM);
    EXPECT_EQ(include.opened[1].parent, include.opened[0].data);
    // A Windows absolute path reaches the handler as written.
    EXPECT_EQ(include.opened[2].name, "C:\\Effects\\Shared\\light.fxh");
    // Each block is closed once, the inner one before the one including it.
    EXPECT_EQ(include.closed, (std::vector<const void*>{include.opened[1].data, include.opened[0].data, include.opened[2].data,
                                                        include.opened[3].data}));
    // Close pops open only when given the most recently opened block, so an empty list means every
    // block was closed in nesting order.
    EXPECT_TRUE(include.open.empty());
}

TEST(FxPreprocessor, AWindowsAbsolutePathTheHandlerLacksFallsBackToItsBaseName) {
    FxTestInclude include;
    include.files["light.fxh"] = "light";
    include.withoutData = {"D:/Art/light.fxh"};
    const FxSource source = FxPreprocessor(&include).Run(
        "main.fx", "#include \"C:\\Effects\\light.fxh\"\n#include \"D:/Art/light.fxh\"\n#include <\\\\server\\fx\\light.fxh>");
    // All three spellings of an absolute path, backslash drive, forward-slash drive and UNC share,
    // resolve to the same in-memory text through the base name.
    EXPECT_EQ(Joined(source), "light light light");
    std::vector<std::string> names;
    for (const auto& opened : include.opened) names.push_back(opened.name);
    // Each absolute path is asked for as written, and only then by its base name. D:/Art/light.fxh
    // is answered without data, so it is treated as not found.
    EXPECT_EQ(names, (std::vector<std::string>{"C:\\Effects\\light.fxh", "light.fxh", "D:/Art/light.fxh", "light.fxh",
                                                "\\\\server\\fx\\light.fxh", "light.fxh"}));
    // The answer without data was closed before the base name was asked for.
    EXPECT_EQ(include.closed.size(), 4u);
    EXPECT_TRUE(include.open.empty());

    // Relative paths are not cut down; the message names the path as written.
    EXPECT_EQ(Refusal("#include \"fx\\light.fxh\"", &include), "main.fx(1): error: cannot open include file 'fx\\light.fxh'");
    // When the base-name retry also fails, the message quotes the full path as written, not the
    // base name that was tried last.
    EXPECT_EQ(Refusal("#include \"C:\\Effects\\none.fxh\"", &include),
              "main.fx(1): error: cannot open include file 'C:\\Effects\\none.fxh'");
}

TEST(FxPreprocessor, RefusedIncludesNameTheLineAndCloseWhatWasOpened) {
    FxTestInclude include;
    include.files["broken.fxh"] = "ok\n#include \"missing.fxh\"\n";
    include.files["self.fxh"] = "#include \"self.fxh\"\n";
    include.withoutData = {"member.fxh"};
    EXPECT_EQ(Refusal("\n#include \"broken.fxh\"", &include), "broken.fxh(2): error: cannot open include file 'missing.fxh'");
    EXPECT_TRUE(include.open.empty());
    EXPECT_EQ(Refusal("#include \"member.fxh\"", &include), "main.fx(1): error: cannot open include file 'member.fxh'");
    // A file that includes itself reaches the nesting limit; the error is reported inside
    // self.fxh.
    EXPECT_EQ(Refusal("#include \"self.fxh\"", &include), "self.fxh(1): error: includes nested too deeply at 'self.fxh'");
    EXPECT_TRUE(include.open.empty());
    // A file of many tokens including itself: the files open at once share
    // the token limit.
    std::string large = "#include \"large.fxh\"\n";
    for (size_t i = 0; i < plat::d3dx9::fx::FxLimits::kTokens / 4; ++i) large += "; ";
    include.files["large.fxh"] = large;
    EXPECT_EQ(Refusal("#include \"large.fxh\"", &include), "large.fxh(2): error: file is too large");
    EXPECT_TRUE(include.open.empty());
    // With no handler a source without includes still runs; its two tokens are x and End.
    EXPECT_EQ(FxPreprocessor(nullptr).Run("main.fx", "x").tokens.size(), 2u);
    // Without a handler every #include is refused with an FxError.
    EXPECT_THROW(FxPreprocessor(nullptr).Run("main.fx", "#include \"a.fxh\""), FxError);
}

TEST(FxPreprocessor, RefusesBadAndHostileInputWithFileAndLine) {
    const ExpansionCase cases[] = {
        {"unterminated comment", "a\n/* open\n", "main.fx(2): error: unterminated comment"},
        {"unterminated string", "a\nb = \"open\n", "main.fx(2): error: unterminated string"},
        {"endif without if", "\n#endif", "main.fx(2): error: #endif without #if"},
        {"else after else", "#if 1\n#else\n#else\n#endif", "main.fx(3): error: #else after #else"},
        {"if without endif", "x\n#ifdef A\n", "main.fx(2): error: #if without #endif"},
        {"unknown directive", "#inclde \"a\"", "main.fx(1): error: unknown directive '#inclde'"},
        {"error directive", "\n\n#error no lights", "main.fx(3): error: #error no lights"},
        {"division by zero", "#if 1 / 0\n#endif", "main.fx(1): error: division by zero in #if expression"},
        {"empty condition", "#if\n#endif", "main.fx(1): error: #if needs an expression"},
        {"float in condition", "#if 1.5\n#endif", "main.fx(1): error: invalid number '1.5' in #if expression"},
        {"huge number", "#if 99999999999999999999\n#endif",
         "main.fx(1): error: number '99999999999999999999' too large in #if expression"},
        {"argument count", "#define F(a, b) a\n\nF(1)", "main.fx(3): error: macro 'F' takes 2 arguments, not 1"},
        {"unterminated macro use", "#define F(a) a\nF(1, ", "main.fx(2): error: unterminated use of macro 'F'"},
        {"stringize of no parameter", "#define F(a) #b", "main.fx(1): error: '#' is not followed by a parameter of macro 'F'"},
        {"paste at the end", "#define F(a) a ##", "main.fx(1): error: '##' cannot begin or end the body of macro 'F'"},
        {"bad paste", "#define F(a, b) a ## b\nF(+, /)", "main.fx(2): error: '##' does not form a valid token from '+/'"},
        {"define without name", "#define 3", "main.fx(1): error: #define needs a macro name"},
        {"include without name", "#include x", "main.fx(1): error: #include expects \"file\" or <file>"},
        {"line without number", "#line here", "main.fx(1): error: #line expects a line number and an optional \"file\""},
        {"line zero", "\n#line 0", "main.fx(2): error: #line needs a line number from 1 to 2^30"},
        {"line too large", "#line 99999999999", "main.fx(1): error: #line needs a line number from 1 to 2^30"},
        {"errors after line", "#line 100 \"gen.fx\"\n\n#error here", "gen.fx(101): error: #error here"},
        {"exponential macros",
         "#define A0 x x\n#define A1 A0 A0\n#define A2 A1 A1\n#define A3 A2 A2\n#define A4 A3 A3\n#define A5 A4 A4\n"
         "#define A6 A5 A5\n#define A7 A6 A6\n#define A8 A7 A7\n#define A9 A8 A8\n#define B0 A9 A9\n#define B1 B0 B0\n"
         "#define B2 B1 B1\n#define B3 B2 B2\n#define B4 B3 B3\n#define B5 B4 B4\n#define B6 B5 B5\n#define B7 B6 B6\n"
         "#define B8 B7 B7\n#define B9 B8 B8\n#define C0 B9 B9\n#define C1 C0 C0\n#define C2 C1 C1\n\nC2",
         "main.fx(25): error: macro expansion is too large"},
    };
    for (const ExpansionCase& c : cases) EXPECT_EQ(Refusal(c.source), c.expected) << c.what;

    // 100 opening parentheses around a single 1 must exceed the expression depth limit.
    std::string deepCondition = "#if " + std::string(100, '(') + "1" + std::string(100, ')') + "\n#endif";
    EXPECT_EQ(Refusal(deepCondition), "main.fx(1): error: #if expression nested too deeply");
    std::string deepArguments = "#define F(a) a\n";
    for (int i = 0; i < 100; ++i) deepArguments += "F(";
    deepArguments += "1" + std::string(100, ')');
    EXPECT_EQ(Refusal(deepArguments), "main.fx(2): error: macro arguments nested too deeply");
    std::string manyTokens;
    for (size_t i = 0; i <= plat::d3dx9::fx::FxLimits::kTokens; ++i) manyTokens += "; ";
    EXPECT_EQ(Refusal(manyTokens), "main.fx(1): error: file is too large");
    std::string deepIfs;
    for (int i = 0; i < 300; ++i) deepIfs += "#if 1\n";
    EXPECT_EQ(Refusal(deepIfs), "main.fx(257): error: #if nested too deeply");
}

}  // namespace
