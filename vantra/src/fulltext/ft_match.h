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
    bool caseSensitive = false;  // the index was built to match case
};

// The expression for a term; empty when nothing is left to search (only stop words or
// punctuation), which the caller treats as a term that restricts nothing.
std::string termExpression(const QueryNode &term, const MatchOptions &options);

// A word reduced to a stem by stripping common English endings ("running" -> "run",
// "studies" -> "stud"); searched as a prefix when the index itself does not stem.
std::string stripEnding(std::string_view word);

// For a case-sensitive index: whether an indexed text (UTF-8) holds the term with the case it is
// written in. The index's tokenizer folds case, so this checks what it found: the term's words
// must stand in the text as consecutive words with exactly these bytes (a prefix for the last
// word of a prefix term; with stemming, the letters of each word's stem).
bool matchesCase(std::string_view text, const QueryNode &term, const MatchOptions &options);

// `text` as an FTS5 string: inside double quotes, quotes doubled.
std::string quoted(std::string_view text);

}  // namespace vantra::fulltext
