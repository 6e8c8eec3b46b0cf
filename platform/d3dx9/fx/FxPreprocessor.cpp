/*
 * Turns effect source into one flat token stream by running the C-style preprocessor. Run resets
 * every piece of state and hands the top file to ProcessFile. ProcessFile lexes a file and walks
 * it line by line. Directive lines go to Directive or LineDirective, and includes recurse back
 * into ProcessFile. Other active lines collect in a pending list, which Flush expands through
 * Expand and Substitute before appending the result to m_source.tokens. Hide sets (sorted lists of
 * macro ids on each token) keep a macro from expanding inside its own expansion, and the counters
 * m_work, m_heldTokens and m_includes bound the total cost of one Run.
 */
#include "d3dx9/fx/FxPreprocessor.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "d3dx9/fx/FxError.h"

namespace plat::d3dx9::fx {
namespace {

// Largest file the preprocessor reads, the top file or an include.
constexpr size_t kLargestFile = 1 << 24;

// A null hide set hides nothing. The binary search relies on every set being sorted ascending,
// which holds because sets are either built from one id or merged by Union.
bool IsHidden(const FxToken& token, int id) {
    return token.hidden && std::binary_search(token.hidden->begin(), token.hidden->end(), id);
}

// Returns an existing set instead of copying when one side is null or both are the same pointer.
// Otherwise it merges two sorted sets without duplicates: {1,4} with {2,4} gives {1,2,4}.
FxHideSet Union(const FxHideSet& a, const FxHideSet& b) {
    if (!a || a == b) return b;
    if (!b) return a;
    auto merged = std::make_shared<std::vector<int>>();
    std::set_union(a->begin(), a->end(), b->begin(), b->end(), std::back_inserter(*merged));
    return merged;
}

// Closes an include's data when its file has been read, also on an error.
class IncludeData {
public:
    // Only built after the handler has been checked to be non-null. Copying is deleted so that
    // Close runs exactly once for each opened data block.
    IncludeData(ID3DXInclude* include, const void* data) : m_include(include), m_data(data) {}
    ~IncludeData() { m_include->Close(m_data); }
    IncludeData(const IncludeData&) = delete;
    IncludeData& operator=(const IncludeData&) = delete;

private:
    ID3DXInclude* m_include;
    const void* m_data;
};

// The names an include is asked for: the name as written, then, for a
// Windows absolute path (a drive or a network share) that the handler does
// not have, its base name: effects written on Windows name their includes
// by where they lay there.
std::vector<std::string> IncludeNames(const std::string& name) {
    // For "C:\fx\common.fxh" the result is {"C:\fx\common.fxh", "common.fxh"}. A relative name, or
    // one ending in a slash, yields only itself. When drive or share is true, a slash always
    // exists, so slash is never npos there.
    std::vector<std::string> names{name};
    const bool drive = name.size() > 2 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
    const bool share = name.rfind("\\\\", 0) == 0;
    const size_t slash = name.find_last_of("\\/");
    if ((drive || share) && slash + 1 < name.size()) names.push_back(name.substr(slash + 1));
    return names;
}

// Integer expressions of #if and #elif, after defined and the macros are
// replaced; names left over count as 0.
class ConditionEvaluator {
public:
    // Keeps references, so both vectors must outlive the evaluator. tokens must not be empty,
    // because Fail falls back to its last token.
    ConditionEvaluator(const std::vector<FxToken>& tokens, const std::vector<std::string>& files)
        : m_tokens(tokens), m_files(files) {}

    // The whole expression must be consumed: "1 2" parses the 1, then fails on the leftover 2.
    int64_t Evaluate() {
        const int64_t value = Conditional(0);
        if (m_next < m_tokens.size()) Fail("unexpected '" + m_tokens[m_next].text + "' in #if expression");
        return value;
    }

private:
    // 0 means "not a binary operator" and ends the Binary loop. That covers "?", ":" and ")",
    // which Conditional and Unary consume instead.
    static int Precedence(const FxToken& token) {
        static const std::pair<const char*, int> kOperators[] = {
            {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7},  {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10},
        };
        if (token.kind != FxTokenKind::Punctuator) return 0;
        for (const auto& [spelling, precedence] : kOperators)
            if (token.text == spelling) return precedence;
        return 0;
    }

