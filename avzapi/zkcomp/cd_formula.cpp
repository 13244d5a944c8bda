#include "zkcomp/cd_formula.h"

#include <cstdlib>
#include <cstring>

#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkconv/types/compiled_formula.h"
#include "zksupp/error.h"

uint32_t ZKICDCompileFormula(SESSION *session, const char *text, uint32_t length,
                             zkcomp::RecordBytes &record, uint32_t *size) {
    *size = 0;
    if (text == nullptr || length > VFORMULA_MAX_SIZE) return ZKFAIL_OVERFLOW;
    VHANDLE formula = VNULLHANDLE;
    uint16_t formulaLength = 0;
    VSTATUS compileError = VNOERROR;
    uint16_t errorOffset = 0;
    uint16_t errorLength = 0;
    const VSTATUS status =
        VSFFormulaCompile(nullptr, 0, text, static_cast<uint16_t>(length), &formula, &formulaLength,
                          &compileError, nullptr, nullptr, &errorOffset, &errorLength);
    if (status != VNOERROR) {
        if (formula != VNULLHANDLE) OSMemFree(formula);
        // With no compile error the call itself failed, so its masked status is returned;
        // otherwise the error is reported with the source text at fault.
        if (compileError == VNOERROR) return status & VERR_MASK;
        // Clamped so that the pointer never leaves the source text.
        const uint32_t offset = errorOffset <= length ? errorOffset : length;
        return _VantraFormulaError(session, compileError, text + offset, errorLength);
    }
    const void *compiled = OSLockObject(formula);
    if (compiled != nullptr) {
        // A failed append is not reported here; the caller must check the record.
        record.put(compiled, formulaLength);
        OSUnlockObject(formula);
    }
    OSMemFree(formula);
    if (compiled == nullptr) return ZKFAIL_PROGRAM;
    *size = formulaLength;
    return ZKSUCCESS;
}

uint32_t ZKICDDecompileFormula(const unsigned char *compiled, uint32_t available, char **text,
                               uint32_t *length) {
    *text = nullptr;
    *length = 0;
    // The compiled formula sizes itself by its first word, which must stay within the record.
    if (!ZKIFormulaFits(compiled, available)) return ZKFAIL_BAD_FORMAT;
    VHANDLE handle = VNULLHANDLE;
    uint16_t textLength = 0;
    if (VSFFormulaDecompile(compiled, VFALSE, &handle, &textLength) != VNOERROR)
        return ZKFAIL_BAD_FORMAT;
    char *copy = static_cast<char *>(std::malloc(textLength + 1u));
    const auto *source = static_cast<const char *>(OSLockObject(handle));
    if (copy != nullptr && source != nullptr) {
        std::memcpy(copy, source, textLength);
        copy[textLength] = '\0';
    }
    if (source != nullptr) OSUnlockObject(handle);
    OSMemFree(handle);
    // Either pointer may be the missing one; free accepts null.
    if (copy == nullptr || source == nullptr) {
        std::free(copy);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    *text = copy;
    *length = textLength;
    return ZKSUCCESS;
}
