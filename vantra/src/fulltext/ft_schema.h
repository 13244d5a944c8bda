// The full-text index as kept in the database file. Three tables, made by the first FTIndex and
// dropped by FTDeleteIndex; a file without ft_state has no index.
//
//   ft_state   one row: the options the index was built with, the store's stamp key the index
//              is up to date with (every note saved or deleted later has a greater key), the
//              time of the last indexing and the stop words (lower case, one per line)
//   ft_docs    one row per indexed document: its note id, how many rows it has in ft_text and
//              the stamp key of the save that was indexed
//   ft_text    SQLite FTS5 table, one row per indexed item: rowid = note id << 16 | the item's
//              place among the note's indexed items; columns field (the item name in lower
//              case, not tokenised) and body (the item's text as UTF-8). The tokenizer is
//              unicode61 (case and diacritics folded), under porter for a stemmed index.
#pragma once

#include <cstdint>
#include <string>

#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::fulltext {

// Index options. Those in kContentOptions change what the index holds or how its words match:
// an index built with other values of these is rebuilt.
inline constexpr uint32_t kCaseOption = 0x0004;         // matching keeps case (and accents)
inline constexpr uint32_t kStemOption = 0x0008;         // words are indexed by their stems
inline constexpr uint32_t kAttachmentsOption = 0x0040;  // plain-text attachments are indexed
inline constexpr uint32_t kSealedOption = 0x0080;       // sealed items, in an encrypted database
inline constexpr uint32_t kContentOptions =
    kCaseOption | kStemOption | kAttachmentsOption | kSealedOption;

struct IndexState {
    uint32_t options = 0;
    int64_t stampKey = -1;  // -1: nothing indexed yet
    TIMEDATE indexed{};
    std::string stopWords;
};

inline constexpr int kItemBits = 16;
inline constexpr int64_t firstRowOf(NOTEID id) {
    return static_cast<int64_t>(id) << kItemBits;
}
inline constexpr int64_t lastRowOf(NOTEID id) {
    return firstRowOf(id) | 0xFFFF;
}
inline constexpr NOTEID noteOfRow(int64_t rowid) {
    return static_cast<NOTEID>(rowid >> kItemBits);
}

// Reads the state; `exists` false when the file has no index.
VSTATUS readIndexState(store::Connection &connection, bool &exists, IndexState &state);

// Creates the tables for a new, empty index (inside the caller's write transaction).
VSTATUS createIndexTables(store::Connection &connection, const IndexState &state);

// Drops the tables (inside the caller's write transaction); nothing to drop is no failure.
VSTATUS dropIndexTables(store::Connection &connection);

// Records the stamp key and time of a finished indexing run.
VSTATUS writeIndexProgress(store::Connection &connection, int64_t stampKey, const TIMEDATE &at);

}  // namespace vantra::fulltext
