// Folders: listing, finding, deleting, counting, copying and creating them, and filing documents
// in them. The platform's folder operations do the work; the library checks names, kinds and
// arguments first.
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vfolder.h"
#include "vantra/vidtable.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksess/callframe.h"
#include "zkview/viewspec.h"

namespace {

// Rows of an index that stand for no document: categories and totals.
constexpr NOTEID kCategoryRow = ZKINDEXDOCID_CATEGORY;
constexpr NOTEID kTotalRow = ZKINDEXDOCID_TOTAL;

// Turns the platform's status into the library's: VNOERROR becomes ZKSUCCESS, and anything else is
// passed on through VERR. The calls that end in a single platform operation return its result this
// way.
uint32_t platform(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Accepts folders only. A view is refused with ZKFAIL_INVALID_FOLDER just as a document is, so the
// folder calls cannot be used to empty or delete a view.
uint32_t checkFolder(const DATABASE *database, NOTEID noteId) {
    return ZKIDesignNoteCheckKind(database, noteId, ZKIDESIGN_FOLDER, ZKFAIL_INVALID_FOLDER);
}

// The handle's record, holding the folder `noteId`: 0, ZKFAIL_INVALID_DATABASE or
// ZKFAIL_INVALID_FOLDER.
uint32_t folderRecord(SESSION *session, ZKHANDLE handle, NOTEID noteId, DATABASE **database) {
    // These calls have no caller's record to clear, hence the null pointer and size 0.
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, database);
        status != ZKSUCCESS)
        return status;
    return checkFolder(*database, noteId);
}

// Steps through the database's folders, one entry per call, as `mode` directs. ZKI_LIST_FOLDERS
// names a listing separate from that of the views, so a caller can walk both in turn without
// either losing its place.
uint32_t listFolders(SESSION *session, ZKHANDLE handle, uint32_t mode, ZKVIEWSUMMARY *entry) {
    DATABASE *database = nullptr;
    // The record is cleared before the walk, so a failed call leaves no entry from an earlier one.
    // `sizeof *entry` takes the size of the type and does not read through the pointer.
    if (const uint32_t status =
            ZKIDesignCallStart(session, handle, entry, sizeof *entry, &database);
        status != ZKSUCCESS)
        return status;
    return ZKIViewListWalk(database, ZKI_LIST_FOLDERS, ZKIDESIGN_FOLDER, mode, entry);
}

// The order matters: the kind is checked first, then whether the folder is in use, then the
// database's info on it is cleared, and only then does the platform delete it. Each step returns
// on failure, so the folder is untouched until the last one.
uint32_t deleteFolder(SESSION *session, ZKHANDLE handle, NOTEID noteId) {
    DATABASE *database = nullptr;
    if (const uint32_t status = folderRecord(session, handle, noteId, &database);
        status != ZKSUCCESS)
        return status;
    // Indexes of every handle of the session on this database count.
    if (_ZKISessionIsViewFolderActive(session, database, noteId)) return ZKFAIL_ACTIVE_RESULT;
    // Done while the folder still exists. A failure here ends the call before anything has been
    // deleted.
    if (const uint32_t status = ZKIDbInfoClearViewFolder(session, database, noteId);
        status != ZKSUCCESS)
        return status;
    return platform(FolderDelete(database->vantraHandle, 0, noteId, 0));
}

// `count` must not be null. It is set to 0 before any check, so a refused handle or note leaves 0
// and not an old value.
uint32_t countFolder(SESSION *session, ZKHANDLE handle, NOTEID noteId, uint32_t *count) {
    *count = 0;
    DATABASE *database = nullptr;
    if (const uint32_t status = folderRecord(session, handle, noteId, &database);
        status != ZKSUCCESS)
        return status;
    return platform(FolderDocCount(database->vantraHandle, 0, noteId, 0, count));
}

// True when the database holds a shared design note of the view class by that name.
bool sharedNameTaken(const DATABASE *database, const char *name) {
    NOTEID found = 0;
    // Folders are looked up under the view class too, so this one search covers both kinds: with
    // the view "Orders" and the folder "Inbox" present, either name counts as taken.
    return VIFFindDesignNote(database->vantraHandle, name, VNOTE_CLASS_VIEW, &found) == VNOERROR;
}

