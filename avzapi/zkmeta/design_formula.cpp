// Compiling the formula texts that design notes store.
#include <cstring>

#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksupp/error.h"

extern "C" {

// Success hands the compiled formula to the caller, who owns it; on failure the handle is null, so
// nothing is left to free.
uint32_t ZKIDesignCompileFormula(SESSION *session, const char *name, uint16_t nameLength,
                                 const char *text, VHANDLE *formula) {
    *formula = VNULLHANDLE;
    const std::size_t length = std::strlen(text);
    // Checked on the full length, before the call below narrows it to 16 bits.
    if (length > VFORMULA_MAX_SIZE) return ZKFAIL_OVERFLOW;
    uint16_t compiledLength = 0;
    VSTATUS compileError = VNOERROR;
    uint16_t line = 0, column = 0, offset = 0, errorLength = 0;
    const VSTATUS status =
        VSFFormulaCompile(name, nameLength, text, static_cast<uint16_t>(length), formula,
                          &compiledLength, &compileError, &line, &column, &offset, &errorLength);
    if (status == VNOERROR) return ZKSUCCESS;
    // A failed compile may still have set a handle.
    if (*formula != VNULLHANDLE) OSMemFree(*formula);
    *formula = VNULLHANDLE;
    // Without a compile error the text is not to blame, so the call's own status is returned.
    if (compileError == VNOERROR) return VERR(status);
    // Keeps the error text's start inside the string, at worst on its terminator.
    const std::size_t from = offset <= length ? offset : length;
    const std::size_t rest = length - from;
    return _VantraFormulaError(session, compileError, text + from,
                               static_cast<uint16_t>(rest < 0xFFFF ? rest : 0xFFFF));
}

}  // extern "C"
