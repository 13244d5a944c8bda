// Notes seen from their database: originator ids, note information, special notes, modified-note
// tables and deletions.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "acl/stored_acl.h"
#include "acl/stored_note_access.h"
#include "runtime/call_boundary.h"
#include "store/database.h"
#include "store/note_rows.h"
#include "store/stamps.h"
#include "store/write_txn.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::store {
namespace {

// Answers questions about notes, and deletes them, starting from a database handle. Each call
// resolves the handle to a file; those that touch stored notes then look up ids, check access and
// read or delete within one transaction. Lookups of a single note end in loadVisibleRow, both
// deletion calls share deleteCheckedNote, and collectModified gathers the changes that are
// afterwards put into an id table. giveNoteInfo fills the outputs of the two information calls
// once their transaction has succeeded, skipping those the caller passed as null.
void giveNoteInfo(const NoteRow &row, OID *oid, TIMEDATE *modified, uint16_t *noteClass) {
    if (oid != nullptr) *oid = row.oid;
    if (modified != nullptr) *modified = row.modified;
    if (noteClass != nullptr) *noteClass = row.noteClass;
}

// The deleted mark is kept apart from the id so that sorting goes by the plain id; the two are
// merged only when the table is filled.
struct Modified {
    NOTEID id;
    bool deleted;
};

// Deletes a live note when the ID in use may delete it (the row and its items are read first for
// the check's facts). VERR_NOTE_NOT_FOUND for an unknown or already deleted note.
VSTATUS deleteCheckedNote(Connection &connection, const acl::IdentityAccess &who, NOTEID id,
                          bool stub) {
    NoteRow row;
    VSTATUS st = loadNoteRow(connection, id, row);
    if (st != VNOERROR) return st;
    // A stub keeps its row, so loading it succeeds. Without this test a second deletion would go
    // on to deleteNoteRow.
    if (row.deleted) return VERR_NOTE_NOT_FOUND;
    if ((st = acl::checkStoredNote(who, acl::NoteOperation::Delete, row)) != VNOERROR) return st;
    return deleteNoteRow(connection, id, stub);
}

// The notes saved or deleted since `sinceKey` that the ID in use may read (deletion stubs of the
// classes it may read included).
VSTATUS collectModified(Connection &connection, uint16_t mask, int64_t sinceKey,
                        std::vector<Modified> &notes, int64_t &untilKey) {
    // Set before any filtering, so the caller gets a stamp to continue from even when no note
    // qualifies.
    VSTATUS st = readLastStamp(connection, untilKey);
    if (st != VNOERROR) return st;
    acl::IdentityAccess who;
    std::unordered_set<NOTEID> hidden;
    if ((st = acl::identityAccess(connection, who)) != VNOERROR) return st;
    // No access at all is reported as an error; from any other level on, notes are filtered one by
    // one.
    if (who.access.level == ACL_LEVEL_NOACCESS) return VERR_ACL_NO_ACCESS;
    // Fetched once for the whole query, which leaves the loop a set lookup per row.
    if ((st = acl::hiddenNotes(connection, who, hidden)) != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    // Since a time: through the modification index, so the work follows the notes changed, not
    // the database's size. Since the beginning: the whole table, in id order.
    st = connection.prepare(
        sinceKey > 0
            ? "SELECT note_id, deleted, note_class FROM notes INDEXED BY notes_by_modified "
              "WHERE modified_key > ?1 AND (note_class & ?2) != 0"
            : "SELECT note_id, deleted, note_class FROM notes WHERE modified_key > ?1 AND "
              "(note_class & ?2) != 0 ORDER BY note_id",
        &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    // The comparison is strict: continuing from a stamp with key 100 returns notes from key 101
    // on, so a note saved at the stamp itself is not reported twice.
    query.bindInt(1, sinceKey);
    // Bits outside the note classes are dropped. If none remain, no row can match and the result
    // is empty.
    query.bindInt(2, mask & VNOTE_CLASS_ALL);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
        const auto id = static_cast<NOTEID>(query.columnInt(0));
        // A note has to pass both tests: its id must not be in the hidden set, and its class must
        // be readable for this identity.
        if (hidden.count(id) != 0 ||
            !acl::mayReadNote(who, static_cast<uint16_t>(query.columnInt(2)), {}))
            continue;
        notes.push_back({id, query.columnInt(1) != 0});
    }
    // The indexed query has no ORDER BY, so rows may arrive as 12, 5, 9. Sorting gives callers
    // ascending ids whichever query ran.
    std::sort(notes.begin(), notes.end(),
              [](const Modified &a, const Modified &b) { return a.id < b.id; });
    // The loop also ends on an error. The notes gathered so far are then incomplete, and the
    // returned status makes the caller drop them.
    return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

// The row of a note the ID in use may read; VERR_NOTE_NOT_FOUND for a stub and for a note its
// Readers items hide.
VSTATUS loadVisibleRow(Connection &connection, NOTEID id, NoteRow &row) {
    // Each step runs only if the one before succeeded, so the first failure is the one returned.
    // Callers may use row only after VNOERROR.
    VSTATUS st = loadNoteRow(connection, id, row, false);
    if (st == VNOERROR && row.deleted) st = VERR_NOTE_NOT_FOUND;
    acl::IdentityAccess who;
    if (st == VNOERROR) st = acl::identityAccess(connection, who);
    if (st == VNOERROR) st = acl::checkNoteVisible(connection, who, id, row.noteClass);
    return st;
}

}  // namespace
}  // namespace vantra::store

using namespace vantra::store;
namespace acl = vantra::acl;

extern "C" VSTATUS VSFDbGenerateOID(VHANDLE db, OID *oid) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (oid == nullptr) return VERR_BAD_PARAM;
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        // Nothing is stored: the database lookup above only validates the handle. One time serves
        // both the new universal id and the sequence time, so the two agree.
        TIMEDATE now{};
        OSCurrentTIMEDATE(&now);
        oid->unid = newUnid(now);
        oid->sequence = 0;
        oid->sequenceTime = now;
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbGetNoteInfo(VHANDLE db, NOTEID noteId, OID *oid, TIMEDATE *modified,
                                    uint16_t *noteClass) {
    return vantra::callBoundary([&]() -> VSTATUS {
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        NoteRow row;
        st = readTransaction(*file.get(), [&](Connection &connection) {
            NOTEID id = 0;
            VSTATUS s = resolveNoteId(connection, noteId, id);
            return s == VNOERROR ? loadVisibleRow(connection, id, row) : s;
        });
        if (st == VNOERROR) giveNoteInfo(row, oid, modified, noteClass);
        return st;
    });
}

extern "C" VSTATUS VSFDbGetNoteInfoByUNID(VHANDLE db, const UNID *unid, NOTEID *noteId, OID *oid,
                                          TIMEDATE *modified, uint16_t *noteClass) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (unid == nullptr) return VERR_BAD_PARAM;
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        NoteRow row;
        st = readTransaction(*file.get(), [&](Connection &connection) {
            NOTEID id = 0;
            // Filled by the lookup but not tested here: loadVisibleRow loads the row and turns a
            // stub into VERR_NOTE_NOT_FOUND.
            bool deleted = false;
            VSTATUS s = findNoteByUnid(connection, *unid, id, deleted);
            return s == VNOERROR ? loadVisibleRow(connection, id, row) : s;
        });
        if (st != VNOERROR) return st;
        if (noteId != nullptr) *noteId = row.id;
        giveNoteInfo(row, oid, modified, noteClass);
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbGetSpecialNoteID(VHANDLE db, uint16_t classIndex, NOTEID *noteId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (noteId == nullptr) return VERR_BAD_PARAM;
        *noteId = 0;
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        return readTransaction(*file.get(), [&](Connection &connection) {
            NOTEID id = 0;
            NoteRow row;
            VSTATUS s = findSpecialNote(connection, classIndex, id);
            // The row is loaded only for its checks. A special note that is hidden from this
            // identity leaves *noteId at 0.
            if (s == VNOERROR) s = loadVisibleRow(connection, id, row);
            if (s == VNOERROR) *noteId = id;
            return s;
        });
    });
}

