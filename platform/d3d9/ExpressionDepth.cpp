#include "d3d9/ExpressionDepth.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plat::d3d9 {
namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Punctuators of more than one character, longest first.
constexpr std::string_view kLongPunctuators[] = {"<<=", ">>=", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=",
                                                  "&=",  "|=",  "^=", "&&", "||", "^^", "++", "--", "<<", ">>"};

bool IsAssignment(std::string_view punctuator) {
    return punctuator == "=" || (punctuator.size() >= 2 && punctuator.back() == '=' && punctuator != "==" &&
                                 punctuator != "!=" && punctuator != "<=" && punctuator != ">=");
}

// A bracket being read: the operators met in its current comma-separated
// part, the deepest operand read in that part (a name's value, a closed
// bracket's, each deeper by the member accesses and indices after it), the
// last operand, and the deepest part before. A call adds its own level and
// the depth of the function's body; the names passed to a function with a
// body take the call's depth.
struct Level {
    size_t ops = 0;
    size_t inner = 0;
    size_t operand = 0;
    size_t best = 0;
    size_t call = 0;
    bool brace = false;
    bool definedFunction = false;
    std::vector<std::string_view> passed;

    void Read(size_t value) {
        operand = value;
        inner = std::max(inner, value);
    }
    void EndPart() {
        best = std::max(best, ops + inner);
        ops = inner = operand = 0;
    }
    size_t Value() const { return std::max(best, ops + inner) + call; }
};

class Counter {
public:
    explicit Counter(std::string_view text) : m_text(text) {}

    size_t Run() {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (std::isspace(static_cast<unsigned char>(c)) != 0) {
                ++m_at;
            } else if (c == '#' || m_text.substr(m_at, 2) == "//") {
                SkipPast("\n");
            } else if (m_text.substr(m_at, 2) == "/*") {
                SkipPast("*/");
            } else if (IsNameStart(c)) {
                Name();
            } else if (IsDigit(c) || (c == '.' && m_at + 1 < m_text.size() && IsDigit(m_text[m_at + 1]))) {
                Number();
            } else {
                Punctuator();
            }
        }
        EndStatement();
        return m_deepest;
    }

private:
    void SkipPast(std::string_view end) {
        const size_t found = m_text.find(end, m_at);
        m_at = found == std::string_view::npos ? m_text.size() : found + end.size();
    }

    // Digits, letters, points and an exponent's sign: 1.5e-3, 0x1F, 2u.
    void Number() {
        const size_t start = m_at++;
        const bool hex = m_text.substr(start, 2) == "0x" || m_text.substr(start, 2) == "0X";
        while (m_at < m_text.size()) {
            const char c = m_text[m_at], before = m_text[m_at - 1];
            const bool exponentSign = !hex && (c == '+' || c == '-') && (before == 'e' || before == 'E');
            if (!IsNameChar(c) && c != '.' && !exponentSign) break;
            ++m_at;
        }
        m_member = false;
    }

    void Name() {
        const size_t start = m_at;
        while (m_at < m_text.size() && IsNameChar(m_text[m_at])) ++m_at;
        const std::string_view name = m_text.substr(start, m_at - start);
        size_t next = m_at;
        while (next < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[next])) != 0) ++next;
        const size_t held = Held(name);
        if (next < m_text.size() && m_text[next] == '(') {
            if (m_levels.size() == 1) m_lastCalled = name;
            m_at = next + 1;
            Level call;
            call.call = held + 1;
            call.definedFunction = m_functions.count(name) != 0;
            m_levels.push_back(std::move(call));
        } else if (!m_member) {
            // A member's name is not read: its access was counted at the '.'.
            Level& level = m_levels.back();
            level.Read(held);
            if (level.definedFunction) level.passed.push_back(name);
            if (m_levels.size() == 1) m_lastName = name;
        }
        m_member = false;
    }

    void Punctuator() {
        std::string_view token = m_text.substr(m_at, 1);
        for (std::string_view longer : kLongPunctuators)
            if (m_text.substr(m_at, longer.size()) == longer) {
                token = longer;
                break;
            }
        m_at += token.size();
        m_member = token == ".";
        if (IsAssignment(token) && m_levels.size() == 1) {
            Assign(token);
            return;
        }
        switch (token.size() == 1 ? token[0] : '\0') {
            case '(': m_levels.emplace_back(); break;
            case '[': {
                // The index is a level above the indexed value and its own.
                Level index;
                index.inner = m_levels.back().operand;
                index.call = 1;
                m_levels.push_back(std::move(index));
                break;
            }
            case '.': m_levels.back().Read(m_levels.back().operand + 1); break;
            case ':': break;  // counted with its '?'
            case ')':
            case ']': Close(); break;
            case ',': m_levels.back().EndPart(); break;
            case ';':
                if (m_levels.size() > 1)
                    m_levels.back().EndPart();  // in a for loop's brackets
                else
                    EndStatement();
                break;
            case '{': OpenBrace(); break;
            case '}': CloseBrace(); break;
            default: ++m_levels.back().ops;
        }
    }

    void Close() {
        if (m_levels.size() == 1) return;
        const Level closed = std::move(m_levels.back());
        m_levels.pop_back();
        const size_t value = closed.Value();
        for (std::string_view name : closed.passed) Raise(name, value);
        m_levels.back().Read(value);
    }

    // An initializer list, or a brace inside brackets, is a bracket of the
    // expression; any other brace ends the statement and opens or closes a
    // block (a function's body at the top).
    void OpenBrace() {
        if (m_levels.size() > 1 || !m_target.empty()) {
            m_levels.emplace_back().brace = true;
            return;
        }
        const std::string_view called = m_lastCalled;
        EndStatement();
        if (m_blocks++ == 0) {
            m_function = called;
            if (!called.empty()) m_functions.insert(called);
        }
    }

    void CloseBrace() {
        if (m_levels.size() > 1 && m_levels.back().brace) {
            Close();
            return;
        }
        EndStatement();
        if (m_blocks > 0 && --m_blocks == 0) m_function = {};
    }

    void Assign(std::string_view token) {
        m_target = m_lastName;
        Level& level = m_levels[0];
        level = Level{};
        // x += y reads x.
        if (token != "=") {
            level.Read(Held(m_target));
            level.ops = 1;
        }
    }

    void EndStatement() {
        while (m_levels.size() > 1) Close();
        const size_t value = m_levels[0].Value();
        if (!m_target.empty()) Raise(m_target, value);
        if (!m_function.empty()) Raise(m_function, value);
        m_deepest = std::max(m_deepest, value);
        m_levels[0] = Level{};
        m_target = m_lastName = m_lastCalled = {};
    }

    size_t Held(std::string_view name) const {
        const auto found = m_held.find(name);
        return found == m_held.end() ? 0 : found->second;
    }
    void Raise(std::string_view name, size_t value) {
        size_t& held = m_held[name];
        held = std::max(held, value);
    }

    std::string_view m_text;
    size_t m_at = 0;
    std::vector<Level> m_levels = std::vector<Level>(1);
    // What each name was last given, at its deepest.
    std::unordered_map<std::string_view, size_t> m_held;
    std::unordered_set<std::string_view> m_functions;
    // The last token was a '.': the name after it is a member's.
    bool m_member = false;
    std::string_view m_lastName;
    std::string_view m_lastCalled;
    std::string_view m_target;
    std::string_view m_function;
    int m_blocks = 0;
    size_t m_deepest = 0;
};

}  // namespace

size_t ExpressionDepth(std::string_view glsl) { return Counter(glsl).Run(); }

}  // namespace plat::d3d9
