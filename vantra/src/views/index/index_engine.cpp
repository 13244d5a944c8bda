#include "views/index/index_engine.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "acl/stored_acl.h"
#include "folders/folder_members.h"
#include "store/item_table.h"
#include "store/note_rows.h"
#include "store/removed_notes.h"
#include "store/stamps.h"
#include "store/write_txn.h"
#include "vantra/vcollection.h"
#include "vantra/vstatus.h"
#include "views/index/index_tables.h"
#include "views/index/stored_document.h"
#include "views/index/stored_writer.h"

namespace vantra::views {
namespace {

const char *const kAllNotes =
    "SELECT note_id, deleted, unid, note_class, modified, items FROM notes "
    "WHERE deleted = 0 AND (note_class & ?1) != 0 ORDER BY note_id";
// In stamp order, which the notes' stamp index gives: ordering by note id instead would make
// SQLite scan the whole table to find the few notes changed since the stamp.
const char *const kChangedNotes =
    "SELECT note_id, deleted, unid, note_class, modified, items FROM notes "
    "WHERE modified_key > ?1 ORDER BY modified_key, note_id";
const char *const kOneNote =
    "SELECT note_id, deleted, unid, note_class, modified, items FROM notes WHERE note_id = ?1";

struct NoteFacts {
    NOTEID id = 0;
    bool deleted = false;
    UNID unid{};
    uint16_t noteClass = 0;
    TIMEDATE modified{};
    std::span<const unsigned char> items;
};

template <class Each>
VSTATUS forEachNote(store::Connection &connection, const char *sql, int64_t parameter,
                    Each &&each) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    store::Statement q(raw);
    q.bindInt(1, parameter);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        NoteFacts note;
        note.id = static_cast<NOTEID>(q.columnInt(0));
        note.deleted = q.columnInt(1) != 0;
        note.unid = store::unidFrom(q.columnBlob(2));
        note.noteClass = static_cast<uint16_t>(q.columnInt(3));
        note.modified = store::stampFrom(q.columnBlob(4));
        if (!q.columnIsNull(5)) note.items = q.columnBlob(5);
        if ((st = each(note)) != VNOERROR) return st;
    }
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

VSTATUS readReplicaId(store::Connection &connection, TIMEDATE &replicaId) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare("SELECT replica_id FROM header", &raw);
    if (st != VNOERROR) return st;
    store::Statement q(raw);
    const int rc = q.step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? VERR_DB_DAMAGED : store::statusOf(rc);
    replicaId = store::stampFrom(q.columnBlob(0));
    return VNOERROR;
}

// One pass over the data database inside one read transaction.
class Sync {
  public:
    Sync(store::Connection &connection, IndexState &state, StoredChanges &out)
        : connection_(connection), state_(state), out_(out), computer_(state.design) {}

    VSTATUS run(uint16_t flags) {
        VSTATUS st;
        if ((st = store::readLastStamp(connection_, last_)) != VNOERROR) return st;
        if ((st = readReplicaId(connection_, replicaId_)) != VNOERROR) return st;
        if ((st = findStoredIndex(connection_, state_.design.unid, stored_)) != VNOERROR) return st;
        out_.seen = stored_;
        out_.stampKey = last_;
        if (state_.design.kind == DesignKind::Folder) {
            if ((st = folders::loadFolderMembers(connection_, state_.design.noteId, members_)) !=
                VNOERROR)
                return st;
        }
        const bool usable =
            stored_.exists && !stored_.building() && stored_.version == state_.design.version;
        state_.stats = IndexStats{};
        if ((flags & VCOLL_OPEN_REBUILD) != 0) return rebuild();
        if (!state_.loaded) {
            if (!usable) {
                if ((flags & VCOLL_OPEN_NO_CREATE) != 0) return VERR_VIEW_NO_INDEX;
                return rebuild();
            }
            if ((st = loadStored()) != VNOERROR) return st;
            if ((flags & VCOLL_OPEN_NO_UPDATE) != 0) {
                out_.stampKey = stored_.stampKey;
                return VNOERROR;
            }
            return catchUp(stored_.stampKey);
        }
        if (stored_.building() && stored_.version == state_.design.version) {
            // Another writer is building the stored index for this design: memory catches up
            // on its own and the stored rows are left to that writer.
            out_.leave = true;
            return catchUp(state_.stampKey);
        }
        if (!usable) return rebuild();
        // The stored rows may lag behind or run ahead of those in memory when another process
        // wrote them: a folder's members are then compared afresh by writing every entry.
        mirrored_ = state_.stampKey == stored_.stampKey;
        if (!mirrored_ && state_.design.kind == DesignKind::Folder) out_.reset = true;
        return catchUp(std::min(state_.stampKey, stored_.stampKey));
    }