    // An error past the last token is reported at the last token's file and line.
    [[noreturn]] void Fail(const std::string& text) const {
        const FxToken& at = m_next < m_tokens.size() ? m_tokens[m_next] : m_tokens.back();
        throw FxError(m_files[static_cast<size_t>(at.file)], at.line, text);
    }

    bool Accept(const char* spelling) {
        if (m_next < m_tokens.size() && m_tokens[m_next].Is(spelling)) {
            ++m_next;
            return true;
        }
        return false;
    }

    // depth rises with each recursive call, so this bounds recursion on inputs like a long run of
    // "(" or "-".
    void Enter(int depth) const {
        if (depth > FxLimits::kNesting) Fail("#if expression nested too deeply");
    }

    // The ternary is right-associative, because each branch is itself a full Conditional.
    int64_t Conditional(int depth) {
        Enter(depth);
        const int64_t condition = Binary(1, depth);
        if (!Accept("?")) return condition;
        const int64_t a = Conditional(depth + 1);
        if (!Accept(":")) Fail("':' expected in #if expression");
        const int64_t b = Conditional(depth + 1);
        return condition ? a : b;
    }

    // Precedence climbing. An operator binds here only if its precedence is at least lowest, and
    // its right side is parsed with precedence+1, so equal levels group to the left. For "8 - 3 -
    // 2" the inner call stops at the second "-", giving (8-3)-2 = 3. For "1 + 2 * 3" the inner
    // call takes "*", giving 7.
    int64_t Binary(int lowest, int depth) {
        int64_t left = Unary(depth + 1);
        while (m_next < m_tokens.size()) {
            const int precedence = Precedence(m_tokens[m_next]);
            if (precedence == 0 || precedence < lowest) break;
            const std::string op = m_tokens[m_next++].text;
            const int64_t right = Binary(precedence + 1, depth + 1);
            left = Apply(op, left, right);
        }
        return left;
    }

    // Addition, subtraction, multiplication and left shift are done on unsigned copies, so
    // overflow wraps instead of being undefined. Shift counts are masked to 6 bits, so 1 << 65
    // gives 2.
    int64_t Apply(const std::string& op, int64_t a, int64_t b) {
        const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
        if (op == "||") return a || b;
        if (op == "&&") return a && b;
        if (op == "|") return a | b;
        if (op == "^") return a ^ b;
        if (op == "&") return a & b;
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        if (op == "<<") return static_cast<int64_t>(ua << (ub & 63));
        if (op == ">>") return a >> (ub & 63);
        if (op == "+") return static_cast<int64_t>(ua + ub);
        if (op == "-") return static_cast<int64_t>(ua - ub);
        if (op == "*") return static_cast<int64_t>(ua * ub);
        // Only "/" and "%" reach this point, since every other operator has returned above.
        if (b == 0) Fail("division by zero in #if expression");
        // Dividing INT64_MIN by -1 would overflow, so division by -1 negates through unsigned
        // arithmetic, and any remainder by -1 is 0.
        if (b == -1) return op == "/" ? static_cast<int64_t>(0 - ua) : 0;
        return op == "/" ? a / b : a % b;
    }

    int64_t Unary(int depth) {
        Enter(depth);
        if (m_next >= m_tokens.size()) Fail("#if expression ends early");
        // Negation goes through unsigned arithmetic, so negating INT64_MIN wraps back to INT64_MIN
        // instead of being undefined.
        if (Accept("-")) return static_cast<int64_t>(0 - static_cast<uint64_t>(Unary(depth + 1)));
        if (Accept("+")) return Unary(depth + 1);
        if (Accept("!")) return !Unary(depth + 1);
        if (Accept("~")) return ~Unary(depth + 1);
        if (Accept("(")) {
            const int64_t value = Conditional(depth + 1);
            if (!Accept(")")) Fail("')' expected in #if expression");
            return value;
        }
        const FxToken& token = m_tokens[m_next];
        if (token.kind == FxTokenKind::Identifier) {
            ++m_next;
            return 0;
        }
        if (token.kind != FxTokenKind::Number) Fail("unexpected '" + token.text + "' in #if expression");
        const int64_t value = Number(token.text);
        ++m_next;
        return value;
    }

