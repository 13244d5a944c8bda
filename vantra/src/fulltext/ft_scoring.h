// Relevance of a term in an index row: what FTS5's bm25 gives the row when the term is searched
// alone, sign turned so that higher is better. It is computed here rather than by bm25 because
// bm25 looks up the size of every row a query returns, one statement each, which costs more than
// finding the row: a search first finds its terms' rows, drops what its operators and
// restrictions drop, and then reads the sizes of the rows left together (ft_row_records.h).
//
// The inputs are bm25's own: how often the term stands in the row (given by FTS5 while the term's
// rows are read), the row's size in tokens, the number of rows and tokens of the index and how
// many rows the term matches.
#pragma once

#include <cstdint>
#include <vector>

#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::fulltext {

struct Hit {
    NOTEID id = 0;
    double raw = 0;  // relevance, 0 for a document found only through NOT
};

// The FTS5 function vantra_ft_hits(ft_text, ?run) gives how often the query stands in the
// current row; at its first row it records the index's totals into the run (a TermRun bound with
// kTermRunType).
inline constexpr const char *kTermRunType = "vantra_ft_term_run";

struct TermRun {
    bool ready = false;  // set at the first row
    int64_t indexRows = 0;
    int64_t indexTokens = 0;
};

// Adds vantra_ft_hits to the connection's FTS5, once per connection.
VSTATUS addTermHitsFunction(store::Connection &connection);

// bm25's inverse document frequency of a term that matches `matchingRows` of `indexRows` rows.
double inverseFrequency(int64_t indexRows, int64_t matchingRows);

// bm25's relevance of a term standing `hits` times in a row of `tokens` tokens, in an index whose
// rows hold `averageTokens` on average.
double relevance(double inverseFrequency, int hits, int tokens, double averageTokens);

// Sorts rows' relevances by note id and keeps each document's best.
void keepBestPerDocument(std::vector<Hit> &hits);

}  // namespace vantra::fulltext
