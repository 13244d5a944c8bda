// What the full-text index takes from a document: the text of its items, as UTF-8, with the
// index's stop words blanked out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::fulltext {

// Stop words, lower case (ASCII case folded).
using StopWords = std::unordered_set<std::string>;

// The stop words kept in the index state (one per line).
StopWords stopWordsFrom(std::string_view lines);

// True when a token (as splitTokens gives it) is a stop word.
bool isStopWord(const StopWords &stopWords, std::string_view token);

struct IndexedItem {
    std::string field;  // the item name, ASCII lower case
    std::string body;   // its text, UTF-8
};

// The indexed items of a stored item table: every text, text-list and number item, except
// items whose name begins with '$' (the platform's own bookkeeping) and sealed items, whose
// clear text must never reach the index. A text's line breaks (NUL) and a list's entries
// become separate lines. VERR_DB_DAMAGED for a malformed table.
VSTATUS indexedItems(std::span<const unsigned char> itemTable, const StopWords &stopWords,
                     std::vector<IndexedItem> &items);

}  // namespace vantra::fulltext
