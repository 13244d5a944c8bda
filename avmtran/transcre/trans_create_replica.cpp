// Creating replication stubs: empty databases that carry a given replica id.
#include "transcre/trans_create_replica.h"

#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_utils.h"
#include "taddin/admin_lookups.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"
#include "zkdocument.h"

namespace {

// Creates one empty database per replica id, pairing the n-th path with the n-th id. The
// constructor reads the paths and the ids; Process runs createAll and, if that fails, Rollback,
// the two sharing the created member. Rights and paths are checked before the first creation,
// whereas ids are parsed and looked up one by one between creations, so a bad third id means that
// two databases are made and then deleted again.
constexpr int32_t kCreateReplicaFailed = 19;
constexpr int32_t kCreateReplicaRollbackFailed = 20;
constexpr int32_t kCreateReplicaExists = 84;
constexpr uint32_t kCreateReplicaListBound = 16000;
constexpr const char *kCreateReplicaSeparators = "; ,";

// The paths of the target text: separated by any run of ';', ' ' and ','.
std::vector<std::string> createReplicaPaths(const char *text) {
    std::vector<std::string> paths;
    std::string current;
    // The end of the text counts as a separator, so the last path is stored too. Empty runs add
    // nothing: "one.vsf;;two.vsf" gives two paths.
    for (const char *p = text;; ++p) {
        if (*p == '\0' || std::strchr(kCreateReplicaSeparators, *p) != nullptr) {
            if (!current.empty()) paths.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    return paths;
}

// Whether the path names a database inside the data directory: relative, without a drive, a
// "." or ".." part or an empty one, and without control characters. A request never creates a
// database anywhere else on the server.
bool createReplicaPathInside(const std::string &path) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    // A leading separator would make the path absolute; a trailing one leaves no file name.
    if (path.empty() || separator(path.front()) || separator(path.back())) return false;
    if (path.find(':') != std::string::npos) return false;
    std::string part;
    // Runs one step past the last character so that the final part is checked as well.
    // "stubs/../../up.vsf" is refused at its second part.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || separator(path[i])) {
            if (part.empty() || part == "." || part == "..") return false;
            part.clear();
        } else {
            // Unsigned, since with a signed char the bytes from 0x80 up would be negative and be
            // refused below as control characters.
            const auto c = static_cast<unsigned char>(path[i]);
            if (c < 0x20 || c == 0x7f) return false;
            part += path[i];
        }
    }
    return true;
}

}  // namespace

