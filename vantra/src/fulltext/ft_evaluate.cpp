#include "fulltext/ft_evaluate.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "fulltext/ft_row_records.h"
#include "fulltext/ft_schema.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

// A term's rows, with how often it stands in each. Its field and case are checked afterwards,
// with the rows' texts read together: a condition on the field here would read each row's
// columns with a statement of its own.
const char *const kTermRows =
    "SELECT rowid, vantra_ft_hits(ft_text, ?2) FROM ft_text WHERE ft_text MATCH ?1";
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

struct TermRow {
    int64_t rowid = 0;
    int hits = 0;  // how often the term stands in the row
};

// One term of the query and what the index holds of it.
struct TermRows {
    const QueryNode *node = nullptr;
    bool scored = false;        // outside every NOT, so its relevance counts
    std::string expression;     // empty: nothing to search for (only stop words or punctuation)
    std::vector<TermRow> rows;  // the rows it counts in (its field, its case), ascending
    Hits documents;             // their documents, ascending
    TermRun run;
    int64_t matchingRows = 0;  // the rows the phrase matches, in any field and case
};

void collectTerms(const QueryNode &node, bool negated, std::vector<TermRows> &terms) {
    if (node.kind == QueryNode::Term) {
        TermRows term;
        term.node = &node;
        term.scored = !negated;
        terms.push_back(std::move(term));
        return;
    }
    for (const auto &child : node.children)
        collectTerms(*child, negated || node.kind == QueryNode::Not, terms);
}

VSTATUS findTermRows(store::Connection &connection, const MatchOptions &options, TermRows &term) {
    term.expression = termExpression(*term.node, options);
    if (term.expression.empty()) return VNOERROR;
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kTermRows, &raw);
    if (st != VNOERROR) return st;
    {
        store::Statement query(raw);
        query.bindText(1, term.expression);
        sqlite3_bind_pointer(raw, 2, &term.run, kTermRunType, nullptr);
        int rc;
        while ((rc = query.step()) == SQLITE_ROW)
            term.rows.push_back({query.columnInt(0), static_cast<int>(query.columnInt(1))});
        if (rc != SQLITE_DONE) return store::statusOf(rc);
    }
    auto byRow = [](const TermRow &a, const TermRow &b) { return a.rowid < b.rowid; };
    if (!std::is_sorted(term.rows.begin(), term.rows.end(), byRow))
        std::sort(term.rows.begin(), term.rows.end(), byRow);
    // Relevance counts every row the phrase matches, whatever its field and case.
    term.matchingRows = static_cast<int64_t>(term.rows.size());
    const bool restricted = !term.node->field.empty();
    if (restricted || options.caseSensitive) {
        std::vector<int64_t> ids;
        ids.reserve(term.rows.size());
        for (const TermRow &row : term.rows) ids.push_back(row.rowid);
        std::vector<RowText> texts;
        if ((st = rowTexts(connection, ids, options.caseSensitive, texts)) != VNOERROR) return st;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < term.rows.size(); ++i) {
            if (restricted && texts[i].field != term.node->field) continue;
            if (options.caseSensitive && !matchesCase(texts[i].body, *term.node, options)) continue;
            term.rows[kept++] = term.rows[i];
        }
        term.rows.resize(kept);
    }
    for (const TermRow &row : term.rows) term.documents.push_back({noteOfRow(row.rowid), 0});
    keepBestPerDocument(term.documents);
    return VNOERROR;
}

// Calls `row` for each row of `term` in a document of `kept` (both ascending).
template <class Visit>
void rowsOfKept(const TermRows &term, const Hits &kept, Visit &&row) {
    auto document = kept.begin();
    for (const TermRow &each : term.rows) {
        const NOTEID id = noteOfRow(each.rowid);
        while (document != kept.end() && document->id < id) ++document;
        if (document == kept.end()) return;
        if (document->id == id) row(each);
    }
}