    bool changed() const { return changed_; }
    // Only values of rows changed (`valueChanges`): the snapshot may be patched.
    bool valuesOnly() const { return !structural_; }
    const std::vector<ValueChange> &valueChanges() const { return valueChanges_; }

  private:
    bool member(NOTEID id) const {
        return std::binary_search(members_.begin(), members_.end(), id);
    }

    bool wanted(const NoteFacts &note) const {
        if (note.deleted || (note.noteClass & state_.design.classMask) == 0) return false;
        return state_.design.kind != DesignKind::Folder || member(note.id);
    }

    // The note's entries as its items give them now (none when its items cannot be read: it is
    // left out).
    void evaluate(const NoteFacts &note, std::vector<IndexEntry> &out) {
        out.clear();
        std::vector<store::StoredItem> items;
        if (store::readItemTable(note.items, items) != VNOERROR) return;
        StoredDocument doc(note.id, note.unid, note.noteClass, note.modified, replicaId_,
                           std::move(items));
        ++state_.stats.evaluated;
        computer_.compute(doc, out);
    }

    // The stored rows follow a note's entries (a reset writes every entry at the end).
    void store(const std::vector<IndexEntry> &entries) {
        if (!out_.reset) out_.added.insert(out_.added.end(), entries.begin(), entries.end());
    }
    void drop(NOTEID id) {
        if (!out_.reset) out_.dropped.push_back(id);
    }

    // Puts entries into the index in memory (and the stored rows).
    void place(std::vector<IndexEntry> &entries) {
        store(entries);
        for (IndexEntry &entry : entries) {
            state_.keysOfNote[entry.noteId].push_back(entry.key);
            std::string key = entry.key;
            state_.entries.insert_or_assign(std::move(key), std::move(entry));
        }
    }

    VSTATUS compute(const NoteFacts &note) {
        evaluate(note, fresh_);
        place(fresh_);
        return VNOERROR;
    }

    // True when the index holds exactly these entries for the note: its save changed nothing the
    // view shows.
    bool holdsAlready(NOTEID id, const std::vector<IndexEntry> &fresh) const {
        auto kept = state_.keysOfNote.find(id);
        if ((kept == state_.keysOfNote.end() ? 0 : kept->second.size()) != fresh.size())
            return false;
        for (const IndexEntry &entry : fresh) {
            auto found = state_.entries.find(entry.key);
            if (found == state_.entries.end()) return false;
            const IndexEntry &old = found->second;
            if (old.noteId != entry.noteId || old.noteClass != entry.noteClass ||
                old.response != entry.response ||
                std::memcmp(&old.unid, &entry.unid, sizeof entry.unid) != 0 ||
                std::memcmp(&old.parent, &entry.parent, sizeof entry.parent) != 0 ||
                old.values.list() != entry.values.list())
                return false;
        }
        return true;
    }

    // True when the note's fresh entries take the very places of those the index holds (same
    // keys, same categories, no responses), so only values of its rows change.
    bool samePlaces(NOTEID id, const std::vector<IndexEntry> &fresh) const {
        auto kept = state_.keysOfNote.find(id);
        if (kept == state_.keysOfNote.end() || kept->second.size() != fresh.size()) return false;
        for (const IndexEntry &entry : fresh) {
            auto found = state_.entries.find(entry.key);
            if (found == state_.entries.end()) return false;
            const IndexEntry &old = found->second;
            if (old.noteId != entry.noteId || old.noteClass != entry.noteClass || old.response ||
                entry.response || std::memcmp(&old.unid, &entry.unid, sizeof entry.unid) != 0 ||
                old.values.size() != entry.values.size())
                return false;
            // A category row shows the value of its first document.
            for (uint32_t level = 0; level < state_.design.categoryLevels; ++level) {
                const std::size_t slot = state_.design.keys[level].valueSlot;
                if (old.values[slot] != entry.values[slot]) return false;
            }
        }
        return true;
    }

    void noteValueChanges(const std::vector<IndexEntry> &fresh) {
        for (const IndexEntry &entry : fresh)
            valueChanges_.push_back(
                ValueChange{entry.key, state_.entries.at(entry.key).values, entry.values});
    }

    // Takes the note out of the index. Stored rows are dropped when memory held the note, or
    // when the stored rows do not mirror memory and may hold it all the same.
    void forget(NOTEID id) {
        auto found = state_.keysOfNote.find(id);
        if (found != state_.keysOfNote.end()) {
            for (const std::string &key : found->second) state_.entries.erase(key);
            state_.keysOfNote.erase(found);
            changed_ = true;
            structural_ = true;
            drop(id);
        } else if (!mirrored_) {
            drop(id);
        }
    }

