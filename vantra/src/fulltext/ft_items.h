// What the full-text index takes from a document: the text of its items, as UTF-8, with the
// index's stop words blanked out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/item_table.h"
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

// Appends the indexed items of stored items: every text, text-list and number item, except
// items whose name begins with '$' (the platform's own bookkeeping) and, unless `withSealed`,
// sealed items. A text's line breaks (NUL) and a list's entries become separate lines.
void indexedItems(std::span<const store::StoredItem> stored, bool withSealed,
                  const StopWords &stopWords, std::vector<IndexedItem> &items);

// An indexed item of UTF-8 text under a field name, its stop words blanked.
IndexedItem textItem(std::string_view field, std::string text, const StopWords &stopWords);

}  // namespace vantra::fulltext
