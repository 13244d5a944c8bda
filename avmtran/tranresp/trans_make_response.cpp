// The make-response transaction: a checkout's follow-up that sets a working copy's parent.
#include "tranresp/trans_make_response.h"

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdocument.h"

namespace {

// Sets the parent of one document as a request asks. The constructor copies the three ids, and
// Process opens the target database, learns from it which server is the master, checks the
// request's origin against that, and sets the parent. The database must therefore be open before
// the origin can be judged. The member hResponseDb is shared by these steps, and 0 means closed:
// SetParentUNID closes and zeroes it whether it succeeds or fails, and Process closes it when an
// earlier step failed.
constexpr int32_t kRespMsgCannotSetParent = 79;
constexpr int32_t kRespMsgCannotOpenDb = 80;
constexpr int32_t kRespMsgNotFromMaster = 114;
constexpr const char *kRespCloseDetail = "An error occurred closing the document or database";

// Closes the child document on every path; a failure stores nothing.
struct ResponseChild {
    ZKHANDLE handle = 0;
    // The normal path zeroes the handle before its own close, so this acts only when an exception
    // cuts the work short.
    ~ResponseChild() {
        if (handle != 0) ZKDocumentClose(handle, ZKDOCWRITEF_DISCARD_CHANGES);
    }
};

}  // namespace

TransMakeResponse::TransMakeResponse() = default;

TransMakeResponse::TransMakeResponse(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
    : AddinTransMgmt(database, noteId, document) {
    TransMakeResponseInit();
    // Reading stops at the first item that fails and leaves the later buffers empty. The exception
    // does not leave the constructor, so constructionFailed has to tell that the object is
    // incomplete.
    try {
        FetchTextItemOrRaise(hDoc, "TargetReplicaId", responseReplicaId, sizeof responseReplicaId,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "ChildUNID", childUnid, sizeof childUnid, MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "ParentUNID", parentUnid, sizeof parentUnid,
                             MSG_CANNOT_GET_FIELD);
    } catch (const LibraryFailure &failure) {
        LogTransFail(failure.status);
        constructionFailed = 1;
    }
}

TransMakeResponse::~TransMakeResponse() {
    // Process leaves the handle at 0, so this matters only for an object whose database was opened
    // in another way.
    if (hResponseDb != 0) ZKDatabaseClose(hResponseDb, 0);
}

void TransMakeResponse::TransMakeResponseInit() {
    responseReplicaId[0] = '\0';
    childUnid[0] = '\0';
    parentUnid[0] = '\0';
}

void TransMakeResponse::openResponseDatabase() {
    char server[ZKMAXLEN_FILEPATH] = "";
    char path[ZKMAXLEN_FILEPATH] = "";
    ZKDATETIME replicaId{};
    // An id that does not parse is treated as "not found" without a search, so it gives the same
    // message 80 as a database this server does not have.
    const uint32_t located =
        RepIdFromString(&replicaId, responseReplicaId) == 0
            ? ZKFAIL_NOT_FOUND
            : ZKDatabaseLocateByReplicaid("", nullptr, &replicaId, ZKDBSEARCHF_NO_CATALOG, server,
                                          path);
    StatusThrowZK(located, kRespMsgCannotOpenDb, path);
    StatusThrowZK(ZKDatabaseOpen("", path, 0, &hResponseDb), kRespMsgCannotOpenDb, path);
    const uint32_t strictBinding = 0;
    ZKDatabaseSetProperty(hResponseDb, ZKDATABASE_STRICT_BIND, &strictBinding);
}

// Relies on masterServer, which Process fills through GetMasterServer from the target database
// before this call.
int32_t TransMakeResponse::VerifyOriginatedFromMaster() {
    // The master saved it last, and for itself: a person's request that the master once saved
    // (recording a failure, say) still acts for that person and is not the master's.
    if (VerifyLastUpdated(masterServer) == 0) return 0;
    // The && binds before the ?:, so the result is 1 only when both conditions hold. A server flag
    // of 1 with a requester other than the last updater gives 0.
    return lastUpdaterIsServer != 0 && NamesMatch(requester, lastUpdater) ? 1 : 0;
}

// Needs hResponseDb open on entry and leaves it at 0 on return or exception, so a second call
// would need the database opened again.
void TransMakeResponse::SetParentUNID() {
    try {
        uint32_t child[4] = {};
        uint32_t parent[4] = {};
        // Text that does not parse and a UNID without a document both give 0 here, and so end in
        // the same message 79.
        const uint32_t childNoteId =
            UnidFromString(child, childUnid) == 0 ? 0 : ZKDocumentLocateByUnid(hResponseDb, child);
        StatusThrowId(childNoteId == 0 ? 1 : 0, kRespMsgCannotSetParent);
        // Only the form of the parent's UNID is checked; the parent document itself is not looked
        // up here.
        if (UnidFromString(parent, parentUnid) == 0) {
            WriteStatusWithInfo(kRespMsgCannotSetParent, parentUnid, 1);
            throw MessageFailure{kRespMsgCannotSetParent};
        }
        // Declared inside the try block so that, on an exception, its destructor closes the
        // document before the handler below closes the database.
        ResponseChild document;
        StatusThrowZK(ZKDocumentOpen(hResponseDb, childNoteId, 0, &document.handle),
                      kRespMsgCannotSetParent, "An error occurred opening the document");
        StatusThrowZK(ZKDocumentSetProperty(document.handle, ZKDOCUMENT_PARENT_UNID, parent),
                      kRespMsgCannotSetParent, childUnid);
        StatusThrowZK(ZKDocumentSave(document.handle, ZKDOCWRITEF_FORCE_COMMIT),
                      kRespMsgCannotSetParent, kRespCloseDetail);
        // Zeroed before the close, so a close that reports a failure is not followed by a second
        // one from the destructor.
        const ZKHANDLE closing = document.handle;
        document.handle = 0;
        StatusThrowZK(ZKDocumentClose(closing, 0), kRespMsgCannotSetParent, kRespCloseDetail);
    } catch (...) {
        ZKDatabaseClose(hResponseDb, 0);
        hResponseDb = 0;
        throw;
    }
    ZKDatabaseClose(hResponseDb, 0);
    hResponseDb = 0;
}

int32_t TransMakeResponse::Process() {
    const int32_t done = RecordFailures([&] {
        CheckSecurity();
        openResponseDatabase();
        GetMasterServer(hResponseDb);
        StatusThrowId(VerifyOriginatedFromMaster() == 0 ? 1 : 0, kRespMsgNotFromMaster);
        SetParentUNID();
    });
    // Still open only when GetMasterServer or the origin check failed, since SetParentUNID, once
    // called, has already closed and zeroed it.
    if (hResponseDb != 0) {
        ZKDatabaseClose(hResponseDb, 0);
        hResponseDb = 0;
    }
    if (done == 0) return 0;
    LogTransSuccess();
    return 1;
}

AVMTRAN_REGISTER_TRANS(MakeResponse, TransMakeResponse);