    VSTATUS rebuild() {
        state_.entries.clear();
        state_.keysOfNote.clear();
        state_.stats.rebuilt = true;
        changed_ = true;
        structural_ = true;
        out_.reset = true;
        VSTATUS st;
        if (state_.design.kind == DesignKind::Folder) {
            for (NOTEID id : members_)
                if ((st = computeOne(id)) != VNOERROR) return st;
        } else {
            st = forEachNote(connection_, kAllNotes, state_.design.classMask,
                             [&](const NoteFacts &note) { return compute(note); });
            if (st != VNOERROR) return st;
        }
        return finish();
    }

    VSTATUS computeOne(NOTEID id) {
        return forEachNote(connection_, kOneNote, id, [&](const NoteFacts &note) {
            return wanted(note) ? compute(note) : VNOERROR;
        });
    }

    VSTATUS loadStored() {
        state_.entries.clear();
        state_.keysOfNote.clear();
        changed_ = true;
        structural_ = true;
        auto hint = state_.entries.end();
        VSTATUS st = loadStoredEntries(connection_, stored_.viewId, [&](IndexEntry &&entry) {
            state_.keysOfNote[entry.noteId].push_back(entry.key);
            std::string key = entry.key;
            hint = state_.entries.emplace_hint(hint, std::move(key), std::move(entry));
        });
        if (st != VNOERROR) return st;
        state_.stampKey = stored_.stampKey;
        state_.loaded = true;
        return VNOERROR;
    }

    // Re-evaluates every note saved or deleted after `since`; folders also follow their members.
    VSTATUS catchUp(int64_t since) {
        std::unordered_set<NOTEID> seen;
        VSTATUS st = forEachNote(connection_, kChangedNotes, since, [&](const NoteFacts &note) {
            seen.insert(note.id);
            if (!wanted(note)) {
                forget(note.id);
                return VSTATUS{VNOERROR};
            }
            evaluate(note, fresh_);
            if (holdsAlready(note.id, fresh_)) {
                // A save that changed no column of the view leaves the index as it is; the stored
                // rows too when they mirror memory.
                if (!mirrored_) {
                    drop(note.id);
                    store(fresh_);
                }
                return VSTATUS{VNOERROR};
            }
            const bool samePlaces = this->samePlaces(note.id, fresh_);
            if (samePlaces) noteValueChanges(fresh_);
            const bool structural = structural_;
            forget(note.id);
            structural_ = structural || !samePlaces;
            changed_ = true;
            place(fresh_);
            return VSTATUS{VNOERROR};
        });
        if (st != VNOERROR) return st;
        // Notes removed without a stub left no row to find.
        bool logged = false;
        std::vector<NOTEID> removed;
        if ((st = store::removedNotesSince(connection_, since, logged, removed)) != VNOERROR)
            return st;
        for (NOTEID id : removed) forget(id);
        if (state_.design.kind == DesignKind::Folder) {
            std::vector<NOTEID> gone;
            for (const auto &[id, keys] : state_.keysOfNote)
                if (!member(id)) gone.push_back(id);
            for (NOTEID id : gone) forget(id);
            for (NOTEID id : members_) {
                if (seen.count(id) != 0 || state_.keysOfNote.count(id) != 0) continue;
                const uint32_t before = state_.stats.evaluated;
                if ((st = computeOne(id)) != VNOERROR) return st;
                if (state_.stats.evaluated != before) changed_ = structural_ = true;
            }
        }
        return finish();
    }

    VSTATUS finish() {
        state_.stampKey = last_;
        state_.loaded = true;
        return VNOERROR;
    }

    store::Connection &connection_;
    IndexState &state_;
    StoredChanges &out_;
    EntryComputer computer_;
    int64_t last_ = 0;
    TIMEDATE replicaId_{};
    StoredIndex stored_;
    std::vector<NOTEID> members_;
    std::vector<IndexEntry> fresh_;
    bool changed_ = false;
    bool structural_ = false;  // rows came, went or moved
    std::vector<ValueChange> valueChanges_;
    bool mirrored_ = true;  // the stored rows hold what memory holds
};

VSTATUS readDesign(store::DbFile &viewFile, NOTEID noteId, ViewDesign &design) {
    return store::readTransaction(viewFile, [&](store::Connection &connection) {
        return readViewDesign(connection, noteId, design);
    });
}

