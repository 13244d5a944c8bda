#include "fulltext/ft_indexer.h"

#include <limits>
#include <mutex>
#include <vector>

#include "acl/stored_acl.h"
#include "dbcrypt/encrypting_vfs.h"
#include "fulltext/ft_items.h"
#include "fulltext/ft_schema.h"
#include "fulltext/ft_sources.h"
#include "identity/id_in_use.h"
#include "store/damaged_notes.h"
#include "store/note_rows.h"
#include "store/removed_notes.h"
#include "store/write_txn.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::fulltext {

namespace {

constexpr int kBatchNotes = 256;
constexpr uint32_t kReindexOption = 0x0002;

const char *const kNextNotes =
    "SELECT note_id, note_class, deleted, modified_key, items FROM notes "
    "WHERE modified_key <= ?1 AND (modified_key > ?2 OR (modified_key = ?2 AND note_id > ?3)) "
    "ORDER BY modified_key, note_id LIMIT ?4";
const char *const kDocRows = "SELECT rows FROM ft_docs WHERE note_id = ?1";
const char *const kDeleteRows = "DELETE FROM ft_text WHERE rowid BETWEEN ?1 AND ?2";
const char *const kInsertRow = "INSERT INTO ft_text(rowid, field, body) VALUES(?1, ?2, ?3)";
const char *const kPutDoc =
    "INSERT OR REPLACE INTO ft_docs(note_id, rows, modified_key) VALUES(?1, ?2, ?3)";
const char *const kDeleteDoc = "DELETE FROM ft_docs WHERE note_id = ?1";
const char *const kVanished =
    "SELECT d.note_id FROM ft_docs d WHERE NOT EXISTS "
    "(SELECT 1 FROM notes n WHERE n.note_id = d.note_id)";

// One indexing run at a time in this process; the store's transactions keep other processes
// consistent.
std::mutex runMutex;

struct NoteToIndex {
    NOTEID id = 0;
    int64_t modifiedKey = 0;
    bool document = false;
    std::vector<unsigned char> items;
};

class Indexer {
  public:
    Indexer(store::Connection &connection, const DocumentSources &sources,
            const StopWords &stopWords, IndexStatistics &statistics)
        : connection_(connection),
          sources_(sources),
          stopWords_(stopWords),
          statistics_(statistics) {}

    VSTATUS reindex(const NoteToIndex &note) {
        int64_t rows = -1;
        VSTATUS st = indexedRows(note.id, rows);
        if (st == VNOERROR && rows > 0) st = deleteRows(note.id);
        if (st != VNOERROR) return st;
        if (!note.document) {
            if (rows < 0) return VNOERROR;
            ++statistics_.deleted;
            return forget(note.id);
        }
        std::vector<IndexedItem> items;
        st = documentItems(connection_, note.items, sources_, stopWords_, items);
        if (st == VERR_DB_DAMAGED) {
            // Passed over with no rows: the rest of the database is indexed all the same.
            store::reportDamagedNote(connection_, note.id, "full-text indexing");
            return rows < 0 ? VNOERROR : forget(note.id);
        }
        if (st != VNOERROR) return st;
        // A note has room for 65536 rows; items past that are left out.
        if (items.size() > 0x10000) items.resize(0x10000);
        for (std::size_t i = 0; i < items.size(); ++i)
            if ((st = insertRow(firstRowOf(note.id) + static_cast<int64_t>(i), items[i])) !=
                VNOERROR)
                return st;
        ++(rows < 0 ? statistics_.added : statistics_.updated);
        return putDoc(note.id, static_cast<int64_t>(items.size()), note.modifiedKey);
    }

