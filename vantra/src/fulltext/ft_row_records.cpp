#include "fulltext/ft_row_records.h"

#include <span>

#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

// The rows are given as a JSON array, which json_each walks in order; each is looked up by id.
const char *const kRowSizes =
    "SELECT j.value, d.sz FROM json_each(?1) AS j LEFT JOIN ft_text_docsize AS d "
    "ON d.id = j.value";
const char *const kRowFields =
    "SELECT j.value, c.c0 FROM json_each(?1) AS j LEFT JOIN ft_text_content AS c "
    "ON c.id = j.value";
const char *const kRowFieldsAndBodies =
    "SELECT j.value, c.c0, c.c1 FROM json_each(?1) AS j LEFT JOIN ft_text_content AS c "
    "ON c.id = j.value";

std::string jsonList(const std::vector<int64_t> &rows) {
    std::string list = "[";
    for (int64_t row : rows) {
        if (list.size() > 1) list.push_back(',');
        list += std::to_string(row);
    }
    list.push_back(']');
    return list;
}

// The sum of a row's column sizes (SQLite varints).
bool sumOfSizes(std::span<const unsigned char> record, int &total) {
    int64_t sum = 0;
    uint64_t value = 0;
    int length = 0;
    for (unsigned char byte : record) {
        if (length == 8) {  // the ninth byte of a varint holds eight bits
            value = (value << 8) | byte;
        } else {
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) != 0) {
                ++length;
                continue;
            }
        }
        sum += static_cast<int64_t>(value);
        if (sum > INT32_MAX) return false;
        value = 0;
        length = 0;
    }
    total = static_cast<int>(sum);
    return length == 0;
}

// Runs one of the statements above over `rows`, calling `read` for each row's result (which
// must be there: an indexed row always has its records).
template <class Read>
VSTATUS readRows(store::Connection &connection, const char *sql, const std::vector<int64_t> &rows,
                 Read &&read) {
    if (rows.empty()) return VNOERROR;
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(sql, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    query.bindText(1, jsonList(rows));
    std::size_t done = 0;
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
        if (done >= rows.size() || query.columnInt(0) != rows[done] || query.columnIsNull(1) ||
            !read(query))
            return VERR_DB_DAMAGED;
        ++done;
    }
    if (rc != SQLITE_DONE) return store::statusOf(rc);
    return done == rows.size() ? VNOERROR : VERR_DB_DAMAGED;
}

}  // namespace

VSTATUS rowSizes(store::Connection &connection, const std::vector<int64_t> &rows,
                 std::vector<int> &sizes) {
    sizes.clear();
    sizes.reserve(rows.size());
    return readRows(connection, kRowSizes, rows, [&](const store::Statement &query) {
        int size = 0;
        if (!sumOfSizes(query.columnBlob(1), size)) return false;
        sizes.push_back(size);
        return true;
    });
}

VSTATUS rowTexts(store::Connection &connection, const std::vector<int64_t> &rows, bool withBody,
                 std::vector<RowText> &texts) {
    texts.clear();
    texts.reserve(rows.size());
    return readRows(connection, withBody ? kRowFieldsAndBodies : kRowFields, rows,
                    [&](const store::Statement &query) {
                        RowText text;
                        text.field = std::string(query.columnText(1));
                        if (withBody) text.body = std::string(query.columnText(2));
                        texts.push_back(std::move(text));
                        return true;
                    });
}

}  // namespace vantra::fulltext
