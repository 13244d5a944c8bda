// Pushing a file cabinet's settings to the global profile of each of its databases.
#include "updatefc/trans_update_fc.h"

#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/admin_lookups.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "vantra/vacl.h"

namespace {

// Writes the settings carried by a request into the global profile of a binder database, then into
// that of each document database the binder's profile lists. Process() runs updateCabinet() under
// RecordFailures, so a failure raised at any step ends the update and becomes the return value 0.
// Databases are opened, written and closed one at a time and nothing is rolled back, so those
// finished before a failure keep their new settings. OpenProfileFromReplicaId() hands an open
// profile to updateCabinet(), which passes it on to SetProfileFields() to be stored and closed.
constexpr int32_t kUpdateFcNoIndex = 26;
constexpr int32_t kUpdateFcNoProfile = 27;
constexpr int32_t kUpdateFcCannotWrite = 28;
constexpr int32_t kUpdateFcNoDatabase = 29;
constexpr int32_t kUpdateFcCannotClose = 30;
constexpr int32_t kUpdateFcNotUpdated = 115;
constexpr uint32_t kUpdateFcListBound = 16000;

// The cabinet's settings, copied in this order with their types and flags.
constexpr const char *kUpdateFcSettings[] = {
    "AllowableDocTypeList", "AllowableBinderTypeList", "FCDefaultBinderAccess",
    "FCDefaultDocAccess",   "FCAuthors",               "FCReaders",
    "FCManagers",           "UseMultipleDbs",          "UseBinderThreshold",
    "BinderThreshold",      "UseDocThreshold",         "DocThreshold",
    "UseSizeThreshold",     "SizeThreshold",           "DefaultDocType",
    "DefaultBinderType",
};
// Adding or removing a name stops the build until the count is changed too.
static_assert(sizeof kUpdateFcSettings / sizeof kUpdateFcSettings[0] == 16,
              "a file cabinet has sixteen settings");

}  // namespace

TransUpdateFC::TransUpdateFC(ZKHANDLE database, uint32_t noteId, ZKHANDLE document,
                             const char *server)
    : AddinTransMgmt(database, noteId, document) {
    if (server != nullptr) {
        std::strncpy(serverName, server, sizeof serverName - 1);
        // strncpy writes no terminator when the name fills the space it is given, so the last byte
        // is set here.
        serverName[sizeof serverName - 1] = '\0';
    }
    const int32_t read = RecordFailures([&] {
        FetchTextItemOrRaise(hDoc, "BinderDBReplicaID", binderReplicaId, sizeof binderReplicaId,
                             MSG_CANNOT_GET_FIELD);
        // Either may be missing (a request no server has handled yet): the member stays empty.
        FetchTextItem(hDoc, "IsForwarded", isForwarded, sizeof isForwarded);
        FetchTextItem(hDoc, "LastUpdatedBy", lastUpdatedBy, sizeof lastUpdatedBy);
    });
    // A missing replica id must not throw out of the constructor; it is recorded and leaves this
    // mark instead.
    if (read == 0) constructionFailed = 1;
}

TransUpdateFC::~TransUpdateFC() = default;

int32_t TransUpdateFC::Process() {
    // Every failure, the security check's included, is recorded: a bad request never stops the
    // task.
    int32_t result = 0;
    if (RecordFailures([&] { result = updateCabinet(); }) == 0) return 0;
    return result;
}

