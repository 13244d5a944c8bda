// Opening a review or approval request's draft, its global profile and its status document.
#include "trandraft/draft_transaction.h"

#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkdocument.h"
#include "zkindex.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace {

// Opens the documents a draft request works on and closes them at the end. The order of calls
// matters: ReadDraftRequestItems fills the ids, OpenDraft turns them into draftDb and draftDoc,
// GetGlobalProfile searches draftDb for the library's replica id, and LocateStatusDoc uses that id
// together with docId, which must be filled before it runs. The database, draft and status
// document handles go into members, so a throw part way leaves them to the destructor.
// RunDraftAgent and SaveDraft share agentChangedDraft, which helps decide how the draft is stored.
constexpr int32_t kMsgInternalAdmin = 26;
constexpr int32_t kMsgNoGlobalProfile = 27;
constexpr int32_t kMsgNoStatusDatabase = 130;
constexpr int32_t kMsgNoStatusIndex = 131;
constexpr int32_t kMsgNoDraftDatabase = 134;
constexpr int32_t kMsgDraftField = 136;
constexpr int32_t kMsgProfileField = 138;
constexpr int32_t kMsgNoDraft = 139;
constexpr const char *kOpeningDocument = "An error occurred opening the document";
constexpr const char *kStatusView = "StatusDocByID";
constexpr const char *kAdminView = "InternalAdmin";

// Closes an index on every path.
struct DraftIndex {
    ZKHANDLE index = 0;
    DraftIndex() = default;
    // A copy would hold the same handle and close it a second time.
    DraftIndex(const DraftIndex &) = delete;
    DraftIndex &operator=(const DraftIndex &) = delete;
    ~DraftIndex() {
        if (index != 0) ZKIndexClose(index);
    }
};

// Opens `view` of the database into `index`, rebuilt; a missing view fails with
// ZKFAIL_NOT_FOUND and shows nothing.
void openDraftView(ZKHANDLE database, const char *view, DraftIndex &index, int32_t messageId) {
    // The handle lands in the caller's holder at once, so a throw further down still closes the
    // index.
    StatusThrowZK(ZKIndexOpen(database, &index.index), messageId, view);
    const uint32_t viewId = ZKViewLocateByName(database, view);
    if (viewId == 0) throw LibraryFailure{ZKFAIL_NOT_FOUND};
    StatusThrowZK(ZKIndexOpenViewFolder(index.index, 0, viewId, ZKOPENVIEWF_FORCE_REBUILD),
                  messageId, view);
}

// Looks for a text key in the first column and leaves the index on the match, which callers then
// read with ZKNAV_CURRENT. The status is returned, not thrown, because a missing key is a failure
// for GetGlobalProfile but an ordinary result for LocateStatusDoc.
ZKSTATUS searchKey(ZKHANDLE index, const char *key) {
    ZKINDEXKEY search{};
    search.column = 1;
    search.type = ZKTYPE_TEXT;
    search.value.text = key;
    return ZKIndexKeySearch(index, 1, &search, 0, nullptr);
}

// Opens the database on this server whose replica id the text gives; `messageId` on failure,
// with the path found (or the replica id's text when none was).
ZKHANDLE openByReplicaId(const char *replicaIdText, ZKDATETIME &replicaId, char *path,
                         int32_t messageId) {
    char server[ZKMAXLEN_SERVER_NAME] = "";
    // Emptied before the search, so that a failure can tell whether a path was found and choose
    // the text for its message.
    path[0] = '\0';
    if (RepIdFromString(&replicaId, replicaIdText) == 0) {
        StatusThrowZK(ZKFAIL_NOT_FOUND, messageId, replicaIdText);
    }
    const ZKSTATUS located = ZKDatabaseLocateByReplicaid("", nullptr, &replicaId,
                                                         ZKDBSEARCHF_NO_CATALOG, server, path);
    StatusThrowZK(located, messageId, path[0] != '\0' ? path : replicaIdText);
    ZKHANDLE database = 0;
    StatusThrowZK(ZKDatabaseOpen("", path, 0, &database), messageId, path);
    const uint32_t strictBindingOff = 0;
    ZKDatabaseSetProperty(database, 3, &strictBindingOff);
    return database;
}

}  // namespace

// The entries are matched to the fields of WorkflowItems by position alone. All are plain strings,
// so a swapped pair compiles unnoticed; the eleventh, "Review", lands in updateType.
const WorkflowItems kReviewItems = {
    "RvwRouting",    "RvwCurrent", "RvwFuture", "RvwPrevious", "RvwOriginator",   "RvwNotifyAfter",
    "RvwExpNotify", "RvwDueDate", "RvwTime",   "RvwCompleteDate", "Review"};
