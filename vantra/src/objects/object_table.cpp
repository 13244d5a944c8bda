/*
 * Runs the SQL on the objects table, one prepared statement per call. Lookups fill an ObjectInfo
 * without data or an ObjectRow with it; writes report a missing object through the count of
 * changed rows. Nothing here checks access or who owns a row before changing it: callers look
 * first with findObject, then insert, claim, duplicate or delete. No transaction is opened here
 * either, so a sequence such as freshObjectId followed by insertObject holds together only inside
 * the caller's.
 */
#include "objects/object_table.h"

#include <algorithm>

#include "store/stamps.h"
#include "vantra/vstatus.h"

namespace vantra::objects {

namespace {

// Asks for length(data) in place of the data, so looking up a large object doesn't bring its bytes
// into memory.
const char *const kFind =
    "SELECT note_id, object_class, object_type, flags, size, length(data) FROM objects "
    "WHERE object_id = ?1";
const char *const kLoad =
    "SELECT note_id, object_class, object_type, flags, size, data FROM objects "
    "WHERE object_id = ?1";
const char *const kLoadOwned =
    "SELECT object_id, object_class, object_type, flags, size, data FROM objects "
    "WHERE note_id = ?1 ORDER BY object_id";
const char *const kOwnedIds = "SELECT object_id FROM objects WHERE note_id = ?1";
const char *const kInsert =
    "INSERT INTO objects(object_id, note_id, object_class, object_type, flags, size, data) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Replaces the row of that id whoever owns it. Sync::place uses it only when the id is free or
// already belongs to the same note.
const char *const kReplace =
    "INSERT OR REPLACE INTO objects(object_id, note_id, object_class, object_type, flags, size, "
    "data) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// The bytes are copied inside SQLite and never pass through an ObjectRow. Class, flags and size
// come from the source; id, owner and type are the caller's.
const char *const kDuplicate =
    "INSERT INTO objects(object_id, note_id, object_class, object_type, flags, size, data) "
    "SELECT ?2, ?3, object_class, ?4, flags, size, data FROM objects WHERE object_id = ?1";
// Doesn't look at the present owner, so a caller must know the object has none. The type is set
// too, because an unclaimed object may still carry kTypeUnreferenced.
const char *const kClaim = "UPDATE objects SET note_id = ?2, object_type = ?3 WHERE object_id = ?1";
// One parameter sets both the blob length and the size column, so the two agree afterwards. Owner,
// type and flags stay as they were.
const char *const kZeroData =
    "UPDATE objects SET data = zeroblob(?2), size = ?2 WHERE object_id = ?1";
const char *const kDelete = "DELETE FROM objects WHERE object_id = ?1";
const char *const kExists = "SELECT 1 FROM objects WHERE object_id = ?1";

// Every write below changes exactly one row, or the object was not there.
VSTATUS stepOneRow(store::Connection &connection, store::Statement &statement) {
    int rc = statement.step();
    if (rc != SQLITE_DONE) return store::statusOf(rc);
    // An UPDATE or DELETE that matches nothing still ends in SQLITE_DONE; only the change count
    // shows it. It must be read before another write on this connection replaces it.
    return sqlite3_changes(connection.handle()) == 1 ? VNOERROR : VERR_OBJECT_NOT_FOUND;
}

// Reads five columns in a row starting at `first`: with 1, class is column 1 and data column 5.
// Column 0 differs between the two load queries, so the id is left for the caller to set.
ObjectRow rowFrom(const store::Statement &query, int first) {
    ObjectRow row;
    row.objectClass = static_cast<uint16_t>(query.columnInt(first));
    row.objectType = static_cast<uint16_t>(query.columnInt(first + 1));
    row.flags = static_cast<uint16_t>(query.columnInt(first + 2));
    row.size = static_cast<uint32_t>(query.columnInt(first + 3));
    std::span<const unsigned char> data = query.columnBlob(first + 4);
    // Copied because SQLite's column memory lasts only until the next step. An empty object still
    // gets a vector, not a null pointer, which insertObject would take as a request for zeros.
    row.data = std::make_shared<const std::vector<unsigned char>>(data.begin(), data.end());
    return row;
}

}  // namespace

VSTATUS findObject(store::Connection &connection, uint32_t id, std::optional<ObjectInfo> &info) {
    info.reset();
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kFind, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    query.bindInt(1, id);
    int rc = query.step();
    // No row is not an error here: `info` stays empty, and the caller tests it as well as the
    // status.
    if (rc == SQLITE_DONE) return VNOERROR;
    if (rc != SQLITE_ROW) return store::statusOf(rc);
    ObjectInfo found;
    if (!query.columnIsNull(0)) found.owner = static_cast<NOTEID>(query.columnInt(0));
    found.objectClass = static_cast<uint16_t>(query.columnInt(1));
    found.objectType = static_cast<uint16_t>(query.columnInt(2));
    found.flags = static_cast<uint16_t>(query.columnInt(3));
    found.size = static_cast<uint32_t>(query.columnInt(4));
    // May differ from `size`: for compressed data, `size` is the length before compression.
    found.stored = static_cast<uint64_t>(query.columnInt(5));
    info = found;
    return VNOERROR;
}

VSTATUS loadObject(store::Connection &connection, uint32_t id, ObjectRow &row,
                   std::optional<NOTEID> &owner) {
    owner.reset();
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kLoad, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    query.bindInt(1, id);
    int rc = query.step();
    if (rc == SQLITE_DONE) return VERR_OBJECT_NOT_FOUND;
    if (rc != SQLITE_ROW) return store::statusOf(rc);
    if (!query.columnIsNull(0)) owner = static_cast<NOTEID>(query.columnInt(0));
    row = rowFrom(query, 1);
    row.id = id;
    return VNOERROR;
}

VSTATUS loadOwnedObjects(store::Connection &connection, NOTEID note, ObjectSet &rows) {
    rows.clear();
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kLoadOwned, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    query.bindInt(1, note);
    int rc;
    // A failure part way leaves the rows read so far in the set, so callers must go by the status.
    while ((rc = query.step()) == SQLITE_ROW) {
        ObjectRow row = rowFrom(query, 1);
        row.id = static_cast<uint32_t>(query.columnInt(0));
        rows.emplace(row.id, std::move(row));
    }
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

// The ids are gathered in full before returning, so dropUnreferenced doesn't delete rows while
// still stepping through them.
VSTATUS ownedObjectIds(store::Connection &connection, NOTEID note, std::vector<uint32_t> &ids) {
    ids.clear();
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kOwnedIds, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    query.bindInt(1, note);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW)
        ids.push_back(static_cast<uint32_t>(query.columnInt(0)));
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

VSTATUS insertObject(store::Connection &connection, const ObjectRow &row,
                     std::optional<NOTEID> owner, bool replace) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(replace ? kReplace : kInsert, &raw);
    if (st != VNOERROR) return st;
    store::Statement insert(raw);
    insert.bindInt(1, row.id);
    if (owner)
        insert.bindInt(2, *owner);
    else
        insert.bindNull(2);
    insert.bindInt(3, row.objectClass);
    insert.bindInt(4, row.objectType);
    insert.bindInt(5, row.flags);
    insert.bindInt(6, row.size);
    if (row.data)
        insert.bindBlob(7, *row.data);
    else
        sqlite3_bind_zeroblob64(raw, 7, row.size);  // a new object: zeros, never held in memory
    int rc = insert.step();
    // The low byte is SQLite's primary result code, so this also matches when extended codes are
    // reported.
    if ((rc & 0xFF) == SQLITE_TOOBIG) return VERR_OBJECT_TOO_BIG;
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

// When `from` doesn't exist the SELECT yields nothing, no row is inserted, and stepOneRow answers
// VERR_OBJECT_NOT_FOUND.
VSTATUS duplicateObject(store::Connection &connection, uint32_t from, uint32_t to, NOTEID owner,
                        uint16_t objectType) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kDuplicate, &raw);
    if (st != VNOERROR) return st;
    store::Statement copy(raw);
    copy.bindInt(1, from);
    copy.bindInt(2, to);
    copy.bindInt(3, owner);
    copy.bindInt(4, objectType);
    return stepOneRow(connection, copy);
}

