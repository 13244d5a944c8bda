/*
 * Fills DocumentData slots with the UNIDs and values of a snapshot's rows. readDocuments resets
 * the slots and hands them to the row set's source. IndexDocuments::read then takes each row from
 * the memory index if that decides the note, else from the stored rows inside one read
 * transaction: by an ordered scan while the StoredMatch holds, then from rows kept before a
 * change, then by key. Snapshots and writers meet in a process-wide registry under one mutex: the
 * constructor registers a snapshot, and a writer must call keepRowBefore before it changes a row.
 */
#include "views/index/document_source.h"

#include "acl/stored_acl.h"
#include "formula/item_value.h"
#include "store/write_txn.h"
#include "vantra/vstatus.h"
#include "views/index/index_tables.h"
#include "views/index/stored_rows.h"

namespace vantra::views {

// The layout is a 16-bit count, that many 16-bit lengths, then the values end to end. With count 2
// and lengths 4 and 3 the values start at 2 + 2 * 2 = 6, so they cover bytes 6 to 9 and 10 to 12,
// and 13 bytes are needed. Bytes after the last value are accepted. The spans point into `packed`
// and are valid only as long as it is; after a false return `values` may hold the leading ones.
bool splitPackedValues(std::span<const unsigned char> packed,
                       std::vector<std::span<const unsigned char>> &values) {
    values.clear();
    if (packed.size() < 2) return false;
    const uint16_t count = itemvalue::readU16(packed.data());
    std::size_t at = 2 + 2 * std::size_t{count};
    // The whole length table must fit before the loop reads from it.
    if (at > packed.size()) return false;
    values.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t length = itemvalue::readU16(packed.data() + 2 + 2 * i);
        if (at + length > packed.size()) return false;
        values.push_back(packed.subspan(at, length));
        at += length;
    }
    return true;
}

VSTATUS readDocuments(const RowSet &set, std::span<const int32_t> rows,
                      std::vector<DocumentData> &out) {
    std::vector<std::string_view> keys(rows.size());
    RowReader reader(set);  // the rows of a block follow each other: one step from row to row
    // A row number outside the set keeps an empty key, which IndexDocuments::read passes over, so
    // its slot stays not found.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] >= 0 && rows[i] < reader.size()) keys[i] = reader[rows[i]].key;
    return readDocuments(set, rows, keys, true, false, out);
}

VSTATUS readDocuments(const RowSet &set, std::span<const int32_t> rows,
                      std::span<const std::string_view> keys, bool unids, bool consecutive,
                      std::vector<DocumentData> &out) {
    // The slots of an earlier read are reused: their buffers keep their room.
    out.resize(rows.size());
    // A source writes only the slots of rows it finds, so without this reset a missing row would
    // show what the slot held before.
    for (DocumentData &data : out) {
        data.found = false;
        data.unid = UNID{};
        data.packed.clear();
        data.values.clear();
    }
    // A set without a source is no error: every slot just stays not found.
    if (!set.documents || rows.empty()) return VNOERROR;
    return set.documents->read(set, rows, keys, unids, consecutive, out);
}

namespace {

// The snapshots of this process reading stored rows, and the writes of this process to them, by
// file and view.
struct Readers {
    std::mutex mutex;
    std::map<std::pair<const store::DbFile *, int64_t>, std::vector<std::weak_ptr<RowsBefore>>>
        byView;
    std::map<std::pair<const store::DbFile *, int64_t>, uint64_t> writes;
};

Readers &readers() {
    static Readers instance;
    return instance;
}

// A stored row read into a document's slot.
void take(const StoredValues &values, DocumentData &data) {
    data.found = true;
    data.unid = values.unid;
    data.packed.assign(reinterpret_cast<const char *>(values.packed.data()), values.packed.size());
}

// Expired entries of the same view are dropped on each registration, so the list does not grow
// with every snapshot ever made.
void watch(const store::DbFile &file, int64_t viewId, const std::shared_ptr<RowsBefore> &rows) {
    Readers &all = readers();
    std::lock_guard lock(all.mutex);
    auto &list = all.byView[{&file, viewId}];
    std::erase_if(list, [](const std::weak_ptr<RowsBefore> &w) { return w.expired(); });
    list.push_back(rows);
}

}  // namespace

void RowsBefore::keep(std::string_view key, const RowBefore &row) {
    std::lock_guard lock(mutex_);
    if (tooMany_) return;
    // The limit is tested before the key is looked up: with 65536 rows held, the next call empties
    // the map even for a key already in it. From then on tooMany_ makes find answer false for
    // every key.
    if (rows_.size() >= kMostRows) {
        tooMany_ = true;
        rows_.clear();
        return;
    }
    if (rows_.find(key) == rows_.end()) rows_.emplace(std::string(key), row);
    // Set after the row is in the map and released here, so a reader that sees true in find goes
    // on to take the mutex and finds the row.
    any_.store(true, std::memory_order_release);
}