// Who reads the snapshot: the ID in use (No Access reads nothing) and the notes its Readers
// items hide from it.
VSTATUS takeReader(store::Connection &connection, IndexState &state) {
    VSTATUS st = acl::identityAccess(connection, state.reader);
    if (st != VNOERROR) return st;
    if (state.reader.access.level == ACL_LEVEL_NOACCESS) return VERR_ACL_NO_ACCESS;
    return acl::hiddenNotes(connection, state.reader, state.hidden);
}

bool sameReader(const acl::IdentityAccess &a, const acl::IdentityAccess &b) {
    return a.access.level == b.access.level && a.everyNote == b.everyNote && a.names == b.names;
}

// What a pass changed in the index as the collection's reader sees it.
struct Outcome {
    bool changed = false;
    bool valuesOnly = false;  // only values of rows changed, as `valueChanges` list
    std::vector<ValueChange> valueChanges;
};

VSTATUS synchronise(store::DbFile &dataFile, IndexState &state, uint16_t flags, Outcome &outcome) {
    StoredChanges changes;
    VSTATUS st = store::readTransaction(dataFile, [&](store::Connection &connection) {
        const acl::IdentityAccess before = state.reader;
        const std::unordered_set<NOTEID> hiddenBefore = state.hidden;
        VSTATUS s = takeReader(connection, state);
        if (s != VNOERROR) return s;
        Sync sync(connection, state, changes);
        s = sync.run(flags);
        const bool sameView = sameReader(before, state.reader) && hiddenBefore == state.hidden;
        outcome.changed = sync.changed() || !sameView;
        outcome.valuesOnly = sameView && sync.valuesOnly();
        outcome.valueChanges = sync.valueChanges();
        return s;
    });
    if (st == VNOERROR && !dataFile.readOnly() && changes.any()) {
        st = writeStoredChanges(dataFile, state, changes);
    }
    if (st != VNOERROR) {
        // What is in memory may not match the file.
        state.loaded = false;
        state.entries.clear();
        state.keysOfNote.clear();
        state.snapshot.reset();
    }
    return st;
}

void takeSnapshot(IndexState &state, std::shared_ptr<const RowSet> &rows) {
    std::vector<const IndexEntry *> ordered;
    ordered.reserve(state.entries.size());
    for (const auto &[key, entry] : state.entries)
        if (state.hidden.count(entry.noteId) == 0 &&
            acl::mayReadNote(state.reader, entry.noteClass, {}))
            ordered.push_back(&entry);
    Snapshot snapshot = buildSnapshot(state.design, ordered);
    state.snapshot = std::move(snapshot.rows);
    state.keyed = std::move(snapshot.keyed);
    state.totals = std::move(snapshot.totals);
    rows = state.snapshot;
}

}  // namespace

VSTATUS openIndex(store::DbFile &viewFile, store::DbFile &dataFile, NOTEID viewNoteId,
                  uint16_t flags, IndexState &state, std::shared_ptr<const RowSet> &rows) {
    state = IndexState{};
    state.viewNoteId = viewNoteId;
    VSTATUS st = readDesign(viewFile, viewNoteId, state.design);
    if (st != VNOERROR) return st;
    Outcome outcome;
    if ((st = synchronise(dataFile, state, flags, outcome)) != VNOERROR) return st;
    takeSnapshot(state, rows);
    return VNOERROR;
}

VSTATUS updateIndex(store::DbFile &viewFile, store::DbFile &dataFile, IndexState &state,
                    std::shared_ptr<const RowSet> &rows) {
    ViewDesign design;
    VSTATUS st = readDesign(viewFile, state.viewNoteId, design);
    if (st != VNOERROR) return st;
    uint16_t flags = 0;
    if (design.version != state.design.version || design.kind != state.design.kind) {
        state.design = std::move(design);
        state.loaded = false;
        flags = VCOLL_OPEN_REBUILD;
    }
    const bool wasLoaded = state.loaded && state.snapshot;
    Outcome outcome;
    if ((st = synchronise(dataFile, state, flags, outcome)) != VNOERROR) return st;
    try {
        if (!wasLoaded || (outcome.changed && !outcome.valuesOnly)) {
            takeSnapshot(state, rows);
        } else if (outcome.changed) {
            state.snapshot = patchSnapshot(state.design, *state.snapshot, state.keyed, state.totals,
                                           outcome.valueChanges);
            rows = state.snapshot;
            state.stats.patched = true;
        }
    } catch (...) {
        // The entries moved on but the snapshot (or its sums) may be half made: the next update
        // loads the index again and builds the snapshot whole.
        state.loaded = false;
        state.snapshot.reset();
        throw;
    }
    return VNOERROR;
}

}  // namespace vantra::views
