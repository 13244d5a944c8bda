/*
 * Reads, stores and deletes rows of the notes table and gives each change a stamp later than those
 * before it. A change reads the highest stamp so far, takes the next one and writes it to the
 * note's row, the header or both. storeNoteRow and deleteNoteRow also update the note's readers.
 * They run several statements without opening a transaction, so the caller needs a write
 * transaction around each call and must roll it back on an error.
 */
#include "store/note_rows.h"

#include <algorithm>

#include "store/header.h"
#include "store/note_limits.h"
#include "store/note_readers.h"
#include "store/removed_notes.h"
#include "store/stamps.h"
#include "vantra/vstatus.h"

namespace vantra::store {

namespace {

// Note ids stay below bit 31: modified-note tables mark deletions with it.
constexpr int64_t kLastNoteId = 0x7FFFFFFF;

// The default bit is masked off first, so an icon note counts with or without it.
bool isSingletonClass(uint16_t noteClass) {
    uint16_t c = noteClass & VNOTE_CLASS_ALL;
    return c == VNOTE_CLASS_ICON || c == VNOTE_CLASS_DESIGN;
}

// For statements that return no rows: anything but SQLITE_DONE goes through statusOf.
VSTATUS stepDone(Statement &statement) {
    int rc = statement.step();
    return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
}

// Every write of the header's stamp first takes the time of a document saved after it into
// data_modified: the document is behind the header's stamp from then on (see header.h).
#define SETTLED_DATA_MODIFIED "data_modified = coalesce(" NEWER_DOCUMENT_CHANGE ", data_modified)"

// Takes the next stamp of the database and records it in the header.
VSTATUS takeStamp(Connection &connection, TIMEDATE &stamp) {
    int64_t last = 0;
    VSTATUS st = readLastStamp(connection, last);
    if (st != VNOERROR) return st;
    stamp = nextStamp(last);
    sqlite3_stmt *raw = nullptr;
    // SQL evaluates the right-hand sides of an UPDATE against the old row, so data_modified is
    // settled by the previous last_stamp_key although the same statement replaces it.
    if ((st = connection.prepare("UPDATE header SET " SETTLED_DATA_MODIFIED ", last_stamp_key = ?1",
                                 &raw)) != VNOERROR)
        return st;
    Statement update(raw);
    update.bindInt(1, stampKey(stamp));
    return stepDone(update);
}

// Writes only the modified time, for data or design by class, and leaves last_stamp_key alone. The
// stamp must therefore already be recorded elsewhere.
VSTATUS touchModified(Connection &connection, uint16_t noteClass, const TIMEDATE &stamp) {
    const char *sql = (noteClass & VNOTE_CLASS_DOCUMENT) != 0
                          ? "UPDATE header SET data_modified = ?1"
                          : "UPDATE header SET design_modified = ?1";
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    Statement update(raw);
    update.bindBlob(1, stampBytes(stamp));
    return stepDone(update);
}

// The stamp of a save or deletion: for a document's save the next stamp alone, for every other
// change the next stamp written to the header with the data or design modified time.
VSTATUS stampChange(Connection &connection, uint16_t noteClass, bool deletion, TIMEDATE &stamp) {
    int64_t last = 0;
    VSTATUS st = readLastStamp(connection, last);
    if (st != VNOERROR) return st;
    stamp = nextStamp(last);
    // A document's save can leave the header alone because its row will carry the stamp in
    // modified_key, where readLastStamp finds it. A deletion cannot: the row may be gone
    // afterwards, and the stamp with it.
    if (!deletion && (noteClass & VNOTE_CLASS_DOCUMENT) != 0) return VNOERROR;
    sqlite3_stmt *raw = nullptr;
    // A document's deletion sets data_modified to the newest stamp outright, so there is nothing
    // to settle. A change to any other class moves last_stamp_key past earlier document saves and
    // has to settle their time first.
    st = connection.prepare((noteClass & VNOTE_CLASS_DOCUMENT) != 0
                                ? "UPDATE header SET last_stamp_key = ?2, data_modified = ?1"
                                : "UPDATE header SET " SETTLED_DATA_MODIFIED
                                  ", last_stamp_key = ?2, design_modified = ?1",
                            &raw);
    if (st != VNOERROR) return st;
    Statement update(raw);
    update.bindBlob(1, stampBytes(stamp));
    update.bindInt(2, stampKey(stamp));
    return stepDone(update);
}

}  // namespace

VSTATUS readLastStamp(Connection &connection, int64_t &key) {
    sqlite3_stmt *raw = nullptr;
    // The later of the header's stamp and the newest note's: 500 in the header and 520 among the
    // notes give 520. The coalesce covers a database without notes, where the inner max is NULL
    // and would make the whole result NULL.
    VSTATUS st = connection.prepare(
        "SELECT max(last_stamp_key, coalesce((SELECT max(modified_key) FROM notes), 0)) FROM "
        "header",
        &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    int rc = query.step();
    // The header table must have a row, so an empty result means damage.
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? VERR_DB_DAMAGED : statusOf(rc);
    key = query.columnInt(0);
    return VNOERROR;
}

// Calls `use` while the statement still stands on the row, which spares a copy of the items.
// SQLite's column memory ends with the statement, so `use` must copy whatever it wants to keep.
// Deletion stubs are passed on too, with `deleted` set.
VSTATUS readNoteRow(Connection &connection, NOTEID id, RowUse use, void *context) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(
        "SELECT unid, sequence, sequence_time, note_class, note_flags, modified, added, deleted, "
        "items FROM notes WHERE note_id = ?1",
        &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    query.bindInt(1, id);
    int rc = query.step();
    if (rc == SQLITE_DONE) return VERR_NOTE_NOT_FOUND;
    if (rc != SQLITE_ROW) return statusOf(rc);
    NoteRow row;
    row.id = id;
    row.oid.unid = unidFrom(query.columnBlob(0));
    row.oid.sequence = static_cast<uint32_t>(query.columnInt(1));
    row.oid.sequenceTime = stampFrom(query.columnBlob(2));
    row.noteClass = static_cast<uint16_t>(query.columnInt(3));
    row.flags = static_cast<uint16_t>(query.columnInt(4));
    row.modified = stampFrom(query.columnBlob(5));
    row.added = stampFrom(query.columnBlob(6));
    row.deleted = query.columnInt(7) != 0;
    return use(context, row, query.columnBlob(8));
}

VSTATUS loadNoteRow(Connection &connection, NOTEID id, NoteRow &row, bool withItems) {
    return withNoteRow(connection, id,
                       [&](const NoteRow &read, std::span<const unsigned char> items) -> VSTATUS {
                           row = read;
                           // Without `withItems` the caller's row.items stays empty, because the
                           // row assigned above carries no items.
                           if (withItems) row.items.assign(items.begin(), items.end());
                           return VNOERROR;
                       });
}

// Finds deletion stubs as well as live notes, so callers have to look at `deleted`.
VSTATUS findNoteByUnid(Connection &connection, const UNID &unid, NOTEID &id, bool &deleted) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare("SELECT note_id, deleted FROM notes WHERE unid = ?1", &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    query.bindBlob(1, unidBytes(unid));
    int rc = query.step();
    if (rc == SQLITE_DONE) return VERR_NOTE_NOT_FOUND;
    if (rc != SQLITE_ROW) return statusOf(rc);
    id = static_cast<NOTEID>(query.columnInt(0));
    deleted = query.columnInt(1) != 0;
    return VNOERROR;
}

VSTATUS findSpecialNote(Connection &connection, uint16_t classIndex, NOTEID &id) {
    id = 0;
    uint16_t c = classIndex & VNOTE_CLASS_ALL;
    // Clearing the lowest set bit leaves 0 only for a single bit: 4 & 3 is 0, but 6 & 5 is 4, so a
    // mix of classes is refused.
    bool oneBit = c != 0 && (c & (c - 1)) == 0;
    if ((classIndex & VNOTE_CLASS_DEFAULT) == 0 || !oneBit) return VERR_BAD_PARAM;
    // The icon note and the design collection are one per database whatever their default bit;
    // of other classes the note marked as the default (through the class index, whose condition
    // the query repeats: the index leaves plain documents out).
    const char *sql = isSingletonClass(c)
                          ? "SELECT note_id FROM notes WHERE deleted = 0 AND "
                            "(note_class & 32767) = ?1 ORDER BY note_id LIMIT 1"
                          : "SELECT note_id FROM notes WHERE deleted = 0 AND note_class <> 1 "
                            "AND note_class = ?1 ORDER BY note_id LIMIT 1";
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    // The singleton query masks the default bit out of the stored class and compares the bare
    // class. The other query compares the whole class, so the default bit has to be in the bound
    // value.
    query.bindInt(1, isSingletonClass(c) ? c : (c | VNOTE_CLASS_DEFAULT));
    int rc = query.step();
    if (rc == SQLITE_DONE) return VERR_NOTE_NOT_FOUND;
    if (rc != SQLITE_ROW) return statusOf(rc);
    id = static_cast<NOTEID>(query.columnInt(0));
    return VNOERROR;
}

VSTATUS resolveNoteId(Connection &connection, NOTEID id, NOTEID &resolved) {
    resolved = 0;
    if (id == 0) return VERR_NOTE_NOT_FOUND;
    // The low half of a special id is a class index, and the default bit is added for the lookup.
    // An index that is not one class comes back as a note not found, since the caller passed an id
    // and not a class.
    if ((id & 0xFFFF0000u) == VNOTEID_SPECIAL) {
        VSTATUS st = findSpecialNote(
            connection, static_cast<uint16_t>(VNOTE_CLASS_DEFAULT | (id & 0xFFFF)), resolved);
        return st == VERR_BAD_PARAM ? VERR_NOTE_NOT_FOUND : st;
    }
    // An ordinary id is passed through without a look at the database, so success does not mean
    // that the note exists.
    resolved = id;
    return VNOERROR;
}

VSTATUS storeNoteRow(Connection &connection, const StoreRequest &request, StoreOutcome &outcome) {
    NOTEID id = request.id;
    NoteRow read;
    const NoteRow *stored = &read;
    bool existing = false;
    // Checked before a stamp is taken, so a refused note leaves both header and rows untouched.
    VSTATUS st = checkNoteLimits(request.items);
    if (st != VNOERROR) return st;
    if (id != 0) {
        // A row the caller has already loaded saves a read. Its sequence, class and deleted flag
        // are used as they are, so it must still match the database.
        if (request.loaded != nullptr && request.loaded->id == id)
            stored = request.loaded;
        else if ((st = loadNoteRow(connection, id, read, false)) != VNOERROR)
            return st;
        if (stored->deleted) return VERR_NOTE_NOT_FOUND;
        // Guards against overwriting another save: a caller that expects sequence 4 while the row
        // is at 5 gets a conflict.
        if (request.expectedSequence && *request.expectedSequence != stored->oid.sequence)
            return VERR_NOTE_CONFLICT;
        existing = true;
    } else {
        // A new note whose universal id the database holds replaces that note (a stub comes back
        // to life); a second icon note or design collection replaces the first.
        bool deleted = false;
        // With `unidUnused` the caller promises that no row has this universal id, and the lookup
        // is skipped.
        st = request.unidUnused ? VERR_NOTE_NOT_FOUND
                                : findNoteByUnid(connection, request.oid.unid, id, deleted);
        if (st == VERR_NOTE_NOT_FOUND && isSingletonClass(request.noteClass))
            st = findSpecialNote(connection,
                                 VNOTE_CLASS_DEFAULT | (request.noteClass & VNOTE_CLASS_ALL), id);
        if (st == VNOERROR) {
            if ((st = loadNoteRow(connection, id, read, false)) != VNOERROR) return st;
            existing = true;
        } else if (st != VERR_NOTE_NOT_FOUND) {
            return st;
        }
    }

    TIMEDATE stamp{};
    if ((st = stampChange(connection, request.noteClass, false, stamp)) != VNOERROR) return st;
    OID oid = request.oid;
    if (!request.keepOid) {
        // The new sequence exceeds both the request's and the stored one: 3 against a stored 5
        // gives 6, and a new note at 0 gives 1. With keepOid the request's sequence and time are
        // stored unchanged.
        oid.sequence = std::max(oid.sequence, existing ? stored->oid.sequence : 0u) + 1;
        oid.sequenceTime = stamp;
    }
    // A stub brought back to life counts as added now, while a live note keeps its original time.
    TIMEDATE added = existing && !stored->deleted ? stored->added : stamp;

    StampBytes seqTime = stampBytes(oid.sequenceTime);
    StampBytes modified = stampBytes(stamp);
    StampBytes addedBytes = stampBytes(added);
    UnidBytes unid = unidBytes(oid.unid);
    sqlite3_stmt *raw = nullptr;
    // A live note keeping its universal id and class changes no index but the modified one: its
    // other indexed columns are left out of the write, so their index pages are not rewritten.
    const bool inPlace = existing && !stored->deleted && stored->noteClass == request.noteClass &&
                         unidBytes(stored->oid.unid) == unid;
    if (inPlace) {
        st = connection.prepare(
            "UPDATE notes SET sequence = ?3, sequence_time = ?4, note_flags = ?6, modified = ?7, "
            "modified_key = ?8, items = ?10 WHERE note_id = ?1",
            &raw);
    } else if (existing) {
        st = connection.prepare(
            "UPDATE notes SET unid = ?2, sequence = ?3, sequence_time = ?4, note_class = ?5, "
            "note_flags = ?6, modified = ?7, modified_key = ?8, added = ?9, deleted = 0, "
            "items = ?10 WHERE note_id = ?1",
            &raw);
    } else {
        st = connection.prepare(
            "INSERT INTO notes(unid, sequence, sequence_time, note_class, note_flags, modified, "
            "modified_key, added, deleted, items) VALUES(?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, ?10)",
            &raw);
    }
    if (st != VNOERROR) return st;
    {
        // Parameter 10 is the highest in all three statements, so SQLite accepts the numbers below
        // it even where a statement does not use them. One set of bindings can therefore serve all
        // three.
        Statement write(raw);
        if (existing) write.bindInt(1, id);
        write.bindBlob(2, unid);
        write.bindInt(3, oid.sequence);
        write.bindBlob(4, seqTime);
        write.bindInt(5, request.noteClass);
        write.bindInt(6, request.flags);
        write.bindBlob(7, modified);
        write.bindInt(8, stampKey(stamp));
        write.bindBlob(9, addedBytes);
        write.bindBlob(10, request.items);
        int rc = write.step();
        // The low byte is the primary result code, so extended codes match too:
        // SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) return VERR_NOTE_CONFLICT;  // unid of another note
        if (rc != SQLITE_DONE) return statusOf(rc);
    }
    if (!existing) {
        // Has to be read before the readers are recorded, because an insert into note_readers
        // would replace the connection's last rowid.
        sqlite3_int64 rowid = sqlite3_last_insert_rowid(connection.handle());
        // The row is already inserted at this point, so the caller has to roll back for it to
        // disappear.
        if (rowid > kLastNoteId) return VERR_DB_FULL;
        id = static_cast<NOTEID>(rowid);
    }
    bool readersChanged = false;
    if ((st = recordNoteReaders(connection, id, request.items, existing, readersChanged)) !=
        VNOERROR)
        return st;
    outcome.readersChanged = readersChanged;
    outcome.id = id;
    outcome.inserted = !existing;
    outcome.oid = oid;
    outcome.modified = stamp;
    outcome.added = added;
    return VNOERROR;
}

VSTATUS deleteNoteRow(Connection &connection, NOTEID id, bool stub) {
    NoteRow stored;
    VSTATUS st = loadNoteRow(connection, id, stored, false);
    if (st != VNOERROR) return st;
    // Deleting a stub again is refused, so its sequence and stamp do not move a second time.
    if (stored.deleted) return VERR_NOTE_NOT_FOUND;
    TIMEDATE stamp{};
    if ((st = stampChange(connection, stored.noteClass, true, stamp)) != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    // A stub keeps the row and its universal id but drops the items, and its sequence goes up by
    // one, from 4 to 5 for example. Without a stub the row itself goes.
    if (stub) {
        st = connection.prepare(
            "UPDATE notes SET deleted = 1, items = NULL, sequence = sequence + 1, "
            "sequence_time = ?2, modified = ?2, modified_key = ?3 WHERE note_id = ?1",
            &raw);
    } else {
        st = connection.prepare("DELETE FROM notes WHERE note_id = ?1", &raw);
    }
    if (st != VNOERROR) return st;
    {
        Statement write(raw);
        write.bindInt(1, id);
        if (stub) {
            write.bindBlob(2, stampBytes(stamp));
            write.bindInt(3, stampKey(stamp));
        }
        if ((st = stepDone(write)) != VNOERROR) return st;
    }
    // A removed row leaves no modified_key behind, so its id and stamp go into the log of removed
    // notes. A stub carries its own stamp and needs no entry.
    if (!stub && (st = logRemovedNote(connection, id, stampKey(stamp))) != VNOERROR) return st;
    if ((st = forgetNoteReaders(connection, id)) != VNOERROR) return st;
    // The note's objects (attachment data) go with it.
    if ((st = connection.prepare("DELETE FROM objects WHERE note_id = ?1", &raw)) != VNOERROR)
        return st;
    {
        Statement purge(raw);
        purge.bindInt(1, id);
        return stepDone(purge);
    }
}

// Unlike a document's save, this always writes the stamp to the header, so it counts as used even
// if no note row ever carries it.
VSTATUS takeNoteStamp(Connection &connection, TIMEDATE &stamp) {
    return takeStamp(connection, stamp);
}

VSTATUS recordNoteModified(Connection &connection, uint16_t noteClass, const TIMEDATE &stamp) {
    return touchModified(connection, noteClass, stamp);
}

}  // namespace vantra::store
