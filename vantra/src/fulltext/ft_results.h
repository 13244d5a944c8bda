// Turning evaluated hits into what FTSearch gives back: live documents only, in the order and
// number asked for, with scores 0-100 (the best hit of the search is 100, the others in
// proportion to their relevance, at least 1; documents found only through NOT score 0).
#pragma once

#include <cstdint>
#include <vector>

#include "fulltext/ft_evaluate.h"
#include "store/sqlite_conn.h"

namespace vantra::fulltext {

struct RankedHit {
    NOTEID id = 0;
    double raw = 0;
    int64_t modifiedKey = 0;
    uint8_t score = 0;
};

struct Ranking {
    bool byDate = false;
    bool ascending = false;
    bool bestOnly = false;  // with a maximum: keep the most relevant, not the first in order
    uint16_t maximum = 0;   // 0: all
};

// Keeps the hits that are still live documents and gives each its last-saved stamp key. When
// nothing was saved or deleted in the database since the index was brought up to date
// (`indexCurrent`), every hit is live and its key is the indexed one (read only when `needKeys`);
// otherwise each hit is looked up among the notes.
VSTATUS keepLiveDocuments(store::Connection &connection, const std::vector<Hit> &hits,
                          bool indexCurrent, bool needKeys, std::vector<RankedHit> &live);

// Orders, limits and scores the hits.
void rankHits(std::vector<RankedHit> &hits, const Ranking &ranking);

// The result list block: u32 count, u32 0, the note ids, one score byte per hit (host order).
std::vector<unsigned char> resultList(const std::vector<RankedHit> &hits, bool withScores);

}  // namespace vantra::fulltext
