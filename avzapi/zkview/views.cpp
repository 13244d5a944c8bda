// Views: listing, finding by name, describing, copying, deleting and creating them.
#include <cstring>

#include "vantra/vacl.h"
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"
#include "zksupp/lists/listiter.h"
#include "zksupp/users/users.h"
#include "zkview/older_layouts.h"
#include "zkview/viewspec.h"

namespace {

// View-class notes with the private ones.
constexpr uint16_t kViewClasses = VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE;

// ZKFAIL_INVALID_VIEW unless the note is a view.
uint32_t checkView(const DATABASE *database, NOTEID noteId) {
    return ZKIDesignNoteCheckKind(database, noteId, ZKIDESIGN_VIEW, ZKFAIL_INVALID_VIEW);
}

// The database lies on this machine: no server, or the session's local server.
bool isLocal(const SESSION *session, const DATABASE *database) {
    // A database without a server name counts as local, and the null test keeps ZKIIsLocalServer
    // from being asked about a null name.
    return database->dbInfo->server == nullptr ||
           ZKIIsLocalServer(session, database->dbInfo->server);
}

// A private view needs the right to create private views where the library can tell.
uint32_t checkPrivateRight(const SESSION *session, const DATABASE *database, uint32_t flags) {
    // Shared views and databases on another server pass without a look at the access list; for the
    // latter the answer is left to the later steps.
    if ((flags & ZKVIEWF_PERSONAL) == 0 || !isLocal(session, database)) return ZKSUCCESS;
    uint16_t level = 0, accessFlags = 0;
    if (const VSTATUS status = VSFDbAccessGet(database->vantraHandle, &level, &accessFlags);
        status != VNOERROR)
        return VERR(status);
    return (accessFlags & ZKACLF_CREATE_PRIV_FOLDER) != 0 ? ZKSUCCESS : VERR_NO_PRIVATE_VIEW;
}

}  // namespace

extern "C" {

// The list entry borrows the caller's three name buffers, so the walk can write names straight
// into the summary. The note ID and kind bits have to be copied over afterwards.
uint32_t ZKIViewListWalk(DATABASE *database, uint32_t list, uint32_t kinds, uint32_t mode,
                         ZKVIEWSUMMARY *entry) {
    ZKIDESIGNLISTENTRY group{entry->name, entry->menuName, entry->cascadeName, 0, 0};
    const uint32_t status = ZKIDesignListWalk(database, list, kViewClasses, kinds, mode, &group);
    // Copied whatever the status, so after a failed walk these fields hold what is in group, which
    // starts as 0.
    entry->noteId = group.noteId;
    entry->hidden = (group.kind & ZKIDESIGN_HIDDEN) != 0 ? 1 : 0;
    entry->privateNote = (group.kind & ZKIDESIGN_PRIVATE) != 0 ? 1 : 0;
    return status;
}

ZKSTATUS ZKViewList(ZKHANDLE handle, uint32_t mode, ZKVIEWSUMMARY *entry) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        // The caller's interface version decides how large its entry is, which kinds are listed
        // and whether a conversion follows.
        const uint32_t version = session->interfaceVersion;
        DATABASE *database = nullptr;
        if (const uint32_t status =
                ZKIDesignCallStart(session, handle, entry, ZKIViewSummarySize(version), &database);
            status != ZKSUCCESS)
            return ZKError(status);

        // Older callers get folders listed together with views; newer ones get views alone.
        const bool older = version < ZKI_VERSION_NEW_LAYOUTS;
        const uint32_t kinds = older ? ZKIDESIGN_VIEW | ZKIDESIGN_FOLDER : ZKIDESIGN_VIEW;
        // An older caller's entry is filled whole first, then converted into its layout.
        ZKVIEWSUMMARY full{};
        // The walk writes the current layout, which must not be laid over an older caller's entry,
        // so those calls fill a local one.
        ZKVIEWSUMMARY *filled = older ? &full : entry;
        const uint32_t status = ZKIViewListWalk(database, ZKI_LIST_VIEWS, kinds, mode, filled);
        // Converts even when the walk failed, so the older entry is written in both cases while
        // the walk's status is still returned.
        if (older) BCKWViewCopySummToOld(version, entry, filled);
        return ZKError(status);
    });
}

NOTEID ZKViewLocateByName(ZKHANDLE handle, const char *name) {
    return ZKIValueBoundary([&]() -> NOTEID {
        SESSION *session = nullptr;
        // The result is a note ID, so failure can be reported only as 0 here.
        if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
        NOTEID noteId = 0;
        // The status goes to ZKError and is not returned; noteId starts as 0 for a name that is
        // not found.
        ZKError(ZKIDesignNoteLocate(session, handle, name, VNOTE_CLASS_VIEW, ZKIDESIGN_VIEW, 1,
                                    ZKFAIL_INVALID_VIEW, &noteId));
        return noteId;
    });
}

