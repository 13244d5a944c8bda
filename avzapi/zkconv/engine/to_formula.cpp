// Formula targets: a compiled formula, whose first 16-bit word (least significant byte first) is
// its size.
#include "avzapi.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkconv/engine/conversion.h"
#include "zksupp/error.h"

namespace {

// Compiles even for a counting output, because the size is known only from the compiled result.
uint32_t compile(const ZKICONVERSION &conversion, const ZKISOURCE &source, ZKIOutput &output) {
    // Must come before the call below, which narrows the length to 16 bits.
    if (source.length > VFORMULA_MAX_SIZE) return ZKFAIL_OVERFLOW;
    const char *text = reinterpret_cast<const char *>(source.data);
    VHANDLE formula = VNULLHANDLE;
    uint16_t formulaLength = 0;
    VSTATUS compileError = VNOERROR;
    uint16_t line = 0;
    uint16_t column = 0;
    uint16_t errorOffset = 0;
    uint16_t errorLength = 0;
    const VSTATUS status = VSFFormulaCompile(nullptr, 0, text, static_cast<uint16_t>(source.length),
                                             &formula, &formulaLength, &compileError, &line,
                                             &column, &errorOffset, &errorLength);
    if (status != VNOERROR) {
        if (formula != VNULLHANDLE) OSMemFree(formula);
        // Without a compile error the failure is the platform's own and only its error number is
        // returned; otherwise the session gets a message about the formula text.
        if (compileError == VNOERROR) return status & VERR_MASK;
        // The message quotes the formula from the place of the error.
        const uint32_t offset = errorOffset <= source.length ? errorOffset : source.length;
        return _VantraFormulaError(conversion.session, compileError, text + offset, errorLength);
    }
    const void *compiled = OSLockObject(formula);
    if (compiled != nullptr) {
        // Has to happen between lock and unlock, since the address holds only while the block is
        // locked.
        output.place(0, compiled, formulaLength);
        OSUnlockObject(formula);
    }
    // Reached whether or not the lock succeeded, so the block is released on both paths;
    // afterwards `compiled` is only compared with null.
    OSMemFree(formula);
    return compiled != nullptr ? ZKSUCCESS : ZKFAIL_PROGRAM;
}

}  // namespace

extern "C" {

uint32_t ZKIToFormula(const ZKICONVERSION &conversion, const ZKISOURCE &source, ZKIOutput &output) {
    switch (source.type) {
        case ZKTYPE_TEXT:
            return compile(conversion, source, output);
        case ZKTYPE_FORMULA:
            // The length here is the formula's own size word as ZKIResolveSource read it: of 12
            // bytes given for a formula of size 10, only 10 are copied.
            output.place(0, source.data, source.length);
            return ZKSUCCESS;
        default:
            return ZKFAIL_INVALID_CONVERT;
    }
}

}  // extern "C"
