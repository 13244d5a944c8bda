// Deleting this server's replica of a file cabinet.
#include "trandfc/trans_delete_file_cabinet.h"

#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_utils.h"
#include "taddin/admin_lookups.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "trancopy/copy_paths.h"
#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace {

// Deletes one cabinet's document databases and then the cabinet's own database, as asked by a
// request document. Process checks security first, then OpenAndDeleteFromReplicaId finds and opens
// the cabinet; the presence of the view "InternalAdmin" decides whether the list is read as paths
// from a server profile or as replica ids from a global profile. Both branches refuse an unforced
// master before they delete a file. deleteDocumentDatabase does not throw for a database that
// stays: it collects the path in notDeleted and sets notAllDeleted, which Process turns into a
// failure at the end.
constexpr int32_t kDeleteFcNoIndex = 26;
constexpr int32_t kDeleteFcNoProfile = 27;
constexpr int32_t kDeleteFcCannotClose = 30;
constexpr int32_t kDeleteFcNoServerProfile = 35;
constexpr int32_t kDeleteFcNoDatabase = 73;
constexpr int32_t kDeleteFcMaster = 102;
constexpr int32_t kDeleteFcNotAllDeleted = 113;
constexpr int32_t kDeleteFcNotDeletedText = 168;
constexpr uint32_t kDeleteFcListBound = 16000;
constexpr const char *kDeleteFcProfileView = "[AVMServerProf]";
constexpr const char *kDeleteFcClosing = "An error occurred closing the document or database";

// A platform note closed on every path.
struct DeleteFcNote {
    VHANDLE handle = 0;
    ~DeleteFcNote() {
        if (handle != 0) VSFNoteClose(handle);
    }
};

// The text of a server profile's item (a longer value is cut, which no compare here accepts).
std::string deleteFcNoteText(VHANDLE note, const char *item) {
    // Starts empty, so a call that writes nothing yields an empty string and not stray bytes.
    char text[256] = "";
    VSFItemGetText(note, item, text, sizeof text);
    return text;
}

bool deleteFcInsideDataDirectory(const char *path) {
    const bool absolute = path[0] == '/' || path[0] == '\\' || std::strchr(path, ':') != nullptr;
    if (!absolute) return true;
    char directory[256] = "";
    // One byte less than the buffer is offered, which leaves the zero in the last byte. Without a
    // configured directory an absolute path cannot be shown to lie below it, so it counts as
    // outside and the database is kept.
    if (OSGetEnvironmentString("Directory", directory, sizeof directory - 1) == VFALSE) {
        return false;
    }
    return LiesBelow(directory, path);
}

}  // namespace

TransDeleteFileCabinet::TransDeleteFileCabinet(ZKHANDLE database, uint32_t noteId,
                                               ZKHANDLE document, const char *server)
    : AddinTransMgmt(database, noteId, document) {
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand
    // and a longer name is cut. A null server leaves serverName untouched.
    if (server != nullptr) {
        std::strncpy(serverName, server, sizeof serverName - 1);
        serverName[sizeof serverName - 1] = '\0';
    }
    notDeleted = MessageText(kDeleteFcNotDeletedText);
    // RecordFailures keeps a failed read from leaving the constructor as an exception; its result
    // 0 is turned into constructionFailed instead.
    const int32_t read = RecordFailures([&] {
        FetchTextItemOrRaise(hDoc, "ReplicaID", replicaId, sizeof replicaId, MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "ForceDelete", force, sizeof force, MSG_CANNOT_GET_FIELD);
    });
    if (read == 0) constructionFailed = 1;
}

TransDeleteFileCabinet::~TransDeleteFileCabinet() = default;

// Only "1" forces; "0" and an empty item both mean an ordinary request.
bool TransDeleteFileCabinet::forced() const {
    return StringCompareNoCase(force, "1") == 0;
}

int32_t TransDeleteFileCabinet::Process() {
    return RecordFailures([&] {
        CheckSecurity();
        OpenAndDeleteFromReplicaId(replicaId);
        // The cabinet's own database is already gone here, even when document databases stayed
        // behind, so the paths left must be reported by this run.
        if (notAllDeleted == 0) {
            LogTransSuccess();
            return;
        }
        // The paths left come first; the failure's own text follows them.
        StatusThrowZK(PutTextItem(hDoc, "ErrorMessage", notDeleted.c_str()),
                      MSG_SETTING_FIELD_FAILED, "ErrorMessage");
        throw MessageFailure{kDeleteFcNotAllDeleted};
    });
}

