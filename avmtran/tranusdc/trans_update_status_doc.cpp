// Carrying out a status document's update on the server that holds it.
#include "tranusdc/trans_update_status_doc.h"

#include <cstdint>
#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkdocument.h"
#include "zkindex.h"

// Applies a review, approval or deletion request to one status document in a library database. The
// constructor does the finding: it reads the request, opens the database by replica id and the
// document by DocID, and keeps both open in members. Process admits only a server's own request
// and hands over to UpdateStatusDoc, which leaves the document alone if it changed after the
// request was made. A failure in either stage clears keepChanges, so the destructor discards
// unsaved edits.
AVMTRAN_REGISTER_TRANS(UpdateStatusDoc, TransUpdateStatusDoc);

namespace {

constexpr int32_t kStatusUpdateRefused = 37;
constexpr int32_t kStatusUpdateNoDatabase = 130;
constexpr int32_t kStatusUpdateNoIndex = 131;
constexpr int32_t kStatusUpdateSave = 132;
constexpr int32_t kStatusUpdateStatusField = 137;
constexpr int32_t kStatusUpdateDelete = 141;
constexpr int32_t kStatusUpdateBadType = 147;
constexpr int32_t kStatusUpdateNotFound = 170;
constexpr const char *kStatusUpdateView = "StatusDocByID";
constexpr const char *kStatusUpdateClosing = "An error occurred closing the document or database";

// A date-time as whole seconds since the platform's day 0, in GMT.
int64_t secondsOf(const ZKDATETIME &value) {
    int32_t day = 0;
    int32_t ticks = 0;
    ZKDatetimeGetProperty(&value, ZKDATETIME_JULIAN_DATE, &day);
    ZKDatetimeGetProperty(&value, ZKDATETIME_TICKS, &ticks);
    constexpr int64_t kTicksPerSecond = 100;
    // The cast comes before the multiplication because day numbers above 24855 times 86400 no
    // longer fit in 32 bits. Integer division drops the fraction of a second: day 2 with 360050
    // ticks gives 172800 + 3600 = 176400.
    return static_cast<int64_t>(day) * 86400 + ticks / kTicksPerSecond;
}

// The leading decimal digits of the text; 0 when it starts with none.
double leadingNumber(const char *text) {
    double value = 0;
    // Stops at the first character that is not a digit: "25x" gives 2, then 25, while "2.5" gives
    // 2 and "-3" gives 0.
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    return value;
}

// Closes the index on every way out of a scope, including a thrown failure. Copying is deleted
// because two copies would close the same handle twice.
struct StatusIndex {
    ZKHANDLE index = 0;
    StatusIndex() = default;
    StatusIndex(const StatusIndex &) = delete;
    StatusIndex &operator=(const StatusIndex &) = delete;
    ~StatusIndex() {
        if (index != 0) ZKIndexClose(index);
    }
};

}  // namespace