bool RowsBefore::find(std::string_view key, RowBefore &row) const {
    // Kept rows are only ever added, so a snapshot no writer touched looks nothing up.
    if (!any_.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mutex_);
    auto found = rows_.find(key);
    if (tooMany_ || found == rows_.end()) return false;
    row = found->second;
    return true;
}

// True only if a registered snapshot is still alive; expired entries are skipped here and left for
// watch to remove.
bool snapshotsRead(const store::DbFile &file, int64_t viewId) {
    Readers &all = readers();
    std::lock_guard lock(all.mutex);
    auto found = all.byView.find({&file, viewId});
    if (found == all.byView.end()) return false;
    for (const auto &w : found->second)
        if (!w.expired()) return true;
    return false;
}

void keepRowBefore(const store::DbFile &file, int64_t viewId, std::string_view key,
                   const RowBefore *row) {
    // The snapshots are pinned under the registry's mutex but given the row after it is released,
    // so copying rows does not hold up other users of the registry and the two mutexes are never
    // held together.
    std::vector<std::shared_ptr<RowsBefore>> live;
    {
        Readers &all = readers();
        std::lock_guard lock(all.mutex);
        auto found = all.byView.find({&file, viewId});
        if (found == all.byView.end()) return;
        for (const auto &w : found->second)
            if (auto rows = w.lock()) live.push_back(std::move(rows));
    }
    // A null `row` becomes a RowBefore with `stored` false. The snapshot's find then succeeds and
    // the slot reads as not found, although a row is stored under the key by then.
    for (const auto &rows : live) rows->keep(key, row != nullptr ? *row : RowBefore{});
}

void countRowsWritten(const store::DbFile &file, int64_t viewId) {
    Readers &all = readers();
    std::lock_guard lock(all.mutex);
    ++all.writes[{&file, viewId}];
}

// A view this process has not written counts as 0, and asking adds no entry to the map.
uint64_t rowsWrittenSoFar(const store::DbFile &file, int64_t viewId) {
    Readers &all = readers();
    std::lock_guard lock(all.mutex);
    auto found = all.writes.find({&file, viewId});
    return found != all.writes.end() ? found->second : 0;
}

IndexDocuments::IndexDocuments(store::DbFileRef file, int64_t viewId,
                               std::shared_ptr<const MemoryIndex> memory, int64_t stampKey,
                               acl::IdentityAccess reader, StoredMatch match)
    : file_(std::move(file)),
      viewId_(viewId),
      memory_(std::move(memory)),
      stampKey_(stampKey),
      reader_(std::move(reader)),
      match_(match) {
    // The ordered scan needs a snapshot made of stored rows alone. With a memory index some rows
    // come from elsewhere, so the match is dropped and each stored row is looked up by key.
    if (memory_ || !file_ || viewId_ == 0) match_ = StoredMatch{};
    // Rows changed before this registration are not kept for the snapshot. With a whole memory
    // index before_ stays null, which read tests for.
    if (file_ && viewId_ != 0 && !(memory_ && memory_->whole)) {
        before_ = std::make_shared<RowsBefore>();
        watch(*file_.get(), viewId_, before_);
    }
}

// Two counters are compared because the data version covers the other writers and rowsWrittenSoFar
// this process. With `rowsWritten` 7 and `ownWrites` 1 the match holds only at a count of 8. If
// the version cannot be read, `holds` stays false and the error is returned.
VSTATUS storedMatchHolds(store::Connection &connection, const store::DbFile &file, int64_t viewId,
                         const StoredMatch &match, uint64_t ownWrites, bool &holds) {
    holds = false;
    if (!match.known) return VNOERROR;
    int64_t version = 0;
    VSTATUS st = connection.othersDataVersion(version);
    // This process's writes run on this connection, which the read transaction holds.
    holds = st == VNOERROR && version == match.dataVersion &&
            rowsWrittenSoFar(file, viewId) == match.rowsWritten + ownWrites;
    return st;
}

// `keys` must not be empty, as the scan starts at its first key. The scan reports positions in
// `keys`, and `at` turns them into slots of `out`.
VSTATUS IndexDocuments::readInOrder(store::Connection &connection,
                                    std::span<const std::string_view> keys,
                                    std::span<const std::size_t> at, bool unids,
                                    std::vector<DocumentData> &out, std::size_t &matched) const {
    // When the reader sees every stored row, they are the keys' rows one for one.
    std::vector<NOTEID> noteIds;
    if (!match_.everyRowShown) {
        noteIds.resize(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) noteIds[k] = noteIdOfKey(keys[k]);
    }
    return readStoredValuesInOrder(
        connection, viewId_, keys.front(), keys.size(), noteIds, unids,
        [&](std::size_t k, const StoredValues &values) { take(values, out[at[k]]); }, matched);
}