ZKSTATUS ZKViewFetch(ZKHANDLE handle, NOTEID noteId, ZKVIEW *view) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        const uint32_t version = session->interfaceVersion;
        DATABASE *database = nullptr;
        // The expected record size follows the caller's version, as the older view records have
        // their own layouts.
        if (const uint32_t status =
                ZKIDesignCallStart(session, handle, view, ZKIViewRecordSize(version), &database);
            status != ZKSUCCESS)
            return ZKError(status);
        // The kind is checked before the spec is loaded, so a note that is not a view ends with
        // ZKFAIL_INVALID_VIEW.
        if (const uint32_t status = checkView(database, noteId); status != ZKSUCCESS)
            return ZKError(status);
        VIEWSPEC *spec = nullptr;
        // The spec is not cleared in this call. The formula pointers put into the record below can
        // refer to its strings, so freeing it here would leave them dangling.
        if (const uint32_t status = ZKIViewGetSpec(database, noteId, &spec); status != ZKSUCCESS)
            return ZKError(status);
        if (version < ZKI_VERSION_NEW_LAYOUTS)
            BCKWViewGetOldVIEWFromSpec(version, spec, database, view);
        else
            ZKIViewGetVIEWFromSpec(spec, database, view);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKViewCopy(ZKHANDLE source, NOTEID noteId, ZKHANDLE target, const char *newName,
                    NOTEID *newId) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        // Two handles are involved, so the call is entered without either one, and both are passed
        // on to ZKIDesignCopyCall.
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        return ZKError(ZKIDesignCopyCall(session, source, noteId, target, newName, newId,
                                         ZKIDESIGN_VIEW, 1, ZKFAIL_INVALID_VIEW));
    });
}

ZKSTATUS ZKViewDelete(ZKHANDLE handle, NOTEID noteId) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        DATABASE *database = call.find();
        if (database == nullptr) return call.status();
        SESSION *session = call.session();
        // Comes before any step that changes something, so a wrong note ID leaves the database as
        // it was.
        if (const uint32_t status = checkView(database, noteId); status != ZKSUCCESS)
            return ZKError(status);
        // Indexes of every handle of the session on this database count.
        if (_ZKISessionIsViewFolderActive(session, database, noteId))
            return ZKError(ZKFAIL_ACTIVE_RESULT);
        // Must succeed before the note goes: on failure the call ends here and the note is not
        // deleted.
        if (const uint32_t status = ZKIDbInfoClearViewFolder(session, database, noteId);
            status != ZKSUCCESS)
            return ZKError(status);
        // The platform's status is not a library status, so a failure is converted with VERR
        // before it is reported.
        const VSTATUS status = VSFNoteDelete(database->vantraHandle, noteId, 0);
        return ZKError(status == VNOERROR ? ZKSUCCESS : VERR(status));
    });
}

ZKSTATUS ZKViewCreate(ZKHANDLE handle, ZKVIEW *view, uint32_t count, ZKCOLUMN *columns,
                      NOTEID *newId) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        if (!call) return call.status();
        // A null column array is refused even when count is 0.
        if (view == nullptr || columns == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        // newId is optional. It is zeroed early so that a failure in the steps below does not
        // leave an old ID in it.
        if (newId != nullptr) *newId = 0;
        DATABASE *database = call.find();
        if (database == nullptr) return call.status();
        SESSION *session = call.session();
        const uint32_t version = session->interfaceVersion;
        // Starts null so that the single ClearView below works for a build that fails before it
        // makes a spec.
        VIEWSPEC *spec = nullptr;
        uint32_t status = ZKSUCCESS;
        if (version < ZKI_VERSION_NEW_LAYOUTS) {
            // Older records carry no private mark: their views are shared.
            status = BCKWViewCreateSpecFromOld(version, session, database, &spec, view,
                                               reinterpret_cast<ZKIOLDCOLUMN *>(columns), count);
        } else {
            status = _ZKIViewCreateSpec(session, database, view, columns, count, &spec);
            // view->flags is read in the current layout, so this check belongs to this branch. A
            // refusal here comes after the spec was built, which is why it sets status and falls
            // through instead of returning.
            if (status == ZKSUCCESS) status = checkPrivateRight(session, database, view->flags);
        }
        // Runs only when the build and the right check both succeeded; newId may still be null
        // here.
        if (status == ZKSUCCESS) status = _ZKIViewCreateFromSpec(session, database, spec, newId);
        // Reached on success and failure alike once building has begun. An early return added
        // above it would leak the spec, and nothing may keep a pointer into the spec after this
        // line.
        ClearView(spec);
        return ZKError(status);
    });
}

}  // extern "C"
