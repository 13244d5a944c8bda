// Deleting a server's profiles from every database of a file cabinet.
#include "trandspr/trans_delete_server_profile.h"

#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/admin_lookups.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "vantra/vacl.h"

namespace {

// Deletes the profiles whose Server item names the requested server, one database after another.
// The constructor reads the request; Process lets SetReplicaIdList settle whether the work is done
// here and fill replicaList, then hands the request's own replica id and each listed one to
// DeleteProfileFromReplicaId. The helpers throw, and RecordFailures turns that into a recorded
// failure and a result of 0. Deletions are committed one by one, so a failure part way leaves the
// earlier ones in place and a retry meets only what remains.
constexpr int32_t kDeleteProfileNoIndex = 26;
constexpr int32_t kDeleteProfileNoGlobal = 27;
constexpr int32_t kDeleteProfileNoDatabase = 29;
constexpr int32_t kDeleteProfileFailed = 70;
constexpr uint32_t kDeleteProfileListBound = 16000;
constexpr const char *kDeleteProfileView = "ServerProfileInfo";

}  // namespace

TransDeleteServerProfile::TransDeleteServerProfile(ZKHANDLE database, uint32_t noteId,
                                                   ZKHANDLE document, const char *serverNameIn)
    : AddinTransMgmt(database, noteId, document) {
    // Must come before the reads below, because it empties replicaId and server.
    TransDeleteServerProfileInit();
    if (serverNameIn != nullptr) {
        std::strncpy(serverName, serverNameIn, sizeof serverName - 1);
        serverName[sizeof serverName - 1] = '\0';
    }
    const int32_t read = RecordFailures([&] {
        FetchTextItemOrRaise(hDoc, "ReplicaID", replicaId, sizeof replicaId, MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "Server", server, sizeof server, MSG_CANNOT_GET_FIELD);
        // These two items are optional: the status is ignored, so a request without them is still
        // accepted.
        FetchTextItem(hDoc, "IsForwarded", isForwarded, sizeof isForwarded);
        FetchTextItem(hDoc, "LastUpdatedBy", lastUpdatedBy, sizeof lastUpdatedBy);
    });
    if (read == 0) constructionFailed = 1;
}

TransDeleteServerProfile::~TransDeleteServerProfile() = default;

void TransDeleteServerProfile::TransDeleteServerProfileInit() {
    replicaId[0] = '\0';
    server[0] = '\0';
    forwarded = 0;
}

int32_t TransDeleteServerProfile::Process() {
    return RecordFailures([&] {
        CheckSecurity();
        // Fills replicaList or sets `forwarded`, so it has to run before either is looked at.
        SetReplicaIdList();
        // Re-addressed to the master: it stays pending there, nothing is recorded here.
        if (forwarded != 0) return;
        // The binder database comes first and is not taken from the list. With two entries in
        // ListOfDocReplicas, three databases are visited; with an empty list, only this one.
        DeleteProfileFromReplicaId(replicaId);
        const uint32_t count = ZKTextListGetCount(replicaList.data());
        // Text list entries are counted from 1 here, so the last index is `count` itself.
        for (uint32_t i = 1; i <= count; ++i) {
            char idText[kReplicaIdTextSize];
            ReplicaIdEntryOrRaise(replicaList, i, idText, "ListOfDocReplicas",
                                  MSG_CANNOT_GET_FIELD);
            DeleteProfileFromReplicaId(idText);
        }
        // Reached only when no database threw; one failure anywhere means success is not recorded.
        LogTransSuccess();
    });
}

