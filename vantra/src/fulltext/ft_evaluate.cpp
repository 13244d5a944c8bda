#include "fulltext/ft_evaluate.h"

#include <algorithm>
#include <optional>

#include "fulltext/ft_schema.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

const char *const kTerm = "SELECT rowid, bm25(ft_text) FROM ft_text WHERE ft_text MATCH ?1";
const char *const kFieldTerm =
    "SELECT rowid, bm25(ft_text) FROM ft_text WHERE ft_text MATCH ?1 AND field = ?2";
// A case-sensitive index checks the text of every row the folded match found.
const char *const kTermText =
    "SELECT rowid, bm25(ft_text), body FROM ft_text WHERE ft_text MATCH ?1";
const char *const kFieldTermText =
    "SELECT rowid, bm25(ft_text), body FROM ft_text WHERE ft_text MATCH ?1 AND field = ?2";
const char *const kEveryDocument = "SELECT note_id FROM ft_docs ORDER BY note_id";

using Hits = std::vector<Hit>;

Hits intersect(const Hits &a, const Hits &b) {
    Hits out;
    auto i = a.begin(), j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (i->id < j->id)
            ++i;
        else if (j->id < i->id)
            ++j;
        else
            out.push_back({i->id, (i++)->raw + (j++)->raw});
    }
    return out;
}

Hits unite(const Hits &a, const Hits &b) {
    Hits out;
    auto i = a.begin(), j = b.begin();
    while (i != a.end() || j != b.end()) {
        if (j == b.end() || (i != a.end() && i->id < j->id))
            out.push_back(*i++);
        else if (i == a.end() || j->id < i->id)
            out.push_back(*j++);
        else
            out.push_back({i->id, (i++)->raw + (j++)->raw});
    }
    return out;
}

Hits subtract(const Hits &a, const Hits &b) {
    Hits out;
    auto j = b.begin();
    for (const Hit &hit : a) {
        while (j != b.end() && j->id < hit.id) ++j;
        if (j == b.end() || j->id != hit.id) out.push_back(hit);
    }
    return out;
}

class Evaluator {
  public:
    Evaluator(store::Connection &connection, const MatchOptions &options)
        : connection_(connection), options_(options) {}

    // `hits` is nothing for a part of the query with nothing to search for.
    VSTATUS evaluate(const QueryNode &node, std::optional<Hits> &hits) {
        switch (node.kind) {
            case QueryNode::Term:
                return term(node, hits);
            case QueryNode::Not: {
                std::optional<Hits> inner;
                VSTATUS st = evaluate(*node.children[0], inner);
                if (st != VNOERROR || !inner) return st;
                if ((st = everyDocument()) != VNOERROR) return st;
                hits = subtract(*universe_, *inner);
                return VNOERROR;
            }
            case QueryNode::And:
                return conjunction(node, hits);
            case QueryNode::Or: {
                for (const auto &child : node.children) {
                    std::optional<Hits> part;
                    VSTATUS st = evaluate(*child, part);
                    if (st != VNOERROR) return st;
                    if (part) hits = hits ? unite(*hits, *part) : std::move(*part);
                }
                return VNOERROR;
            }
        }
        return VERR_FT_QUERY_SYNTAX;
    }

  private:
    // NOT operands of an AND remove from the other operands instead of taking the complement.
    VSTATUS conjunction(const QueryNode &node, std::optional<Hits> &hits) {
        std::vector<Hits> removed;
        for (const auto &child : node.children) {
            bool negated = child->kind == QueryNode::Not;
            std::optional<Hits> part;
            VSTATUS st = evaluate(negated ? *child->children[0] : *child, part);
            if (st != VNOERROR) return st;
            if (!part) continue;
            if (negated)
                removed.push_back(std::move(*part));
            else
                hits = hits ? intersect(*hits, *part) : std::move(*part);
        }
        if (!hits && !removed.empty()) {
            VSTATUS st = everyDocument();
            if (st != VNOERROR) return st;
            hits = *universe_;
        }
        for (const Hits &part : removed) hits = subtract(*hits, part);
        return VNOERROR;
    }

    VSTATUS term(const QueryNode &node, std::optional<Hits> &hits) {
        std::string expression = termExpression(node, options_);
        if (expression.empty()) return VNOERROR;
        bool restricted = !node.field.empty();
        const bool checkCase = options_.caseSensitive;
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection_.prepare(checkCase ? (restricted ? kFieldTermText : kTermText)
                                                   : (restricted ? kFieldTerm : kTerm),
                                         &raw);
        if (st != VNOERROR) return st;
        store::Statement query(raw);
        query.bindText(1, expression);
        if (restricted) query.bindText(2, node.field);
        std::vector<Hit> rows;
        int rc;
        while ((rc = query.step()) == SQLITE_ROW)
            if (!checkCase || matchesCase(query.columnText(2), node, options_))
                rows.push_back({noteOfRow(query.columnInt(0)), -sqlite3_column_double(raw, 1)});
        if (rc != SQLITE_DONE) return store::statusOf(rc);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Hit &a, const Hit &b) { return a.id < b.id; });
        Hits merged;
        for (const Hit &row : rows) {
            if (!merged.empty() && merged.back().id == row.id)
                merged.back().raw = std::max(merged.back().raw, row.raw);
            else
                merged.push_back(row);
        }
        hits = std::move(merged);
        return VNOERROR;
    }

    VSTATUS everyDocument() {
        if (universe_) return VNOERROR;
        sqlite3_stmt *raw = nullptr;
        VSTATUS st = connection_.prepare(kEveryDocument, &raw);
        if (st != VNOERROR) return st;
        store::Statement query(raw);
        Hits all;
        int rc;
        while ((rc = query.step()) == SQLITE_ROW)
            all.push_back({static_cast<NOTEID>(query.columnInt(0)), 0});
        if (rc != SQLITE_DONE) return store::statusOf(rc);
        universe_ = std::move(all);
        return VNOERROR;
    }

    store::Connection &connection_;
    const MatchOptions &options_;
    std::optional<Hits> universe_;
};

}  // namespace

VSTATUS evaluateQuery(store::Connection &connection, const QueryNode &tree,
                      const MatchOptions &options, std::vector<Hit> &hits, bool &empty) {
    hits.clear();
    std::optional<Hits> found;
    VSTATUS st = Evaluator(connection, options).evaluate(tree, found);
    empty = st == VNOERROR && !found;
    if (found) hits = std::move(*found);
    return st;
}

}  // namespace vantra::fulltext
