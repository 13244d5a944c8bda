// Tree to formula text. The text parses back into the same tree: operators get parentheses only
// where precedence needs them, numbers are written in their shortest exact form, texts escape
// '"' and '\', functions take their canonical spelling and every selection is written SELECT.
#pragma once

#include <string>

#include "formula/ast.h"

namespace vantra::formula {

std::string decompileProgram(const Program &program);

}  // namespace vantra::formula
