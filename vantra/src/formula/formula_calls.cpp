// VSFFormulaCompile, VSFFormulaDecompile, VSFFormulaGetSize, VSFFormulaSummaryItem and
// VSFFormulaMerge.
#include <cstring>
#include <string>
#include <vector>

#include "formula/compiled_form.h"
#include "formula/compiler.h"
#include "formula/decompiler.h"
#include "formula/merge.h"
#include "runtime/call_boundary.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

namespace {

// A new memory handle holding `bytes` (and a NUL after them when `terminate`).
VSTATUS newBlock(uint16_t type, const void *bytes, std::size_t size, bool terminate,
                 VHANDLE &handle) {
    // The caller's handle stays null until the block is filled, so a failed allocation hands
    // nothing out. On success the caller owns the block.
    handle = VNULLHANDLE;
    VHANDLE h;
    const VSTATUS status = OSMemAlloc(type, static_cast<uint32_t>(size + (terminate ? 1 : 0)), &h);
    if (status != VNOERROR) return status;
    auto *p = static_cast<char *>(OSLockObject(h));
    // An empty source may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (size) std::memcpy(p, bytes, size);
    if (terminate) p[size] = '\0';
    OSUnlockObject(h);
    handle = h;
    return VNOERROR;
}

// Reads the compiled formula in a handle.
VSTATUS readHandle(VHANDLE handle, Formula &out) {
    const uint32_t size = OSMemGetSize(handle);
    const void *p = OSLockObject(handle);
    // A handle that cannot be locked is reported here, before the decoder sees the pointer.
    if (p == nullptr) return VERR_INVALID_HANDLE;
    const VSTATUS status = decodeFormula(p, size, out);
    OSUnlockObject(handle);
    return status;
}

// Replaces the handle's content by the encoded formula (the block grows or shrinks to fit).
VSTATUS writeHandle(VHANDLE handle, const Formula &formula) {
    std::vector<uint8_t> bytes;
    // Encoding comes before the block is touched, so a formula that cannot be encoded leaves the
    // handle's content as it was.
    if (!encodeFormula(formula, bytes)) return VERR_FORMULA_TOO_COMPLEX;
    VSTATUS status = OSMemRealloc(handle, static_cast<uint32_t>(bytes.size()));
    if (status != VNOERROR) return status;
    // Locked only after the resize, so that the pointer belongs to the block in its new size.
    void *p = OSLockObject(handle);
    if (p == nullptr) return VERR_INVALID_HANDLE;
    std::memcpy(p, bytes.data(), bytes.size());
    OSUnlockObject(handle);
    return VNOERROR;
}

// Lets callers pass null for results they do not want. T is named at the calls because a literal
// such as 0 would be deduced as int and clash with a uint16_t pointer.
template <typename T>
void put(T *out, T value) {
    if (out != nullptr) *out = value;
}

}  // namespace

}  // namespace vantra::formula

using namespace vantra::formula;

// Reports a rejected text twice, as the return value and in compileError. A bad parameter or
// failed allocation appears only in the return value, so callers can tell a faulty formula from a
// failed call.
extern "C" VSTATUS VSFFormulaCompile(const char *name, uint16_t nameLength, const char *text,
                                     uint16_t textLength, VHANDLE *formula, uint16_t *formulaLength,
                                     VSTATUS *compileError, uint16_t *line, uint16_t *column,
                                     uint16_t *offset, uint16_t *length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Cleared ahead of the parameter check, so the optional results are defined even when the
        // call is refused.
        put<VSTATUS>(compileError, VNOERROR);
        put<uint16_t>(formulaLength, 0);
        put<uint16_t>(line, 0);
        put<uint16_t>(column, 0);
        put<uint16_t>(offset, 0);
        put<uint16_t>(length, 0);
        // Null text or a null name is accepted if its length is 0, and means empty text or no
        // name.
        if (formula == nullptr || (text == nullptr && textLength != 0) ||
            (name == nullptr && nameLength != 0) || nameLength > 255)
            return VERR_BAD_PARAM;
        *formula = VNULLHANDLE;
        const std::string_view nameView(name != nullptr ? name : "", nameLength);
        const std::string_view textView(text != nullptr ? text : "", textLength);
        CompileResult result = compileFormula(nameView, textView);
        if (result.status != VNOERROR) {
            put<VSTATUS>(compileError, result.status);
            put<uint16_t>(line, static_cast<uint16_t>(result.line));
            put<uint16_t>(column, static_cast<uint16_t>(result.column));
            put<uint16_t>(offset, static_cast<uint16_t>(result.offset));
            put<uint16_t>(length, static_cast<uint16_t>(result.length));
            return result.status;
        }
        const VSTATUS status = newBlock(VMEMTYPE_COMPILED_FORMULA, result.compiled.data(),
                                        result.compiled.size(), false, *formula);
        // The length is set only once the block exists; otherwise it keeps the 0 from above.
        if (status == VNOERROR)
            put<uint16_t>(formulaLength, static_cast<uint16_t>(result.compiled.size()));
        return status;
    });
}

