// Copying notes between databases, and finding a database by replica id.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "acl/stored_acl.h"
#include "acl/stored_note_access.h"
#include "objects/note_sync.h"
#include "runtime/call_boundary.h"
#include "store/damaged_notes.h"
#include "store/database.h"
#include "store/db_path.h"
#include "store/header.h"
#include "store/note_rows.h"
#include "store/stamps.h"
#include "store/write_txn.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"

namespace vantra::store {
namespace {

// Notes are moved in batches: the source is read and the destination written in turn, so the two
// files are never locked together and a large copy holds neither for long. A batch also ends once
// it holds kCopyBatchBytes of items and object data, so large attachments do not pile up in memory.
constexpr std::size_t kCopyBatch = 64;
constexpr std::size_t kCopyBatchBytes = 32u << 20;

struct CopiedNote {
    NoteRow row;
    objects::ObjectSet objects;
};

// The live notes to copy. Reading needs only a note's class, so the right to read every one of
// them is checked here, before any batch is written: a refusal copies nothing. (Each batch checks
// again, for an ACL changed meanwhile.)
VSTATUS liveNotesSince(Connection &connection, uint16_t mask, int64_t sinceKey,
                       std::vector<NOTEID> &ids) {
    acl::IdentityAccess reader;
    std::unordered_set<NOTEID> hidden;  // by their Readers items: passed over
    VSTATUS st = acl::identityAccess(connection, reader);
    if (st == VNOERROR) st = acl::hiddenNotes(connection, reader, hidden);
    if (st != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    // Since a time: through the modification index (the ids are put in order below).
    st = connection.prepare(
        sinceKey > 0
            ? "SELECT note_id, note_class FROM notes INDEXED BY notes_by_modified WHERE "
              "deleted = 0 AND modified_key > ?1 AND (note_class & ?2) != 0"
            : "SELECT note_id, note_class FROM notes WHERE deleted = 0 AND modified_key > ?1 AND "
              "(note_class & ?2) != 0 ORDER BY note_id",
        &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    query.bindInt(1, sinceKey);
    query.bindInt(2, mask & VNOTE_CLASS_ALL);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
        acl::NoteAccessRequest read;
        read.operation = acl::NoteOperation::Read;
        read.note.noteClass = static_cast<uint16_t>(query.columnInt(1));
        if ((st = acl::checkNoteAccess(reader, read)) != VNOERROR) return st;
        const auto id = static_cast<NOTEID>(query.columnInt(0));
        if (hidden.count(id) == 0) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

bool isDatabaseFileName(const std::filesystem::path &path) {
    std::string ext = path.extension().string();
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".vsf" || ext == ".vtf";
}

}  // namespace
}  // namespace vantra::store

using namespace vantra::store;
namespace acl = vantra::acl;

extern "C" VSTATUS VSFDbCopy(VHANDLE source, VHANDLE destination, TIMEDATE since,
                             uint16_t noteClassMask) {
    return vantra::callBoundary([&]() -> VSTATUS {
        DbFileRef from, to;
        VSTATUS st = findDatabaseFile(source, from);
        if (st == VNOERROR) st = findDatabaseFile(destination, to);
        if (st != VNOERROR) return st;
        if (from == to) return VNOERROR;  // every note is already there
        int64_t sinceKey = isWildcard(since) ? 0 : stampKey(since);
        std::vector<NOTEID> ids;
        st = readTransaction(*from.get(), [&](Connection &connection) {
            return liveNotesSince(connection, noteClassMask, sinceKey, ids);
        });
        std::size_t next = 0;
        while (st == VNOERROR && next < ids.size()) {
            std::vector<CopiedNote> batch;
            // One read transaction per batch: each note's row and its objects come from one moment.
            st = readTransaction(*from.get(), [&](Connection &connection) {
                acl::IdentityAccess reader;
                VSTATUS access = acl::identityAccess(connection, reader);
                if (access != VNOERROR) return access;
                std::size_t bytes = 0;
                while (next < ids.size() && batch.size() < kCopyBatch && bytes < kCopyBatchBytes) {
                    CopiedNote note;
                    VSTATUS s = loadNoteRow(connection, ids[next++], note.row);
                    if (s == VERR_NOTE_NOT_FOUND || (s == VNOERROR && note.row.deleted))
                        continue;  // deleted meanwhile
                    if (s == VNOERROR)
                        s = acl::checkStoredNote(reader, acl::NoteOperation::Read, note.row);
                    if (s == VERR_NOTE_NOT_FOUND) continue;  // hidden by Readers items meanwhile
                    if (s == VERR_NOTE_DAMAGED) {
                        reportDamagedNote(connection, note.row.id, "a database copy");
                        continue;
                    }
                    if (s == VNOERROR)
                        s = vantra::objects::loadNoteObjects(connection, note.row.id, note.objects);
                    if (s != VNOERROR) return s;
                    bytes += note.row.items.size();
                    for (const auto &object : note.objects) bytes += object.second.data->size();
                    batch.push_back(std::move(note));
                }
                return VNOERROR;
            });
            if (st != VNOERROR) break;
            st = writeTransaction(*to.get(), true, [&](Connection &connection) {
                acl::IdentityAccess writer;
                VSTATUS access = acl::identityAccess(connection, writer);
                if (access != VNOERROR) return access;
                for (CopiedNote &note : batch) {
                    const NoteRow &row = note.row;
                    StoreRequest request;
                    request.oid = row.oid;
                    request.noteClass = row.noteClass;
                    request.flags = row.flags;
                    request.items = row.items;
                    request.keepOid = true;
                    StoreOutcome outcome;
                    VSTATUS s = acl::checkNoteStore(connection, writer, request);
                    if (s == VNOERROR) s = storeNoteRow(connection, request, outcome);
                    // The attachment and object data goes along with the note.
                    if (s == VNOERROR)
                        s = vantra::objects::storeNoteObjects(connection, outcome.id,
                                                              note.row.items, note.objects);
                    if (s != VNOERROR) return s;
                }
                return VNOERROR;
            });
        }
        return st;
    });
}

extern "C" VSTATUS VSFDbLocateByReplicaID(VHANDLE db, const TIMEDATE *replicaId, char *path,
                                          uint16_t size) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (replicaId == nullptr || path == nullptr || size == 0) return VERR_BAD_PARAM;
        path[0] = '\0';
        std::shared_ptr<Database> database;
        VSTATUS st = findDatabase(db, database);
        if (st != VNOERROR) return st;
        const std::string root = database->root.empty() ? dataDirectoryPath() : database->root;
        std::string top = database->isDirectory() ? database->directory : root;
        if (top.empty()) return VERR_NOT_INITIALIZED;

        std::vector<std::string> candidates;
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator
                 it(top, std::filesystem::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            // In the platform's own form, with '/' between the parts (as the top is written).
            if (it->is_regular_file(ec) && isDatabaseFileName(it->path()))
                candidates.push_back(it->path().generic_string());
        }
        std::sort(candidates.begin(), candidates.end());
        for (const std::string &candidate : candidates) {
            DbFileRef file;
            if (openDbFile(candidate, file) != VNOERROR) continue;  // not one of ours: passed over
            Header header;
            if (file->withConnection([&](Connection &c) { return readHeader(c, header); }) !=
                VNOERROR)
                continue;
            if (!sameStamp(header.replica.id, *replicaId)) continue;
            std::string found = pathForCallers(candidate, root);
            if (found.size() + 1 > size) return VERR_BUFFER_SMALL;
            std::memcpy(path, found.c_str(), found.size() + 1);
            return VNOERROR;
        }
        return VERR_DB_NO_REPLICA;
    });
}
