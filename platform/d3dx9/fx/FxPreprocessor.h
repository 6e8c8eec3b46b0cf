#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "d3dx9/d3dx9shader.h"
#include "d3dx9/fx/FxToken.h"

namespace plat::d3dx9::fx {

// Limits that keep hostile effect files from exhausting time and memory.
struct FxLimits {
    static constexpr int kIncludeDepth = 16;
    static constexpr int kIncludes = 1024;
    static constexpr int kConditionalDepth = 256;
    static constexpr int kNesting = 64;
    // Tokens of one effect after preprocessing, some 30 MB at most; effect
    // files are far smaller.
    static constexpr size_t kTokens = 1 << 18;
    // Tokens the macro expander may touch in one effect.
    static constexpr size_t kExpansionWork = 1 << 21;
};

// The C-style preprocessor of effect files: #include through the caller's
// include handler, #define (objects and functions, # and ##), #undef,
// #if/#ifdef/#ifndef/#elif/#else/#endif with integer expressions and
// defined, #line, #error, #pragma once and pack_matrix; other pragmas are
// accepted and ignored. Expanded tokens carry
// the file and line of the macro's use, so every later error names the line
// the author wrote. Throws FxError.
class FxPreprocessor {
public:
    // include may be null; an include directive then fails.
    explicit FxPreprocessor(ID3DXInclude* include);

    FxSource Run(const std::string& fileName, std::string_view source);

private:
    struct Macro {
        // Names the macro in hide sets, the same for every definition.
        int id = 0;
        bool function = false;
        std::vector<std::string> parameters;
        std::vector<FxToken> body;
    };
    struct Conditional {
        bool active;
        bool taken;
        bool elseSeen;
        int line;
    };
    using Tokens = std::vector<FxToken>;

    void ProcessFile(int file, std::string_view source, const void* data, int depth);
    void Directive(const Tokens& line, const void* data, int depth);
    void Define(const Tokens& line);
    void Include(const Tokens& line, const void* data, int depth);
    void Pragma(const Tokens& line);
    // Reads #line: the number the next line gets; file becomes the file
    // named, when one is.
    int LineDirective(const Tokens& line, int& file);
    bool Active() const;
    bool Condition(const Tokens& line);

    // Expands the macros in tokens (nesting counts argument pre-expansion).
    Tokens Expand(Tokens tokens, int nesting);
    Tokens Substitute(const Macro& macro, const std::vector<Tokens>& arguments, const FxToken& use, int nesting);
    void Flush(Tokens& pending);
    void Spend(size_t work, const FxToken& at);

    [[noreturn]] void Fail(const FxToken& at, const std::string& text) const;

    ID3DXInclude* m_include;
    FxSource m_source;
    std::map<std::string, Macro> m_macros;
    std::map<std::string, int> m_macroIds;
    std::vector<Conditional> m_conditionals;
    size_t m_work = 0;
    int m_includes = 0;
    size_t m_heldTokens = 0;
    // Files that said #pragma once, by the name they were included by.
    std::set<std::string> m_readOnce;
};

}  // namespace plat::d3dx9::fx
