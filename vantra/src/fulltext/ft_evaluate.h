// Evaluating a parsed query against the index. Terms are matched per item row by FTS5 and then
// combined per document, so "a AND b" finds a document with a in one field and b in another:
// AND intersects, OR unites, NOT removes (alone, it takes every indexed document but those).
// A document's raw score is the sum, over the terms it matches, of its best row's bm25
// relevance (sign turned, so higher is better).
//
// The documents are found from the terms' rows alone; relevance is computed afterwards, for the
// rows of the documents that the operators and the caller kept (see ft_scoring.h).
#pragma once

#include <functional>
#include <vector>

#include "fulltext/ft_match.h"
#include "fulltext/ft_query.h"
#include "fulltext/ft_scoring.h"
#include "store/sqlite_conn.h"

namespace vantra::fulltext {

struct Evaluation {
    // The documents the caller can take (the search's restrictions); none given: all.
    std::function<bool(NOTEID)> keep;
    // False when the caller needs no relevance: every raw score is then 0.
    bool scored = true;
};

// Hits in ascending note id order. `empty` tells that the query held nothing to search for
// (only stop words or punctuation).
VSTATUS evaluateQuery(store::Connection &connection, const QueryNode &tree,
                      const MatchOptions &options, const Evaluation &evaluation,
                      std::vector<Hit> &hits, bool &empty);

}  // namespace vantra::fulltext
