#include "replication/note_transfer.h"

#include <algorithm>
#include <vector>

#include "acl/stored_acl.h"
#include "acl/stored_note_access.h"
#include "objects/note_sync.h"
#include "replication/history.h"
#include "store/damaged_notes.h"
#include "store/note_readers.h"
#include "store/note_rows.h"
#include "store/stamps.h"
#include "store/write_txn.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::replication {

namespace {

// Notes are moved in batches: the source is read and the destination written in turn, so the two
// files are never locked together (two replications in opposite directions cannot deadlock).
constexpr std::size_t kBatch = 64;
constexpr std::size_t kBatchBytes = 32u << 20;
constexpr int64_t kLastNoteId = 0x7FFFFFFF;

// A changed note of the source and the stamp key of its change.
struct ChangedNote {
    NOTEID id = 0;
    int64_t key = 0;
};

struct SourceNote {
    int64_t key = 0;  // the stamp key of the change
    store::NoteRow row;
    objects::ObjectSet objects;  // the attachment and object data the note owns
};

// Orders two versions of a note: the higher sequence number, then the later sequence time.
int compareOids(const OID &a, const OID &b) {
    if (a.sequence != b.sequence) return a.sequence > b.sequence ? 1 : -1;
    return TimeDateCompare(&a.sequenceTime, &b.sequenceTime);
}

// Two versions with the same originator id are the same save, unless two replicas saved at the
// same moment: then the content decides (a deletion first, then the greater item table, flags
// and class), so every replica ends with the same version.
bool winsTie(const store::NoteRow &a, const store::NoteRow &b) {
    if (a.deleted != b.deleted) return a.deleted;
    if (a.items != b.items)
        return std::lexicographical_compare(b.items.begin(), b.items.end(), a.items.begin(),
                                            a.items.end());
    if (a.flags != b.flags) return a.flags > b.flags;
    return a.noteClass > b.noteClass;
}

void addBytes(uint32_t &total, uint64_t more) {
    uint64_t sum = uint64_t{total} + more;
    total = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

VSTATUS changedSince(store::Connection &connection, int64_t sinceKey,
                     std::vector<ChangedNote> &changes) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(
        "SELECT note_id, modified_key FROM notes WHERE modified_key > ?1 ORDER BY modified_key",
        &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    query.bindInt(1, sinceKey);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW)
        changes.push_back({static_cast<NOTEID>(query.columnInt(0)), query.columnInt(1)});
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

// Writes a deletion stub carrying the source's originator id over the destination's note `id`
// (0: the destination never had the note).
VSTATUS writeStub(store::Connection &connection, NOTEID id, const store::NoteRow &row) {
    TIMEDATE stamp{};
    VSTATUS st = store::takeNoteStamp(connection, stamp);
    if (st != VNOERROR) return st;
    const store::StampBytes sequenceTime = store::stampBytes(row.oid.sequenceTime);
    const store::StampBytes modified = store::stampBytes(stamp);
    sqlite3_stmt *raw = nullptr;
    if (id != 0) {
        st = connection.prepare(
            "UPDATE notes SET deleted = 1, items = NULL, sequence = ?2, sequence_time = ?3, "
            "note_class = ?4, note_flags = ?5, modified = ?6, modified_key = ?7 "
            "WHERE note_id = ?1",
            &raw);
    } else {
        st = connection.prepare(
            "INSERT INTO notes(unid, sequence, sequence_time, note_class, note_flags, modified, "
            "modified_key, added, deleted, items) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?6, 1, NULL)",
            &raw);
    }
    if (st != VNOERROR) return st;
    {
        store::Statement write(raw);
        if (id != 0)
            write.bindInt(1, id);
        else
            write.bindBlob(1, store::unidBytes(row.oid.unid));
        write.bindInt(2, row.oid.sequence);
        write.bindBlob(3, sequenceTime);
        write.bindInt(4, row.noteClass);
        write.bindInt(5, row.flags);
        write.bindBlob(6, modified);
        write.bindInt(7, store::stampKey(stamp));
        int rc = write.step();
        if (rc != SQLITE_DONE) return store::statusOf(rc);
    }
    if (id == 0 && sqlite3_last_insert_rowid(connection.handle()) > kLastNoteId)
        return VERR_DB_FULL;
    if (id != 0) {
        if ((st = store::forgetNoteReaders(connection, id)) != VNOERROR) return st;
        // A stub owns no data: the note's attachments go with it.
        if ((st = connection.prepare("DELETE FROM objects WHERE note_id = ?1", &raw)) != VNOERROR)
            return st;
        store::Statement purge(raw);
        purge.bindInt(1, id);
        int rc = purge.step();
        if (rc != SQLITE_DONE) return store::statusOf(rc);
    }
    return store::recordNoteModified(connection, row.noteClass, stamp);
}

// Merges one source note into the destination. Nothing is written when the destination's note is
// as new or newer. `withheld` is set when the destination's ACL refuses the change to this
// identity: nothing is written then either.
VSTATUS applyNote(store::Connection &connection, const acl::IdentityAccess &who,
                  const SourceNote &note, bool sendDeletions, DirectionCounts &counts,
                  bool &withheld) {
    withheld = false;
    NOTEID id = 0;
    bool deleted = false;
    VSTATUS st = store::findNoteByUnid(connection, note.row.oid.unid, id, deleted);
    const bool found = st == VNOERROR;
    if (!found && st != VERR_NOTE_NOT_FOUND) return st;
    if (found) {
        store::NoteRow mine;
        if ((st = store::loadNoteRow(connection, id, mine, false)) != VNOERROR) return st;
        const int order = compareOids(note.row.oid, mine.oid);
        if (order < 0) return VNOERROR;
        if (order == 0) {
            if ((st = store::loadNoteRow(connection, id, mine)) != VNOERROR) return st;
            if (!winsTie(note.row, mine)) return VNOERROR;
        }
    }
    if (note.row.deleted) {
        if (!sendDeletions) return VNOERROR;
        // The destination's ACL must let this server delete the note it holds.
        if (found && !deleted) {
            store::NoteRow mine;
            if ((st = store::loadNoteRow(connection, id, mine)) != VNOERROR) return st;
            st = acl::checkStoredNote(who, acl::NoteOperation::Delete, mine);
            if (acl::isRefusal(st) || st == VERR_NOTE_NOT_FOUND) {
                withheld = true;
                return VNOERROR;
            }
            if (st != VNOERROR) return st;
        }
        if ((st = writeStub(connection, found ? id : 0, note.row)) != VNOERROR) return st;
        ++counts.deleted;
        return VNOERROR;
    }
    std::vector<unsigned char> items = note.row.items;
    store::StoreRequest request;
    request.oid = note.row.oid;
    request.noteClass = note.row.noteClass;
    request.flags = note.row.flags;
    request.items = items;
    request.keepOid = true;  // id 0: found by universal id, a stub comes back to life
    // The destination's ACL decides as it would for a save by this server.
    st = acl::checkNoteStore(connection, who, request);
    if (acl::isRefusal(st)) {
        withheld = true;
        return VNOERROR;
    }
    if (st != VNOERROR) return st;
    store::StoreOutcome outcome;
    if ((st = store::storeNoteRow(connection, request, outcome)) != VNOERROR) return st;
    // The objects keep their ids and bytes; only an id another note of this database holds is
    // renumbered (in the stored items too).
    if ((st = objects::storeNoteObjects(connection, outcome.id, items, note.objects)) != VNOERROR)
        return st;
    ++(found && !deleted ? counts.updated : counts.added);
    uint64_t bytes = items.size();
    for (const auto &object : note.objects)
        bytes += object.second.data ? object.second.data->size() : 0;
    addBytes(counts.bytes, bytes);
    return VNOERROR;
}

// The stamp key up to which every change was taken: below the first withheld note.
void holdBelow(int64_t key, int64_t &firstWithheld) {
    if (firstWithheld == 0 || key < firstWithheld) firstWithheld = key;
}

// Reads the next batch of notes (with their objects) from the source in one read transaction,
// advancing `next`. A batch ends at kBatch notes or once it holds kBatchBytes, so large
// attachments do not pile up in memory. Notes the identity may not read, and damaged ones, are
// counted as withheld.
VSTATUS readBatch(const Replica &source, const std::vector<ChangedNote> &changes,
                  std::size_t &next, std::vector<SourceNote> &notes, DirectionCounts &counts,
                  int64_t &firstWithheld) {
    notes.clear();
    return store::readTransaction(*source.file.get(), [&](store::Connection &connection) {
        // Only what the source's ACL lets this server read leaves it.
        acl::IdentityAccess who;
        VSTATUS access = acl::identityAccess(connection, who);
        if (access != VNOERROR) return access;
        std::size_t bytes = 0;
        while (next < changes.size() && notes.size() < kBatch && bytes < kBatchBytes) {
            SourceNote note;
            const ChangedNote change = changes[next++];
            const NOTEID id = change.id;
            note.key = change.key;
            VSTATUS st = store::loadNoteRow(connection, id, note.row);
            if (st == VERR_NOTE_NOT_FOUND) continue;  // removed without a stub meanwhile
            if (st != VNOERROR) return st;
            st = acl::checkStoredNote(who, acl::NoteOperation::Read, note.row);
            if (acl::isRefusal(st) || st == VERR_NOTE_NOT_FOUND || st == VERR_NOTE_DAMAGED) {
                if (st == VERR_NOTE_DAMAGED)
                    store::reportDamagedNote(connection, id, "replication");
                ++counts.withheld;
                holdBelow(change.key, firstWithheld);
                continue;
            }
            if (st != VNOERROR) return st;
            if (!note.row.deleted &&
                (st = objects::loadNoteObjects(connection, id, note.objects)) != VNOERROR)
                return st;
            bytes += note.row.items.size();
            for (const auto &object : note.objects)
                bytes += object.second.data ? object.second.data->size() : 0;
            notes.push_back(std::move(note));
        }
        return VNOERROR;
    });
}

}  // namespace

// VERR_ACL_NO_ACCESS when the identity has No Access to the database on `connection`.
VSTATUS checkSomeAccess(store::Connection &connection) {
    acl::IdentityAccess who;
    VSTATUS st = acl::identityAccess(connection, who);
    if (st != VNOERROR) return st;
    return who.access.level == ACL_LEVEL_NOACCESS ? VERR_ACL_NO_ACCESS : VNOERROR;
}

VSTATUS transferChanges(const Replica &source, const Replica &destination, bool full,
                        DirectionCounts &counts) {
    if (source.file == destination.file) return VNOERROR;
    VSTATUS st = destination.file->withConnection(checkSomeAccess);
    if (st == VNOERROR) st = source.file->withConnection(checkSomeAccess);
    if (st != VNOERROR) return st;
    const SourceKey key{source.header.dbId, source.path};
    int64_t sinceKey = 0;
    if (!full)
        st = destination.file->withConnection(
            [&](store::Connection &connection) { return readHistory(connection, key, sinceKey); });
    if (st != VNOERROR) return st;

    int64_t untilKey = 0;
    std::vector<ChangedNote> changes;
    st = store::readTransaction(*source.file.get(), [&](store::Connection &connection) {
        VSTATUS s = store::readLastStamp(connection, untilKey);
        // A source whose stamps are behind the history (restored from an older copy) is read
        // from its start, so none of its changes is missed.
        if (s == VNOERROR && untilKey < sinceKey) sinceKey = 0;
        return s == VNOERROR ? changedSince(connection, sinceKey, changes) : s;
    });
    if (st != VNOERROR) return st;

    const bool sendDeletions = (source.header.replica.flags & VDB_REPL_NO_DELETIONS) == 0;
    VSTATUS firstFailure = VNOERROR;
    int64_t firstWithheld = 0;  // the stamp key of the first note not taken; 0: none
    std::vector<SourceNote> notes;
    for (std::size_t next = 0; next < changes.size();) {
        if ((st = readBatch(source, changes, next, notes, counts, firstWithheld)) != VNOERROR)
            return st;
        st = store::writeTransaction(
            *destination.file.get(), true, [&](store::Connection &connection) {
                acl::IdentityAccess who;
                VSTATUS access = acl::identityAccess(connection, who);
                if (access != VNOERROR) return access;
                for (const SourceNote &note : notes) {
                    // Each note on its own: a note that cannot be stored leaves no trace.
                    VSTATUS s = connection.exec("SAVEPOINT replicate_note");
                    if (s != VNOERROR) return s;
                    bool withheld = false;
                    s = applyNote(connection, who, note, sendDeletions, counts, withheld);
                    if (s != VNOERROR) {
                        connection.exec("ROLLBACK TO replicate_note");
                        ++counts.failed;
                        if (firstFailure == VNOERROR) firstFailure = s;
                    } else if (withheld) {
                        ++counts.withheld;
                        holdBelow(note.key, firstWithheld);
                    }
                    if ((s = connection.exec("RELEASE replicate_note")) != VNOERROR) return s;
                }
                return VNOERROR;
            });
        if (st != VNOERROR) return st;
    }
    if (firstFailure != VNOERROR) return firstFailure;  // the history stays: tried again next time
    // Nothing withheld is ever recorded as taken: the history stops just below the first of them.
    const int64_t takenUntil = firstWithheld != 0 ? firstWithheld - 1 : untilKey;
    if (takenUntil <= sinceKey && !full) return VNOERROR;
    return store::writeTransaction(
        *destination.file.get(), true,
        [&](store::Connection &connection) { return writeHistory(connection, key, takenUntil); });
}

}  // namespace vantra::replication
