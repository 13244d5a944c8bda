// DraftTransaction: what the review and approval transactions share.
//
// Reviews and approvals are recorded on a draft document. Six transaction classes act on one:
// completion (TransReviewComplete, TransApprovalComplete), list updates (TransReviewUpdate,
// TransApprovalUpdate) and cancellation (TransCancelReview, TransCancelApproval). Each request
// names the draft database by replica id (ReplicaID) and the draft by UNID (DraftUnid). The
// draft database's global profile names the library database, whose view "StatusDocByID" holds
// the draft's status document (keyed by the draft's DocID). A status document is created on one
// server (StatusDocCreationServer) and reaches the others by replication: while it is missing
// here, its update travels there as a follow-up "UpdateStatusDoc" transaction.
//
// The classes share the opening of the draft, the global profile and the status document, the
// status document's update or its follow-up, the activity-log entry and the notification mail
// (a mail request document in the draft database, handed to its agent "TRANSENDMAIL").
//
// Changes to the draft and the status document that are not saved yet are stored when the
// object ends, unless a failure was recorded: then they are dropped, so that a retry finds the
// draft as it was (saves the work makes on its own, such as the activity log's, stay).
#ifndef AVMTRAN_TRANDRAFT_DRAFT_TRANSACTION_H
#define AVMTRAN_TRANDRAFT_DRAFT_TRANSACTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "taddin/addin_trans_mgmt.h"
#include "zkconst.h"
#include "zkvalues.h"

// The draft items of one of the two workflows.
struct WorkflowItems {
    const char *routing;       // "1" serial, "2" parallel
    const char *current;       // those whose turn it is
    const char *future;        // those still to come (serial routing)
    const char *previous;      // those who have completed
    const char *originator;
    const char *notifyAfter;
    const char *expNotify;
    const char *dueDate;
    const char *time;          // days allowed
    const char *completeDate;
    const char *updateType;    // UpdateType of the status document's follow-up
};
extern const WorkflowItems kReviewItems;
extern const WorkflowItems kApprovalItems;

// Flags of author items: the current lists and the status document's lists.
inline constexpr uint32_t kAuthorItemFlags = ZKITEMF_SUMMARY | ZKITEMF_READWRITERS | ZKITEMF_NAMES;

// Life-cycle states (first character of LCSTATE) and routing states.
inline constexpr char kStateInReview = '3';
inline constexpr char kStateReviewComplete = '4';
inline constexpr char kStateInApproval = '5';
inline constexpr char kStateApproved = '6';
inline constexpr char kStateRejected = '7';
inline constexpr char kRoutingSerial = '1';
inline constexpr char kRoutingParallel = '2';

// Access the requester needs in the draft database: completing one's own turn takes Author;
// changing the lists or cancelling takes Editor.
inline constexpr uint16_t kCompleteAccessLevel = 3;
inline constexpr uint16_t kChangeAccessLevel = 4;

// A text list value read from a document (the platform's layout), with its entries.
class TextList {
public:
    TextList() : bytes_(kSize) {}
    char *data() { return bytes_.data(); }
    uint32_t size() const { return kSize; }
    uint32_t count() const;
    // Entry `i` (1-based); "" past the end.
    std::string entry(uint32_t i) const;
    bool contains(const std::string &name) const;

    static constexpr uint32_t kSize = 65536;

private:
    std::vector<char> bytes_;
};

class DraftTransaction : public AddinTransMgmt {
public:
    ~DraftTransaction() override;

protected:
    DraftTransaction(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                     const char *thisServer, const WorkflowItems &items);

    // --- Construction ------------------------------------------------------------------------
    // Runs the constructor's reading: a failure is recorded at once and constructionFailed set.
    template <class Work>
    void Construct(Work &&work) {
        if (RecordFailures(work) == 0) {
            constructionFailed = 1;
            keepChanges = false;
        }
    }
    // The items every draft request carries: DraftUnid, StatusDocCreationServer, ReplicaID and
    // RequestDate (message 10 when one is missing).
    void ReadDraftRequestItems();
    // Opens the draft database on this server by replica id (134) and the draft by UNID (139).
    void OpenDraft();
    // The library database's replica id from the draft database's global profile (26, 27, 138).
    void GetGlobalProfile();
    // Opens the library database (130) and looks the status document up (131, 139); a missing
    // one sets statusDocMissing.
    void LocateStatusDoc();

    // A request item as text into `buffer`; message 10 when missing or too long.
    void ReadRequestText(const char *item, char *buffer, uint32_t size);
    // A draft item as text; message 136 when missing (or, bounded, too long).
    void ReadDraftText(const char *item, std::string &text);
    void ReadDraftText(const char *item, char *buffer, uint32_t size);
    // A draft item whose absence means the replica here is out of date: message `messageId`.
    void ReadDraftTextOrStale(const char *item, std::string &text, int32_t messageId);

    // --- Processing --------------------------------------------------------------------------
    // Authenticates the request, checks the requester's rights in the draft database and
    // forwards the request to the master server when this server is not the master; then runs
    // `work` and records success. Every failure is recorded. Returns 1 when carried out or
    // forwarded, 0 after a recorded failure.
    template <class Work>
    int32_t ProcessOnMaster(uint16_t accessLevel, Work &&work) {
        const int32_t done = RecordFailures([&] {
            CheckSecurity();
            CheckRequesterRights(accessLevel, draftDb);
            if (ForwardTransaction(draftDb) != 0) {
                forwarded = true;
                return;
            }
            work();
        });
        if (done == 0) {
            keepChanges = false;
            return 0;
        }
        if (!forwarded) LogTransSuccess();
        return 1;
    }
    // Whether `name` names the requester (both brought to one form).
    bool IsRequester(const std::string &name) const;

