/*
 * Takes search hits through three steps: keepLiveDocuments drops those without a matching row and
 * fetches their date keys, rankHits scores, orders and cuts them, and resultList packs them into a
 * byte block. The same RankedHit vector passes from step to step.
 */
#include "fulltext/ft_results.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

const char *const kLiveDocument =
    "SELECT modified_key FROM notes WHERE note_id = ?1 AND deleted = 0 AND "
    "(note_class & 32767) = 1";
const char *const kIndexedDocument = "SELECT modified_key FROM ft_docs WHERE note_id = ?1";

// Equal relevance falls back to the lower id, so the order, and the set kept by a maximum, do not
// vary between runs.
bool moreRelevant(const RankedHit &a, const RankedHit &b) {
    return a.raw != b.raw ? a.raw > b.raw : a.id < b.id;
}

void put32(unsigned char *at, uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

VSTATUS keepLiveDocuments(store::Connection &connection, const std::vector<Hit> &hits,
                          bool indexCurrent, bool needKeys, std::vector<RankedHit> &live) {
    live.clear();
    live.reserve(hits.size());
    // No lookup is made here and the keys stay 0, so a caller that will rank by date must pass
    // needKeys; otherwise the hits would come out in id order.
    if (indexCurrent && !needKeys) {
        for (const Hit &hit : hits) live.push_back({hit.id, hit.raw, 0, 0});
        return VNOERROR;
    }
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(indexCurrent ? kIndexedDocument : kLiveDocument, &raw);
    if (st != VNOERROR) return st;
    for (const Hit &hit : hits) {
        store::Statement query(raw);
        query.bindInt(1, hit.id);
        int rc = query.step();
        if (rc == SQLITE_ROW)
            live.push_back({hit.id, hit.raw, query.columnInt(0), 0});
        else if (rc != SQLITE_DONE)
            return store::statusOf(rc);
    }
    return VNOERROR;
}

void rankHits(std::vector<RankedHit> &hits, const Ranking &ranking) {
    // Scores are relative to the best hit of the whole search, whatever the maximum keeps.
    double best = 0;
    for (const RankedHit &hit : hits) best = std::max(best, hit.raw);
    for (RankedHit &hit : hits) {
        // Hits without relevance keep score 0. With a best of 8, a raw 6 gives 75, and a raw 0.01
        // rounds to 0 and is raised to 1.
        if (hit.raw <= 0 || best <= 0) continue;
        long score = std::lround(100.0 * hit.raw / best);
        hit.score = static_cast<uint8_t>(std::clamp(score, 1L, 100L));
    }
    // With bestOnly the cut comes before the ordering: a maximum of 10 by date gives the ten most
    // relevant, sorted by date. Without it the cut at the end keeps the first ten by date.
    if (ranking.maximum != 0 && hits.size() > ranking.maximum && ranking.bestOnly) {
        std::nth_element(hits.begin(), hits.begin() + ranking.maximum, hits.end(), moreRelevant);
        hits.resize(ranking.maximum);
    }
    if (ranking.byDate) {
        std::sort(hits.begin(), hits.end(), [&](const RankedHit &a, const RankedHit &b) {
            if (a.modifiedKey != b.modifiedKey)
                return ranking.ascending ? a.modifiedKey < b.modifiedKey
                                         : a.modifiedKey > b.modifiedKey;
            return a.id < b.id;
        });
    } else {
        std::sort(hits.begin(), hits.end(), [&](const RankedHit &a, const RankedHit &b) {
            return ranking.ascending ? moreRelevant(b, a) : moreRelevant(a, b);
        });
    }
    if (ranking.maximum != 0 && hits.size() > ranking.maximum) hits.resize(ranking.maximum);
}

std::vector<unsigned char> resultList(const std::vector<RankedHit> &hits, bool withScores) {
    // Three hits take 23 bytes: ids from offset 8, scores from offset 20. The zero fill supplies
    // the second header word.
    std::vector<unsigned char> block(8 + 5 * hits.size(), 0);
    put32(block.data(), static_cast<uint32_t>(hits.size()));
    for (std::size_t i = 0; i < hits.size(); ++i) {
        put32(block.data() + 8 + 4 * i, hits[i].id);
        block[8 + 4 * hits.size() + i] = withScores ? hits[i].score : 0;
    }
    return block;
}

}  // namespace vantra::fulltext
