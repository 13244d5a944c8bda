// Navigators: design notes of the view class whose "$Flags" holds 'G'. Listing, finding by name,
// copying and deleting them.
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"
#include "zksupp/lists/listiter.h"

namespace {

// View-class notes with the private ones.
constexpr uint16_t kViewClasses = VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE;

// The navigator's kind, checked: ZKFAIL_INVALID_NAVIGATOR for anything else.
uint32_t checkNavigator(const DATABASE *database, NOTEID noteId) {
    return ZKIDesignNoteCheckKind(database, noteId, ZKIDESIGN_NAVIGATOR, ZKFAIL_INVALID_NAVIGATOR);
}

}  // namespace

extern "C" {

ZKSTATUS ZKNavigatorList(ZKHANDLE handle, uint32_t mode, ZKNAVIGATORSUMMARY *entry) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        // A failed entry is returned as it is; once there is a session, results go through
        // ZKError.
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        DATABASE *database = nullptr;
        if (const uint32_t status =
                ZKIDesignCallStart(session, handle, entry, sizeof *entry, &database);
            status != ZKSUCCESS)
            return ZKError(status);
        // The group borrows the caller's buffers, so the walk fills name and menuName in place and
        // only the id is copied back. It is built after ZKIDesignCallStart, which turns a null
        // entry into ZKFAIL_NULL_PARAMETER before anything reads through it.
        ZKIDESIGNLISTENTRY group{entry->name, entry->menuName, nullptr, 0, 0};
        const uint32_t status = ZKIDesignListWalk(database, ZKI_LIST_NAVIGATORS, kViewClasses,
                                                  ZKIDESIGN_NAVIGATOR, mode, &group);
        entry->noteId = group.noteId;
        return ZKError(status);
    });
}

NOTEID ZKNavigatorLocateByName(ZKHANDLE handle, const char *name) {
    return ZKIValueBoundary([&]() -> NOTEID {
        SESSION *session = nullptr;
        if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
        NOTEID noteId = 0;
        // The id is the only result, so the reason for a 0 is recorded with ZKError, where
        // ZKErrorFetch finds it. The search covers VNOTE_CLASS_VIEW alone, without the private
        // class that ZKNavigatorList adds.
        ZKError(ZKIDesignNoteLocate(session, handle, name, VNOTE_CLASS_VIEW, ZKIDESIGN_NAVIGATOR, 0,
                                    ZKFAIL_INVALID_NAVIGATOR, &noteId));
        return noteId;
    });
}

ZKSTATUS ZKNavigatorCopy(ZKHANDLE source, NOTEID noteId, ZKHANDLE target, const char *newName,
                         NOTEID *newId) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        // Cleared before the databases are looked up, so that a bad handle also leaves 0 and not
        // an older id.
        if (newId != nullptr) *newId = 0;
        const DATABASE *from = ZKIFindDatabase(session, source);
        const DATABASE *to = ZKIFindDatabase(session, target);
        if (from == nullptr || to == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);
        const uint32_t status =
            _ZKIDesignNoteCopy(session, ZKIDESIGN_NAVIGATOR, from, noteId, to, newName, newId, 1);
        // A duplicate keeps its own code, so callers can tell a taken name apart. Other failures,
        // such as a name of 130 bytes or a source that is a view, become ZKFAIL_INVALID_NAVIGATOR.
        if (status == ZKSUCCESS || status == ZKFAIL_DUPLICATE) return ZKError(status);
        return ZKError(ZKFAIL_INVALID_NAVIGATOR);
    });
}

ZKSTATUS ZKNavigatorDelete(ZKHANDLE handle, NOTEID noteId) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        const DATABASE *database = call.find();
        if (database == nullptr) return call.status();
        // VSFNoteDelete is given a bare id and no kind, so this check is what keeps a view or
        // another design note from being deleted here.
        if (const uint32_t status = checkNavigator(database, noteId); status != ZKSUCCESS)
            return ZKError(status);
        const VSTATUS status = VSFNoteDelete(database->vantraHandle, noteId, 0);
        return ZKError(status == VNOERROR ? ZKSUCCESS : VERR(status));
    });
}

}  // extern "C"