const WorkflowItems kApprovalItems = {
    "AprvRouting",    "AprvCurrent", "AprvFuture", "AprvPrevious", "AprvOriginator",
    "AprvNotifyAfter", "AprvExpNotify", "AprvDueDate", "AprvTime", "AprvCompleteDate",
    "Approval"};

// `items` is a reference, so the table passed in must outlive the object, as the two tables above
// do.
DraftTransaction::DraftTransaction(ZKHANDLE database, uint32_t note, ZKHANDLE document,
                                   const char *thisServer, const WorkflowItems &workflow)
    : AddinTransMgmt(database, note, document), items(workflow) {
    AddinTransMgmtInit();
    if (thisServer != nullptr) {
        std::strncpy(serverName, thisServer, sizeof serverName - 1);
        // strncpy writes no terminator when the name fills the space it is given.
        serverName[sizeof serverName - 1] = '\0';
    }
}

// Each document is closed before the database it belongs to. A handle still 0 was not opened,
// which happens when construction stopped early or the status document is missing. With
// keepChanges false both documents drop their unsaved changes.
DraftTransaction::~DraftTransaction() {
    const uint32_t close = keepChanges ? 0 : ZKDOCWRITEF_DISCARD_CHANGES;
    if (draftDoc != 0) ZKDocumentClose(draftDoc, close);
    if (draftDb != 0) ZKDatabaseClose(draftDb, 0);
    if (statusDoc != 0) ZKDocumentClose(statusDoc, close);
    if (libraryDb != 0) ZKDatabaseClose(libraryDb, 0);
}

void DraftTransaction::ReadRequestText(const char *item, char *buffer, uint32_t size) {
    FetchTextItemOrRaise(hDoc, item, buffer, size, MSG_CANNOT_GET_FIELD);
}

void DraftTransaction::ReadDraftRequestItems() {
    ReadRequestText("DraftUnid", draftUnid, sizeof draftUnid);
    ReadRequestText("StatusDocCreationServer", statusDocServer, sizeof statusDocServer);
    ReadRequestText("ReplicaID", replicaIdText, sizeof replicaIdText);
    // The fetch gets the size of requestDate and the type it must have, since it writes straight
    // into that member.
    uint32_t length = sizeof requestDate;
    uint32_t wanted = ZKTYPE_DATETIME;
    StatusThrowZK(ZKItemFetch(hDoc, "RequestDate", nullptr, &length, &wanted, &requestDate),
                  MSG_CANNOT_GET_FIELD, "RequestDate");
}

void DraftTransaction::ReadDraftText(const char *item, std::string &text) {
    StatusThrowZK(FetchTextItem(draftDoc, item, text), kMsgDraftField, item);
}

void DraftTransaction::ReadDraftText(const char *item, char *buffer, uint32_t size) {
    StatusThrowZK(FetchTextItem(draftDoc, item, buffer, size), kMsgDraftField, item);
}

// Replaces whatever status the fetch gave by the caller's message; the status itself is not passed
// on.
void DraftTransaction::ReadDraftTextOrStale(const char *item, std::string &text,
                                            int32_t messageId) {
    if (FetchTextItem(draftDoc, item, text) != 0) throw MessageFailure{messageId};
}

// Needs replicaIdText and draftUnid from ReadDraftRequestItems. A malformed UNID, one not in the
// database and a draft that cannot be opened all end in the same message.
void DraftTransaction::OpenDraft() {
    draftDb = openByReplicaId(replicaIdText, replicaId, draftPath, kMsgNoDraftDatabase);
    uint32_t unid[4] = {};
    if (UnidFromString(unid, draftUnid) == 0) {
        StatusThrowZK(ZKFAIL_INVALID_DOCUMENT, kMsgNoDraft, kOpeningDocument);
    }
    const uint32_t draftId = ZKDocumentLocateByUnid(draftDb, unid);
    // An id of 0 means the UNID was not located, so the open is skipped and a failure status put
    // in its place.
    const ZKSTATUS opened =
        draftId == 0 ? ZKFAIL_INVALID_DOCUMENT : ZKDocumentOpen(draftDb, draftId, 0, &draftDoc);
    StatusThrowZK(opened, kMsgNoDraft, kOpeningDocument);
}

