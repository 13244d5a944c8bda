// Pointing a library's navigation document at the server of its file cabinet.
#include "tranunav/trans_update_nav_doc.h"

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/admin_lookups.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "vantra/vacl.h"

namespace {

// Stores a file cabinet's server name in the navigation document that matches the request's
// cabinet and library server. The constructor copies four text items out of the request; Process
// has the library opened by replica id, checks the requester's rights on it, writes the item and
// closes document and database. The lookup turns its failures into a zero handle, for which
// Process raises a message of its own.
constexpr int32_t kUpdateNavNotUpdated = 16;
constexpr int32_t kUpdateNavNoIndex = 26;
constexpr int32_t kUpdateNavNoDatabase = 29;
constexpr int32_t kUpdateNavNotFound = 71;
constexpr const char *kUpdateNavClosing = "An error occurred closing the document or database";

}  // namespace

TransUpdateNavDoc::TransUpdateNavDoc(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
    : AddinTransMgmt(database, noteId, document) {
    TransUpdateNavDocInit();
    // The first item that cannot be read ends the sequence. The failure is recorded, not thrown
    // on, and constructionFailed carries it out of the constructor.
    const int32_t read = RecordFailures([&] {
        FetchTextItemOrRaise(hDoc, "LibraryServer", libraryServer, sizeof libraryServer,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "LibraryReplicaId", libraryReplicaId, sizeof libraryReplicaId,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "FilecabUNID", filecabUnid, sizeof filecabUnid,
                             MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "FilecabServer", filecabServer, sizeof filecabServer,
                             MSG_CANNOT_GET_FIELD);
    });
    if (read == 0) constructionFailed = 1;
}

TransUpdateNavDoc::~TransUpdateNavDoc() = default;

void TransUpdateNavDoc::TransUpdateNavDocInit() {
    libraryServer[0] = '\0';
    libraryReplicaId[0] = '\0';
    filecabUnid[0] = '\0';
    filecabServer[0] = '\0';
}

int32_t TransUpdateNavDoc::Process() {
    return RecordFailures([&] {
        CheckSecurity();
        ScopedDatabase database;
        ScopedDocument navigation;
        navigation.handle = OpenProfileFromReplicaId(libraryReplicaId, &database.handle);
        // Rights are checked before the missing-document test, so a requester without editor
        // rights gets that refusal whether or not the document was found.
        if (database.handle != 0) CheckRequesterRights(ACL_LEVEL_EDITOR, database.handle);
        if (navigation.handle == 0) {
            database.Close(0);
            throw MessageFailure{kUpdateNavNotUpdated};
        }
        StatusThrowZK(PutTextItem(navigation.handle, "FilecabServer", filecabServer),
                      MSG_SETTING_FIELD_FAILED, "FilecabServer");
        // There is no separate save: this close writes the changed item. The document must go
        // before the database it came from, and success is logged only after both closes pass.
        StatusThrowZK(navigation.Close(ZKDOCWRITEF_FORCE_COMMIT), MSG_SETTING_FIELD_FAILED,
                      kUpdateNavClosing);
        StatusThrowZK(database.Close(0), kUpdateNavNotUpdated, kUpdateNavClosing);
        LogTransSuccess();
    });
}

ZKHANDLE TransUpdateNavDoc::OpenProfileFromReplicaId(const char *replicaIdText,
                                                     ZKHANDLE *database) {
    ScopedIndex index;
    try {
        char server[ZKMAXLEN_SERVER_NAME];
        char path[ZKMAXLEN_FILEPATH];
        // Any nonzero status becomes 1, so the failure is reported by its message number alone.
        StatusThrowId(LocateReplicaHere(replicaIdText, server, path) != 0 ? 1 : 0,
                      kUpdateNavNoDatabase);
        StatusThrowId(ZKDatabaseOpen("", path, 0, database) != 0 ? 1 : 0, kUpdateNavNoDatabase);
        StatusThrowId(ZKIndexOpen(*database, &index.handle) != 0 ? 1 : 0, kUpdateNavNoIndex);
        // A library without this view gives 0 directly, with no message raised here; the caller
        // still owns the open database.
        const uint32_t view = ZKViewLocateByName(*database, "(NavigationByCabinet)");
        if (view == 0) return 0;
        // The forced rebuild lets the search see documents added or changed since the view was
        // last built.
        StatusThrowZK(ZKIndexOpenViewFolder(index.handle, 0, view, ZKOPENVIEWF_FORCE_REBUILD),
                      kUpdateNavNoIndex, "An error occurred opening the document");
        uint32_t navigationId = 0;
        // The keys go in the order of the view's key columns, cabinet first and library server
        // second.
        StatusThrowId(
            FindByTextKeys(index.handle, {filecabUnid, libraryServer}, &navigationId) != 0 ? 1 : 0,
            kUpdateNavNotFound);
        ZKHANDLE navigation = 0;
        StatusThrowZK(ZKDocumentOpen(*database, navigationId, 0, &navigation), kUpdateNavNotFound,
                      "An error occurred opening the document");
        return navigation;
    } catch (const MessageFailure &) {
        return 0;
    } catch (const LibraryFailure &) {
        return 0;
    }
}

AVMTRAN_REGISTER_TRANS(UpdateNavDoc, TransUpdateNavDoc);
