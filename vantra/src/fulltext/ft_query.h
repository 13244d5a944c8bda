// The full-text query language, parsed into a tree before anything reaches the index.
//
//   query     := or
//   or        := and { ("OR" | "|") and }
//   and       := unary { ["AND" | "&"] unary }        (terms side by side: AND)
//   unary     := ("NOT" | "!") unary | primary
//   primary   := "(" or ")" | field | term
//   field     := ("FIELD" name | "[" name "]") ("CONTAINS" | "=") primary
//   term      := word ["*"] | '"' phrase '"' ["*"]
//
// Keywords are matched without regard to case; quoting a word ("and") searches it literally.
// Outside quotes the characters ( ) [ ] " & | ! = and white space separate words; a '*' may only
// end a word or a phrase (it makes the last word a prefix). A phrase holds no '"'. Words are
// split further into the index's tokens (letters and digits); a word such as "e-mail" is the
// phrase of its tokens.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::fulltext {

// Limits that keep one query cheap: longer or deeper queries give VERR_FT_QUERY_TOO_COMPLEX.
inline constexpr std::size_t kMaxQueryBytes = 8192;
inline constexpr int kMaxQueryDepth = 32;
inline constexpr int kMaxQueryTerms = 64;

struct QueryNode {
    enum Kind { Term, And, Or, Not };
    Kind kind = Term;
    // Term: the tokens of a word or phrase (UTF-8, as written), the last one a prefix when
    // `prefix`, restricted to the item `field` (lower case) when it is not empty.
    std::vector<std::string> tokens;
    bool prefix = false;
    std::string field;
    // And, Or: two or more children; Not: one.
    std::vector<std::unique_ptr<QueryNode>> children;
};

// Parses a query (UTF-8). VERR_FT_QUERY_SYNTAX for a query that does not follow the grammar (the
// empty query included), VERR_FT_QUERY_TOO_COMPLEX beyond the limits.
VSTATUS parseQuery(std::string_view text, std::unique_ptr<QueryNode> &tree);

// The tokens of a text as the index splits it for stop words and query words: runs of ASCII
// letters and digits and of non-ASCII bytes.
std::vector<std::string_view> splitTokens(std::string_view text);

}  // namespace vantra::fulltext