// Copies a folder in one of two ways. Into another database only the design goes, and the name may
// be left out; within the same database the platform copies the folder with its documents, and a
// new free name is required.
uint32_t copyFolder(SESSION *session, ZKHANDLE source, NOTEID noteId, ZKHANDLE target,
                    const char *newName, NOTEID *newId) {
    // Cleared before the first check, so every failure found below leaves 0 in the caller's id.
    // The pointer is optional.
    if (newId != nullptr) *newId = 0;
    const DATABASE *from = ZKIFindDatabase(session, source);
    const DATABASE *to = ZKIFindDatabase(session, target);
    if (from == nullptr || to == nullptr) return ZKFAIL_INVALID_DATABASE;
    // An empty name means the same as none, so the code below has to test only for null.
    if (newName != nullptr && newName[0] == '\0') newName = nullptr;
    if (const uint32_t status = checkFolder(from, noteId); status != ZKSUCCESS) return status;
    // Applies to both kinds of copy. A name of 130 characters is over the limit, so the length
    // cast to 16 bits further down cannot lose anything.
    if (newName != nullptr && std::strlen(newName) > ZKI_DESIGN_NAME_MAX) return ZKFAIL_OVERFLOW;
    // Compares the database info and not the handles, so two different handles that share one info
    // take the path for a copy within one database.
    if (from->dbInfo != to->dbInfo) {
        // Into another database the design travels alone, as a view's does.
        const uint32_t status =
            _ZKIDesignNoteCopy(session, ZKIDESIGN_FOLDER, from, noteId, to, newName, newId, 1);
        // Only success, a taken name and lack of memory are reported as they are. Any other
        // failure of the design copy reaches the caller as ZKFAIL_INVALID_FOLDER.
        if (status == ZKSUCCESS || status == ZKFAIL_DUPLICATE || ZKIRanOutOfMemory(status))
            return status;
        return ZKFAIL_INVALID_FOLDER;
    }
    // Without a new name the copy would bear the source's own, which this database already holds,
    // so that is a duplicate with no search needed.
    if (newName == nullptr || sharedNameTaken(to, newName)) return ZKFAIL_DUPLICATE;
    NOTEID made = 0;
    if (const VSTATUS status = FolderCopy(to->vantraHandle, 0, noteId, newName,
                                          static_cast<uint16_t>(std::strlen(newName)), 0, &made);
        status != VNOERROR)
        return VERR(status);
    // Written only once the platform has made the copy.
    if (newId != nullptr) *newId = made;
    return ZKSUCCESS;
}

using FolderTableOperation = VSTATUS (*)(VHANDLE, VHANDLE, NOTEID, VHANDLE, uint32_t);

// Files the documents of `noteIds` (`count` 32-bit ids at any alignment) in the folder or takes
// them out; rows that stand for no document (0, categories, totals) are passed over.
uint32_t changeEntries(SESSION *session, ZKHANDLE handle, NOTEID folderId, uint32_t count,
                       const void *noteIds, FolderTableOperation operation) {
    DATABASE *database = nullptr;
    // The checks run from here in a fixed order, which decides the status when several things are
    // wrong. For example, a count of 0 together with a view's id gives ZKFAIL_NO_ACTION, because
    // the kind is checked last.
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, &database);
        status != ZKSUCCESS)
        return status;
    if (noteIds == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (folderId == 0) return ZKFAIL_INVALID_FOLDER;
    if (count == 0) return ZKFAIL_NO_ACTION;
    if (const uint32_t status = checkFolder(database, folderId); status != ZKSUCCESS) return status;
    VHANDLE table = 0;
    // No table exists yet on this path, so there is nothing to destroy. Failures other than lack
    // of memory become ZKFAIL_PROGRAM.
    if (const VSTATUS made = IDCreateTable(4, &table); made != VNOERROR)
        return ZKIRanOutOfMemory(VERR(made)) ? VERR(made) : ZKFAIL_PROGRAM;
    VSTATUS status = VNOERROR;
    const auto *bytes = static_cast<const unsigned char *>(noteIds);
    // Stops at the first id that cannot be inserted. The status then also skips the folder
    // operation, so a partly filled table is never applied.
    for (uint32_t i = 0; i < count && status == VNOERROR; ++i) {
        NOTEID id = 0;
        // Copied byte by byte because the caller's ids may lie at any address; reading them
        // through a NOTEID pointer would need alignment.
        std::memcpy(&id, bytes + i * sizeof id, sizeof id);
        if (id == 0 || id == kCategoryRow || id == kTotalRow) continue;
        VBOOL inserted = VFALSE;
        // An id given twice is in the table once, and `inserted` is not looked at, so duplicates
        // are no error: the rows A, category, B, 0, B leave the two ids A and B.
        status = IDInsert(table, id, &inserted);
    }
    // One platform call handles the whole table. A table left empty, because all rows were passed
    // over, is still handed on, and the call succeeds.
    if (status == VNOERROR) status = operation(database->vantraHandle, 0, folderId, table, 0);
    // Reached after success and after a failed insert or operation alike, so the table is freed on
    // every path that created it.
    IDDestroyTable(table);
    return platform(status);
}

