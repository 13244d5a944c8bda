// What FTS5 records of index rows, read for many rows in one statement. FTS5 reads these a row at
// a time, one statement each (bm25 a row's size, a column of the table its text), which costs
// more than finding the row; a search that needs them for many rows reads them here instead.
//
//   ft_text_docsize  per row, its size in tokens: one SQLite varint per column
//   ft_text_content  per row, its columns as inserted: c0 the field, c1 the text
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::fulltext {

// The sizes in tokens of rows (ascending rowids, no repeats). VERR_DB_DAMAGED for a row without
// one.
VSTATUS rowSizes(store::Connection &connection, const std::vector<int64_t> &rows,
                 std::vector<int> &sizes);

struct RowText {
    std::string field;  // the item name, lower case
    std::string body;   // only when asked for
};

// The field names and, with `withBody`, the texts of rows (ascending rowids, no repeats).
VSTATUS rowTexts(store::Connection &connection, const std::vector<int64_t> &rows, bool withBody,
                 std::vector<RowText> &texts);

}  // namespace vantra::fulltext