VSTATUS IndexDocuments::read(const RowSet &set, std::span<const int32_t> rows,
                             std::span<const std::string_view> keys, bool unids, bool consecutive,
                             std::vector<DocumentData> &out) const {
    std::vector<std::string_view> storedKeys;
    std::vector<std::size_t> storedAt;  // the `out` slot of each stored key
    storedKeys.reserve(rows.size());
    storedAt.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view key = keys[i];
        if (key.empty()) continue;  // not a document row
        if (memory_ && memory_->decides(noteIdOfKey(key))) {
            auto found = memory_->entries.find(key);
            // The memory index has the last word on a note it decides: an entry missing there
            // leaves the row not found, and the stored row is not consulted.
            if (found == memory_->entries.end()) continue;
            out[i].found = true;
            out[i].unid = found->second.unid;
            // Packed in the layout of the stored rows, so the split at the end serves both
            // sources.
            out[i].packed = packValues(found->second.values);
        } else if (file_) {
            storedKeys.push_back(key);
            storedAt.push_back(i);
        }
    }
    if (!storedKeys.empty()) {
        // Rows this process changed since the snapshot was made are read as they were; the look
        // up is made inside the read transaction, which no writer of this process interleaves.
        VSTATUS st = store::readTransaction(*file_.get(), [&](store::Connection &connection) {
            // Rows no process changed since the snapshot was read are taken from one scan in
            // order, without their keys; what it leaves is looked up by key below.
            bool same = false;
            VSTATUS s = consecutive
                            ? storedMatchHolds(connection, *file_.get(), viewId_, match_, 0, same)
                            : VNOERROR;
            if (s != VNOERROR) return s;
            if (same) {
                std::size_t matched = 0;
                if ((s = readInOrder(connection, storedKeys, storedAt, unids, out, matched)) !=
                    VNOERROR)
                    return s;
                if (matched == storedKeys.size()) return s;
                // Both vectors lose the same leading part and stay parallel: with 5 keys and
                // `matched` 3, the keys at 3 and 4 go on to the look up.
                storedKeys.erase(storedKeys.begin(),
                                 storedKeys.begin() + static_cast<std::ptrdiff_t>(matched));
                storedAt.erase(storedAt.begin(),
                               storedAt.begin() + static_cast<std::ptrdiff_t>(matched));
            }
            std::vector<std::string_view> unchanged;
            std::vector<std::size_t> unchangedAt;
            RowBefore row;
            for (std::size_t k = 0; k < storedKeys.size(); ++k) {
                // A successful find overwrites `row` completely, so moving its bytes out below
                // does not affect the next key.
                if (before_ && before_->find(storedKeys[k], row)) {
                    DocumentData &data = out[storedAt[k]];
                    data.found = row.stored;
                    data.unid = row.unid;
                    data.packed = std::move(row.packed);
                } else {
                    unchanged.push_back(storedKeys[k]);
                    unchangedAt.push_back(storedAt[k]);
                }
            }
            // From here on position k means a key still to be looked up, both for the callback and
            // for hideWhatTheReaderLost.
            storedKeys.swap(unchanged);
            storedAt.swap(unchangedAt);
            VSTATUS read = readStoredValues(
                connection, viewId_, storedKeys, unids,
                [&](std::size_t k, const StoredValues &values) { take(values, out[storedAt[k]]); });
            return read == VNOERROR
                       ? hideWhatTheReaderLost(connection, set, rows, storedKeys, storedAt, out)
                       : read;
        });
        if (st != VNOERROR) return st;
    }
    // Splitting waits until each slot's packed bytes are final, since the spans point into them.
    // One malformed row fails the whole read.
    for (DocumentData &data : out) {
        if (!data.found) continue;
        const auto *bytes = reinterpret_cast<const unsigned char *>(data.packed.data());
        if (!splitPackedValues({bytes, data.packed.size()}, data.values)) return VERR_DB_DAMAGED;
    }
    return VNOERROR;
}

VSTATUS IndexDocuments::hideWhatTheReaderLost(store::Connection &connection, const RowSet &set,
                                              std::span<const int32_t> rows,
                                              std::span<const std::string_view> keys,
                                              std::span<const std::size_t> at,
                                              std::vector<DocumentData> &out) const {
    if (keys.empty()) return VNOERROR;
    int64_t stamp = 0;
    VSTATUS st = storedStampOf(connection, viewId_, stamp);
    // An equal stamp means the stored rows are those the snapshot is up to date with, so no note
    // needs checking.
    if (st != VNOERROR || stamp == stampKey_) return st;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        DocumentData &data = out[at[k]];
        if (!data.found) continue;
        // Three indexes meet here: with at[1] = 4 and rows[4] = 90, keys[1] was read into out[4]
        // and its class stands in set.rows[90].
        const uint16_t noteClass = set.rows[static_cast<std::size_t>(rows[at[k]])].noteClass;
        st = acl::checkNoteVisible(connection, reader_, noteIdOfKey(keys[k]), noteClass);
        // These four results hide just this row; any other failure ends the read.
        if (st == VERR_NOTE_NOT_FOUND || st == VERR_ACL_NO_ACCESS || st == VERR_ACL_NO_READ ||
            st == VERR_NOTE_DAMAGED)
            data = DocumentData{};  // shown as a row no longer stored
        else if (st != VNOERROR)
            return st;
    }
    return VNOERROR;
}

}  // namespace vantra::views
