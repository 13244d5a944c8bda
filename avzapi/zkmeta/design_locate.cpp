// Finding a design note of one kind by its name, and checking a note's kind, for the calls of
// every kind that takes a name or a note id.
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksess/callframe.h"

extern "C" {

uint32_t ZKIDesignNoteCheckKind(const DATABASE *database, NOTEID noteId, uint32_t kind,
                                uint32_t refusal) {
    uint32_t found = 0;
    if (noteId == 0 || ZKIDesignNoteGetFlagsExt(database, noteId, &found, nullptr) != ZKSUCCESS ||
        (found & ZKIDESIGN_KIND_MASK) != kind)
        return refusal;
    return ZKSUCCESS;
}

uint32_t ZKIDesignNoteLocate(SESSION *session, ZKHANDLE handle, const char *name, uint32_t kind,
                             uint32_t privateToo, uint32_t refusal, NOTEID *noteId) {
    *noteId = 0;
    if (name == nullptr) return ZKFAIL_NULL_PARAMETER;
    const DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKFAIL_INVALID_DATABASE;
    // A shared note wins over a private one of the same name.
    NOTEID found = 0;
    VSTATUS status = VIFFindDesignNote(database->vantraHandle, name, VNOTE_CLASS_VIEW, &found);
    if (privateToo != 0 && VERR(status) == VERR_NOT_FOUND)
        status = VIFFindPrivateDesignNote(database->vantraHandle, name, VNOTE_CLASS_VIEW, &found);
    if (status != VNOERROR) return VERR(status) == VERR_NOT_FOUND ? refusal : VERR(status);
    if (const uint32_t checked = ZKIDesignNoteCheckKind(database, found, kind, refusal);
        checked != ZKSUCCESS)
        return checked;
    *noteId = found;
    return ZKSUCCESS;
}

}  // extern "C"