    // A leading 0x means hex and a leading 0 means octal: "0x1F" gives 31, "017" gives 15, "09"
    // fails because 9 is not below 8, and a plain "0" is octal zero. text must not be empty.
    int64_t Number(const std::string& text) {
        size_t i = 0;
        uint64_t base = 10;
        if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            i = 2;
        } else if (text[0] == '0') {
            base = 8;
        }
        uint64_t value = 0;
        size_t digits = 0;
        for (; i < text.size(); ++i, ++digits) {
            const char c = text[i];
            uint64_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint64_t>(c - '0');
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = static_cast<uint64_t>(c - 'a' + 10);
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = static_cast<uint64_t>(c - 'A' + 10);
            else
                break;
            if (digit >= base) Fail("invalid number '" + text + "' in #if expression");
            // Checks that value*base+digit still fits in 64 bits before computing it.
            if (value > (UINT64_MAX - digit) / base) Fail("number '" + text + "' too large in #if expression");
            value = value * base + digit;
        }
        // Rejects "0x" when no hex digit follows it.
        if (base == 16 && digits == 0) Fail("invalid number '" + text + "' in #if expression");
        // Any mix of u, U, l and L is accepted as a suffix; any other trailing character is an
        // error.
        for (; i < text.size(); ++i)
            if (text[i] != 'u' && text[i] != 'U' && text[i] != 'l' && text[i] != 'L')
                Fail("invalid number '" + text + "' in #if expression");
        // Values above INT64_MAX come out negative: 0xFFFFFFFFFFFFFFFF evaluates as -1.
        return static_cast<int64_t>(value);
    }

    const std::vector<FxToken>& m_tokens;
    const std::vector<std::string>& m_files;
    // Index of the next unread token; it only ever moves forward.
    size_t m_next = 0;
};

}  // namespace

FxPreprocessor::FxPreprocessor(ID3DXInclude* include) : m_include(include) {}

FxSource FxPreprocessor::Run(const std::string& fileName, std::string_view source) {
    m_source = {};
    m_macros.clear();
    m_macroIds.clear();
    m_conditionals.clear();
    m_work = 0;
    m_includes = 0;
    m_heldTokens = 0;
    m_readOnce.clear();
    m_source.files.push_back(fileName);
    // The size check comes before lexing, so an oversized file never gets tokenised.
    if (source.size() > kLargestFile) throw FxError(fileName, 1, "file is too large");
    ProcessFile(0, source, nullptr, 0);
    FxToken end;
    end.file = 0;
    end.line = 1;
    if (!m_source.tokens.empty()) {
        end.file = m_source.tokens.back().file;
        end.line = m_source.tokens.back().line;
    }
    m_source.tokens.push_back(end);
    return std::move(m_source);
}

// at.file is always an index into m_source.files, because every file index is assigned when its
// name is pushed there.
void FxPreprocessor::Fail(const FxToken& at, const std::string& text) const {
    throw FxError(m_source.files[static_cast<size_t>(at.file)], at.line, text);
}

// Work adds up over the whole Run, not per expansion, so many small expansions together still hit
// the limit.
void FxPreprocessor::Spend(size_t work, const FxToken& at) {
    m_work += work;
    if (m_work > FxLimits::kExpansionWork) Fail(at, "macro expansion is too large");
}

// Only the innermost entry needs checking, because each entry's active flag already includes its
// enclosing entries (see Directive).
bool FxPreprocessor::Active() const { return m_conditionals.empty() || m_conditionals.back().active; }

