#include "views/index/index_engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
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
#include "views/index/document_source.h"
#include "views/index/index_tables.h"
#include "views/index/stored_document.h"
#include "views/index/stored_rows.h"
#include "views/index/stored_writer.h"
#include "views/index/view_log.h"
#include "views/tree/tree_update.h"

namespace vantra::views {
namespace {

const char *const kAllNotes =
    "SELECT note_id, deleted, unid, note_class, modified, items FROM notes "
    "WHERE deleted = 0 AND (note_class & ?1) != 0 AND note_id > ?2 ORDER BY note_id LIMIT ?3";
// In stamp order, which the notes' stamp index gives: ordering by note id instead would make
// SQLite scan the whole table to find the few notes changed since the stamp.
const char *const kChangedNotes =
    "SELECT note_id, deleted, unid, note_class, modified, items FROM notes "
    "WHERE modified_key > ?1 ORDER BY modified_key, note_id";
const char *const kOneNote =
    "SELECT note_id, deleted, unid, note_class, modified, items FROM notes WHERE note_id = ?1";

// Notes a build evaluates per read transaction (its rows are then written in batches).
constexpr int64_t kNotesPerBuildBatch = 512;

// An open flag of the engine's own: build the index in memory, leaving the stored rows alone.
constexpr uint16_t kBuildInMemory = 0x8000;

struct NoteFacts {
    NOTEID id = 0;
    bool deleted = false;
    UNID unid{};
    uint16_t noteClass = 0;
    TIMEDATE modified{};
    std::span<const unsigned char> items;
};

// Runs a notes query of this unit with its integer parameters.
template <class Each>
VSTATUS forEachNote(store::Connection &connection, const char *sql,
                    std::initializer_list<int64_t> parameters, Each &&each) {
    return forEachResult(connection, sql, parameters, [&](const store::Statement &q) {
        NoteFacts note;
        note.id = static_cast<NOTEID>(q.columnInt(0));
        note.deleted = q.columnInt(1) != 0;
        note.unid = store::unidFrom(q.columnBlob(2));
        note.noteClass = static_cast<uint16_t>(q.columnInt(3));
        note.modified = store::stampFrom(q.columnBlob(4));
        if (!q.columnIsNull(5)) note.items = q.columnBlob(5);
        return each(note);
    });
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

// Evaluating notes into entries: the view's formula over a note's stored items.
class NoteEvaluator {
  public:
    NoteEvaluator(IndexState &state, const TIMEDATE &replicaId)
        : state_(state), computer_(state.design), replicaId_(replicaId) {}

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

  private:
    IndexState &state_;
    EntryComputer computer_;
    TIMEDATE replicaId_;
};

// A live note of a class the view shows.
bool wantedClass(const ViewDesign &design, const NoteFacts &note) {
    return !note.deleted && (note.noteClass & design.classMask) != 0;
}

bool isMember(const std::vector<NOTEID> &members, NOTEID id) {
    return std::binary_search(members.begin(), members.end(), id);
}

// One pass over the data database inside one read transaction: it finds what changed since the
// index's stamp and records it, for the stored rows in `out` and for the notes kept in memory
// in a new MemoryIndex.
class Sync {
  public:
    Sync(store::Connection &connection, IndexState &state, bool writable, StoredChanges &out)
        : connection_(connection), state_(state), writable_(writable), out_(out) {}

    VSTATUS run(uint16_t flags) {
        VSTATUS st;
        if ((st = store::readLastStamp(connection_, last_)) != VNOERROR) return st;
        if ((st = readReplicaId(connection_, replicaId_)) != VNOERROR) return st;
        if ((st = findStoredIndex(connection_, state_.design.unid, stored_)) != VNOERROR) return st;
        evaluator_ = std::make_unique<NoteEvaluator>(state_, replicaId_);
        out_.seen = stored_;
        out_.stampKey = last_;
        if (state_.design.kind == DesignKind::Folder) {
            if ((st = folders::loadFolderMembers(connection_, state_.design.noteId, members_)) !=
                VNOERROR)
                return st;
        }
        const bool usable =
            stored_.exists && !stored_.building() && stored_.version == state_.design.version;
        const bool builtElsewhere = stored_.building() && stored_.version == state_.design.version;
        state_.stats = IndexStats{};
        if ((flags & VCOLL_OPEN_REBUILD) != 0) return rebuild();
        if (!state_.loaded) {
            if (!usable) {
                if ((flags & VCOLL_OPEN_NO_CREATE) != 0) return VERR_VIEW_NO_INDEX;
                return rebuild();
            }
            structural_ = changed_ = true;
            useStored(writable_ ? nullptr : std::make_shared<MemoryIndex>());
            if ((flags & VCOLL_OPEN_NO_UPDATE) != 0) {
                out_.stampKey = stored_.stampKey;
                state_.stampKey = stored_.stampKey;
                state_.pass = stored_.pass;
                state_.loaded = true;
                return VNOERROR;
            }
            return catchUp(stored_.stampKey);
        }
        if (state_.memory && writable_ && usable) {
            // The stored index another writer was building is whole again: it takes the notes
            // kept in memory back, caught up from its own stamp.
            structural_ = changed_ = true;
            useStored(nullptr);
            return catchUp(stored_.stampKey);
        }
        if (state_.memory && (!writable_ || builtElsewhere)) {
            useStored(std::make_shared<MemoryIndex>(*state_.memory));
            return catchUp(state_.stampKey);
        }
        if (builtElsewhere) {
            // Another writer is building the stored index for this design: the notes that
            // change are kept in memory and the stored rows are left to that writer.
            useStored(std::make_shared<MemoryIndex>());
            return catchUp(state_.stampKey);
        }
        if (!usable) return rebuild();
        const bool movedOn = stored_.stampKey != state_.stampKey || stored_.pass != state_.pass;
        if (stored_.viewId != state_.viewId) structural_ = changed_ = true;
        useStored(nullptr);
        if (movedOn && !structural_) {
            // Another collection (of this process or another) wrote the stored rows since the
            // snapshot was read: it is corrected by the notes those writes changed, as the log
            // gives them, or read afresh when the log no longer reaches back to it.
            if ((st = takeWritesElsewhere()) != VNOERROR) return st;
        }
        st = catchUp(stored_.stampKey);
        for (auto &[id, entries] : elsewhere_)
            added_.insert(added_.end(), std::make_move_iterator(entries.begin()),
                          std::make_move_iterator(entries.end()));
        elsewhere_.clear();
        return st;
    }

    bool changed() const { return changed_; }
    // The index was built, loaded or taken over afresh: the snapshot is built whole.
    bool rebuildsSnapshot() const { return structural_; }
    // The entries the changed notes had and have now.
    std::vector<IndexEntry> &removed() { return removed_; }
    std::vector<IndexEntry> &added() { return added_; }

    // A build's next batch of entries (the notes after `after`), for the stored rows.
    static VSTATUS buildBatch(store::Connection &connection, IndexState &state, NOTEID after,
                              std::vector<IndexEntry> &out, NOTEID &last, bool &more) {
        out.clear();
        TIMEDATE replicaId{};
        VSTATUS st = readReplicaId(connection, replicaId);
        if (st != VNOERROR) return st;
        NoteEvaluator evaluator(state, replicaId);
        std::vector<IndexEntry> entries;
        int64_t taken = 0;
        auto take = [&](const NoteFacts &note) {
            last = note.id;
            ++taken;
            evaluator.evaluate(note, entries);
            out.insert(out.end(), std::make_move_iterator(entries.begin()),
                       std::make_move_iterator(entries.end()));
            return VSTATUS{VNOERROR};
        };
        if (state.design.kind == DesignKind::Folder) {
            std::vector<NOTEID> members;
            if ((st = folders::loadFolderMembers(connection, state.design.noteId, members)) !=
                VNOERROR)
                return st;
            auto next = std::upper_bound(members.begin(), members.end(), after);
            for (int64_t n = 0; next != members.end() && n < kNotesPerBuildBatch; ++next, ++n) {
                last = *next;
                st = forEachNote(connection, kOneNote, {*next}, [&](const NoteFacts &note) {
                    return wantedClass(state.design, note) ? take(note) : VSTATUS{VNOERROR};
                });
                if (st != VNOERROR) return st;
            }
            more = next != members.end();
            return VNOERROR;
        }
        st = forEachNote(connection, kAllNotes,
                         {state.design.classMask, after, kNotesPerBuildBatch}, take);
        more = taken == kNotesPerBuildBatch;
        return st;
    }

  private:
    // The pass works on the stored rows (view `stored_`), with the notes `memory` holds kept in
    // memory (none: every note is stored).
    void useStored(std::shared_ptr<MemoryIndex> memory) {
        // Notes kept in memory are never written to the stored rows.
        if (memory) out_.leave = true;
        memory_ = std::move(memory);
        state_.memory = memory_;
        state_.viewId = stored_.exists ? stored_.viewId : 0;
    }

    // The notes other writers changed in the stored rows since the snapshot's state: their
    // entries then come out of the snapshot, those stored now go in (unless this pass changes
    // the note again). Without a log that leads from the snapshot to the rows, the snapshot is
    // built afresh.
    VSTATUS takeWritesElsewhere() {
        bool whole = false;
        std::vector<NoteBefore> notes;
        VSTATUS st = notesChangedSince(connection_, stored_.viewId, state_.pass, state_.stampKey,
                                       stored_.pass, stored_.stampKey, whole, notes);
        if (st != VNOERROR) return st;
        if (!whole) {
            structural_ = changed_ = true;
            return VNOERROR;
        }
        state_.stats.elsewhere = static_cast<uint32_t>(notes.size());
        for (NoteBefore &note : notes) {
            std::vector<IndexEntry> &now = elsewhere_[note.id];
            if ((st = readNoteRows(connection_, stored_.viewId, note.id, now)) != VNOERROR)
                return st;
            if (note.entries.empty() && now.empty()) continue;
            removed_.insert(removed_.end(), std::make_move_iterator(note.entries.begin()),
                            std::make_move_iterator(note.entries.end()));
            changed_ = true;
        }
        return VNOERROR;
    }

    // The note's entries in the index go from `old` to `fresh` in this pass. For a note another
    // writer changed since the snapshot, the snapshot's entries are out already and those it
    // takes are the ones this pass leaves.
    void noteChanged(NOTEID id, const std::vector<IndexEntry> &old,
                     const std::vector<IndexEntry> &fresh) {
        changed_ = true;
        auto elsewhere = elsewhere_.find(id);
        if (elsewhere != elsewhere_.end()) {
            elsewhere->second = fresh;
            return;
        }
        removed_.insert(removed_.end(), old.begin(), old.end());
        added_.insert(added_.end(), fresh.begin(), fresh.end());
    }

    bool wanted(const NoteFacts &note) const {
        if (!wantedClass(state_.design, note)) return false;
        return state_.design.kind != DesignKind::Folder || isMember(members_, note.id);
    }

    // The note's entries become `fresh`: in memory when it keeps notes, else in the stored rows.
    void replace(NOTEID id, const std::vector<IndexEntry> &fresh) {
        if (memory_) {
            memory_->replace(id, fresh);
            return;
        }
        out_.dropped.push_back(id);
        out_.added.insert(out_.added.end(), fresh.begin(), fresh.end());
    }

    // True when the index holds exactly these entries for the note: its save changed nothing
    // the view shows.
    static bool holdsAlready(const std::vector<IndexEntry> &old,
                             const std::vector<IndexEntry> &fresh) {
        if (old.size() != fresh.size()) return false;
        for (const IndexEntry &entry : fresh) {
            const IndexEntry *was = find(old, entry.key);
            if (was == nullptr || was->noteId != entry.noteId ||
                was->noteClass != entry.noteClass || was->response != entry.response ||
                std::memcmp(&was->unid, &entry.unid, sizeof entry.unid) != 0 ||
                std::memcmp(&was->parent, &entry.parent, sizeof entry.parent) != 0 ||
                was->values.list() != entry.values.list())
                return false;
        }
        return true;
    }

    static const IndexEntry *find(const std::vector<IndexEntry> &entries, const std::string &key) {
        for (const IndexEntry &entry : entries)
            if (entry.key == key) return &entry;
        return nullptr;
    }

    // Takes the note out of the index.
    VSTATUS forget(NOTEID id) {
        VSTATUS st = storedEntriesOfNote(connection_, state_, id, old_);
        if (st != VNOERROR || old_.empty()) return st;
        replace(id, {});
        noteChanged(id, old_, {});
        return VNOERROR;
    }

    VSTATUS rebuild() {
        state_.stats.rebuilt = true;
        changed_ = structural_ = true;
        if (writable_) {
            // The writer builds the stored rows a batch at a time (Sync::buildBatch).
            out_.reset = true;
            useStored(nullptr);
            return finish();
        }
        useStored(std::make_shared<MemoryIndex>());
        memory_->whole = true;
        state_.viewId = 0;
        VSTATUS st;
        if (state_.design.kind == DesignKind::Folder) {
            for (NOTEID id : members_)
                if ((st = computeOne(id)) != VNOERROR) return st;
        } else {
            st = forEachNote(connection_, kAllNotes, {state_.design.classMask, 0, INT64_MAX},
                             [&](const NoteFacts &note) { return compute(note); });
            if (st != VNOERROR) return st;
        }
        return finish();
    }

    VSTATUS compute(const NoteFacts &note) {
        evaluator_->evaluate(note, fresh_);
        if (fresh_.empty()) return VNOERROR;
        replace(note.id, fresh_);
        if (!structural_) noteChanged(note.id, {}, fresh_);
        return VNOERROR;
    }

    VSTATUS computeOne(NOTEID id) {
        return forEachNote(connection_, kOneNote, {id}, [&](const NoteFacts &note) {
            return wanted(note) ? compute(note) : VNOERROR;
        });
    }

    // The notes the index holds entries for.
    VSTATUS indexedNotes(std::vector<NOTEID> &out) {
        out.clear();
        if (state_.viewId != 0 && !(memory_ && memory_->whole)) {
            VSTATUS st = storedNoteIds(connection_, state_.viewId, out);
            if (st != VNOERROR) return st;
            if (memory_) std::erase_if(out, [&](NOTEID id) { return memory_->decides(id); });
        }
        if (memory_)
            for (const auto &[id, keys] : memory_->notes)
                if (!keys.empty()) out.push_back(id);
        return VNOERROR;
    }

    // Re-evaluates every note saved or deleted after `since`; folders also follow their members.
    VSTATUS catchUp(int64_t since) {
        std::unordered_set<NOTEID> seen;
        VSTATUS st = forEachNote(connection_, kChangedNotes, {since}, [&](const NoteFacts &note) {
            seen.insert(note.id);
            if (!wanted(note)) return forget(note.id);
            evaluator_->evaluate(note, fresh_);
            VSTATUS s = storedEntriesOfNote(connection_, state_, note.id, old_);
            if (s != VNOERROR) return s;
            // A save that changed no column of the view leaves the index as it is.
            if (holdsAlready(old_, fresh_)) return VSTATUS{VNOERROR};
            noteChanged(note.id, old_, fresh_);
            replace(note.id, fresh_);
            return VSTATUS{VNOERROR};
        });
        if (st != VNOERROR) return st;
        // Notes removed without a stub left no row to find.
        bool logged = false;
        std::vector<NOTEID> removed;
        if ((st = store::removedNotesSince(connection_, since, logged, removed)) != VNOERROR)
            return st;
        for (NOTEID id : removed)
            if ((st = forget(id)) != VNOERROR) return st;
        if (state_.design.kind == DesignKind::Folder) {
            std::vector<NOTEID> indexed;
            if ((st = indexedNotes(indexed)) != VNOERROR) return st;
            for (NOTEID id : indexed)
                if (!isMember(members_, id) && (st = forget(id)) != VNOERROR) return st;
            std::sort(indexed.begin(), indexed.end());
            for (NOTEID id : members_) {
                if (seen.count(id) != 0 || std::binary_search(indexed.begin(), indexed.end(), id))
                    continue;
                const uint32_t before = state_.stats.evaluated;
                if ((st = computeOne(id)) != VNOERROR) return st;
                if (state_.stats.evaluated != before) changed_ = true;
            }
        }
        return finish();
    }

    VSTATUS finish() {
        state_.stampKey = last_;
        // Until this pass writes the stored rows, it shows them as the pass found them.
        state_.pass = stored_.pass;
        state_.loaded = true;
        return VNOERROR;
    }

    store::Connection &connection_;
    IndexState &state_;
    const bool writable_;
    StoredChanges &out_;
    std::unique_ptr<NoteEvaluator> evaluator_;
    std::shared_ptr<MemoryIndex> memory_;  // the notes kept in memory, as this pass changes them
    int64_t last_ = 0;
    TIMEDATE replicaId_{};
    StoredIndex stored_;
    std::vector<NOTEID> members_;
    std::vector<IndexEntry> fresh_, old_;
    bool changed_ = false;
    bool structural_ = false;  // the snapshot is to be built whole
    std::vector<IndexEntry> removed_, added_;
    // The notes other writers changed since the snapshot, with the entries the snapshot takes.
    std::unordered_map<NOTEID, std::vector<IndexEntry>> elsewhere_;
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
    // The previous snapshot may be corrected by the changes (the same reader, an index that
    // moved on from it) rather than built afresh.
    bool correctable = false;
    std::vector<IndexEntry> removed, added;  // the changed notes' entries before and after
    std::unordered_set<NOTEID> hiddenBefore;
    // The pass found the stored rows as the previous snapshot was proven to show them
    // (StoredMatch): none changed them since.
    bool matchHeld = false;
};

void forgetIndex(IndexState &state) {
    state.loaded = false;
    state.memory.reset();
    state.snapshot.reset();
    state.match = StoredMatch{};
}

VSTATUS synchronise(store::DbFile &dataFile, IndexState &state, uint16_t flags, Outcome &outcome) {
    StoredChanges changes;
    VSTATUS st = store::readTransaction(dataFile, [&](store::Connection &connection) {
        const acl::IdentityAccess before = state.reader;
        outcome.hiddenBefore = state.hidden;
        VSTATUS s =
            storedMatchHolds(connection, dataFile, state.viewId, state.match, 0, outcome.matchHeld);
        if (s == VNOERROR) s = takeReader(connection, state);
        if (s != VNOERROR) return s;
        Sync sync(connection, state, !dataFile.readOnly() && (flags & kBuildInMemory) == 0,
                  changes);
        s = sync.run(flags);
        const bool sameIdentity = sameReader(before, state.reader);
        outcome.changed = sync.changed() || !sameIdentity || outcome.hiddenBefore != state.hidden;
        outcome.correctable = sameIdentity && !sync.rebuildsSnapshot();
        outcome.removed = std::move(sync.removed());
        outcome.added = std::move(sync.added());
        return s;
    });
    if (st == VNOERROR && !dataFile.readOnly() && changes.any()) {
        st = writeStoredChanges(dataFile, state, changes,
                                [&](store::Connection &connection, NOTEID after,
                                    std::vector<IndexEntry> &out, NOTEID &last, bool &more) {
                                    return Sync::buildBatch(connection, state, after, out, last,
                                                            more);
                                });
        // Rows written elsewhere meanwhile are read afresh rather than corrected.
        if (st == VNOERROR && !state.stats.stored) outcome.correctable = false;
    }
    if (st != VNOERROR) forgetIndex(state);  // what is in memory may not match the file
    return st;
}

// The index as it is after a pass, for correcting the snapshot: a note's entries, the responses
// to a document and the values under a key, from the MemoryIndex for the notes it decides and
// else from the stored rows.
class IndexReader {
  public:
    IndexReader(store::Connection &connection, const IndexState &state)
        : connection_(connection), state_(state) {}

    bool shown(const IndexEntry &e) const {
        return state_.hidden.count(e.noteId) == 0 && mayRead(e);
    }
    bool mayRead(const IndexEntry &e) const {
        return acl::mayReadNote(state_.reader, e.noteClass, {});
    }

    VSTATUS entriesOfNote(NOTEID id, std::vector<IndexEntry> &out) {
        return storedEntriesOfNote(connection_, state_, id, out);
    }

    VSTATUS entriesOf(const UNID &unid, std::vector<IndexEntry> &out) {
        NOTEID id = 0;
        bool deleted = false;
        VSTATUS st = store::findNoteByUnid(connection_, unid, id, deleted);
        if (st == VERR_NOTE_NOT_FOUND) return VNOERROR;
        if (st != VNOERROR || (st = entriesOfNote(id, found_)) != VNOERROR) return st;
        for (IndexEntry &e : found_)
            if (shown(e)) out.push_back(std::move(e));
        return VNOERROR;
    }

    VSTATUS responsesOf(const UNID &parent, std::vector<IndexEntry> &out) {
        const MemoryIndex *memory = state_.memory.get();
        if (state_.viewId != 0 && !(memory != nullptr && memory->whole)) {
            VSTATUS st = readResponseRows(connection_, state_.viewId, parent, found_);
            if (st != VNOERROR) return st;
            for (IndexEntry &e : found_)
                if (!(memory != nullptr && memory->decides(e.noteId)) && shown(e))
                    out.push_back(std::move(e));
        }
        if (memory != nullptr) {
            for (const auto &[key, e] : memory->entries)
                if (e.response && store::unidBytes(e.parent) == store::unidBytes(parent) &&
                    shown(e))
                    out.push_back(e);
            std::sort(out.begin(), out.end(),
                      [](const IndexEntry &a, const IndexEntry &b) { return a.key < b.key; });
        }
        return VNOERROR;
    }

    // A key no longer kept leaves `out` as it is: only an entry this pass takes out too can be
    // asked for so.
    VSTATUS valueOf(std::string_view key, uint32_t slot, Value &out) {
        const NOTEID id = noteIdOfKey(key);
        if (state_.memory && state_.memory->decides(id)) {
            auto found = state_.memory->entries.find(key);
            if (found != state_.memory->entries.end() && slot < found->second.values.size())
                out = found->second.values[slot];
            return VNOERROR;
        }
        if (state_.viewId == 0) return VNOERROR;
        std::vector<std::span<const unsigned char>> values;
        const std::string_view keys[] = {key};
        VSTATUS bad = VNOERROR;
        VSTATUS st = readStoredValues(connection_, state_.viewId, keys, false,
                                      [&](std::size_t, const StoredValues &stored) {
                                          if (!splitPackedValues(stored.packed, values))
                                              bad = VERR_DB_DAMAGED;
                                          else if (slot < values.size())
                                              out.assign(values[slot].begin(), values[slot].end());
                                      });
        return st != VNOERROR ? st : bad;
    }

  private:
    store::Connection &connection_;
    const IndexState &state_;
    std::vector<IndexEntry> found_;
};

// The previous snapshot corrected by what one pass changed: the changed notes' entries as the
// reader saw them come out, those the reader sees now go in, and so do (or out go) the entries
// of notes the reader's Readers view now shows (or hides).
VSTATUS correctSnapshot(const store::DbFileRef &dataFile, IndexState &state, Outcome &outcome,
                        std::shared_ptr<const RowSet> &out) {
    return store::readTransaction(*dataFile.get(), [&](store::Connection &connection) {
        // The correction reads the stored rows as the pass left them; when another writer moved
        // them on meanwhile, `out` stays null and the snapshot is built afresh.
        if (!state.memory && state.viewId != 0) {
            StoredIndex now;
            VSTATUS s = findStoredIndex(connection, state.design.unid, now);
            if (s != VNOERROR) return s;
            if (!now.exists || now.viewId != state.viewId || now.stampKey != state.stampKey ||
                now.pass != state.pass)
                return VSTATUS{VNOERROR};
        }
        IndexReader index(connection, state);
        std::vector<IndexEntry> removed, added;
        std::unordered_set<NOTEID> changed;
        for (IndexEntry &e : outcome.removed) {
            changed.insert(e.noteId);
            if (outcome.hiddenBefore.count(e.noteId) == 0 && index.mayRead(e))
                removed.push_back(std::move(e));
        }
        const bool responseAdded = std::any_of(outcome.added.begin(), outcome.added.end(),
                                               [](const IndexEntry &e) { return e.response; });
        for (IndexEntry &e : outcome.added) {
            changed.insert(e.noteId);
            if (index.shown(e)) added.push_back(std::move(e));
        }
        std::vector<IndexEntry> entries;
        auto flip = [&](NOTEID id, std::vector<IndexEntry> &to) {
            if (changed.count(id) != 0) return VSTATUS{VNOERROR};
            VSTATUS st = index.entriesOfNote(id, entries);
            for (IndexEntry &e : entries)
                if (index.mayRead(e)) to.push_back(std::move(e));
            return st;
        };
        VSTATUS st;
        for (NOTEID id : outcome.hiddenBefore)
            if (state.hidden.count(id) == 0 && (st = flip(id, added)) != VNOERROR) return st;
        for (NOTEID id : state.hidden)
            if (outcome.hiddenBefore.count(id) == 0 && (st = flip(id, removed)) != VNOERROR)
                return st;
        tree::IndexLookup lookup;
        lookup.entriesOf = [&](const UNID &unid, std::vector<IndexEntry> &found) {
            return index.entriesOf(unid, found);
        };
        lookup.responsesOf = [&](const UNID &parent, std::vector<IndexEntry> &found) {
            return index.responsesOf(parent, found);
        };
        lookup.valueOf = [&](std::string_view key, uint32_t slot, Value &value) {
            return index.valueOf(key, slot, value);
        };
        tree::ViewTree next = state.snapshot->rows.tree();
        if ((st = tree::applyChanges(next, removed, added, lookup)) != VNOERROR) return st;
        // The corrected snapshot shows the stored rows when the previous one did, the pass found
        // them so and nothing but its own write (one, when it stored its changes) changed them
        // since; it then holds no responses while none was added. Rows are matched by note id:
        // a row a change hid from the reader may now lie between them.
        StoredMatch match;
        bool holds = false;
        if (outcome.matchHeld && !state.memory && !responseAdded) {
            st = storedMatchHolds(connection, *dataFile.get(), state.viewId, state.match,
                                  state.stats.stored ? 1 : 0, holds);
            if (st != VNOERROR) return st;
        }
        if (holds) {
            match = state.match;
            match.rowsWritten = rowsWrittenSoFar(*dataFile.get(), state.viewId);
            match.everyRowShown = false;
        }
        state.match = match;
        out = snapshotOf(std::move(next), state.design.columnValues,
                         std::make_shared<IndexDocuments>(dataFile, state.viewId, state.memory,
                                                          state.stampKey, state.reader, match));
        return VSTATUS{VNOERROR};
    });
}

// Feeds the builder the index's entries the reader may see: the stored rows (but those of notes
// the MemoryIndex decides) and the MemoryIndex's entries, merged in collation order, responses
// first.
class EntryStream {
  public:
    EntryStream(const IndexState &state, tree::TreeBuilder &builder)
        : state_(state), builder_(builder) {}

    VSTATUS run(store::Connection *connection) {
        const MemoryIndex *memory = state_.memory.get();
        const bool stored =
            connection != nullptr && state_.viewId != 0 && !(memory != nullptr && memory->whole);
        VSTATUS st;
        if (stored) {
            st = forEachStoredResponse(*connection, state_.viewId, [&](const StoredRowRef &row) {
                ++storedResponses_;
                return takeStored(row, true);
            });
            if (st != VNOERROR) return st;
        }
        if (memory != nullptr)
            for (const auto &[key, entry] : memory->entries)
                if (entry.response) take(entry, true);
        auto next = memory != nullptr
                        ? memory->entries.begin()
                        : std::map<std::string, IndexEntry, std::less<>>::const_iterator{};
        auto mainsBefore = [&](std::string_view key) {
            if (memory == nullptr) return;
            for (; next != memory->entries.end() && (key.empty() || next->first < key); ++next)
                if (!next->second.response) take(next->second, false);
        };
        if (stored) {
            st = forEachStoredRow(*connection, state_.viewId, -1, [&](const StoredRowRef &row) {
                if (row.response) return VSTATUS{VNOERROR};
                mainsBefore(row.key);
                return takeStored(row, false);
            });
            if (st != VNOERROR) return st;
        }
        mainsBefore({});
        return VNOERROR;
    }

    // The responses among the stored rows streamed, and the rows the reader may not see.
    uint64_t storedResponses() const { return storedResponses_; }
    uint64_t storedHidden() const { return storedHidden_; }

  private:
    bool readable(NOTEID id, uint16_t noteClass) const {
        return state_.hidden.count(id) == 0 && acl::mayReadNote(state_.reader, noteClass, {});
    }

    VSTATUS takeStored(const StoredRowRef &row, bool response) {
        if (state_.memory && state_.memory->decides(row.noteId)) return VNOERROR;
        if (!readable(row.noteId, row.noteClass)) {
            ++storedHidden_;
            return VNOERROR;
        }
        if (!splitPackedValues(row.packed, spans_)) return VERR_DB_DAMAGED;
        give(row, response);
        return VNOERROR;
    }

    void take(const IndexEntry &entry, bool response) {
        if (!readable(entry.noteId, entry.noteClass)) return;
        spans_ = valueSpans(entry.values);
        give(EntryFacts{entry.key, entry.noteId, entry.unid, entry.noteClass, entry.response,
                        entry.parent},
             response);
    }

    void give(const EntryFacts &facts, bool response) {
        const tree::EntryIn entry{facts, spans_};
        if (response)
            builder_.addResponse(entry);
        else
            builder_.addMain(entry);
    }

    const IndexState &state_;
    tree::TreeBuilder &builder_;
    std::vector<std::span<const unsigned char>> spans_;
    uint64_t storedResponses_ = 0;
    uint64_t storedHidden_ = 0;
};

// Builds the snapshot afresh from the index as it is kept now (the stored rows, read in one
// read transaction, and the MemoryIndex). False in `whole` when the stored rows are not a whole
// index any more (another writer began building them): the caller then builds in memory.
VSTATUS takeSnapshot(const store::DbFileRef &dataFile, IndexState &state,
                     std::shared_ptr<const RowSet> &rows, bool &whole) {
    whole = true;
    std::optional<tree::ViewTree> made;
    StoredMatch match;
    auto build = [&](store::Connection *connection) {
        tree::TreeBuilder builder(tree::TreeShape::of(state.design));
        EntryStream stream(state, builder);
        VSTATUS st = stream.run(connection);
        if (st == VNOERROR) made = builder.finish();
        // Rows without responses, read whole here, are the snapshot's document rows in view
        // order (but for the reader's hidden notes) for as long as no process changes them.
        if (st == VNOERROR && connection != nullptr && !state.memory && state.viewId != 0 &&
            stream.storedResponses() == 0) {
            st = connection->othersDataVersion(match.dataVersion);
            match.rowsWritten = rowsWrittenSoFar(*dataFile.get(), state.viewId);
            match.everyRowShown = stream.storedHidden() == 0;
            match.known = st == VNOERROR;
        }
        return st;
    };
    VSTATUS st;
    if (state.memory && state.memory->whole) {
        st = build(nullptr);
    } else {
        st = store::readTransaction(*dataFile.get(), [&](store::Connection &connection) {
            StoredIndex stored;
            VSTATUS s = findStoredIndex(connection, state.design.unid, stored);
            if (s != VNOERROR) return s;
            const bool usable =
                stored.exists && !stored.building() && stored.version == state.design.version;
            // Rows another writer is building are read with the notes kept in memory over them.
            if (!usable && !(state.memory && stored.exists)) {
                whole = false;
                return VNOERROR;
            }
            if (!state.memory) {
                // The snapshot shows the stored rows at their own stamp.
                state.viewId = stored.viewId;
                state.stampKey = stored.stampKey;
                state.pass = stored.pass;
            }
            return build(&connection);
        });
    }
    if (st != VNOERROR || !whole) return st;
    state.match = match;
    state.snapshot =
        snapshotOf(std::move(*made), state.design.columnValues,
                   std::make_shared<IndexDocuments>(dataFile, state.viewId, state.memory,
                                                    state.stampKey, state.reader, match));
    rows = state.snapshot;
    return VNOERROR;
}

// A pass and, when it changed what the reader sees, the new snapshot: the previous one
// corrected by the changes, or built afresh when there is none to correct. Stored rows that another
// writer takes over while this pass writes them leave the index to be built in memory.
VSTATUS bringUpToDate(const store::DbFileRef &dataFile, IndexState &state, uint16_t flags,
                      std::shared_ptr<const RowSet> &rows) {
    const bool hadSnapshot = state.loaded && state.snapshot != nullptr;
    Outcome outcome;
    VSTATUS st = synchronise(*dataFile.get(), state, flags, outcome);
    if (st != VNOERROR) return st;
    try {
        if (hadSnapshot && !outcome.changed) return VNOERROR;
        if (hadSnapshot && outcome.correctable) {
            std::shared_ptr<const RowSet> corrected;
            if ((st = correctSnapshot(dataFile, state, outcome, corrected)) != VNOERROR) {
                forgetIndex(state);
                return st;
            }
            if (corrected) {
                state.snapshot = std::move(corrected);
                rows = state.snapshot;
                state.stats.patched = true;
                return VNOERROR;
            }
        }
        bool whole = true;
        if ((st = takeSnapshot(dataFile, state, rows, whole)) != VNOERROR || whole) return st;
        const IndexStats written = state.stats;
        state.loaded = false;
        if ((st = synchronise(*dataFile.get(), state, VCOLL_OPEN_REBUILD | kBuildInMemory,
                              outcome)) != VNOERROR)
            return st;
        state.stats.stored = written.stored;
        return takeSnapshot(dataFile, state, rows, whole);
    } catch (...) {
        // The index moved on but the snapshot (or its sums) may be half made: the next update
        // reads the index again and builds the snapshot whole.
        forgetIndex(state);
        throw;
    }
}

}  // namespace

VSTATUS storedEntriesOfNote(store::Connection &connection, const IndexState &state, NOTEID noteId,
                            std::vector<IndexEntry> &out) {
    if (state.memory && state.memory->decides(noteId)) {
        state.memory->entriesOf(noteId, out);
        return VNOERROR;
    }
    if (state.viewId == 0) {
        out.clear();
        return VNOERROR;
    }
    return readNoteRows(connection, state.viewId, noteId, out);
}

VSTATUS openIndex(store::DbFile &viewFile, const store::DbFileRef &dataFile, NOTEID viewNoteId,
                  uint16_t flags, IndexState &state, std::shared_ptr<const RowSet> &rows) {
    state = IndexState{};
    state.viewNoteId = viewNoteId;
    VSTATUS st = readDesign(viewFile, viewNoteId, state.design);
    if (st != VNOERROR) return st;
    return bringUpToDate(dataFile, state, flags, rows);
}

VSTATUS buildIndexInMemory(store::DbFile &viewFile, const store::DbFileRef &dataFile,
                           NOTEID viewNoteId, IndexState &state,
                           std::shared_ptr<const RowSet> &rows) {
    return openIndex(viewFile, dataFile, viewNoteId, VCOLL_OPEN_REBUILD | kBuildInMemory, state,
                     rows);
}

VSTATUS updateIndex(store::DbFile &viewFile, const store::DbFileRef &dataFile, IndexState &state,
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
    return bringUpToDate(dataFile, state, flags, rows);
}

}  // namespace vantra::views
