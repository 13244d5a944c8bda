/*
 * Turns formula text into the compiled block by parsing it to a tree and then encoding that.
 * Syntax errors arrive as exceptions and leave as a status with byte range, line and column.
 */
#include "formula/compiler.h"

#include "formula/compiled_form.h"
#include "formula/parser.h"
#include "kmbcs/kmbcs.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

void linePosition(std::string_view text, std::size_t offset, uint32_t &line, uint32_t &column) {
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < offset && i < text.size();) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == '\0') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            ++line;
            column = 1;
            continue;
        }
        // Steps over whole characters, so a trailing byte is never taken for a line end.
        i += static_cast<std::size_t>(kmbcsCharLength(static_cast<unsigned char>(c)));
        ++column;
    }
}

CompileResult compileFormula(std::string_view name, std::string_view text) {
    CompileResult result;
    Formula formula;
    formula.name = std::string(name);
    try {
        formula.main = parseFormula(text);
    } catch (const CompileError &e) {
        result.status = e.status;
        result.offset = e.offset;
        result.length = e.length;
        linePosition(text, e.offset, result.line, result.column);
        return result;
    }
    if (!encodeFormula(formula, result.compiled)) {
        // A failed result carries no partial block; the whole text is marked as the bad range.
        result.compiled.clear();
        result.status = VERR_FORMULA_TOO_COMPLEX;
        result.offset = 0;
        result.length = static_cast<uint32_t>(text.size());
        linePosition(text, 0, result.line, result.column);
    }
    return result;
}

}  // namespace vantra::formula