void FxPreprocessor::ProcessFile(int file, std::string_view source, const void* data, int depth) {
    // The files being read hold their tokens at once (an include in an
    // include ...): together they stay within the limit.
    Tokens tokens;
    // Lex gets only the token budget that the files still open have left.
    Lex(source, file, m_source.files[static_cast<size_t>(file)], FxLimits::kTokens - m_heldTokens, tokens);
    m_heldTokens += tokens.size();
    // Marks how deep the conditional stack was on entry, so conditionals opened in this file can
    // be checked for closure at its end.
    const size_t outerConditionals = m_conditionals.size();
    Tokens pending;
    // Set by #line: added to the lines written after it, and the file they
    // are said to come from.
    int lineShift = 0;
    int lineFile = file;
    // Each pass handles one logical line, from a lineStart token to just before the next one.
    for (size_t i = 0; i < tokens.size();) {
        size_t end = i + 1;
        while (end < tokens.size() && !tokens[end].lineStart) ++end;
        const int nextLine = tokens[end - 1].line + 1;
        for (size_t k = i; k < end; ++k) {
            tokens[k].line += lineShift;
            tokens[k].file = lineFile;
        }
        // A "#" counts as a directive only at the start of a line.
        if (tokens[i].lineStart && tokens[i].Is("#")) {
            // Pending text is flushed before any directive, so a #define or #undef affects only
            // later lines, and a macro call cannot span across a directive.
            Flush(pending);
            Tokens line(tokens.begin() + static_cast<ptrdiff_t>(i), tokens.begin() + static_cast<ptrdiff_t>(end));
            // An inactive #line goes to Directive, which ignores it together with every other
            // non-conditional directive.
            if (Active() && line.size() >= 2 && line[1].Is("line")) {
                lineShift = LineDirective(line, lineFile) - nextLine;
            } else {
                Directive(line, data, depth);
            }
        } else if (Active()) {
            // Lines accumulate across line breaks so that a function-like macro call can span
            // several lines.
            pending.insert(pending.end(), tokens.begin() + static_cast<ptrdiff_t>(i),
                           tokens.begin() + static_cast<ptrdiff_t>(end));
        }
        i = end;
    }
    Flush(pending);
    // An #if opened in this file must be closed in this file; unclosed ones are reported at the
    // line of the innermost #if.
    if (m_conditionals.size() > outerConditionals)
        throw FxError(m_source.files[static_cast<size_t>(file)], m_conditionals.back().line, "#if without #endif");
    // Releases this file's tokens from the shared budget once its lines have been handled.
    m_heldTokens -= tokens.size();
}

// Expands the lines gathered since the last directive and appends them to the output. Hide sets
// are dropped here because they only matter during expansion.
void FxPreprocessor::Flush(Tokens& pending) {
    if (pending.empty()) return;
    Tokens expanded = Expand(std::move(pending), 0);
    pending.clear();
    if (m_source.tokens.size() + expanded.size() > FxLimits::kTokens) Fail(expanded.back(), "effect is too large");
    for (FxToken& token : expanded) {
        token.hidden.reset();
        m_source.tokens.push_back(std::move(token));
    }
}

// Conditional directives are tracked even inside inactive regions so that nesting stays correct;
// all other directives are skipped there.
void FxPreprocessor::Directive(const Tokens& line, const void* data, int depth) {
    if (line.size() < 2) return;  // a lone '#'
    const FxToken& name = line[1];
    const std::string& directive = name.text;
    if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        if (m_conditionals.size() >= static_cast<size_t>(FxLimits::kConditionalDepth)) Fail(name, "#if nested too deeply");
        bool condition = false;
        if (Active()) {
            if (directive == "if") {
                condition = Condition(line);
            } else {
                if (line.size() < 3 || line[2].kind != FxTokenKind::Identifier)
                    Fail(name, "#" + directive + " needs a macro name");
                // #ifdef is true when the name is defined, #ifndef when it is not.
                condition = m_macros.count(line[2].text) == (directive == "ifdef" ? 1u : 0u);
            }
        }
        // Inside an inactive region, taken starts as true, so none of the #elif or #else branches
        // of a nested #if can become active.
        m_conditionals.push_back({Active() && condition, !Active() || condition, false, name.line});
        return;
    }
    if (directive == "elif" || directive == "else" || directive == "endif") {
        if (m_conditionals.empty()) Fail(name, "#" + directive + " without #if");
        Conditional& top = m_conditionals.back();
        if (directive == "endif") {
            m_conditionals.pop_back();
            return;
        }
        if (top.elseSeen) Fail(name, "#" + directive + " after #else");
        if (directive == "else") {
            top.elseSeen = true;
            top.active = !top.taken;
        } else {
            // The condition is evaluated only when no branch has been taken yet. An #elif after a
            // taken branch, or one inside an inactive region, is never evaluated, so errors in it
            // go unreported.
            top.active = !top.taken && Condition(line);
        }
        top.taken = top.taken || top.active;
        return;
    }
    if (!Active()) return;
    if (directive == "define") {
        Define(line);
    } else if (directive == "undef") {
        if (line.size() < 3 || line[2].kind != FxTokenKind::Identifier) Fail(name, "#undef needs a macro name");
        m_macros.erase(line[2].text);
    } else if (directive == "include") {
        Include(line, data, depth);
    } else if (directive == "error") {
        // The message is the remaining tokens joined by single spaces.
        std::string text = "#error";
        for (size_t i = 2; i < line.size(); ++i) text += " " + line[i].text;
        Fail(name, text);
    } else if (directive == "pragma") {
        Pragma(line);
    } else {
        Fail(name, "unknown directive '#" + directive + "'");
    }
}