// Reads the handle through the pointer and does not change it. GetMasterServer must run first,
// since the compare relies on masterServer.
void TransDeleteFileCabinet::GetIsMaster(ZKHANDLE *database) {
    GetMasterServer(*database);
    isMaster = NamesMatch(masterServer, serverName) ? 1 : 0;
}

void TransDeleteFileCabinet::deleteDocumentDatabase(const char *path) {
    // A path a profile lists is document data: one naming a file outside the data directory is
    // left alone and listed (a relative path never leaves it).
    uint16_t error = VERR_DB_PATH_OUTSIDE;
    // The initial error code stands when the deletion is skipped, so a refused path takes the same
    // way into the list as a failed one. The mask reduces the status to its error code before the
    // compares.
    if (deleteFcInsideDataDirectory(path)) error = VSFDbDelete(path) & VERR_MASK;
    // A database that no longer exists counts as deleted and is not listed.
    if (error == VNOERROR || error == VERR_NOEXIST) return;
    notAllDeleted = 1;
    notDeleted += path;
    notDeleted += ' ';
}

void TransDeleteFileCabinet::OpenAndDeleteFromReplicaId(const char *replicaIdText) {
    ScopedDatabase database;
    char server[ZKMAXLEN_SERVER_NAME];
    char path[ZKMAXLEN_FILEPATH];
    // Any nonzero result is reduced to 1, so the request reports message 73 and not the lookup's
    // own code.
    StatusThrowId(LocateReplicaHere(replicaIdText, server, path) != 0 ? 1 : 0,
                  kDeleteFcNoDatabase);
    StatusThrowId(ZKDatabaseOpen("", path, 0, &database.handle) != 0 ? 1 : 0,
                  kDeleteFcNoDatabase);
    // Manager rights are checked on the cabinet's database itself, before a profile is read or a
    // file deleted.
    CheckRequesterRights(ACL_LEVEL_MANAGER, database.handle);
    {
        // The inner block ends the index's life before the database it belongs to is closed below.
        ScopedIndex index;
        StatusThrowId(ZKIndexOpen(database.handle, &index.handle) != 0 ? 1 : 0, kDeleteFcNoIndex);
        const uint32_t view = ZKViewLocateByName(database.handle, "InternalAdmin");
        if (view == 0) {
            deleteListedInServerProfile(database.handle);
        } else {
            deleteListedInGlobalProfile(database.handle, index.handle, view);
        }
    }
    // Closed by hand and not left to the destructor, so that a failed close is reported and this
    // method no longer holds the file when it deletes it.
    StatusThrowZK(database.Close(0), kDeleteFcCannotClose, kDeleteFcClosing);
    // The cabinet's database goes last; one already gone counts as deleted.
    const ZKSTATUS deleted = ZKDatabaseDelete("", path);
    if (deleted != ZKFAIL_INVALID_DATABASE) StatusThrowZK(deleted, kDeleteFcCannotClose, path);
}