// Takes a plain pointer instead of a handle, and the size to decode comes from the formula's own
// size word. The memory must be readable for as many bytes as that word says.
extern "C" VSTATUS VSFFormulaDecompile(const void *formula, VBOOL selection, VHANDLE *text,
                                       uint16_t *textLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        put<uint16_t>(textLength, 0);
        if (text == nullptr) return VERR_BAD_PARAM;
        *text = VNULLHANDLE;
        Formula f;
        const VSTATUS status = decodeFormula(formula, formSize(formula), f);
        if (status != VNOERROR) return status;
        // Just the main program is turned into text; names and programs of summary items do not
        // appear in it.
        std::string out = decompileProgram(f.main);
        // A selection formula without statements selects everything, so it is shown as that
        // statement. Without the flag the text stays empty.
        if (out.empty() && selection) out = "SELECT @All";
        if (out.size() > VFORMULA_MAX_SIZE) return VERR_FORMULA_RESULT_TOO_BIG;
        const VSTATUS alloc = newBlock(0, out.data(), out.size(), true, *text);
        // The length leaves out the closing NUL that newBlock added.
        if (alloc == VNOERROR) put<uint16_t>(textLength, static_cast<uint16_t>(out.size()));
        return alloc;
    });
}

extern "C" VSTATUS VSFFormulaGetSize(VHANDLE formula, uint16_t *size) {
    return vantra::callBoundary([&]() -> VSTATUS {
        put<uint16_t>(size, 0);
        const uint32_t blockSize = OSMemGetSize(formula);
        const void *p = OSLockObject(formula);
        if (p == nullptr) return VERR_INVALID_HANDLE;
        // A block under 2 bytes cannot hold the size word; the 0 used instead fails the check
        // below.
        const uint16_t word = blockSize >= 2 ? formSize(p) : 0;
        OSUnlockObject(formula);
        // The block may be larger than the formula, in which case the formula's own size is
        // returned. A word reaching past the block is refused.
        if (word < kEmptyFormSize || word > blockSize) return VERR_FORMULA_INVALID;
        put<uint16_t>(size, word);
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFFormulaSummaryItem(VHANDLE formula, const char *name, uint16_t nameLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Unlike in VSFFormulaCompile the name is required here, because the item is known by it.
        if (name == nullptr || nameLength == 0 || nameLength > 255) return VERR_BAD_PARAM;
        Formula f;
        const VSTATUS status = readHandle(formula, f);
        if (status != VNOERROR) return status;
        addSummaryItem(f, std::string_view(name, nameLength));
        return writeHandle(formula, f);
    });
}

// Rewrites the target in place and only reads the source, so the caller still owns and frees both.
// Both are decoded before anything is written, which leaves the target unchanged if either is
// invalid.
extern "C" VSTATUS VSFFormulaMerge(VHANDLE source, VHANDLE target) {
    return vantra::callBoundary([&]() -> VSTATUS {
        Formula from, into;
        VSTATUS status = readHandle(source, from);
        if (status == VNOERROR) status = readHandle(target, into);
        if (status != VNOERROR) return status;
        mergeFormula(from, into);
        return writeHandle(target, into);
    });
}
