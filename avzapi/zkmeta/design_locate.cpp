// What the design calls of every kind share before their work: the database record of the
// handle with the caller's record cleared, a design note found by its name, and a note's kind
// checked.
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksess/callframe.h"

extern "C" {

uint32_t ZKIDesignCallStart(SESSION *session, ZKHANDLE handle, void *record, std::size_t size,
                            DATABASE **database) {
    *database = nullptr;
    if (size != 0) {
        if (record == nullptr) return ZKFAIL_NULL_PARAMETER;
        std::memset(record, 0, size);
    }
    *database = ZKIFindDatabase(session, handle);
    return *database != nullptr ? ZKSUCCESS : ZKFAIL_INVALID_DATABASE;
}

uint32_t ZKIDesignNoteCheckKind(const DATABASE *database, NOTEID noteId, uint32_t kind,
                                uint32_t refusal) {
    if (noteId == 0) return refusal;
    uint32_t found = 0;
    const uint32_t status = ZKIDesignNoteGetFlagsExt(database, noteId, &found, nullptr);
    if (ZKIRanOutOfMemory(status)) return status;
    return status == ZKSUCCESS && (found & ZKIDESIGN_KIND_MASK) == kind ? ZKSUCCESS : refusal;
}

uint32_t ZKIDesignNoteFind(const DATABASE *database, const char *name, uint16_t noteClass,
                           uint32_t kind, uint32_t privateToo, uint32_t refusal, NOTEID *noteId) {
    *noteId = 0;
    // A shared note wins over a private one of the same name.
    NOTEID found = 0;
    VSTATUS status = VIFFindDesignNote(database->vantraHandle, name, noteClass, &found);
    if (privateToo != 0 && VERR(status) == VERR_NOT_FOUND)
        status = VIFFindPrivateDesignNote(database->vantraHandle, name, noteClass, &found);
    if (status != VNOERROR) return VERR(status) == VERR_NOT_FOUND ? refusal : VERR(status);
    if (const uint32_t checked = ZKIDesignNoteCheckKind(database, found, kind, refusal);
        checked != ZKSUCCESS)
        return checked;
    *noteId = found;
    return ZKSUCCESS;
}

uint32_t ZKIDesignNoteLocate(SESSION *session, ZKHANDLE handle, const char *name,
                             uint16_t noteClass, uint32_t kind, uint32_t privateToo,
                             uint32_t refusal, NOTEID *noteId) {
    *noteId = 0;
    if (name == nullptr) return ZKFAIL_NULL_PARAMETER;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, &database);
        status != ZKSUCCESS)
        return status;
    return ZKIDesignNoteFind(database, name, noteClass, kind, privateToo, refusal, noteId);
}

}  // extern "C"
