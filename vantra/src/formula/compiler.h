// Formula text to compiled bytes, with the place of the first error.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "formula/compile_error.h"

namespace vantra::formula {

struct CompileResult {
    VSTATUS status = VNOERROR;  // a VERR_FORMULA_ syntax status on failure
    std::vector<uint8_t> compiled;
    uint32_t offset = 0, length = 0;  // the bad text, in bytes
    uint32_t line = 0, column = 0;    // 1-based; lines end at CR, LF, CR LF or NUL
};

// `name` is the result's item name (empty: none).
CompileResult compileFormula(std::string_view name, std::string_view text);

// The 1-based line and column (in characters) of a byte offset.
void linePosition(std::string_view text, std::size_t offset, uint32_t &line, uint32_t &column);

}  // namespace vantra::formula
