/*
 * Keeps two maps in step, the entries by collation key and the keys of each note, so that one
 * note's entries can be read or replaced without a scan of the rest.
 */
#include "views/index/memory_index.h"

namespace vantra::views {

void MemoryIndex::entriesOf(NOTEID id, std::vector<IndexEntry> &out) const {
    out.clear();
    auto found = notes.find(id);
    if (found == notes.end()) return;
    for (const std::string &key : found->second) out.push_back(entries.at(key));
}

void MemoryIndex::replace(NOTEID id, const std::vector<IndexEntry> &fresh) {
    // Records the note even when `fresh` is empty, so a note without entries still counts as
    // decided here.
    std::vector<std::string> &keys = notes[id];
    for (const std::string &key : keys) entries.erase(key);
    keys.clear();
    for (const IndexEntry &entry : fresh) {
        keys.push_back(entry.key);
        entries.insert_or_assign(entry.key, entry);
    }
}

NOTEID noteIdOfKey(std::string_view key) {
    if (key.size() < 4) return 0;
    NOTEID id = 0;
    // A key ending in the bytes 00 00 12 34 gives 0x1234.
    for (std::size_t i = key.size() - 4; i < key.size(); ++i)
        id = (id << 8) | static_cast<unsigned char>(key[i]);
    return id;
}

}  // namespace vantra::views
