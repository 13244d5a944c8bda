#include "store/schema.h"

#include "store/note_readers.h"
#include "store/stamps.h"
#include "vantra/vstatus.h"

namespace vantra::store {

namespace {

// header: exactly one row describing the database.
//   db_id            the database id (8-byte canonical stamp, its creation time)
//   replica_*        the replication settings; replica_id is what replicas share
//   info             the information text (title, categories, template names)
//   last_stamp_key   the newest stamp handed out by a change other than a document's save; a
//                    document's save leaves the header alone, its stamp is its row's
//                    modified_key, so the newest stamp of all is the larger of the two (see
//                    note_rows.cpp) and "modified since" tables never miss or repeat a note
//   data_/design_modified  last save or deletion of a document / of any other note; a document
//                    saved after last_stamp_key is newer than data_modified
// notes: one row per note, deletion stubs included.
//   note_id          the note id; AUTOINCREMENT so an id is never given twice
//   unid, sequence, sequence_time  the originator id (unid unique in the database)
//   modified_key     orderable form of modified (hundredths since the Julian epoch)
//   deleted          1 for a deletion stub: items NULL, identity and class kept for replication
//   items            the item table (format in note/item_blob.h): every item's flags, name and
//                    canonical value, in item order
// objects: byte objects of the database (attachment data, left-to-do tables, run data).
//   object_id        the 32-bit object id held in "$FILE" records and object descriptors
//   note_id          the note whose items refer to it (NULL: owned by the database); removed
//                    with the note
//   notes_by_class   the live notes other than plain documents, for the look-up of a class's
//                    default note: a new document writes no page of it
// note_readers: the notes only some names may read (store/note_readers.h).
const char *const kSchema = R"sql(
CREATE TABLE header(
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  db_id BLOB NOT NULL,
  db_class INTEGER NOT NULL,
  build INTEGER NOT NULL,
  info TEXT NOT NULL,
  replica_id BLOB NOT NULL,
  replica_flags INTEGER NOT NULL,
  cutoff_days INTEGER NOT NULL,
  cutoff BLOB NOT NULL,
  max_size_gb INTEGER NOT NULL,
  last_stamp_key INTEGER NOT NULL,
  data_modified BLOB NOT NULL,
  design_modified BLOB NOT NULL
) STRICT;
CREATE TABLE notes(
  note_id INTEGER PRIMARY KEY AUTOINCREMENT,
  unid BLOB NOT NULL UNIQUE,
  sequence INTEGER NOT NULL,
  sequence_time BLOB NOT NULL,
  note_class INTEGER NOT NULL,
  note_flags INTEGER NOT NULL,
  modified BLOB NOT NULL,
  modified_key INTEGER NOT NULL,
  added BLOB NOT NULL,
  deleted INTEGER NOT NULL,
  items BLOB
) STRICT;
CREATE INDEX notes_by_modified ON notes(modified_key);
CREATE INDEX notes_by_class ON notes(note_class) WHERE deleted = 0 AND note_class <> 1;
CREATE TABLE objects(
  object_id INTEGER PRIMARY KEY,
  note_id INTEGER,
  object_class INTEGER NOT NULL,
  object_type INTEGER NOT NULL,
  flags INTEGER NOT NULL,
  size INTEGER NOT NULL,
  data BLOB NOT NULL
) STRICT;
CREATE INDEX objects_by_note ON objects(note_id);
)sql";

// Layout 1 to 2: the class index leaves plain documents out. The header's meaning changed with it
// (a document's save no longer writes it), which is why a build that still writes every stamp to
// the header must not write a file of layout 2: it refuses the file.
const char *const kUpgradeTo2 =
    "DROP INDEX IF EXISTS notes_by_class;"
    "CREATE INDEX notes_by_class ON notes(note_class) WHERE deleted = 0 AND note_class <> 1;"
    "PRAGMA user_version=2";

VSTATUS layoutVersion(Connection &connection, int64_t &version) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare("PRAGMA user_version", &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    if (query.step() != SQLITE_ROW) return VERR_DB_NOT_DATABASE;
    version = query.columnInt(0);
    return VNOERROR;
}

const char *const kInsertHeader =
    "INSERT INTO header(singleton, db_id, db_class, build, info, replica_id, replica_flags, "
    "cutoff_days, cutoff, max_size_gb, last_stamp_key, data_modified, design_modified) "
    "VALUES(1, ?1, ?2, ?3, '', ?4, 0, 0, ?5, ?6, ?7, ?1, ?1)";

}  // namespace

VSTATUS createSchema(Connection &connection, const NewDatabase &init) {
    // WAL lets readers of other processes go on while one process writes; it is kept in the file.
    VSTATUS st = connection.exec("PRAGMA journal_mode=WAL");
    if (st != VNOERROR) return st;
    Transaction txn(connection, Transaction::Write);
    if (txn.begun() != VNOERROR) return txn.begun();
    if ((st = connection.exec("PRAGMA application_id=1448298033")) != VNOERROR) return st;
    if ((st = connection.exec("PRAGMA user_version=2")) != VNOERROR) return st;
    static_assert(kSchemaVersion == 2, "the pragma text above spells this number");
    if ((st = connection.exec(kSchema)) != VNOERROR) return st;
    if ((st = connection.exec(kReadersTableSchema)) != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare(kInsertHeader, &raw)) != VNOERROR) return st;
    Statement insert(raw);
    StampBytes dbId = stampBytes(init.dbId);
    StampBytes replicaId = stampBytes(init.replicaId);
    StampBytes zero{};
    insert.bindBlob(1, dbId);
    insert.bindInt(2, init.dbClass);
    insert.bindInt(3, VDB_BUILD_VERSION);
    insert.bindBlob(4, replicaId);
    insert.bindBlob(5, zero);
    insert.bindInt(6, init.maxSizeGB);
    insert.bindInt(7, stampKey(init.dbId));
    if ((st = statusOf(insert.step())) != VNOERROR) return st;
    return txn.commit();
}

VSTATUS checkSchema(Connection &connection) {
    static_assert(kApplicationId == 1448298033, "the pragma text above spells this number");
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare("PRAGMA application_id", &raw);
    if (st != VNOERROR) return st;
    {
        Statement query(raw);
        int rc = query.step();
        if (rc != SQLITE_ROW) return statusOf(rc) != VNOERROR ? statusOf(rc) : VERR_DB_NOT_DATABASE;
        if (query.columnInt(0) != kApplicationId) return VERR_DB_NOT_DATABASE;
    }
    int64_t v = 0;
    if ((st = layoutVersion(connection, v)) != VNOERROR) return st;
    if (v < 1 || v > kSchemaVersion) return VERR_DB_NOT_DATABASE;
    return VNOERROR;
}

VSTATUS upgradeSchema(Connection &connection) {
    int64_t v = 0;
    VSTATUS st = layoutVersion(connection, v);
    if (st != VNOERROR || v >= kSchemaVersion) return st;
    Transaction txn(connection, Transaction::Write);
    if ((st = txn.begun()) != VNOERROR) return st;
    // Another process may have upgraded the file between the look and the write lock.
    if ((st = layoutVersion(connection, v)) != VNOERROR || v >= kSchemaVersion) return st;
    if ((st = connection.exec(kUpgradeTo2)) != VNOERROR) return st;
    return txn.commit();
}

}  // namespace vantra::store
