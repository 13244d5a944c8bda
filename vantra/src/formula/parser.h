// Formula text to tree. The grammar is in docs/formula.md.
#pragma once

#include <string_view>

#include "formula/ast.h"

namespace vantra::formula {

// The tallest expression tree the language takes (the compiled-form reader enforces the same
// bound, so every walk over a tree, evaluation included, needs bounded stack).
inline constexpr int kMaxDepth = 256;
// The deepest nesting of parentheses, calls and prefix operators in formula text.
inline constexpr int kMaxNesting = 64;

// Parses a whole formula; throws CompileError with the position of the first error.
Program parseFormula(std::string_view text);

}  // namespace vantra::formula
