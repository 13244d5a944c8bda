// Evaluating a parsed query against the index. Terms are matched per item row by FTS5 and then
// combined per document, so "a AND b" finds a document with a in one field and b in another:
// AND intersects, OR unites, NOT removes (alone, it takes every indexed document but those).
// A document's raw score is the sum, over the terms it matches, of its best row's bm25
// relevance (sign turned, so higher is better).
#pragma once

#include <utility>
#include <vector>

#include "fulltext/ft_match.h"
#include "fulltext/ft_query.h"
#include "store/sqlite_conn.h"

namespace vantra::fulltext {

struct Hit {
    NOTEID id = 0;
    double raw = 0;  // relevance, 0 for a document found only through NOT
};

// Hits in ascending note id order. `empty` tells that the query held nothing to search for
// (only stop words or punctuation).
VSTATUS evaluateQuery(store::Connection &connection, const QueryNode &tree,
                      const MatchOptions &options, std::vector<Hit> &hits, bool &empty);

}  // namespace vantra::fulltext