int FxPreprocessor::LineDirective(const Tokens& line, int& file) {
    // Tool-generated effects say where their lines came from; a line
    // number beyond a billion could not be added to.
    constexpr int64_t kLargestLine = 1 << 30;
    Tokens operand(line.begin() + 2, line.end());
    // The operand is macro-expanded unless it already begins with a number.
    if (!operand.empty() && operand[0].kind != FxTokenKind::Number) operand = Expand(std::move(operand), 0);
    if (operand.empty() || operand.size() > 2 || operand[0].kind != FxTokenKind::Number ||
        (operand.size() == 2 && operand[1].kind != FxTokenKind::String))
        Fail(line[1], "#line expects a line number and an optional \"file\"");
    const std::string& digits = operand[0].text;
    int64_t number = 0;
    for (const char c : digits) {
        // Stopping once number exceeds 2^30, before the next multiply, keeps number*10+9 far
        // inside int64. "0" fails the range check that follows.
        if (c < '0' || c > '9' || number > kLargestLine) Fail(line[1], "#line needs a line number from 1 to 2^30");
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > kLargestLine) Fail(line[1], "#line needs a line number from 1 to 2^30");
    // Each #line that names a file adds a new entry to files, even when the same name was given
    // before.
    if (operand.size() == 2) {
        file = static_cast<int>(m_source.files.size());
        m_source.files.push_back(StringValue(operand[1]));
    }
    return static_cast<int>(number);
}

void FxPreprocessor::Pragma(const Tokens& line) {
    // A header read once: later includes of its name are skipped.
    if (line.size() == 3 && line[2].Is("once")) {
        // Records the name of the file its tokens are attributed to. Include compares later names
        // against these before opening anything.
        m_readOnce.insert(m_source.files[static_cast<size_t>(line[0].file)]);
        return;
    }
    // Other pragmas (warnings, optimisation) change nothing here.
    if (line.size() < 3 || !line[2].Is("pack_matrix")) return;
    if (line.size() != 6 || !line[3].Is("(") || !(line[4].Is("row_major") || line[4].Is("column_major")) || !line[5].Is(")"))
        Fail(line[2], "#pragma pack_matrix expects (row_major) or (column_major)");
    // Records the output token index from which the packing applies. The index is exact because
    // the pending lines were flushed before this directive ran.
    m_source.matrixPacking.emplace_back(m_source.tokens.size(), line[4].Is("row_major"));
}

// defined is replaced before macro expansion, so its operand is never expanded, and both "defined
// X" and "defined(X)" are accepted. With A defined and B not, "defined(A) && B" becomes "1 && B",
// and B is left as an identifier worth 0.
bool FxPreprocessor::Condition(const Tokens& line) {
    const FxToken& name = line[1];
    Tokens tokens;
    for (size_t i = 2; i < line.size(); ++i) {
        if (!line[i].Is("defined")) {
            tokens.push_back(line[i]);
            continue;
        }
        const bool parenthesis = i + 1 < line.size() && line[i + 1].Is("(");
        const size_t at = i + (parenthesis ? 2 : 1);
        if (at >= line.size() || line[at].kind != FxTokenKind::Identifier) Fail(line[i], "'defined' needs a macro name");
        if (parenthesis && (at + 1 >= line.size() || !line[at + 1].Is(")"))) Fail(line[i], "')' expected after 'defined'");
        FxToken value = line[i];
        value.kind = FxTokenKind::Number;
        value.text = m_macros.count(line[at].text) ? "1" : "0";
        tokens.push_back(value);
        i = at + (parenthesis ? 1 : 0);
    }
    tokens = Expand(std::move(tokens), 0);
    if (tokens.empty()) Fail(name, "#" + name.text + " needs an expression");
    return ConditionEvaluator(tokens, m_source.files).Evaluate() != 0;
}