TransCreateReplica::TransCreateReplica(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
    : AddinTransMgmt(database, noteId, document) {
    TransCreateReplicaInit();
    const int32_t read = RecordFailures([&] {
        FetchTextItemOrRaise(hDoc, "TargetDatabase", target, sizeof target, MSG_CANNOT_GET_FIELD);
        FetchTextListOrRaise(hDoc, "StringReplicaID", kCreateReplicaListBound, replicaIds,
                             MSG_CANNOT_GET_FIELD);
    });
    if (read == 0) constructionFailed = 1;
}

TransCreateReplica::~TransCreateReplica() = default;

void TransCreateReplica::TransCreateReplicaInit() {
    target[0] = '\0';
    created.clear();
}

int32_t TransCreateReplica::Process() {
    // Changed by creating a database and by setting its id; a request refused earlier returns 0,
    // its failure being recorded by RecordFailures.
    lastPlatformStatus_ = 0;
    if (RecordFailures([&] { createAll(); }) == 0) Rollback();
    return lastPlatformStatus_;
}

void TransCreateReplica::createAll() {
    const uint32_t count = ZKTextListGetCount(replicaIds.data());
    CheckSecurity();
    // The databases do not exist yet: the requester manages the transaction database.
    CheckRequesterRights(ACL_LEVEL_MANAGER, hTransDb);

    // Slashes are turned in a copy, leaving target as the request gave it. Outside Windows
    // "stubs\three.vsf" becomes "stubs/three.vsf".
    char working[sizeof target];
    std::memcpy(working, target, sizeof working);
#if defined(_WIN32)
    if (std::strchr(working, '/') != nullptr) ReverseForwardslash(working);
#else
    if (std::strchr(working, '\\') != nullptr) ReverseBackslash(working);
#endif
    const std::vector<std::string> paths = createReplicaPaths(working);
    // Every replica id needs its path; a request short of paths creates nothing.
    if (paths.size() < count) {
        WriteStatusWithInfo(MSG_CANNOT_GET_FIELD, "TargetDatabase", 1);
        throw MessageFailure{MSG_CANNOT_GET_FIELD};
    }

    // A pass of its own, so that a bad second path is refused before the first database exists.
    // Paths beyond the number of ids are not looked at.
    for (uint32_t i = 1; i <= count; ++i) {
        if (!createReplicaPathInside(paths[i - 1])) {
            WriteStatusWithInfo(kCreateReplicaFailed, paths[i - 1].c_str(), 1);
            throw MessageFailure{kCreateReplicaFailed};
        }
    }
    for (uint32_t i = 1; i <= count; ++i) {
        const char *path = paths[i - 1].c_str();
        char idText[kReplicaIdTextSize];
        ReplicaIdEntryOrRaise(replicaIds, i, idText, "StringReplicaID", MSG_CANNOT_GET_FIELD);
        ZKDATETIME replicaId{};
        if (RepIdFromString(&replicaId, idText) == 0) {
            StatusThrowZK(ZKFAIL_NOT_FOUND, MSG_CANNOT_GET_FIELD, "StringReplicaID");
        }
        char server[ZKMAXLEN_SERVER_NAME];
        char existing[ZKMAXLEN_FILEPATH];
        if (LocateReplicaHere(idText, server, existing) == 0) {
            // Databases that exist are never recreated or changed.
            throw MessageFailure{kCreateReplicaExists};
        }
        const uint16_t made = VSFDbCreate(path, VDB_CLASS_DATABASE, VFALSE);
        // Noted before the id is set, so that a failure there removes this database too. A path
        // already taken fails with VERR_EXISTS, is not noted and so survives Rollback.
        if (made == VNOERROR) created.emplace_back(path);
        lastPlatformStatus_ = made;
        StatusThrowN(made, kCreateReplicaFailed, "");
        const uint16_t set = SetReplicaInfo(path, replicaId);
        lastPlatformStatus_ = set;
        StatusThrowN(set, kCreateReplicaFailed, "");
    }
    LogTransSuccess();
}

uint16_t TransCreateReplica::SetReplicaInfo(const char *path, ZKDATETIME replicaId) {
    VHANDLE db = 0;
    uint16_t status = VSFDbOpen(path, &db);
    DBREPLICAINFO info{};
    // The information is read first so that setting the id keeps its other fields.
    if (status == VNOERROR) status = VSFDbReplicaInfoGet(db, &info);
    if (status == VNOERROR) {
        static_assert(sizeof info.id == sizeof replicaId, "a replica id is 8 bytes");
        std::memcpy(&info.id, &replicaId, sizeof info.id);
        status = VSFDbReplicaInfoSet(db, &info);
    }
    // Closes after a failed step too; an error from closing counts only if nothing failed before.
    if (db != 0) {
        const uint16_t closed = VSFDbClose(db);
        if (status == VNOERROR) status = closed;
    }
    if (status != VNOERROR) WriteStatusWithInfo(kCreateReplicaFailed, path, 1);
    return status;
}

void TransCreateReplica::Rollback() {
    for (const std::string &path : created) {
        VHANDLE db = 0;
        // Opened just to see that it exists, and closed again at once because a database held open
        // cannot be deleted.
        if (VSFDbOpen(path.c_str(), &db) != VNOERROR) continue;  // nothing of ours is there
        VSFDbClose(db);
        if (VSFDbDelete(path.c_str()) != VNOERROR) {
            // The rest stays in place; the recorded failure is the one that caused the rollback.
            WriteStatus(kCreateReplicaRollbackFailed, 1);
            return;
        }
    }
    created.clear();
}

AVMTRAN_REGISTER_TRANS(CreateReplica, TransCreateReplica);
