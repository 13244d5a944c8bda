/*
 * Gives FTS5 a hit-count function and does bm25's arithmetic outside of it. addTermHitsFunction
 * must have run on a connection before a query there can use vantra_ft_hits; while such a query
 * runs, termHits returns a row's count and fills the bound TermRun at the first row. The totals in
 * the run are the input of inverseFrequency, whose result is a factor in relevance, and
 * keepBestPerDocument reduces row scores to one per note.
 */
#include "fulltext/ft_scoring.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

const char *const kFts5Api = "SELECT fts5(?1)";
// Column -1 asks for the tokens of the whole table. `ready` is set last, so a failed read leaves
// the run unready.
int readTotals(const Fts5ExtensionApi *api, Fts5Context *fts, TermRun &run) {
    sqlite3_int64 rows = 0, tokens = 0;
    int rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (rc != SQLITE_OK) return rc;
    run.indexRows = rows;
    run.indexTokens = tokens;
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

}  // namespace

VSTATUS addTermHitsFunction(store::Connection &connection) {
    if (connection.fullTextScoring()) return VNOERROR;
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kFts5Api, &raw);
    if (st != VNOERROR) return st;
    fts5_api *api = nullptr;
    {
        store::Statement query(raw);
        // FTS5 hands out its API by writing through this pointer when the SELECT is stepped, so
        // `api` is read only after that.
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
    // With 10 rows of which 6 match, the logarithm is ln(4.5 / 6.5), below zero, and 1e-6 is
    // returned instead.
    double idf = std::log((indexRows - matchingRows + 0.5) / (matchingRows + 0.5));
    return idf <= 0.0 ? 1e-6 : idf;  // kept positive, as bm25 keeps it
}

double relevance(double inverseFrequency, int hits, int tokens, double averageTokens) {
    const double k1 = 1.2;
    const double b = 0.75;
    const double f = static_cast<double>(hits);
    const double D = static_cast<double>(tokens);
    // One hit in a row of average length gives 2.2 / 2.2, the bare idf; two hits give 4.4 / 3.2,
    // or 1.375 times it.
    return inverseFrequency * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * D / averageTokens)));
}

void keepBestPerDocument(std::vector<Hit> &hits) {
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit &a, const Hit &b) { return a.id < b.id; });
    std::size_t kept = 0;
    // Compacts in place, as `kept` never passes the row being read: (5, 0.4), (7, 1.2), (7, 2.0)
    // becomes (5, 0.4), (7, 2.0).
    for (const Hit &hit : hits) {
        if (kept > 0 && hits[kept - 1].id == hit.id)
            hits[kept - 1].raw = std::max(hits[kept - 1].raw, hit.raw);
        else
            hits[kept++] = hit;
    }
    hits.resize(kept);
}

}  // namespace vantra::fulltext