    // Drops the documents removed without a stub since the index's last run: the store's log of
    // removals names them. A file without the log is compared note by note once, and gains the
    // log, so later runs never read every indexed document.
    VSTATUS removeVanished(int64_t sinceKey) {
        std::vector<NOTEID> gone;
        bool logged = false;
        VSTATUS st = store::removedNotesSince(connection_, sinceKey, logged, gone);
        if (st == VNOERROR && !logged) st = vanishedUnlogged(gone);
        if (st != VNOERROR) return st;
        for (NOTEID id : gone) {
            int64_t rows = -1;
            if ((st = indexedRows(id, rows)) != VNOERROR) return st;
            if (rows < 0) continue;
            if ((st = deleteRows(id)) != VNOERROR || (st = forget(id)) != VNOERROR) return st;
            ++statistics_.deleted;
        }
        return logged ? VNOERROR : store::ensureRemovedNotesLog(connection_);
    }

  private:
    VSTATUS vanishedUnlogged(std::vector<NOTEID> &gone) {
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection_.prepare(kVanished, &raw);
        if (st != VNOERROR) return st;
        store::Statement query(raw);
        int rc;
        while ((rc = query.step()) == SQLITE_ROW)
            gone.push_back(static_cast<NOTEID>(query.columnInt(0)));
        return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
    }

    VSTATUS indexedRows(NOTEID id, int64_t &rows) {
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection_.prepare(kDocRows, &raw);
        if (st != VNOERROR) return st;
        store::Statement query(raw);
        query.bindInt(1, id);
        int rc = query.step();
        if (rc == SQLITE_ROW) rows = query.columnInt(0);
        return store::statusOf(rc);
    }

    VSTATUS deleteRows(NOTEID id) {
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection_.prepare(kDeleteRows, &raw);
        if (st != VNOERROR) return st;
        store::Statement del(raw);
        del.bindInt(1, firstRowOf(id));
        del.bindInt(2, lastRowOf(id));
        return store::statusOf(del.step());
    }

    VSTATUS insertRow(int64_t rowid, const IndexedItem &item) {
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection_.prepare(kInsertRow, &raw);
        if (st != VNOERROR) return st;
        store::Statement insert(raw);
        insert.bindInt(1, rowid);
        insert.bindText(2, item.field);
        insert.bindText(3, item.body);
        uint64_t bytes = uint64_t{statistics_.bytes} + item.body.size();
        statistics_.bytes =
            static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
        return store::statusOf(insert.step());
    }

    VSTATUS putDoc(NOTEID id, int64_t rows, int64_t modifiedKey) {
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection_.prepare(kPutDoc, &raw);
        if (st != VNOERROR) return st;
        store::Statement put(raw);
        put.bindInt(1, id);
        put.bindInt(2, rows);
        put.bindInt(3, modifiedKey);
        return store::statusOf(put.step());
    }

    VSTATUS forget(NOTEID id) {
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection_.prepare(kDeleteDoc, &raw);
        if (st != VNOERROR) return st;
        store::Statement del(raw);
        del.bindInt(1, id);
        return store::statusOf(del.step());
    }

    store::Connection &connection_;
    const DocumentSources &sources_;
    const StopWords &stopWords_;
    IndexStatistics &statistics_;
};

// Where the walk through the changed notes stands: the last (stamp key, note id) done.
struct Cursor {
    int64_t key = -1;
    int64_t id = std::numeric_limits<int64_t>::max();
};

VSTATUS nextBatch(store::Connection &connection, int64_t untilKey, Cursor &cursor,
                  std::vector<NoteToIndex> &notes) {
    notes.clear();
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kNextNotes, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    query.bindInt(1, untilKey);
    query.bindInt(2, cursor.key);
    query.bindInt(3, cursor.id);
    query.bindInt(4, kBatchNotes);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
        NoteToIndex note;
        note.id = static_cast<NOTEID>(query.columnInt(0));
        uint16_t noteClass = static_cast<uint16_t>(query.columnInt(1));
        note.document =
            query.columnInt(2) == 0 && (noteClass & VNOTE_CLASS_ALL) == VNOTE_CLASS_DOCUMENT;
        if (note.document) {
            auto items = query.columnBlob(4);
            note.items.assign(items.begin(), items.end());
        }
        note.modifiedKey = cursor.key = query.columnInt(3);
        cursor.id = note.id;
        notes.push_back(std::move(note));
    }
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

// Creating the index (or building it again) is a change to the database's design: Designer.
// Bringing an existing index up to date needs only access to the database: the index holds every
// document whoever runs it, and searches show each reader only what it may read.
VSTATUS checkIndexAccess(store::Connection &connection, bool create) {
    return create ? acl::checkDatabaseLevel(connection, ACL_LEVEL_DESIGNER)
                  : acl::checkAnyAccess(connection);
}

// Whether the connection's database is encrypted.
VSTATUS isEncrypted(store::Connection &connection, bool &encrypted) {
    dbcrypt::KeyInfo info;
    VSTATUS st = dbcrypt::readKeyInfo(connection.handle(), info);
    encrypted = info.encrypted;
    return st;
}

}  // namespace