VSTATUS claimObject(store::Connection &connection, uint32_t id, NOTEID owner, uint16_t objectType) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kClaim, &raw);
    if (st != VNOERROR) return st;
    store::Statement claim(raw);
    claim.bindInt(1, id);
    claim.bindInt(2, owner);
    claim.bindInt(3, objectType);
    return stepOneRow(connection, claim);
}

VSTATUS zeroObjectData(store::Connection &connection, uint32_t id, uint32_t size) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kZeroData, &raw);
    if (st != VNOERROR) return st;
    store::Statement update(raw);
    update.bindInt(1, id);
    update.bindInt(2, size);
    return stepOneRow(connection, update);
}

VSTATUS deleteObject(store::Connection &connection, uint32_t id) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kDelete, &raw);
    if (st != VNOERROR) return st;
    store::Statement remove(raw);
    remove.bindInt(1, id);
    return stepOneRow(connection, remove);
}

// Only finds an id and reserves nothing. Until a row is stored under it, the caller must keep it
// in `avoid`, as Sync::fresh does, or a later draw could return it again.
VSTATUS freshObjectId(store::Connection &connection, const std::set<uint32_t> &avoid,
                      uint32_t &id) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kExists, &raw);
    if (st != VNOERROR) return st;
    // With 2^32 ids a few draws always find a free one; the bound only stops a damaged generator.
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint32_t candidate = 0;
        store::randomBytes(&candidate, sizeof candidate);
        // Zero means "no object" in a descriptor. Ids in `avoid` may have no row yet, such as
        // those of carried objects waiting to be stored, so the query alone would not rule them
        // out.
        if (candidate == 0 || avoid.count(candidate) != 0) continue;
        store::Statement query(raw);
        query.bindInt(1, candidate);
        int rc = query.step();
        if (rc == SQLITE_DONE) {
            id = candidate;
            return VNOERROR;
        }
        if (rc != SQLITE_ROW) return store::statusOf(rc);
    }
    return VERR_DB_FULL;
}

uint32_t maxObjectBytes(store::Connection &connection) {
    // Passing -1 reads the limit without changing it. A limit of 1,000,000,000 gives 999,998,976
    // bytes; one of 1024 or less gives 0 instead of wrapping around.
    int limit = sqlite3_limit(connection.handle(), SQLITE_LIMIT_LENGTH, -1);
    // Leave room for the rest of the row.
    return limit > 1024 ? static_cast<uint32_t>(limit - 1024) : 0;
}

}  // namespace vantra::objects
