// The FTS5 match expression of one query term. Every token is written inside double quotes
// (with any quote doubled), so no query text is ever read as FTS5 syntax; the expression reaches
// SQLite only as a bound parameter.
#pragma once

#include <string>
#include <string_view>

#include "fulltext/ft_items.h"
#include "fulltext/ft_query.h"

namespace vantra::fulltext {

struct MatchOptions {
    bool stemmedIndex = false;  // the index stems its words (porter tokenizer)
    bool stemQuery = false;     // the search asked to stem the query's words
    const StopWords *stopWords = nullptr;
};

// The expression for a term; empty when nothing is left to search (only stop words or
// punctuation), which the caller treats as a term that restricts nothing.
std::string termExpression(const QueryNode &term, const MatchOptions &options);

// A word reduced to a stem by stripping common English endings ("running" -> "run",
// "studies" -> "stud"); searched as a prefix when the index itself does not stem.
std::string stripEnding(std::string_view word);

// `text` as an FTS5 string: inside double quotes, quotes doubled.
std::string quoted(std::string_view text);

}  // namespace vantra::fulltext