TransUpdateStatusDoc::TransUpdateStatusDoc(ZKHANDLE database, uint32_t note, ZKHANDLE document,
                                           const char *thisServer)
    : AddinTransMgmt(database, note, document) {
    AddinTransMgmtInit();
    TransUpdateStatusDocInit();
    if (thisServer != nullptr) {
        std::strncpy(serverName, thisServer, sizeof serverName - 1);
        // strncpy writes no terminator when the name fills the space it is given, so the last byte
        // is set by hand; a longer name is cut.
        serverName[sizeof serverName - 1] = '\0';
    }
    const int32_t read = RecordFailures([&] {
        FetchTextItemOrRaise(hDoc, "DocID", docId, sizeof docId, MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "State", requestedState, sizeof requestedState,
                             MSG_CANNOT_GET_FIELD);
        uint32_t length = sizeof requestDate;
        uint32_t wanted = ZKTYPE_DATETIME;
        StatusThrowZK(ZKItemFetch(hDoc, "RequestDate", nullptr, &length, &wanted, &requestDate),
                      MSG_CANNOT_GET_FIELD, "RequestDate");
        FetchTextItemOrRaise(hDoc, "UpdateType", updateType, sizeof updateType,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "ReplicaID", replicaIdText, sizeof replicaIdText,
                             MSG_CANNOT_GET_FIELD);

        char server[ZKMAXLEN_SERVER_NAME] = "";
        char path[ZKMAXLEN_FILEPATH] = "";
        // A result of 0 means the text gave no replica id; the failure is raised before the search
        // and names the text.
        if (RepIdFromString(&replicaId, replicaIdText) == 0) {
            StatusThrowZK(ZKFAIL_NOT_FOUND, kStatusUpdateNoDatabase, replicaIdText);
        }
        StatusThrowZK(ZKDatabaseLocateByReplicaid("", nullptr, &replicaId, ZKDBSEARCHF_NO_CATALOG,
                                                  server, path),
                      kStatusUpdateNoDatabase, path[0] != '\0' ? path : replicaIdText);
        StatusThrowZK(ZKDatabaseOpen("", path, 0, &libraryDb), kStatusUpdateNoDatabase, path);
        const uint32_t strictBindingOff = 0;
        ZKDatabaseSetProperty(libraryDb, 3, &strictBindingOff);

        StatusIndex status;
        StatusThrowZK(ZKIndexOpen(libraryDb, &status.index), kStatusUpdateNoIndex,
                      kStatusUpdateView);
        const uint32_t view = ZKViewLocateByName(libraryDb, kStatusUpdateView);
        // The view lookup returns 0 instead of a status when it finds nothing, so a not-found
        // status is supplied here.
        if (view == 0) throw LibraryFailure{ZKFAIL_NOT_FOUND};
        StatusThrowZK(ZKIndexOpenViewFolder(status.index, 0, view, ZKOPENVIEWF_FORCE_REBUILD),
                      kStatusUpdateNoIndex, kStatusUpdateView);
        ZKINDEXKEY key{};
        key.column = 1;
        key.type = ZKTYPE_TEXT;
        key.value.text = docId;
        // The search only positions the index on the entry for DocID; the navigation call after it
        // reads that entry's note id, which DeleteStatus needs later.
        StatusThrowZK(ZKIndexKeySearch(status.index, 1, &key, 0, nullptr), kStatusUpdateNotFound,
                      kStatusUpdateView);
        StatusThrowZK(ZKIndexNavigate(status.index, ZKNAV_CURRENT, 0, &statusNoteId, nullptr),
                      kStatusUpdateNotFound, kStatusUpdateView);
        StatusThrowZK(ZKDocumentOpen(libraryDb, statusNoteId, 0, &statusDoc),
                      kStatusUpdateNotFound, "An error occurred opening the document");
    });
    // Since failures are recorded and do not leave the constructor, the object counts as built and
    // its destructor runs, closing whatever was opened before the failure.
    if (read == 0) {
        constructionFailed = 1;
        keepChanges = false;
    }
}

TransUpdateStatusDoc::~TransUpdateStatusDoc() {
    // The document is closed before its database. A zero handle was never opened, or was already
    // closed by the DeleteStatus branch.
    if (statusDoc != 0) {
        ZKDocumentClose(statusDoc, keepChanges ? 0 : ZKDOCWRITEF_DISCARD_CHANGES);
    }
    if (libraryDb != 0) ZKDatabaseClose(libraryDb, 0);
}

void TransUpdateStatusDoc::TransUpdateStatusDocInit() {
    docId[0] = '\0';
    requestedState[0] = '\0';
    updateType[0] = '\0';
    replicaIdText[0] = '\0';
}

int32_t TransUpdateStatusDoc::Process() {
    const int32_t done = RecordFailures([&] {
        CheckSecurity();
        // Only a server asks for this, for itself: a person's request, or one a server carried
        // for a person, is refused.
        if (lastUpdaterIsServer == 0 || !NamesMatch(requester, lastUpdater)) {
            throw MessageFailure{kStatusUpdateRefused};
        }
        UpdateStatusDoc();
        // Also reached when UpdateStatusDoc returns early for an outdated request or a lower
        // state: those count as done, not as failures.
        LogTransSuccess();
    });
    // A failure part way can leave a new State or a half-filled CurrentUser in the open document,
    // which a plain close would store.
    if (done == 0) keepChanges = false;
    return done;
}