    // --- Completing a turn ------------------------------------------------------------------
    // The draft item as a whole number of days: 0 when missing.
    int32_t ReadDays(const char *item);
    // The routing check of a completion: the acting user must be the requester, the routing
    // state serial or parallel (127), and the acting user the current one (serial: the first
    // entry of the current list; parallel: any entry, or the list has none); else `invalid`.
    void CheckTurn(const std::string &actingUser, int32_t invalid);
    // Moves the routing lists on by the acting user's completed turn. Serial: the first of the
    // future list becomes current (and the acting user's working copy), and the due date moves;
    // parallel: the acting user leaves the current list. Returns whether nobody is left.
    bool AdvanceRouting(std::string &actingUser, int32_t daysAllowed);
    // RvwDueDate / AprvDueDate := now + the days allowed, when the draft asks for expiry
    // notices and has a due date (133, 136).
    void UpdateDueDate(int32_t daysAllowed);
    // The list update: the current and future lists are rebuilt from the request's list
    // `requestList`; each name that has just become current is mailed (`mailType`).
    void RebuildLists(const char *requestList, const char *mailType);
    // The cancellation: LCSTATE back to LCPrevState, the status document deleted (or its
    // deletion sent to its server), the routing items `routingItems` removed, and the entry
    // `phrase` logged.
    void CancelWorkflow(const char *const *routingItems, std::size_t count, const char *phrase);

    // --- Lists on documents ------------------------------------------------------------------
    // Reads the item as a text list (136 when missing), clearing it with `flags` when asked.
    uint32_t ReadList(ZKHANDLE document, const char *item, TextList &list, bool clear,
                      uint32_t flags);
    // The item becomes a list of no entries, with `flags` (55).
    void ClearList(ZKHANDLE document, const char *item, uint32_t flags);
    // The item becomes a list of the one entry, with `flags` (55).
    void PutSingleList(ZKHANDLE document, const char *item, const std::string &entry,
                       uint32_t flags);
    // Appends an entry to the list item (55).
    void AppendEntry(ZKHANDLE document, const char *item, const std::string &entry);
    // Replaces the item by a text (55).
    void PutText(ZKHANDLE document, const char *item, const std::string &text, uint32_t flags);
    void PutCurrentTime(ZKHANDLE document, const char *item);

    // --- Status document ---------------------------------------------------------------------
    // CurrentUser of the status document := the draft's current list (author flags).
    void CopyCurrentToStatusDoc();
    // The end of a review or approval on the status document: ComputedDraftEditors rewritten
    // with author flags, State, CurrentUser := the originator (a list or a text).
    void MarkStatusDocEnded(double state, const std::string &originator, bool originatorAsList);
    // Saves the status document (132).
    void SaveStatusDoc();
    // Writes one follow-up "UpdateStatusDoc" transaction for StatusDocCreationServer (140, 55).
    int32_t GenerateUpdateStatusTrans(const char *server, const char *replicaIdText,
                                      const char *docIdText, const char *updateType);
    // Deletes the status document found here (141 when it cannot be deleted).
    void DeleteStatusDoc();

    // --- Notices -----------------------------------------------------------------------------
    // One activity-log entry on the draft: `phrase` and the requester's abbreviated name.
    void UpdateActivityLog(const char *phrase);
    // Logs `text` as it is.
    void LogDraftEntry(const std::string &text);
    // One mail request for `mailRecipient`, handed to "TRANSENDMAIL"; never fails the
    // transaction. The approval completion writes Recipients ahead of mailtype.
    void SendMail(const char *mailType, const std::string &userName,
                  bool recipientsBeforeType = false);
    // Saves the draft, with what its agents changed (129).
    void SaveDraft();
    // Runs the draft database's agent on the draft (with its output checked when asked). An
    // agent changes the draft's note itself, unseen by the library: SaveDraft stores it.
    void RunDraftAgent(const char *agentName, int32_t checkOutput);

    const WorkflowItems &items;

    char replicaIdText[17] = "";
    ZKDATETIME replicaId{};
    char draftPath[ZKMAXLEN_FILEPATH] = "";
    ZKHANDLE draftDb = 0;
    ZKHANDLE draftDoc = 0;
    ZKHANDLE libraryDb = 0;
    ZKHANDLE statusDoc = 0;
    uint32_t statusNoteId = 0;
    ZKDATETIME requestDate{};
    char statusDocServer[ZKMAXLEN_SERVER_NAME] = "";
    char draftUnid[33] = "";
    std::string routingState;
    std::string lifeCycleState;
    char docId[33] = "";
    char libraryReplicaIdText[17] = "";
    int32_t statusDocMissing = 0;
    std::string mailRecipient;
    TextList list;

    // Cleared after a recorded failure: the destructor then drops unsaved changes.
    bool keepChanges = true;
    bool forwarded = false;
    bool agentChangedDraft = false;

    char routing() const { return routingState.empty() ? '\0' : routingState[0]; }
    char state() const { return lifeCycleState.empty() ? '\0' : lifeCycleState[0]; }
};

#endif