// Takes all documents out in one platform call, with no id table; the folder itself stays.
uint32_t emptyFolder(SESSION *session, ZKHANDLE handle, NOTEID noteId) {
    DATABASE *database = nullptr;
    if (const uint32_t status = folderRecord(session, handle, noteId, &database);
        status != ZKSUCCESS)
        return status;
    return platform(FolderDocRemoveAll(database->vantraHandle, 0, noteId, 0));
}

// The title of the source note, for a folder made without a name: ZKFAIL_BAD_FORMAT when the note
// cannot be opened or has no title.
uint32_t sourceTitle(const DATABASE *database, NOTEID noteId, char *title, uint16_t size) {
    VHANDLE note = 0;
    if (const VSTATUS status =
            VSFNoteOpen(database->vantraHandle, noteId,
                        VNOTE_OPEN_NOVERIFYDEFAULT | VNOTE_OPEN_NOOBJECTS, &note);
        status != VNOERROR)
        return ZKIRanOutOfMemory(VERR(status)) ? VERR(status) : ZKFAIL_BAD_FORMAT;
    const uint16_t length = VSFItemGetText(note, "$TITLE", title, size);
    // Closed before the length is judged, so a note without a title is closed as well.
    VSFNoteClose(note);
    return length > 0 ? ZKSUCCESS : ZKFAIL_BAD_FORMAT;
}

// Makes a folder whose design comes from the view or folder `sourceId`. The handles and the source
// are checked first, then a name is settled, then it is checked to be free, and only then is the
// folder created.
uint32_t createFolder(SESSION *session, ZKHANDLE handle, ZKHANDLE secondHandle, NOTEID sourceId,
                      uint32_t flags, const char *name, NOTEID *newId) {
    if (newId != nullptr) *newId = 0;
    DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKFAIL_INVALID_DATABASE;
    const DATABASE *second = nullptr;
    // The second handle is optional, but one that is given must belong to an open database.
    if (secondHandle != ZKNULLHANDLE) {
        second = ZKIFindDatabase(session, secondHandle);
        if (second == nullptr) return ZKFAIL_INVALID_DATABASE;
    }
    if (sourceId == 0) return ZKFAIL_INVALID_FOLDER;
    uint32_t kind = 0;
    // Only lack of memory is returned from here. After any other failure `kind` is still 0, and
    // the next test turns that into ZKFAIL_INVALID_FOLDER.
    if (const uint32_t status = ZKIDesignNoteGetFlagsExt(database, sourceId, &kind, nullptr);
        ZKIRanOutOfMemory(status))
        return status;
    if ((kind & (ZKIDESIGN_VIEW | ZKIDESIGN_FOLDER)) == 0) return ZKFAIL_INVALID_FOLDER;

    char title[ZKMAXLEN_DESIGN_NAME];
    if (name == nullptr || name[0] == '\0') {
        // With the same database given twice and no name, the source's own title would be taken,
        // which is already in use there, so the title is not even read.
        if (second != nullptr && second->dbInfo == database->dbInfo) return ZKFAIL_DUPLICATE;
        if (const uint32_t status = sourceTitle(database, sourceId, title, sizeof title);
            status != ZKSUCCESS)
            return status;
        name = title;
    }
    // Decides both where the name is searched and which type of folder is made, so a personal
    // folder is checked against private design notes and a shared one against shared notes.
    const bool personal = (flags & ZKFOLDERF_PERSONAL) != 0;
    NOTEID found = 0;
    const VSTATUS lookup =
        personal ? VIFFindPrivateDesignNote(database->vantraHandle, name, VNOTE_CLASS_VIEW, &found)
                 : VIFFindDesignNote(database->vantraHandle, name, VNOTE_CLASS_VIEW, &found);
    if (lookup == VNOERROR) return ZKFAIL_DUPLICATE;
    NOTEID made = 0;
    // The length is capped before the cast to 16 bits: a name of 70000 characters is passed with
    // length 65535, where a plain cast would wrap to 4464.
    if (const VSTATUS status = FolderCreate(
            database->vantraHandle, 0, sourceId, second != nullptr ? second->vantraHandle : 0, name,
            static_cast<uint16_t>(strnlen(name, UINT16_MAX)),
            personal ? VFOLDER_TYPE_PRIVATE : VFOLDER_TYPE_SHARED, 0, &made);
        status != VNOERROR)
        return VERR(status);
    if (newId != nullptr) *newId = made;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

ZKSTATUS ZKFolderList(ZKHANDLE handle, uint32_t mode, ZKVIEWSUMMARY *entry) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return listFolders(session, handle, mode, entry); });
}

