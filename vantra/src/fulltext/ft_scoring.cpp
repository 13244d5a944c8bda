#include "fulltext/ft_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

const char *const kFts5Api = "SELECT fts5(?1)";
// FTS5 keeps each row's size in tokens in its table ft_text_docsize: one SQLite varint per
// column. The rows are given as a JSON array, so that one statement reads them all.
const char *const kRowSizes =
    "SELECT j.value, d.sz FROM json_each(?1) AS j LEFT JOIN ft_text_docsize AS d "
    "ON d.id = j.value";

int countRow(const Fts5ExtensionApi *, Fts5Context *, void *count) {
    ++*static_cast<sqlite3_int64 *>(count);
    return SQLITE_OK;
}

int readTotals(const Fts5ExtensionApi *api, Fts5Context *fts, TermRun &run) {
    sqlite3_int64 rows = 0, tokens = 0, matching = 0;
    int rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (rc == SQLITE_OK && run.countMatches) rc = api->xQueryPhrase(fts, 0, &matching, countRow);
    if (rc != SQLITE_OK) return rc;
    run.indexRows = rows;
    run.indexTokens = tokens;
    if (run.countMatches) run.matchingRows = matching;
    run.ready = true;
    return SQLITE_OK;
}

// vantra_ft_hits(ft_text, run): see ft_scoring.h.
void termHits(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *context,
              int argumentCount, sqlite3_value **arguments) {
    auto *run = argumentCount == 1
                    ? static_cast<TermRun *>(sqlite3_value_pointer(arguments[0], kTermRunType))
                    : nullptr;
    if (run == nullptr) {
        sqlite3_result_error(context, "vantra_ft_hits needs a term run", -1);
        return;
    }
    int rc = run->ready ? SQLITE_OK : readTotals(api, fts, *run);
    int hits = 0;
    if (rc == SQLITE_OK) rc = api->xInstCount(fts, &hits);
    if (rc != SQLITE_OK)
        sqlite3_result_error_code(context, rc);
    else
        sqlite3_result_int(context, hits);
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

}  // namespace

VSTATUS addTermHitsFunction(store::Connection &connection) {
    if (connection.fullTextScoring()) return VNOERROR;
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kFts5Api, &raw);
    if (st != VNOERROR) return st;
    fts5_api *api = nullptr;
    {
        store::Statement query(raw);
        sqlite3_bind_pointer(raw, 1, &api, "fts5_api_ptr", nullptr);
        const int rc = query.step();
        if (rc != SQLITE_ROW) return store::statusOf(rc);
    }
    if (api == nullptr || api->iVersion < 2) return VERR_DB_DAMAGED;
    const int rc = api->xCreateFunction(api, "vantra_ft_hits", nullptr, termHits, nullptr);
    if (rc != SQLITE_OK) return store::statusOf(rc);
    connection.fullTextScoring() = true;
    return VNOERROR;
}

// Both follow FTS5's bm25 step by step, so that a document scores as it would there.
double inverseFrequency(int64_t indexRows, int64_t matchingRows) {
    double idf = std::log((indexRows - matchingRows + 0.5) / (matchingRows + 0.5));
    return idf <= 0.0 ? 1e-6 : idf;  // kept positive, as bm25 keeps it
}

double relevance(double inverseFrequency, int hits, int tokens, double averageTokens) {
    const double k1 = 1.2;
    const double b = 0.75;
    const double f = static_cast<double>(hits);
    const double D = static_cast<double>(tokens);
    return inverseFrequency * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * D / averageTokens)));
}

VSTATUS rowSizes(store::Connection &connection, const std::vector<int64_t> &rows,
                 std::vector<int> &sizes) {
    sizes.clear();
    if (rows.empty()) return VNOERROR;
    std::string list = "[";
    for (int64_t row : rows) {
        if (list.size() > 1) list.push_back(',');
        list += std::to_string(row);
    }
    list.push_back(']');
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kRowSizes, &raw);
    if (st != VNOERROR) return st;
    store::Statement query(raw);
    query.bindText(1, list);
    sizes.reserve(rows.size());
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
        int size = 0;
        if (sizes.size() >= rows.size() || query.columnInt(0) != rows[sizes.size()] ||
            query.columnIsNull(1) || !sumOfSizes(query.columnBlob(1), size))
            return VERR_DB_DAMAGED;  // an indexed row without its size
        sizes.push_back(size);
    }
    if (rc != SQLITE_DONE) return store::statusOf(rc);
    return sizes.size() == rows.size() ? VNOERROR : VERR_DB_DAMAGED;
}

void keepBestPerDocument(std::vector<Hit> &hits) {
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit &a, const Hit &b) { return a.id < b.id; });
    std::size_t kept = 0;
    for (const Hit &hit : hits) {
        if (kept > 0 && hits[kept - 1].id == hit.id)
            hits[kept - 1].raw = std::max(hits[kept - 1].raw, hit.raw);
        else
            hits[kept++] = hit;
    }
    hits.resize(kept);
}

}  // namespace vantra::fulltext
