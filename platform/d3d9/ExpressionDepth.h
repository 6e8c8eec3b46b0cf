#pragma once

#include <cstddef>
#include <string_view>

namespace plat::d3d9 {

// The GL driver's shader compiler runs in our process and walks its
// expression trees recursively: a tree some ten thousand levels deep
// overflows the stack. The compiler also grafts a value that is assigned
// once and read once back into the expression that reads it, so a chain of
// short statements (as the effect translator writes a long chain of
// operators) becomes one deep tree inside the driver.
//
// The deepest expression a GLSL text can make, counted from its tokens,
// statement after statement: each operator, call, index and member access
// is a level; a name read brings the depth of what was last assigned to
// it; a function call brings the depth of the function's body, and the
// names passed to it take the call's depth (they may be out parameters).
// It never counts less than the tree the compiler could build, often more.
// Preprocessor lines are skipped, macros not expanded: the program texts
// the device is given (the effect translation's, the built-in programs')
// define none.
size_t ExpressionDepth(std::string_view glsl);

// No program text deeper than this reaches the driver: a few megabytes of
// stack at the most, where the effects demo makers write stay below 200.
constexpr size_t kMaxExpressionDepth = 1024;

}  // namespace plat::d3d9