bool TransUpdateStatusDoc::CheckDate(const ZKDATETIME &request, const ZKDATETIME &change) {
    // Equality passes, and fractions are already gone: a request at 10:00:05.20 still counts
    // against a change at 10:00:05.90, but not against one at 10:00:06.
    return secondsOf(request) >= secondsOf(change);
}

void TransUpdateStatusDoc::UpdateStatusDoc() {
    uint32_t length = sizeof lastChange;
    uint32_t wanted = ZKTYPE_DATETIME;
    StatusThrowZK(ZKItemFetch(statusDoc, "LastModDate", nullptr, &length, &wanted, &lastChange),
                  kStatusUpdateStatusField, "LastModDate");
    double storedState = 0;
    // Both variables were passed by address to the previous fetch, so they are set again for the
    // number.
    length = sizeof storedState;
    wanted = ZKTYPE_NUMBER;
    StatusThrowZK(ZKItemFetch(statusDoc, "State", nullptr, &length, &wanted, &storedState),
                  kStatusUpdateStatusField, "State");
    const double requested = leadingNumber(requestedState);
    if (!CheckDate(requestDate, lastChange)) return;  // the status document changed since

    if (std::strcmp(updateType, "Review") == 0 || std::strcmp(updateType, "Approval") == 0) {
        // An equal state goes on: with 3 stored, a request for 2 stops here, while one for 3 still
        // replaces CurrentUser.
        if (requested < storedState) return;  // the state never goes back
        StatusThrowZK(ZKItemPut(statusDoc, "State", ZKTYPE_NUMBER, sizeof requested,
                                ZKTYPE_NUMBER, &requested, 0),
                      MSG_SETTING_FIELD_FAILED, "State");
        const uint32_t n = GetTextList(hDoc, "CurrentUser", list.data(), list.size(), 0, 0);
        // Putting an empty list first drops the previous names, since the loop below only appends.
        // If the request names nobody, the item stays empty.
        StatusThrowZK(ZKItemPut(statusDoc, "CurrentUser", ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "",
                                kAuthorItemFlags),
                      MSG_SETTING_FIELD_FAILED, "CurrentUser");
        // Entries are numbered from 1, hence the inclusive upper bound.
        for (uint32_t i = 1; i <= n; ++i) {
            const std::string entry = list.entry(i);
            if (entry.empty()) continue;
            StatusThrowZK(ZKItemAppendTextList(statusDoc, "CurrentUser", entry.c_str(),
                                               static_cast<uint32_t>(entry.size()), 1),
                          MSG_SETTING_FIELD_FAILED, "CurrentUser");
        }
        // Saving here, not in the destructor's close, lets a failed write be recorded before
        // success is logged.
        StatusThrowZK(ZKDocumentSave(statusDoc, ZKDOCWRITEF_FORCE_COMMIT), kStatusUpdateSave,
                      kStatusUpdateClosing);
    } else if (std::strcmp(updateType, "DeleteStatus") == 0) {
        const ZKSTATUS closed = ZKDocumentClose(statusDoc, ZKDOCWRITEF_DISCARD_CHANGES);
        // Cleared before the status is tested, so the destructor does not close the handle again
        // even when this close failed.
        statusDoc = 0;
        StatusThrowZK(closed, kStatusUpdateSave, kStatusUpdateClosing);
        const ZKSTATUS deleted =
            ZKDocumentDelete(libraryDb, statusNoteId, ZKDOCDELETEF_FORCE_COMMIT);
        // One already gone is what was asked for; any other failure is reported, so that a
        // retry can still delete it.
        if (deleted != 0 && deleted != ZKFAIL_INVALID_DOCUMENT) {
            StatusThrowId(1, kStatusUpdateDelete);
        }
    } else {
        // The type comparison is case-sensitive, so "review" ends here too, with nothing in the
        // document changed.
        throw MessageFailure{kStatusUpdateBadType};
    }
}