void FxPreprocessor::Define(const Tokens& line) {
    if (line.size() < 3 || line[2].kind != FxTokenKind::Identifier) Fail(line[1], "#define needs a macro name");
    const FxToken& name = line[2];
    Macro macro;
    size_t i = 3;
    // A function-like macro needs the "(" directly after its name. "#define F (x)" is an
    // object-like macro whose body begins with "(".
    if (i < line.size() && line[i].Is("(") && !line[i].spaceBefore) {
        macro.function = true;
        ++i;
        while (true) {
            if (i >= line.size()) Fail(name, "unterminated parameter list of macro '" + name.text + "'");
            // An empty list, as in "F()", is only accepted right after the opening "(".
            if (line[i].Is(")") && macro.parameters.empty()) break;
            if (line[i].kind != FxTokenKind::Identifier)
                Fail(line[i], "macro parameter name expected, not '" + line[i].text + "'");
            if (std::find(macro.parameters.begin(), macro.parameters.end(), line[i].text) != macro.parameters.end())
                Fail(line[i], "macro parameter '" + line[i].text + "' given twice");
            macro.parameters.push_back(line[i].text);
            ++i;
            if (i < line.size() && line[i].Is(")")) break;
            if (i >= line.size() || !line[i].Is(","))
                Fail(name, "',' or ')' expected in the parameters of macro '" + name.text + "'");
            ++i;
        }
        ++i;
    }
    macro.body.assign(line.begin() + static_cast<ptrdiff_t>(i), line.end());
    for (size_t j = 0; j < macro.body.size(); ++j) {
        const FxToken& token = macro.body[j];
        // Forbidding "##" at either end of the body means every paste in Substitute has a left and
        // a right side in the body.
        if (token.Is("##") && (j == 0 || j + 1 == macro.body.size()))
            Fail(token, "'##' cannot begin or end the body of macro '" + name.text + "'");
        // This check lets Substitute look up the parameter after "#" without a bounds check.
        if (macro.function && token.Is("#") &&
            (j + 1 == macro.body.size() ||
             std::find(macro.parameters.begin(), macro.parameters.end(), macro.body[j + 1].text) == macro.parameters.end()))
            Fail(token, "'#' is not followed by a parameter of macro '" + name.text + "'");
    }
    // A name gets its id on its first definition and keeps it through #undef and every
    // redefinition. A redefinition replaces the old macro without any complaint.
    const auto id = m_macroIds.try_emplace(name.text, static_cast<int>(m_macroIds.size()));
    macro.id = id.first->second;
    m_macros[name.text] = std::move(macro);
}

void FxPreprocessor::Include(const Tokens& line, const void* data, int depth) {
    const FxToken& directive = line[1];
    Tokens operand(line.begin() + 2, line.end());
    // The operand is macro-expanded unless it is already a string or starts with "<".
    if (!operand.empty() && operand[0].kind != FxTokenKind::String && !operand[0].Is("<"))
        operand = Expand(std::move(operand), 0);
    std::string fileName;
    D3DXINCLUDE_TYPE type = D3DXINC_LOCAL;
    if (operand.size() == 1 && operand[0].kind == FxTokenKind::String) {
        // Taken as written: a Windows path keeps its backslashes.
        fileName = operand[0].text.substr(1, operand[0].text.size() - 2);
    } else if (operand.size() >= 3 && operand[0].Is("<") && operand.back().Is(">")) {
        type = D3DXINC_SYSTEM;
        // The name inside <...> is rebuilt from its tokens, with a space wherever the source had
        // one between them.
        for (size_t i = 1; i + 1 < operand.size(); ++i)
            fileName += (i > 1 && operand[i].spaceBefore ? " " : "") + operand[i].text;
    } else {
        Fail(directive, "#include expects \"file\" or <file>");
    }
    if (m_readOnce.count(fileName)) return;
    if (depth + 1 > FxLimits::kIncludeDepth) Fail(directive, "includes nested too deeply at '" + fileName + "'");
    // Counts every include attempted during the Run, not just the nested ones.
    if (++m_includes > FxLimits::kIncludes) Fail(directive, "too many includes");
    // A handler may succeed without data (an archive member it could not
    // find); that is a missing file too, closed before the next try.
    const void* included = nullptr;
    UINT bytes = 0;
    std::optional<IncludeData> close;
    // Each candidate name is tried in turn. Emplacing or resetting close closes the data of an
    // earlier try that returned nothing.
    for (const std::string& name : IncludeNames(fileName)) {
        included = nullptr;
        bytes = 0;
        if (!m_include || FAILED(m_include->Open(type, name.c_str(), data, &included, &bytes))) continue;
        close.emplace(m_include, included);
        if (included) break;
        close.reset();
    }
    // This is also reached when no handler was given at all.
    if (!included) Fail(directive, "cannot open include file '" + fileName + "'");
    // The size check happens after opening, and close still closes the data when it fails.
    if (bytes > kLargestFile) Fail(directive, "include file '" + fileName + "' is too large");
    const int file = static_cast<int>(m_source.files.size());
    // The file is recorded under the name as written, even when a fallback name was the one that
    // opened it.
    m_source.files.push_back(fileName);
    // close lives until ProcessFile returns, because included is also passed as the parent data
    // for nested includes.
    ProcessFile(file, std::string_view(static_cast<const char*>(included), bytes), included, depth + 1);
}

