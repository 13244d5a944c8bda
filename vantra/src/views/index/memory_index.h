// The part of a view's index kept in memory when the stored rows cannot take it: the database
// cannot be written (it is indexed in memory only), or another writer is building the stored
// index. The notes it holds are decided by it (their entries, or none); every other note's
// entries are the stored rows. Kept whole (no stored rows play a part) when there is no stored
// index to build on. Never changed once a snapshot uses it: an update makes a new one.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "views/index/entry_compute.h"

namespace vantra::views {

struct MemoryIndex {
    bool whole = false;  // every note is decided here
    std::map<std::string, IndexEntry, std::less<>> entries;
    // Every note decided here with the keys of its entries (none for a note without entries).
    std::unordered_map<NOTEID, std::vector<std::string>> notes;

    bool decides(NOTEID id) const { return whole || notes.count(id) != 0; }
    // The note's entries as kept here, in key order.
    void entriesOf(NOTEID id, std::vector<IndexEntry> &out) const;
    // Replaces the note's entries by `entries` (none: the note has no entries).
    void replace(NOTEID id, const std::vector<IndexEntry> &entries);
};

// The note id every collation key ends with (big-endian).
NOTEID noteIdOfKey(std::string_view key);

}  // namespace vantra::views