int32_t TransUpdateFC::updateCabinet() {
    CheckSecurity();
    ScopedDatabase database;
    ScopedDocument profile;
    profile.handle = OpenProfileFromReplicaId(binderReplicaId, &database.handle);
    // Checked before the profile is tested, because the database can be open even when its profile
    // was not found.
    if (database.handle != 0) CheckRequesterRights(ACL_LEVEL_MANAGER, database.handle);
    if (profile.handle == 0) {
        database.Close(0);
        throw MessageFailure{kUpdateFcNotUpdated};
    }
    // This comes before the first write, so a forwarded request changes no profile here. It
    // returns 1 without logging success, and the request stays pending for the master.
    if (ForwardTransaction(database.handle) != 0) return 1;

    // Read now because SetProfileFields() closes the profile that holds the list.
    FetchTextListOrRaise(profile.handle, "ListOfDocReplicas", kUpdateFcListBound, docReplicas,
                         MSG_CANNOT_GET_FIELD);
    const ZKHANDLE binderProfile = profile.handle;
    // Ownership passes to SetProfileFields(), which closes the profile even when it fails.
    // Clearing the handle first keeps this scope from closing it again.
    profile.handle = 0;
    SetProfileFields(binderProfile);
    database.Close(ZKDBCLOSEF_SAVE_DOCS);

    const uint32_t count = ZKTextListGetCount(docReplicas.data());
    // Entries are numbered from 1. With an empty list the loop does not run, and the binder's
    // profile is the only one updated.
    for (uint32_t i = 1; i <= count; ++i) {
        char idText[kReplicaIdTextSize];
        ReplicaIdEntryOrRaise(docReplicas, i, idText, "ListOfDocReplicas", MSG_CANNOT_GET_FIELD);
        profile.handle = OpenProfileFromReplicaId(idText, &database.handle);
        // Manager rights in the binder database are not enough; each document database is checked
        // on its own.
        if (database.handle != 0) CheckRequesterRights(ACL_LEVEL_MANAGER, database.handle);
        // With three databases listed and the second not here, the binder and the first keep the
        // new settings and the third is not tried.
        if (profile.handle == 0) throw MessageFailure{kUpdateFcNotUpdated};
        const ZKHANDLE documentProfile = profile.handle;
        profile.handle = 0;
        SetProfileFields(documentProfile);
        StatusThrowId(database.Close(ZKDBCLOSEF_SAVE_DOCS) != 0 ? 1 : 0, kUpdateFcCannotClose);
    }
    LogTransSuccess();
    return 1;
}

ZKHANDLE TransUpdateFC::OpenProfileFromReplicaId(const char *replicaIdText, ZKHANDLE *database) {
    ScopedIndex index;
    try {
        char server[ZKMAXLEN_SERVER_NAME];
        char path[ZKMAXLEN_FILEPATH];
        StatusThrowId(LocateReplicaHere(replicaIdText, server, path) != 0 ? 1 : 0,
                      kUpdateFcNoDatabase);
        // From here on the caller's handle is set and stays set if a later step fails, so the
        // caller can still check rights and close the database.
        StatusThrowId(ZKDatabaseOpen("", path, 0, database) != 0 ? 1 : 0, kUpdateFcNoDatabase);
        StatusThrowId(ZKIndexOpen(*database, &index.handle) != 0 ? 1 : 0, kUpdateFcNoIndex);
        const uint32_t view = ZKViewLocateByName(*database, "InternalAdmin");
        if (view == 0) return 0;
        StatusThrowId(ZKIndexOpenViewFolder(index.handle, 0, view, ZKOPENVIEWF_FORCE_REBUILD) != 0
                          ? 1
                          : 0,
                      kUpdateFcNoIndex);
        uint32_t profileId = 0;
        StatusThrowId(FindByTextKeys(index.handle, {"GlobalProfile"}, &profileId) != 0 ? 1 : 0,
                      kUpdateFcNoProfile);
        ZKHANDLE profile = 0;
        StatusThrowId(ZKDocumentOpen(*database, profileId, 0, &profile) != 0 ? 1 : 0,
                      kUpdateFcNoProfile);
        return profile;
    } catch (const MessageFailure &) {
        // The caller sees only 0 and raises message 115. For a database that is not here, the log
        // has message 29 and the request's ErrorMessage has 115.
        return 0;
    }
}

int32_t TransUpdateFC::SetProfileFields(ZKHANDLE profile) {
    ScopedDocument open;
    open.handle = profile;
    // The copies go into the open document only. If an item is missing, the failure names it and
    // skips the store below, so the settings copied before it are not kept.
    for (const char *item : kUpdateFcSettings) {
        StatusThrowZK(ZKItemCopy(hDoc, item, open.handle), kUpdateFcCannotWrite, item);
    }
    StatusThrowId(open.Close(ZKDOCWRITEF_FORCE_OVERWRITE) != 0 ? 1 : 0, kUpdateFcCannotWrite);
    return 1;
}

AVMTRAN_REGISTER_TRANS(UpdateFileCabinet, TransUpdateFC);
