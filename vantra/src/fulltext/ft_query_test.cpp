/*
 * Checks the parser by comparing whole trees as text: render() writes a tree in a compact form,
 * parsed() gives that form or the status, and the tests list queries beside the expected string.
 * Further tests pass parsed terms to termExpression and single words to stripEnding.
 */
#include <gtest/gtest.h>

#include <string>

#include "fulltext/ft_match.h"
#include "fulltext/ft_query.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {
namespace {

// The tree as text: terms as FIELD:tok_tok[*], operators as AND(..), OR(..), NOT(..).
std::string render(const QueryNode &node) {
    if (node.kind == QueryNode::Term) {
        std::string out = node.field.empty() ? "" : node.field + ":";
        // Tokens of one term are joined with '_', which keeps a phrase apart from an AND of words;
        // a term without tokens comes out empty.
        for (std::size_t i = 0; i < node.tokens.size(); ++i) out += (i ? "_" : "") + node.tokens[i];
        return out + (node.prefix ? "*" : "");
    }
    std::string out = node.kind == QueryNode::And  ? "AND("
                      : node.kind == QueryNode::Or ? "OR("
                                                   : "NOT(";
    for (std::size_t i = 0; i < node.children.size(); ++i)
        out += (i ? "," : "") + render(*node.children[i]);
    return out + ")";
}

// A failure gives the status as text, so one comparison covers trees and errors, and the tree is
// read only after VNOERROR.
std::string parsed(const std::string &query) {
    std::unique_ptr<QueryNode> tree;
    VSTATUS st = parseQuery(query, tree);
    return st == VNOERROR ? render(*tree) : "status " + std::to_string(st);
}

// Signs outside the grammar have no meaning of their own. The last row splits at white space into
// five words, of which "';" and "--" hold no token bytes, hence the empty first and last terms.
TEST(FullTextQuery, ParsesTheGrammarWithItsPrecedences) {
    struct Case {
        const char *query;
        const char *tree;
    } cases[] = {
        {"cat", "cat"},
        {"cat dog", "AND(cat,dog)"},
        {"cat and dog AND bird", "AND(cat,dog,bird)"},
        {"cat & dog | bird", "OR(AND(cat,dog),bird)"},
        {"cat OR dog bird", "OR(cat,AND(dog,bird))"},
        {"cat NOT dog", "AND(cat,NOT(dog))"},
        {"!cat", "NOT(cat)"},
        {"not not cat", "NOT(NOT(cat))"},
        {"(cat | dog) & bird", "AND(OR(cat,dog),bird)"},
        {"\"the black cat\"", "the_black_cat"},
        {"\"black ca\"*", "black_ca*"},
        {"repor*", "repor*"},
        {"e-mail", "e_mail"},
        {"\"and\" \"or\"", "AND(and,or)"},
        {"FIELD Subject CONTAINS report", "subject:report"},
        {"field subject = \"q report\"", "subject:q_report"},
        {"[Due Date] contains (a OR b*)", "OR(due date:a,due date:b*)"},
        {"[Subject] = a b", "AND(subject:a,b)"},
        {"cat + dog", "AND(cat,,dog)"},  // "+" has no letters: a term with nothing to search
        {"^cat", "cat"},
        {"subject:cat", "subject_cat"},
        {"'; DROP TABLE notes; --", "AND(,DROP,TABLE,notes,)"},
    };
    for (const Case &c : cases) EXPECT_EQ(parsed(c.query), c.tree) << c.query;
}

// The queries cover unclosed quotes and brackets, misplaced stars, missing operands and names, a
// field inside a field, and an '=' that follows no field name.
TEST(FullTextQuery, RefusesBadSyntaxAndOversizedQueries) {
    const std::string syntax = "status " + std::to_string(VERR_FT_QUERY_SYNTAX);
    for (const char *query : {"",
                              "   ",
                              "\"",
                              "cat \"dog",

                              "cat*dog",
                              "*",
                              "**cat",
                              "()",
                              "(cat",
                              "cat)",
                              "cat AND",
                              "OR cat",
                              "NOT",
                              "cat |",
                              "[subject",
                              "subject]",
                              "[] = cat",
                              "FIELD = cat",
                              "FIELD subject cat",
                              "FIELD subject contains",
                              "FIELD a = FIELD b = c",
                              "[a] = ([b] = c)",
                              "cat = dog",
                              "\"cat\"dog"})
        EXPECT_EQ(parsed(query), syntax) << query;

    const std::string complex = "status " + std::to_string(VERR_FT_QUERY_TOO_COMPLEX);
    // A single word of 8193 letters is good syntax, so only the length can refuse it.
    EXPECT_EQ(parsed(std::string(kMaxQueryBytes + 1, 'a')), complex);
    std::string manyTerms;
    // The <= makes 65 terms, one over the limit, in 130 bytes, so the length limit plays no part.
    for (int i = 0; i <= kMaxQueryTerms; ++i) manyTerms += "w ";
    EXPECT_EQ(parsed(manyTerms), complex);
    // The brackets balance, so only the depth can refuse this; the 33rd opening one already passes
    // the limit of 32. The row of '!' below reaches the limit through parseUnary instead of
    // parseOr.
    EXPECT_EQ(
        parsed(std::string(kMaxQueryDepth + 2, '(') + "a" + std::string(kMaxQueryDepth + 2, ')')),
        complex);
    EXPECT_EQ(parsed(std::string(kMaxQueryDepth + 2, '!') + "a"), complex);
}

TEST(FullTextQuery, TermsBecomeQuotedExpressions) {
    StopWords stop = stopWordsFrom("the\nof");
    MatchOptions plain;
    MatchOptions stemming;
    stemming.stemQuery = true;
    MatchOptions withStopWords;
    withStopWords.stopWords = &stop;
    struct Case {
        const char *query;
        const MatchOptions *options;
        const char *expression;
    } cases[] = {
        {"cat", &plain, "\"cat\""},
        {"repor*", &plain, "\"repor\" *"},
        {"\"black cat\"", &plain, "\"black cat\""},
        {"\"black ca\"*", &plain, "\"black ca\" *"},
        {"running dogs", &stemming, "\"run\" *"},  // first term only: see below
        {"\"running dogs\"", &stemming, "\"run\" * + \"dog\" *"},
        {"\"the cat\"", &withStopWords, "\"cat\""},
        {"the", &withStopWords, ""},
        {"the*", &withStopWords, "\"the\" *"},  // a prefix is never a stop word
        {"-", &plain, ""},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QueryNode> tree;
        ASSERT_EQ(parseQuery(c.query, tree), VNOERROR) << c.query;
        // Two words give an AND at the root, so its first child is the term under test: for
        // running dogs that is running alone. A row must therefore start with a plain term.
        const QueryNode &term = tree->kind == QueryNode::Term ? *tree : *tree->children[0];
        EXPECT_EQ(termExpression(term, *c.options), c.expression) << c.query;
    }
    // Whatever a token holds, it stays inside one quoted string.
    EXPECT_EQ(quoted("a\"b"), "\"a\"\"b\"");
    // With stemQuery alone running becomes "run" *; with stemmedIndex set as well the word goes
    // through whole.
    MatchOptions stemmedIndex;
    stemmedIndex.stemQuery = true;
    stemmedIndex.stemmedIndex = true;
    std::unique_ptr<QueryNode> tree;
    ASSERT_EQ(parseQuery("running", tree), VNOERROR);
    EXPECT_EQ(termExpression(*tree, stemmedIndex), "\"running\"");  // the index stems it
}

// A stem need not be a word, as mak and stud show. The doubled n of running is reduced while fall
// keeps both its l's, Cats comes out in lower case, and señores is left alone in spite of its
// ending.
TEST(FullTextQuery, StripsCommonEndings) {
    struct Case {
        const char *word;
        const char *stem;
    } cases[] = {{"running", "run"}, {"dogs", "dog"},    {"studies", "stud"},
                 {"boxes", "box"},   {"walked", "walk"}, {"quickly", "quick"},
                 {"make", "mak"},    {"glass", "glass"}, {"is", "is"},
                 {"Cats", "cat"},    {"fall", "fall"},   {"señores", "señores"}};
    for (const Case &c : cases) EXPECT_EQ(stripEnding(c.word), c.stem) << c.word;
}

}  // namespace
}  // namespace vantra::fulltext