extern "C" VSTATUS VSFDbGetModifiedNoteTable(VHANDLE db, uint16_t noteClassMask, TIMEDATE since,
                                             VHANDLE *table, TIMEDATE *until) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (table == nullptr) return VERR_BAD_PARAM;
        *table = VNULLHANDLE;
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        std::vector<Modified> notes;
        int64_t untilKey = 0;
        // Key 0 selects the query over the whole table in collectModified; a positive key selects
        // the one over the modification index.
        int64_t sinceKey = isWildcard(since) ? 0 : stampKey(since);
        // One read transaction: the stamp and the notes come from the same moment.
        st = readTransaction(*file.get(), [&](Connection &connection) {
            return collectModified(connection, noteClassMask, sinceKey, notes, untilKey);
        });
        if (st != VNOERROR) return st;
        // Handed out before the empty test, so a caller told VERR_NO_MODIFIED can still move its
        // starting point forward.
        if (until != nullptr) *until = stampOfKey(untilKey);
        if (notes.empty()) return VERR_NO_MODIFIED;
        VHANDLE ids = VNULLHANDLE;
        // The table is built under a local handle and handed over only when complete; from then on
        // the caller has to destroy it.
        if ((st = IDCreateTable(4, &ids)) != VNOERROR) return st;
        for (const Modified &note : notes) {
            // A stub with id 7 is entered as 7 | VNOTEID_DELETED, which lets the reader tell it
            // from a live note 7.
            st = IDInsert(ids, note.deleted ? (note.id | VNOTEID_DELETED) : note.id, nullptr);
            if (st != VNOERROR) {
                // The caller never sees this handle, so it has to be released here; *table is
                // still VNULLHANDLE.
                IDDestroyTable(ids);
                return st;
            }
        }
        *table = ids;
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFNoteDelete(VHANDLE db, NOTEID noteId, uint16_t flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        // Both flags switch something off: with flags 0 a stub is left and the transaction is
        // durable.
        bool stub = (flags & VNOTE_DELETE_NOSTUB) == 0;
        bool durable = (flags & VNOTE_DELETE_NOCOMMIT) == 0;
        return writeTransaction(*file.get(), durable, [&](Connection &connection) {
            NOTEID id = 0;
            acl::IdentityAccess who;
            // Resolved inside the transaction, so the id still refers to the same note when it is
            // deleted.
            VSTATUS s = resolveNoteId(connection, noteId, id);
            if (s == VNOERROR) s = acl::identityAccess(connection, who);
            return s == VNOERROR ? deleteCheckedNote(connection, who, id, stub) : s;
        });
    });
}