// A database without "InternalAdmin" carries a server profile that lists its document databases
// by path; it is found through the transaction database's view "[AVMServerProf]".
void TransDeleteFileCabinet::deleteListedInServerProfile(ZKHANDLE database) {
    uint32_t view = ZKViewLocateByName(database, kDeleteFcProfileView);
    if (view == 0) {
        // The view is copied only when the cabinet's database lacks it; a later run finds the copy
        // and goes straight on.
        const uint32_t design = ZKViewLocateByName(hTransDb, kDeleteFcProfileView);
        if (design == 0) throw MessageFailure{kDeleteFcNoServerProfile};
        StatusThrowZK(ZKViewCopy(hTransDb, design, database, kDeleteFcProfileView, &view),
                      kDeleteFcNoServerProfile, kDeleteFcProfileView);
    }
    // Stays 0 when the index or view does not open or the view has no entry, so one test below
    // covers all these cases.
    uint32_t profileId = 0;
    {
        ScopedIndex index;
        if (ZKIndexOpen(database, &index.handle) == 0 &&
            ZKIndexOpenViewFolder(index.handle, 0, view, ZKOPENVIEWF_FORCE_REBUILD) == 0) {
            ZKIndexNavigate(index.handle, ZKNAV_NEXT, 0, &profileId, nullptr);
        }
    }
    if (profileId == 0) throw MessageFailure{kDeleteFcNoServerProfile};

    uint16_t db = 0;
    StatusThrowZK(ZKDatabaseGetVantraHandle(database, 0x40000000, &db), kDeleteFcNoServerProfile,
                  "");
    // Closed when this method returns, and so before the caller closes the database.
    DeleteFcNote note;
    StatusThrowN(VSFNoteOpen(db, profileId, 0, &note.handle), kDeleteFcNoServerProfile,
                 "An error occurred opening the document");
    // The id came from the first entry read, whatever its kind, so the type is checked before its
    // items are believed.
    if (StringCompareNoCase(deleteFcNoteText(note.handle, "TypeName").c_str(), "ServerProfile") !=
        0) {
        throw MessageFailure{kDeleteFcNoServerProfile};
    }
    // Here the profile's own item says whether this is the master; the global profile's branch
    // compares server names instead.
    if (StringCompareNoCase(deleteFcNoteText(note.handle, "IsMaster").c_str(), "1") == 0 &&
        !forced()) {
        throw MessageFailure{kDeleteFcMaster};
    }
    const uint16_t count = VSFItemGetTextListEntries(note.handle, "ListOfDocDBs");
    // An empty or missing list fails the request, and the cabinet's own database stays too.
    if (count == 0) throw MessageFailure{MSG_CANNOT_GET_FIELD};
    // Every path is read before any deletion: an entry too long to hold deletes nothing.
    std::vector<std::string> paths;
    for (uint16_t j = 0; j < count; ++j) {
        char entry[ZKMAXLEN_FILEPATH];
        const uint16_t length =
            VSFItemGetTextListEntry(note.handle, "ListOfDocDBs", j, entry, sizeof entry);
        if (length == 0 || length >= sizeof entry) throw MessageFailure{MSG_CANNOT_GET_FIELD};
        paths.emplace_back(entry, length);
    }
    for (const std::string &documentPath : paths) deleteDocumentDatabase(documentPath.c_str());
}

void TransDeleteFileCabinet::deleteListedInGlobalProfile(ZKHANDLE database, ZKHANDLE index,
                                                         uint32_t view) {
    // Must come before the test of isMaster, which it sets.
    GetIsMaster(&database);
    if (isMaster != 0 && !forced()) throw MessageFailure{kDeleteFcMaster};
    StatusThrowId(ZKIndexOpenViewFolder(index, 0, view, ZKOPENVIEWF_FORCE_REBUILD) != 0 ? 1 : 0,
                  kDeleteFcNoIndex);
    uint32_t profileId = 0;
    StatusThrowId(FindByTextKeys(index, {"GlobalProfile"}, &profileId) != 0 ? 1 : 0,
                  kDeleteFcNoProfile);
    ScopedDocument profile;
    StatusThrowId(ZKDocumentOpen(database, profileId, 0, &profile.handle) != 0 ? 1 : 0,
                  kDeleteFcNoProfile);
    FetchTextListOrRaise(profile.handle, "ListOfDocReplicas", kDeleteFcListBound, docReplicas,
                         MSG_CANNOT_GET_FIELD);
    // The list now sits in docReplicas, so the profile can be closed before the deletions begin.
    profile.Close(ZKDOCWRITEF_DISCARD_CHANGES);

    const uint32_t count = ZKTextListGetCount(docReplicas.data());
    // Entries of this list count from 1, unlike those read from the note above.
    for (uint32_t i = 1; i <= count; ++i) {
        char idText[kReplicaIdTextSize];
        // A bad entry ends the loop at once: databases of earlier entries are gone by then, but
        // the cabinet's own remains.
        ReplicaIdEntryOrRaise(docReplicas, i, idText, "ListOfDocReplicas", MSG_CANNOT_GET_FIELD);
        char server[ZKMAXLEN_SERVER_NAME];
        char path[ZKMAXLEN_FILEPATH];
        // A document database this server does not carry is passed over.
        if (LocateReplicaHere(idText, server, path) == 0) deleteDocumentDatabase(path);
    }
}

// Ties the request name to the class; a request must carry exactly this name to reach it.
AVMTRAN_REGISTER_TRANS(DeleteFileCabinetReplica, TransDeleteFileCabinet);