VSTATUS runIndex(store::DbFile &file, uint32_t options, const std::string &stopWords,
                 IndexStatistics &statistics) {
    statistics = IndexStatistics{};
    std::lock_guard run(runMutex);
    bool exists = false;
    IndexState state;
    int64_t untilKey = 0;
    bool rebuild = false, encrypted = false;
    VSTATUS st = store::readTransaction(file, [&](store::Connection &connection) {
        VSTATUS s = readIndexState(connection, exists, state);
        if (s == VNOERROR) s = store::readLastStamp(connection, untilKey);
        rebuild = !exists || (options & kReindexOption) != 0 ||
                  ((state.options ^ options) & kContentOptions) != 0 ||
                  state.stopWords != stopWords;
        if (s == VNOERROR) s = checkIndexAccess(connection, rebuild);
        return s == VNOERROR ? isEncrypted(connection, encrypted) : s;
    });
    if (st != VNOERROR) return st;
    // Sealed items are indexed only in an encrypted database (its file keeps the index encrypted
    // too), opened with the ID in use; without an ID, or for documents it cannot open, they are
    // left out. The ID is opened without holding the database.
    DocumentSources sources;
    sources.attachments = (options & kAttachmentsOption) != 0;
    sources.sealedItems = encrypted && (options & kSealedOption) != 0;
    if (sources.sealedItems && identity::loadIdInUse(sources.id) != VNOERROR) sources.id.reset();

    if (rebuild) {
        state = IndexState{};
        state.options = options & ~kReindexOption;
        state.stopWords = stopWords;
        st = store::writeTransaction(file, true, [&](store::Connection &connection) {
            VSTATUS s = dropIndexTables(connection);
            if (s == VNOERROR) s = store::ensureRemovedNotesLog(connection);
            return s != VNOERROR ? s : createIndexTables(connection, state);
        });
        if (st != VNOERROR) return st;
    }

    StopWords words = stopWordsFrom(state.stopWords);
    Cursor cursor;
    cursor.key = state.stampKey;
    for (bool more = true; more;) {
        st = store::writeTransaction(file, false, [&](store::Connection &connection) {
            std::vector<NoteToIndex> notes;
            VSTATUS s = nextBatch(connection, untilKey, cursor, notes);
            more = notes.size() == static_cast<std::size_t>(kBatchNotes);
            Indexer indexer(connection, sources, words, statistics);
            for (std::size_t i = 0; s == VNOERROR && i < notes.size(); ++i)
                s = indexer.reindex(notes[i]);
            return s;
        });
        if (st != VNOERROR) return st;
    }
    return store::writeTransaction(file, true, [&](store::Connection &connection) {
        // A new index holds no note removed before it began (the log was made with its
        // tables), only those removed while it was being made.
        VSTATUS s = Indexer(connection, sources, words, statistics)
                        .removeVanished(rebuild ? untilKey : state.stampKey);
        TIMEDATE now{};
        OSCurrentTIMEDATE(&now);
        return s != VNOERROR ? s : writeIndexProgress(connection, untilKey, now);
    });
}

}  // namespace vantra::fulltext
