// Navigators: design notes of the view class whose "$Flags" holds 'G'. Listing, finding by name,
// copying and deleting them.
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"

namespace {

// View-class notes with the private ones.
constexpr uint16_t kViewClasses = VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE;

// Reads the rest of a listed group: menu name, cascade name (passed over), id and kind.
uint32_t readGroupRest(TEXTLISTCURSOR *cursor, ZKNAVIGATORSUMMARY *entry) {
    uint32_t idAndKind[2] = {};
    char raw[sizeof idAndKind + 1];
    if (TextListIterate(cursor, ZKLIST_NEXT, 1, entry->menuName, ZKI_MENU_NAME_MAX) != ZKSUCCESS ||
        TextListIterate(cursor, ZKLIST_NEXT, 1, nullptr, 0) != ZKSUCCESS ||
        TextListIterate(cursor, ZKLIST_NEXT, 1, raw, sizeof idAndKind) != ZKSUCCESS)
        return ZKFAIL_PROGRAM;
    std::memcpy(idAndKind, raw, sizeof idAndKind);
    entry->noteId = idAndKind[0];
    return ZKSUCCESS;
}

// The navigator's kind, checked: ZKFAIL_INVALID_NAVIGATOR for anything else.
uint32_t checkNavigator(const DATABASE *database, NOTEID noteId) {
    uint32_t kind = 0;
    if (noteId == 0 || ZKIDesignNoteGetFlagsExt(database, noteId, &kind, nullptr) != ZKSUCCESS ||
        (kind & ZKIDESIGN_NAVIGATOR) == 0)
        return ZKFAIL_INVALID_NAVIGATOR;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

ZKSTATUS ZKNavigatorList(ZKHANDLE handle, uint32_t mode, ZKNAVIGATORSUMMARY *entry) {
    SESSION *session = nullptr;
    if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
        return status;
    if (entry == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
    std::memset(entry, 0, sizeof *entry);
    DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);

    TEXTLISTCURSOR &cursor = database->designLists[ZKI_LIST_NAVIGATORS].names;
    if (cursor.list == nullptr || mode == ZKLIST_FIRST) {
        if (cursor.list == nullptr && mode == ZKLIST_CURRENT) return ZKError(ZKFAIL_DATA_UNAVAIL);
        if (const uint32_t status = ZKIDesignListBuild(database, ZKI_LIST_NAVIGATORS, kViewClasses);
            status != ZKSUCCESS)
            return ZKError(status);
    }
    if (const uint32_t status = TextListIterate(&cursor, mode, 4, entry->name, ZKI_DESIGN_NAME_MAX);
        status != ZKSUCCESS)
        return ZKError(status);
    return ZKError(readGroupRest(&cursor, entry));
}

NOTEID ZKNavigatorLocateByName(ZKHANDLE handle, const char *name) {
    SESSION *session = nullptr;
    if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
    if (name == nullptr) {
        ZKError(ZKFAIL_NULL_PARAMETER);
        return 0;
    }
    const DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) {
        ZKError(ZKFAIL_INVALID_DATABASE);
        return 0;
    }
    NOTEID noteId = 0;
    const VSTATUS status =
        VIFFindDesignNote(database->vantraHandle, name, VNOTE_CLASS_VIEW, &noteId);
    if (status != VNOERROR) {
        ZKError(status == VERR_NOT_FOUND ? ZKFAIL_INVALID_NAVIGATOR : VERR(status));
        return 0;
    }
    if (ZKError(checkNavigator(database, noteId)) != ZKSUCCESS) return 0;
    return noteId;
}

ZKSTATUS ZKNavigatorCopy(ZKHANDLE source, NOTEID noteId, ZKHANDLE target, const char *newName,
                         NOTEID *newId) {
    SESSION *session = nullptr;
    if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
    if (newId != nullptr) *newId = 0;
    const DATABASE *from = ZKIFindDatabase(session, source);
    const DATABASE *to = ZKIFindDatabase(session, target);
    if (from == nullptr || to == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);
    const uint32_t status =
        _ZKIDesignNoteCopy(session, ZKIDESIGN_NAVIGATOR, from, noteId, to, newName, newId, 1);
    if (status == ZKSUCCESS || status == ZKFAIL_DUPLICATE) return ZKError(status);
    return ZKError(ZKFAIL_INVALID_NAVIGATOR);
}

ZKSTATUS ZKNavigatorDelete(ZKHANDLE handle, NOTEID noteId) {
    SESSION *session = nullptr;
    if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
        return status;
    const DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);
    if (const uint32_t status = checkNavigator(database, noteId); status != ZKSUCCESS)
        return ZKError(status);
    const VSTATUS status = VSFNoteDelete(database->vantraHandle, noteId, 0);
    return ZKError(status == VNOERROR ? ZKSUCCESS : VERR(status));
}

}  // extern "C"