// Each scored term's relevance in the documents kept: for each document, that of its best row.
// `relevant[i]` is term i's.
VSTATUS scoreTerms(store::Connection &connection, const std::vector<TermRows> &terms,
                   const Hits &kept, std::vector<Hits> &relevant) {
    relevant.assign(terms.size(), {});
    std::vector<int64_t> wanted;
    for (const TermRows &term : terms)
        if (term.scored)
            rowsOfKept(term, kept, [&](const TermRow &row) { wanted.push_back(row.rowid); });
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<int> sizes;
    VSTATUS st = rowSizes(connection, wanted, sizes);
    if (st != VNOERROR) return st;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const TermRows &term = terms[i];
        if (!term.scored || !term.run.ready) continue;
        const double average =
            static_cast<double>(term.run.indexTokens) / static_cast<double>(term.run.indexRows);
        const double idf = inverseFrequency(term.run.indexRows, term.matchingRows);
        Hits &best = relevant[i];
        rowsOfKept(term, kept, [&](const TermRow &row) {
            const auto at = std::lower_bound(wanted.begin(), wanted.end(), row.rowid);
            const double score = relevance(idf, row.hits, sizes[at - wanted.begin()], average);
            const NOTEID id = noteOfRow(row.rowid);
            if (!best.empty() && best.back().id == id)
                best.back().raw = std::max(best.back().raw, score);
            else
                best.push_back({id, score});
        });
    }
    return VNOERROR;
}

// Combines the terms' documents as the query's operators say.
class Combiner {
  public:
    explicit Combiner(store::Connection &connection) : connection_(connection) {}

    // What a term stands for in the next evaluation: its documents, or nothing when it has
    // nothing to search for.
    void setTerm(const QueryNode &node, std::optional<Hits> documents) {
        terms_[&node] = std::move(documents);
    }
    // The next evaluation sees only these documents of the index.
    void narrowUniverse(const Hits &to) {
        if (universe_) universe_ = intersect(*universe_, to);
    }

    // `hits` is nothing for a part of the query with nothing to search for.
    VSTATUS evaluate(const QueryNode &node, std::optional<Hits> &hits) {
        switch (node.kind) {
            case QueryNode::Term:
                hits = std::move(terms_[&node]);
                return VNOERROR;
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
    std::unordered_map<const QueryNode *, std::optional<Hits>> terms_;
    std::optional<Hits> universe_;
};

}  // namespace

VSTATUS evaluateQuery(store::Connection &connection, const QueryNode &tree,
                      const MatchOptions &options, const Evaluation &evaluation,
                      std::vector<Hit> &hits, bool &empty) {
    hits.clear();
    empty = false;
    VSTATUS st = addTermHitsFunction(connection);
    if (st != VNOERROR) return st;
    std::vector<TermRows> terms;
    collectTerms(tree, false, terms);
    Combiner combiner(connection);
    for (TermRows &term : terms) {
        if ((st = findTermRows(connection, options, term)) != VNOERROR) return st;
        combiner.setTerm(*term.node,
                         term.expression.empty() ? std::nullopt : std::optional(term.documents));
    }
    std::optional<Hits> found;
    if ((st = combiner.evaluate(tree, found)) != VNOERROR) return st;
    if (!found) {
        empty = true;
        return VNOERROR;
    }
    Hits kept;
    for (const Hit &hit : *found)
        if (!evaluation.keep || evaluation.keep(hit.id)) kept.push_back(hit);
    if (!evaluation.scored || kept.empty()) {
        hits = std::move(kept);
        return VNOERROR;
    }

    std::vector<Hits> relevant;
    if ((st = scoreTerms(connection, terms, kept, relevant)) != VNOERROR) return st;
    // The same combination over the kept documents alone, now with the terms' relevance.
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const TermRows &term = terms[i];
        if (term.expression.empty()) continue;
        combiner.setTerm(*term.node,
                         term.scored ? std::move(relevant[i]) : intersect(term.documents, kept));
    }
    combiner.narrowUniverse(kept);
    std::optional<Hits> scored;
    if ((st = combiner.evaluate(tree, scored)) != VNOERROR) return st;
    hits = scored ? std::move(*scored) : std::move(kept);
    return VNOERROR;
}

}  // namespace vantra::fulltext