// Needs draftDb. The profile is only a source for libraryReplicaIdText and is closed again before
// returning, without saving.
void DraftTransaction::GetGlobalProfile() {
    ZKHANDLE profile = 0;
    try {
        {
            // The inner block ends the index's life as soon as the profile is open; the item is
            // read without it.
            DraftIndex admin;
            openDraftView(draftDb, kAdminView, admin, kMsgInternalAdmin);
            StatusThrowZK(searchKey(admin.index, "GlobalProfile"), kMsgNoGlobalProfile,
                          "GlobalProfile");
            uint32_t profileId = 0;
            StatusThrowZK(ZKIndexNavigate(admin.index, ZKNAV_CURRENT, 0, &profileId, nullptr),
                          kMsgNoGlobalProfile, "GlobalProfile");
            StatusThrowZK(ZKDocumentOpen(draftDb, profileId, 0, &profile), kMsgNoGlobalProfile,
                          "GlobalProfile");
        }
        StatusThrowZK(FetchTextItem(profile, "LibraryReplicaId", libraryReplicaIdText,
                                    sizeof libraryReplicaIdText),
                      kMsgProfileField, "LibraryReplicaId");
    } catch (...) {
        // `profile` is a bare handle that no holder closes, so it is released here before the same
        // failure travels on to the caller.
        if (profile != 0) ZKDocumentClose(profile, ZKDOCWRITEF_DISCARD_CHANGES);
        throw;
    }
    ZKDocumentClose(profile, ZKDOCWRITEF_DISCARD_CHANGES);
}

// Needs libraryReplicaIdText from GetGlobalProfile, and docId as the search key.
void DraftTransaction::LocateStatusDoc() {
    char libraryPath[ZKMAXLEN_FILEPATH] = "";
    ZKDATETIME libraryId{};
    libraryDb = openByReplicaId(libraryReplicaIdText, libraryId, libraryPath, kMsgNoStatusDatabase);
    DraftIndex status;
    openDraftView(libraryDb, kStatusView, status, kMsgNoStatusIndex);
    const ZKSTATUS found = searchKey(status.index, docId);
    // Not a failure: the document may not have replicated here yet. statusDoc stays 0 while
    // libraryDb stays open, so later code must test statusDocMissing before using the document.
    if (found == ZKFAIL_NOT_FOUND) {
        statusDocMissing = 1;
        return;
    }
    StatusThrowZK(found, kMsgNoDraft, kStatusView);
    StatusThrowZK(ZKIndexNavigate(status.index, ZKNAV_CURRENT, 0, &statusNoteId, nullptr),
                  kMsgNoDraft, kStatusView);
    StatusThrowZK(ZKDocumentOpen(libraryDb, statusNoteId, 0, &statusDoc), kMsgNoDraft,
                  kOpeningDocument);
}

bool DraftTransaction::IsRequester(const std::string &name) const {
    // An empty name, such as TextList::entry gives past the end of a list, is refused before any
    // comparison.
    return !name.empty() && NamesMatch(name.c_str(), requester);
}

void DraftTransaction::RunDraftAgent(const char *agentName, int32_t checkOutput) {
    RunAgent(draftPath, draftDoc, agentName, checkOutput);
    // Set only once RunAgent has returned; if it throws, the flag keeps its earlier value.
    agentChangedDraft = true;
}

// Takes the library's save when the library sees a modification, or when no agent has run since
// the last save. With modified 0 and agentChangedDraft true, it updates the underlying note
// instead.
void DraftTransaction::SaveDraft() {
    constexpr const char *kSaveDraftDetail = "An error occurred closing the document or database";
    uint32_t modified = 0;
    ZKDocumentGetProperty(draftDoc, ZKDOCUMENT_MODIFIED, &modified);
    if (modified != 0 || !agentChangedDraft) {
        StatusThrowZK(ZKDocumentSave(draftDoc, ZKDOCWRITEF_FORCE_COMMIT),
                      MSG_SAVING_CHANGES_FAILED, kSaveDraftDetail);
    } else {
        // Only an agent changed it: the note is stored as the agent left it.
        uint16_t note = 0;
        ZKDocumentGetVantraHandle(draftDoc, 0x40000000, &note);
        // Without a note handle there is nothing to update, so an error status is substituted and
        // reported like a failed update.
        const VSTATUS stored = note != 0 ? VSFNoteUpdate(note, 0) : VERR_BAD_PARAM;
        StatusThrowN(static_cast<uint16_t>(stored), MSG_SAVING_CHANGES_FAILED, kSaveDraftDetail);
    }
    // Reached only after a successful save, so the next call looks only at agents run from here
    // on.
    agentChangedDraft = false;
}