FxPreprocessor::Tokens FxPreprocessor::Expand(Tokens tokens, int nesting) {
    if (nesting > FxLimits::kNesting) Fail(tokens.front(), "macro arguments nested too deeply");
    // Tokens still to read, the next one last.
    Tokens input(std::make_move_iterator(tokens.rbegin()), std::make_move_iterator(tokens.rend()));
    Tokens out;
    while (!input.empty()) {
        FxToken token = std::move(input.back());
        input.pop_back();
        Spend(1, token);
        const auto found = token.kind == FxTokenKind::Identifier ? m_macros.find(token.text) : m_macros.end();
        // A token is left alone when it names no macro or when its hide set contains that macro,
        // which stops recursion such as "#define A A".
        if (found == m_macros.end() || IsHidden(token, found->second.id)) {
            // The line and file a token was written on, as C gives them.
            if (token.Is("__LINE__")) {
                token.kind = FxTokenKind::Number;
                // Body tokens take the position of the macro's use, so __LINE__ inside a macro
                // gives the line where the macro was used.
                token.text = std::to_string(token.line);
            } else if (token.Is("__FILE__")) {
                token.kind = FxTokenKind::String;
                token.text = StringLiteral(m_source.files[static_cast<size_t>(token.file)]);
            }
            out.push_back(std::move(token));
            continue;
        }
        const Macro& macro = found->second;
        std::vector<Tokens> arguments;
        if (macro.function) {
            // A function-like macro name not followed by "(" is passed through unexpanded.
            if (input.empty() || !input.back().Is("(")) {
                out.push_back(std::move(token));
                continue;
            }
            input.pop_back();
            arguments.emplace_back();
            int parentheses = 0;
            // Arguments are split only at commas outside nested parentheses: F(a,(b,c)) has the
            // two arguments [a] and [(b,c)].
            while (true) {
                if (input.empty()) Fail(token, "unterminated use of macro '" + token.text + "'");
                FxToken argument = std::move(input.back());
                input.pop_back();
                Spend(1, argument);
                if (argument.Is(")") && parentheses == 0) break;
                if (argument.Is(",") && parentheses == 0) {
                    arguments.emplace_back();
                    continue;
                }
                if (argument.Is("(")) ++parentheses;
                if (argument.Is(")")) --parentheses;
                arguments.back().push_back(std::move(argument));
            }
            // "F()" collects one empty argument, which is dropped when the macro takes no
            // parameters.
            if (macro.parameters.empty() && arguments.size() == 1 && arguments[0].empty()) arguments.clear();
            if (arguments.size() != macro.parameters.size())
                Fail(token, "macro '" + token.text + "' takes " + std::to_string(macro.parameters.size()) + " arguments, not " +
                                std::to_string(arguments.size()));
        }
        Tokens body = Substitute(macro, arguments, token, nesting);
        // Merging hide sets costs their sizes, which count as work too.
        Spend(token.hidden ? token.hidden->size() : 0, token);
        // Every body token inherits the use's hide set plus this macro's id, so the macro cannot
        // expand again within its own output.
        const FxHideSet hide = Union(token.hidden, std::make_shared<std::vector<int>>(1, macro.id));
        for (auto it = body.rbegin(); it != body.rend(); ++it) {
            it->file = token.file;
            it->line = token.line;
            it->lineStart = false;
            // The merge cost is charged only when a real merge takes place.
            if (it->hidden && it->hidden != hide) Spend(it->hidden->size() + hide->size(), token);
            it->hidden = Union(it->hidden, hide);
            // Pushed in reverse, so the body's first token becomes the next one read. A name
            // produced by the body can therefore take its arguments from the tokens after the use.
            input.push_back(std::move(*it));
        }
    }
    return out;
}

