#include <gtest/gtest.h>

#include <string>

#include "d3d9/ExpressionDepth.h"

// The depth counted for a program text is never less than the deepest
// expression tree the driver's compiler can build from it (after grafting
// values assigned once into the expressions that read them, and inlining
// functions), and not so much more that a wide expression counts as deep.

namespace {

using plat::d3d9::ExpressionDepth;

std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

TEST(ExpressionDepth, CountsNoLessThanTheTreeTheCompilerCanBuild) {
    struct Case {
        const char* name;
        std::string text;
        size_t atLeast;  // the deepest tree
        size_t atMost;
    };
    std::string chain = "bool v0 = true;\n";
    for (int i = 1; i <= 3000; ++i) chain += "bool v" + std::to_string(i) + " = !v" + std::to_string(i - 1) + ";\n";
    const Case cases[] = {
        {"operators of one expression", "x = a + b * c - d;", 3, 3},
        {"brackets", "x = ((a + b) * (c + d)) / e;", 3, 3},
        {"a call's arguments lie side by side", "x = f(a + b, c * d, e - g);", 2, 2},
        {"member accesses and indices", "x = a.b.c[i + 1].d;", 4, 5},
        {"a wide constructor", "x = vec4(" + Repeated("a + b, ", 200) + "c);", 2, 2},
        {"a prefix chain", "x = " + std::string(5000, '!') + "y;", 5000, 5000},
        {"assigned names carry their depth", "float a = !x; float b = !a; float c = !b;", 3, 3},
        {"compound assignments read their target", "x = !y; x += 1.0; x *= 2.0;", 3, 3},
        {"a chain of statements", chain, 3000, 3000},
        {"an initializer list", "vec2 v = {!a, !!b}; x = !v;", 3, 3},
        {"branches", "void main() { if (a > b) { x = !y; } else { x = !!y; } z = !x; }", 3, 4},
        // After inlining: a = !!!1, then a = !!!!!a through o, x = !a.
        {"functions, their results and what they write through parameters",
         "float f(float v) { return !!!v; }\nvoid g(out float o) { o = !!!!!o; }\n"
         "void main() { float a = f(1.0); g(a); x = !a; }",
         9, 12},
        {"comments, preprocessor lines and numbers",
         "#version 450\n// a - b - c\n/* !!!! */ x = 1.5e-3 + 0x1E - 2u * .5;", 2, 3},
    };
    for (const Case& c : cases) {
        const size_t depth = ExpressionDepth(c.text);
        EXPECT_GE(depth, c.atLeast) << c.name;
        EXPECT_LE(depth, c.atMost) << c.name;
    }
}

// Text that does not compile is counted all the same, without reading past
// its end or trusting its brackets.
TEST(ExpressionDepth, UnbalancedAndCutTextIsCounted) {
    EXPECT_EQ(ExpressionDepth(""), 0u);
    EXPECT_EQ(ExpressionDepth(")))]]}}} x = !y;"), 1u);
    EXPECT_EQ(ExpressionDepth("x = " + std::string(3000, '(') + "!y"), 1u);
    EXPECT_EQ(ExpressionDepth("x = 1e"), 0u);
    EXPECT_EQ(ExpressionDepth("x = a /* open comment"), 0u);
}

}  // namespace