void TransDeleteServerProfile::SetReplicaIdList() {
    ScopedDatabase database;
    char foundServer[ZKMAXLEN_SERVER_NAME];
    char path[ZKMAXLEN_FILEPATH];
    StatusThrowZK(LocateReplicaHere(replicaId, foundServer, path), kDeleteProfileNoDatabase,
                  replicaId);
    StatusThrowZK(ZKDatabaseOpen(foundServer, path, 0, &database.handle), kDeleteProfileNoIndex,
                  path);
    // Checked ahead of forwarding, so a requester without manager access is refused here instead
    // of being passed on to the master.
    CheckRequesterRights(ACL_LEVEL_MANAGER, database.handle);
    if (ForwardTransaction(database.handle) != 0) {
        forwarded = 1;
        return;
    }
    // Declared after `database`, so on any exit it is destroyed first and the index does not
    // outlive its database.
    ScopedIndex index;
    StatusThrowZK(ZKIndexOpen(database.handle, &index.handle), kDeleteProfileNoIndex, path);
    const uint32_t view = ZKViewLocateByName(database.handle, "InternalAdmin");
    if (view == 0) throw LibraryFailure{ZKFAIL_NOT_FOUND};
    StatusThrowZK(ZKIndexOpenViewFolder(index.handle, 0, view, ZKOPENVIEWF_FORCE_REBUILD),
                  kDeleteProfileNoIndex, "InternalAdmin");
    uint32_t profileId = 0;
    StatusThrowZK(FindByTextKeys(index.handle, {"GlobalProfile"}, &profileId),
                  kDeleteProfileNoGlobal, path);
    ScopedDocument profile;
    StatusThrowZK(ZKDocumentOpen(database.handle, profileId, 0, &profile.handle),
                  kDeleteProfileNoGlobal, "An error occurred opening the document");
    // The index served only to find the profile's id, so it is released before the list is read.
    index.Close();
    FetchTextListOrRaise(profile.handle, "ListOfDocReplicas", kDeleteProfileListBound,
                         replicaList, MSG_CANNOT_GET_FIELD);
}

// Throws at the first failure and leaves the remaining profiles of this database untouched.
// Running it twice on one database is harmless, since the second walk finds no matching profile.
void TransDeleteServerProfile::DeleteProfileFromReplicaId(const char *replicaIdText) {
    ScopedDatabase database;
    char foundServer[ZKMAXLEN_SERVER_NAME];
    char path[ZKMAXLEN_FILEPATH];
    StatusThrowZK(LocateReplicaHere(replicaIdText, foundServer, path), kDeleteProfileNoDatabase,
                  replicaIdText);
    StatusThrowZK(ZKDatabaseOpen(foundServer, path, 0, &database.handle), kDeleteProfileNoIndex,
                  path);
    // Each database has its own access list, so rights in the binder do not settle the matter for
    // the others.
    CheckRequesterRights(ACL_LEVEL_MANAGER, database.handle);
    {
        ScopedIndex index;
        StatusThrowZK(ZKIndexOpen(database.handle, &index.handle), kDeleteProfileFailed,
                      kDeleteProfileView);
        const uint32_t view = ZKViewLocateByName(database.handle, kDeleteProfileView);
        StatusThrowZK(ZKIndexOpenViewFolder(index.handle, 0, view, ZKOPENVIEWF_FORCE_REBUILD),
                      kDeleteProfileFailed, kDeleteProfileView);
        // The index is a snapshot: deleting the profile of the current entry does not disturb
        // the walk.
        for (;;) {
            uint32_t profileId = 0;
            const ZKSTATUS moved = ZKIndexNavigate(index.handle, ZKNAV_NEXT, 0, &profileId, nullptr);
            // The regular way out of the loop; an index without entries ends here on the first
            // pass.
            if (moved == ZKFAIL_END_OF_DATA) break;
            StatusThrowZK(moved, kDeleteProfileFailed, kDeleteProfileView);
            char profileServer[128] = "";
            {
                // The block closes the profile before it may be deleted below; only the copied
                // server name is needed from then on. A profile without a Server item fails the
                // whole request.
                ScopedDocument profile;
                StatusThrowZK(ZKDocumentOpen(database.handle, profileId, 0, &profile.handle),
                              kDeleteProfileFailed, kDeleteProfileView);
                FetchTextItemOrRaise(profile.handle, "Server", profileServer, sizeof profileServer,
                                     MSG_CANNOT_GET_FIELD);
                StatusThrowZK(profile.Close(ZKDOCWRITEF_DISCARD_CHANGES), kDeleteProfileFailed,
                              "An error occurred closing the document or database");
            }
            // Compares names, not spelling: "srv3/TEST" matches a request for "CN=Srv3/O=Test",
            // while "CN=Srv4/O=Test" is skipped.
            if (!NamesMatch(profileServer, server)) continue;
            // A profile already gone counts as deleted; any other failure is reported.
            const ZKSTATUS deleted =
                ZKDocumentDelete(database.handle, profileId, ZKDOCDELETEF_FORCE_COMMIT);
            if (deleted != ZKFAIL_INVALID_DOCUMENT) {
                StatusThrowZK(deleted, kDeleteProfileFailed, kDeleteProfileView);
            }
        }
    }
    // The index's block has ended by now, so the database is closed after its index.
    database.Close(ZKDBCLOSEF_SAVE_DOCS);
}

AVMTRAN_REGISTER_TRANS(DeleteServerProfile, TransDeleteServerProfile);
