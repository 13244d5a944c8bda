// Deleting documents by note id and finding note ids by universal id or special class.
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkdoc/document.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// The default bit is masked out first, so a document note that also carries it still counts as
// data.
bool isDataDocument(uint16_t noteClass) {
    return (noteClass & ~VNOTE_CLASS_DEFAULT) == VNOTE_CLASS_DOCUMENT;
}

// The class bits whose special note a database may have.
bool isSpecialClass(uint32_t noteClass) {
    // A power of two has no bit in common with its predecessor: 64 & 63 is 0 and passes, while 96
    // & 95 is 64 and fails. The range keeps out 0, 1 and 512.
    return noteClass >= 2 && noteClass <= 256 && (noteClass & (noteClass - 1)) == 0;
}

}  // namespace

extern "C" {

ZKSTATUS ZKDocumentDelete(ZKHANDLE handle, uint32_t noteId, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        const DATABASE *database = call.find();
        if (database == nullptr) return call.status();
        if (noteId == 0) return ZKError(ZKFAIL_INVALID_DOCUMENT);
        uint16_t noteClass = 0;
        // The class has to be known before the delete, because the design check below depends on
        // it. A note that does not exist is reported as an invalid document.
        if (const VSTATUS status =
                VSFDbGetNoteInfo(database->vantraHandle, noteId, nullptr, nullptr, &noteClass);
            status != VNOERROR)
            return ZKError(VERR(status) == VERR_NOTE_NOT_FOUND ? ZKFAIL_INVALID_DOCUMENT
                                                               : VERR(status));
        // Notes other than data documents can be deleted only when the database's docOpenDesign
        // option is on.
        if (!isDataDocument(noteClass) && database->options.docOpenDesign == 0)
            return ZKError(ZKFAIL_DESIGN_DOCUMENT);
        uint16_t deleteFlags = (flags & ZKDOCDELETEF_NO_STUB) != 0 ? VNOTE_DELETE_NOSTUB : 0;
        const bool delay =
            database->options.delayCommit != 0 || (flags & ZKDOCDELETEF_DELAY_COMMIT) != 0;
        // Forcing the commit wins over both the database option and the delay flag, the same rule
        // that ZKIDocumentUpdateFlags applies to stores.
        if (delay && (flags & ZKDOCDELETEF_FORCE_COMMIT) == 0) deleteFlags |= VNOTE_DELETE_NOCOMMIT;
        const VSTATUS status = VSFNoteDelete(database->vantraHandle, noteId, deleteFlags);
        return ZKError(status == VNOERROR ? ZKSUCCESS : VERR(status));
    });
}

// The answer is a note id or 0; a bad handle and a null pointer also give 0, so the result alone
// does not tell the cases apart.
uint32_t ZKDocumentLocateByUnid(ZKHANDLE handle, const void *unid) {
    return ZKIValueBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        const DATABASE *database = call.find();
        if (database == nullptr) return 0;
        if (unid == nullptr) return 0;
        UNID wanted{};
        static_assert(sizeof wanted == 16, "a UNID is 16 bytes");
        // Copied byte by byte, as the caller's pointer need not be aligned for a UNID.
        std::memcpy(&wanted, unid, sizeof wanted);
        NOTEID noteId = 0;
        uint16_t noteClass = 0;
        // An unknown universal id is no error: the answer is 0.
        if (VSFDbGetNoteInfoByUNID(database->vantraHandle, &wanted, &noteId, nullptr, nullptr,
                                   &noteClass) != VNOERROR)
            return 0;
        // The condition covers both tests: a design note's id is returned only with docOpenDesign
        // on, otherwise 0.
        return isDataDocument(noteClass) || database->options.docOpenDesign != 0 ? noteId : 0;
    });
}

uint32_t ZKDocumentLocateByClass(ZKHANDLE handle, uint32_t noteClass) {
    return ZKIValueBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        const DATABASE *database = call.find();
        if (database == nullptr) return 0;
        if (!isSpecialClass(noteClass)) return 0;
        NOTEID noteId = 0;
        // The default bit is added to ask for the database's default note of that class. No
        // docOpenDesign check applies here, unlike in the lookup by universal id.
        if (VSFDbGetSpecialNoteID(database->vantraHandle,
                                  static_cast<uint16_t>(VNOTE_CLASS_DEFAULT | noteClass),
                                  &noteId) != VNOERROR)
            return 0;
        return noteId;
    });
}

}  // extern "C"