// Returns 0 when no folder has that name. The status itself is not returned but recorded through
// ZKError, where ZKErrorFetch finds it.
NOTEID ZKFolderLocateByName(ZKHANDLE handle, const char *name) {
    return ZKIValueBoundary([&]() -> NOTEID {
        SESSION *session = nullptr;
        if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
        NOTEID noteId = 0;
        ZKError(ZKIDesignNoteLocate(session, handle, name, VNOTE_CLASS_VIEW, ZKIDESIGN_FOLDER, 1,
                                    ZKFAIL_INVALID_FOLDER, &noteId));
        return noteId;
    });
}

ZKSTATUS ZKFolderDelete(ZKHANDLE handle, NOTEID noteId) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return deleteFolder(session, handle, noteId); });
}

// A result of 0 means either an empty folder or a failure; the caller has to look at the last
// error to tell them apart.
uint32_t ZKFolderGetCount(ZKHANDLE handle, NOTEID noteId) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
        uint32_t count = 0;
        if (ZKError(countFolder(session, handle, noteId, &count)) != ZKSUCCESS) return 0;
        return count;
    });
}

ZKSTATUS ZKFolderCopy(ZKHANDLE source, NOTEID noteId, ZKHANDLE target, const char *newName,
                      NOTEID *newId) {
    // Two handles are involved, so the call is entered without one, and copyFolder looks up both
    // itself.
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        return ZKError(copyFolder(session, source, noteId, target, newName, newId));
    });
}

ZKSTATUS ZKFolderAddEntries(ZKHANDLE handle, NOTEID folderId, uint32_t count, const void *noteIds) {
    return ZKIHandleCallBoundary(handle, [&](SESSION *session) {
        // Adding and removing share all checks and the id table; only the platform operation
        // passed in differs.
        return changeEntries(session, handle, folderId, count, noteIds, FolderDocAdd);
    });
}

ZKSTATUS ZKFolderRemoveEntries(ZKHANDLE handle, NOTEID folderId, uint32_t count,
                               const void *noteIds) {
    return ZKIHandleCallBoundary(handle, [&](SESSION *session) {
        return changeEntries(session, handle, folderId, count, noteIds, FolderDocRemove);
    });
}

ZKSTATUS ZKFolderRemoveAllEntries(ZKHANDLE handle, NOTEID noteId) {
    return ZKIHandleCallBoundary(
        handle, [&](SESSION *session) { return emptyFolder(session, handle, noteId); });
}

ZKSTATUS ZKFolderCreateFromViewFolder(ZKHANDLE handle, ZKHANDLE second, NOTEID noteId,
                                      uint32_t flags, const char *name, NOTEID *newId) {
    return ZKIHandleCallBoundary(handle, [&](SESSION *session) {
        return createFolder(session, handle, second, noteId, flags, name, newId);
    });
}

}  // extern "C"