extern "C" VSTATUS VSFDbDeleteDadid(VHANDLE db, VHANDLE table, uint16_t flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        DbFileRef file;
        VSTATUS st = findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        // A size of 0 is taken to mean that the handle is not an id table.
        if (IDTableSize(table) == 0) return VERR_INVALID_HANDLE;
        std::vector<NOTEID> ids;
        NOTEID id = 0;
        // The ids are copied out first, so the transaction does not depend on the table handle or
        // its scan position.
        for (VBOOL more = IDScan(table, VTRUE, &id); more; more = IDScan(table, VFALSE, &id))
            ids.push_back(id);
        bool stub = (flags & VNOTE_DELETE_NOSTUB) == 0;
        bool durable = (flags & VNOTE_DELETE_NOCOMMIT) == 0;
        return writeTransaction(*file.get(), durable, [&](Connection &connection) {
            // One refusal fails the whole transaction: no note of the table is deleted.
            acl::IdentityAccess who;
            // Determined once and used for all ids, so every deletion is judged by the same
            // access.
            VSTATUS access = acl::identityAccess(connection, who);
            if (access != VNOERROR) return access;
            for (NOTEID each : ids) {
                // The deleted mark is stripped, so a table from VSFDbGetModifiedNoteTable can be
                // passed as it is. Its stub entries then come back as VERR_NOTE_NOT_FOUND and are
                // skipped.
                VSTATUS s = deleteCheckedNote(connection, who, each & ~VNOTEID_DELETED, stub);
                if (s != VNOERROR && s != VERR_NOTE_NOT_FOUND) return s;
            }
            return VNOERROR;
        });
    });
}