// Builds a macro's body with its arguments filled in, applying "#" and "##". Arguments used in any
// other position are pre-expanded at most once each.
FxPreprocessor::Tokens FxPreprocessor::Substitute(const Macro& macro, const std::vector<Tokens>& arguments, const FxToken& use,
                                                  int nesting) {
    std::vector<std::optional<Tokens>> expanded(arguments.size());
    Tokens result;
    bool paste = false;
    // Adds tokens to the result. After a "##", the last result token and the first new token are
    // joined by re-lexing their joined text: "a ## 1" gives "a1". If either side is empty, nothing
    // is pasted and the flag is simply cleared.
    auto append = [&](Tokens piece) {
        Spend(piece.size(), use);
        if (paste && !result.empty() && !piece.empty()) {
            const std::string text = result.back().text + piece.front().text;
            Tokens pasted;
            try {
                // A budget of 2 is enough to tell whether the text forms exactly one token, and a
                // lexing error counts as an invalid paste.
                Lex(text, use.file, m_source.files[static_cast<size_t>(use.file)], 2, pasted);
            } catch (const FxError&) {
                pasted.clear();
            }
            if (pasted.size() != 1) Fail(use, "'##' does not form a valid token from '" + text + "'");
            pasted[0].hidden = Union(result.back().hidden, piece.front().hidden);
            result.back() = std::move(pasted[0]);
            piece.erase(piece.begin());
        }
        paste = false;
        result.insert(result.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
    };
    auto parameter = [&](const FxToken& token) -> int {
        if (token.kind != FxTokenKind::Identifier) return -1;
        const auto it = std::find(macro.parameters.begin(), macro.parameters.end(), token.text);
        return it == macro.parameters.end() ? -1 : static_cast<int>(it - macro.parameters.begin());
    };
    for (size_t j = 0; j < macro.body.size(); ++j) {
        const FxToken& token = macro.body[j];
        if (token.Is("##")) {
            paste = true;
            continue;
        }
        // Stringizing escapes quotes and backslashes and puts single spaces only where the
        // argument had whitespace: an argument a "b" becomes the string "a \"b\"".
        if (macro.function && token.Is("#")) {
            FxToken text = use;
            text.kind = FxTokenKind::String;
            text.text = "\"";
            bool first = true;
            for (const FxToken& part : arguments[static_cast<size_t>(parameter(macro.body[++j]))]) {
                if (!first && part.spaceBefore) text.text += ' ';
                first = false;
                for (char c : part.text) {
                    if (c == '"' || c == '\\') text.text += '\\';
                    text.text += c;
                }
            }
            text.text += '"';
            // A stringized token gets no hide set.
            text.hidden.reset();
            append({text});
            continue;
        }
        const int index = parameter(token);
        if (index < 0) {
            append({token});
            continue;
        }
        const size_t p = static_cast<size_t>(index);
        // An argument next to "##" goes in unexpanded, as written.
        if (paste || (j + 1 < macro.body.size() && macro.body[j + 1].Is("##"))) {
            append(arguments[p]);
            continue;
        }
        // The expansion is cached, so a parameter used several times is expanded only once. Its
        // nesting+1 bounds arguments that contain further macro calls.
        if (!expanded[p]) expanded[p] = arguments[p].empty() ? Tokens() : Expand(arguments[p], nesting + 1);
        append(*expanded[p]);
    }
    return result;
}

}  // namespace plat::d3dx9::fx
