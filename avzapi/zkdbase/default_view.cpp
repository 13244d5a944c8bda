// The default view of a new database: an empty title, every document, one column of the
// document number.
#include <cstring>

#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkdbase/database_lists.h"

namespace {

VSTATUS compileDefaultViewFormula(const char *text, VHANDLE *formula) {
    uint16_t length = 0;
    VSTATUS compileError = VNOERROR;
    const VSTATUS status =
        VSFFormulaCompile(nullptr, 0, text, static_cast<uint16_t>(std::strlen(text)), formula,
                          &length, &compileError, nullptr, nullptr, nullptr, nullptr);
    return status != VNOERROR ? status : compileError;
}

// "SELECT @All" with "@DocNumber" merged in as the summary item "#".
VSTATUS appendDefaultViewSelection(VHANDLE note) {
    VHANDLE selection = 0;
    VHANDLE column = 0;
    VSTATUS status = compileDefaultViewFormula("SELECT @All", &selection);
    if (status == VNOERROR) status = compileDefaultViewFormula("@DocNumber", &column);
    if (status == VNOERROR) status = VSFFormulaSummaryItem(selection, "#", 1);
    if (status == VNOERROR) status = VSFFormulaMerge(column, selection);
    uint16_t size = 0;
    if (status == VNOERROR) status = VSFFormulaGetSize(selection, &size);
    if (status == VNOERROR) {
        auto *bytes = static_cast<unsigned char *>(OSLockObject(selection));
        // The byte that older compiled forms carry 4 bytes before their end is set as they
        // expect; this platform's blocks end with their own trailer and never hold 0x92 there.
        if (size >= 4 && bytes[size - 4] == 0x92) bytes[size - 4] = 0x66;
        status = VSFItemAppend(note, ZKITEMF_SUMMARY, "$Formula", 8, VTYPE_FORMULA, bytes, size);
        OSUnlockObject(selection);
    }
    if (column != 0) OSMemFree(column);
    if (selection != 0) OSMemFree(selection);
    return status;
}

}  // namespace

extern "C" {

uint32_t ZKIDbCreateDefaultView(VHANDLE vantraHandle) {
    VHANDLE note = 0;
    VSTATUS status = VSFNoteCreate(vantraHandle, &note);
    if (status != VNOERROR) return VERR(status);
    const uint16_t defaultView = VNOTE_CLASS_VIEW | VNOTE_CLASS_DEFAULT;
    status = VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &defaultView);
    if (status == VNOERROR) status = VSFItemSetText(note, "$TITLE", "", 0);
    if (status == VNOERROR) status = VSFItemSetText(note, "$FormulaClass", "1", 1);
    if (status == VNOERROR) status = appendDefaultViewSelection(note);
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
    VSFNoteClose(note);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

}  // extern "C"
