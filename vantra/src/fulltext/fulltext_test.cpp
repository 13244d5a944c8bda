/*
 * Runs the full-text calls end to end: each test starts from four saved documents, indexes them
 * and compares what searches return with what the texts should give. add() and openNote() handle
 * the notes, with two maps turning document letters into note ids and back. index() and find()
 * wrap the library's calls and check their outputs on the way, and found() reduces a result to a
 * string of letters. New text can be found only after index() has run again, so tests that edit
 * notes call it before they look.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "formula/item_value.h"
#include "store/store_test_support.h"
#include "vantra/vantra.h"

namespace vantra::test {
namespace {

// One text item to add to a note. An entry that gives no flags becomes a summary item.
struct Field {
    std::string name;
    std::string text;
    uint16_t flags = VITEM_SUMMARY;
};

// A database with a handful of documents, named by their "Key" item in the expectations.
class FullTextTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("ft.vsf");
        ASSERT_EQ(FTOpenSearch(&search), VNOERROR);
        add("A", {{"Subject", "Quarterly report"}, {"Body", "The cat sat on the mat"}});
        add("B", {{"Subject", "Annual report draft"}, {"Body", "A dog chased the cat"}});
        add("C",
            {{"Subject", "Meeting notes"}, {"Body", "Report about dogs and cats; e-mail follows"}});
        add("D", {{"Subject", "Cat pictures"},
                  {"$Secret", "hidden"},
                  {"Private", "classified", VITEM_SEAL | VITEM_SUMMARY}});
        // A gets a text list and a number besides its texts, so that the queries "red" and "42"
        // cover those item types. The second save gives A a later date than D, which the test of
        // the date order relies on.
        VHANDLE note = openNote("A");
        const char *tags[] = {"red", "blue"};
        for (const char *tag : tags)
            ASSERT_EQ(VSFItemAppendTextList(note, "Tags", tag, static_cast<uint16_t>(strlen(tag)),
                                            VFALSE),
                      VNOERROR);
        unsigned char amount[8];
        itemvalue::writeDouble(amount, 42);
        ASSERT_EQ(VSFItemAppend(note, VITEM_SUMMARY, "Amount", 6, VTYPE_NUMBER, amount, 8),
                  VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
    }
    void TearDown() override {
        FTCloseSearch(search);
        DatabaseTest::TearDown();
    }

    // The note is saved before its id is read, and the id goes into both maps. The function
    // returns a value, so it has to use EXPECT: gtest's ASSERT macros work only in functions that
    // return void.
    NOTEID add(const std::string &key, const std::vector<Field> &fields) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        EXPECT_EQ(appendText(note, "Key", key), VNOERROR);
        for (const Field &f : fields)
            EXPECT_EQ(appendText(note, f.name, f.text, f.flags), VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        ids[key] = id;
        keys[id] = key;
        return id;
    }
    VHANDLE openNote(const std::string &key) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(db, ids[key], 0, &note), VNOERROR);
        return note;
    }
    VFTINDEXSTATS index(uint32_t options = 0, const char *stopFile = nullptr) {
        // Starting from 99 shows up a counter that FTIndex leaves unset, since the tests expect
        // small exact numbers.
        VFTINDEXSTATS stats{99, 99, 99, 99};
        EXPECT_EQ(FTIndex(db, options, stopFile, &stats), VNOERROR);
        return stats;
    }

    struct Result {
        VSTATUS status = 0;
        std::vector<std::string> keys;  // in hit order
        std::vector<uint8_t> scores;
    };
    // Searches and reads the result list.
    Result find(const std::string &query, uint32_t options = 0, uint16_t maximum = 0,
                VHANDLE restrict = VNULLHANDLE) {
        Result result;
        // Both outputs start with junk, so that a failed search is seen to reset them to 0 and
        // VNULLHANDLE.
        uint32_t count = 77;
        VHANDLE list = 0x7777;
        result.status = FTSearch(db, search, VNULLHANDLE, query.c_str(), options, maximum, restrict,
                                 &count, nullptr, &list);
        if (result.status != VNOERROR) {
            EXPECT_EQ(count, 0u) << query;
            EXPECT_EQ(list, VNULLHANDLE) << query;
            return result;
        }
        // The list is one block: a 4-byte count, 4 zero bytes, the note ids at 4 bytes each, then
        // one score byte per id. For two hits that is 18 bytes, with the ids at offsets 8 and 12
        // and the scores at 16 and 17.
        const auto *bytes = static_cast<const unsigned char *>(OSLockObject(list));
        uint32_t n = 0, zero = 9;
        memcpy(&n, bytes, 4);
        memcpy(&zero, bytes + 4, 4);
        EXPECT_EQ(n, count);
        EXPECT_EQ(zero, 0u);
        EXPECT_EQ(OSMemGetSize(list), 8 + 5 * n);
        for (uint32_t i = 0; i < n; ++i) {
            NOTEID id = 0;
            memcpy(&id, bytes + 8 + 4 * i, 4);
            // An id that no test document has is shown as "?" and its number. Looking it up with
            // keys[id] alone would add an empty key to the map and hide the stray hit.
            result.keys.push_back(keys.count(id) ? keys[id] : "?" + std::to_string(id));
            result.scores.push_back(bytes[8 + 4 * n + i]);
        }
        OSUnlockObject(list);
        OSMemFree(list);
        return result;
    }
    // The keys found, sorted; "none" for no match, "status N" for another failure.
    std::string found(const std::string &query, uint32_t options = 0) {
        Result r = find(query, options);
        if (r.status == VERR_FT_NO_MATCH) return "none";
        if (r.status != VNOERROR) return "status " + std::to_string(r.status);
        // Sorting makes the string independent of ranking; the letters can be run together because
        // the keys are single characters.
        std::sort(r.keys.begin(), r.keys.end());
        std::string out;
        for (const std::string &k : r.keys) out += k;
        return out;
    }

    VHANDLE db = VNULLHANDLE;
    VHANDLE search = VNULLHANDLE;
    std::map<std::string, NOTEID> ids;
    std::map<NOTEID, std::string> keys;
};

TEST_F(FullTextTest, WithoutAnIndexSearchAndLastTimeSayNotIndexed) {
    TIMEDATE when{};
    // The number is written out here and the constant is used further down, so together they pin
    // the value of VERR_FT_NOT_INDEXED.
    EXPECT_EQ(FTGetLastIndexTime(db, &when), 0x0F02);
    EXPECT_EQ(find("cat").status, 0x0F02);
    EXPECT_EQ(FTDeleteIndex(db), VNOERROR);  // nothing to delete is no failure

    VFTINDEXSTATS stats = index();
    EXPECT_EQ(stats.added, 4u);
    EXPECT_EQ(stats.updated, 0u);
    EXPECT_EQ(stats.deleted, 0u);
    EXPECT_GT(stats.bytesIndexed, 100u);
    EXPECT_EQ(FTGetLastIndexTime(db, &when), VNOERROR);
    EXPECT_NE(when.w[0] | when.w[1], 0u);

    ASSERT_EQ(FTDeleteIndex(db), VNOERROR);
    EXPECT_EQ(FTGetLastIndexTime(db, &when), VERR_FT_NOT_INDEXED);
    EXPECT_EQ(find("cat").status, VERR_FT_NOT_INDEXED);
}

TEST_F(FullTextTest, QueriesFindTheDocumentsTheyDescribe) {
    index();
    // The index is not stemmed here, so "cat" finds A, B and D but not C, which only has "cats";
    // that is why "report NOT cat" leaves C. Operators work on whole documents: "quarterly mat"
    // finds A although the words stand in its Subject and its Body. A lone NOT is taken against
    // all indexed documents, leaving D as the one without "report".
    struct Case {
        const char *query;
        const char *keys;
    } cases[] = {
        {"report", "ABC"},
        {"REPORT", "ABC"},
        {"\"cat sat\"", "A"},
        {"\"sat cat\"", "none"},
        {"cat AND dog", "B"},
        {"cat & dog", "B"},
        {"quarterly mat", "A"},  // terms in different items of one document
        {"cat OR dog", "ABD"},
        {"cat | dog", "ABD"},
        {"report NOT cat", "C"},
        {"report !cat", "C"},
        {"NOT report", "D"},
        {"(meeting OR annual) AND report", "BC"},
        {"FIELD Subject CONTAINS report", "AB"},
        {"field subject = report", "AB"},
        {"[subject] = cat", "D"},
        {"FIELD Body contains report", "C"},
        {"[Body] contains (dog OR mat)", "AB"},
        {"repor*", "ABC"},
        {"\"annual rep\"*", "B"},
        {"e-mail", "C"},
        {"red", "A"},
        {"42", "A"},
        {"hidden", "none"},      // items named with '$' are not indexed
        {"classified", "none"},  // sealed items never are
        {"-", "none"},           // nothing to search for
    };
    for (const Case &c : cases) EXPECT_EQ(found(c.query), c.keys) << c.query;
}

TEST_F(FullTextTest, HostileQueriesAreSearchedLiterallyOrRefused) {
    index();
    // Several of these would mean something else in FTS5's own syntax. There "^cat" would match
    // only rows that begin with the word, which is D alone, and "cat + dog" would be the phrase
    // "cat dog", which no document has. Finding ABD and B shows that the signs are passed over and
    // the words searched as usual. A quote left open or a word run onto a '*' is refused as a
    // syntax error.
    struct Case {
        const char *query;
        const char *keys;
    } cases[] = {
        {"'; DROP TABLE notes; --", "none"},
        {"cat') OR 1=1 --", "status 3908"},  // '=' outside a field term
        {"report NEAR cat", "none"},         // no FTS5 operator: "near" is a word
        {"NEAR(report cat)", "none"},
        {"subject:report", "none"},  // no column filter: the phrase "subject report"
        {"{body}: cat", "none"},
        {"^cat", "ABD"},
        {"cat + dog", "B"},
        {"\"cat\" \"", "status 3908"},
        {"cat*dog", "status 3908"},
    };
    for (const Case &c : cases) EXPECT_EQ(found(c.query), c.keys) << c.query;
    // Ties the number spelled out in the "status 3908" strings above to the constant.
    EXPECT_EQ(VERR_FT_QUERY_SYNTAX, 3908);
    // The database is untouched.
    VHANDLE note = openNote("A");
    EXPECT_EQ(textOf(note, "Subject"), "Quarterly report");
    VSFNoteClose(note);
    EXPECT_EQ(found("report"), "ABC");
}

TEST_F(FullTextTest, ResultListScoresOrderAndMaximum) {
    // E repeats the word in a short row, while F has it once in a long one, so bm25 puts E first.
    // F is added later, which makes the date order the reverse of the relevance order and lets the
    // checks tell the two apart.
    add("E", {{"Subject", "budget"}, {"Body", "budget budget budget"}});
    add("F", {{"Body", "a long text that mentions the budget once among many other words here"}});
    index();
    Result plain = find("budget");
    ASSERT_EQ(plain.status, VNOERROR);
    EXPECT_EQ(plain.keys, (std::vector<std::string>{"E", "F"}));  // best first
    EXPECT_EQ(plain.scores, (std::vector<uint8_t>{0, 0}));        // no scores asked

    Result scored = find("budget", VFT_SEARCH_SCORES);
    EXPECT_EQ(scored.keys, (std::vector<std::string>{"E", "F"}));
    ASSERT_EQ(scored.scores.size(), 2u);
    // Scores are relative to the best hit, which gets 100; a weaker hit still gets at least 1.
    EXPECT_EQ(scored.scores[0], 100);
    EXPECT_GE(scored.scores[1], 1);
    EXPECT_LT(scored.scores[1], 100);

    EXPECT_EQ(find("budget", VFT_SEARCH_SCORES | VFT_SEARCH_SORT_ASCEND).keys,
              (std::vector<std::string>{"F", "E"}));
    // By date: F was saved last.
    EXPECT_EQ(find("budget", VFT_SEARCH_SORT_DATE).keys, (std::vector<std::string>{"F", "E"}));
    EXPECT_EQ(find("budget", VFT_SEARCH_SORT_DATE | VFT_SEARCH_SORT_ASCEND).keys,
              (std::vector<std::string>{"E", "F"}));
    EXPECT_EQ(find("report", VFT_SEARCH_SORT_DATE).keys,
              (std::vector<std::string>{"A", "C", "B"}));  // A was saved again last in SetUp
    // A maximum keeps the first in order, or with 0x80 the best.
    EXPECT_EQ(find("budget", VFT_SEARCH_SORT_DATE, 1).keys, std::vector<std::string>{"F"});
    // By date alone F would be the one kept. With the top-scores option the cut is made by
    // relevance, so E stays and keeps its score of 100.
    Result best =
        find("budget", VFT_SEARCH_SORT_DATE | VFT_SEARCH_TOP_SCORES | VFT_SEARCH_SCORES, 1);
    EXPECT_EQ(best.keys, std::vector<std::string>{"E"});
    EXPECT_EQ(best.scores, std::vector<uint8_t>{100});
    // Three documents contain the word, so the maximum drops one of them.
    EXPECT_EQ(find("report", 0, 2).keys.size(), 2u);
}

// A document's relevance is, summed over its terms, that of its best row for the term as FTS5's
// bm25 ranks it when the term is searched alone: worked out here from the file and compared with
// the scores and order of each search.
TEST_F(FullTextTest, ScoresSumEachTermsBestRowAsBm25RanksIt) {
    // The texts are chosen so that the operators have something to separate. "review" is in all
    // five new documents and "plan" in E, F and H, so "review NOT plan" leaves G and I. E has
    // "review" only in its Subject and therefore drops out of the query limited to body. The
    // phrase "budget review" stands in E and I, but not in G, where the words are the other way
    // round.
    add("E", {{"Subject", "budget review"}, {"Body", "budget budget plan for the year"}});
    add("F", {{"Subject", "plan"},
              {"Body", "a long text about the budget and a review of many other things"}});
    add("G", {{"Body", "review budget"}});
    add("H", {{"Subject", "review"}, {"Body", "review review budget plan"}});
    add("I", {{"Body", "the budget review meeting"}});
    index();
    // A plain SQLite connection reads the same index tables, so the expected values do not pass
    // through the code under test.
    sqlite3 *direct = nullptr;
    ASSERT_EQ(sqlite3_open_v2((data + "/ft.vsf").c_str(), &direct, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    using Relevance = std::map<NOTEID, double>;
    auto best = [&](const char *match, const char *field = "") {
        Relevance out;
        sqlite3_stmt *query = nullptr;
        // The shift turns a row id back into its note id, and the minus sign is there because bm25
        // gives better rows lower numbers. The field condition stands outside MATCH, so bm25 still
        // counts the term's rows in all fields when it works out how rare the term is.
        EXPECT_EQ(sqlite3_prepare_v2(direct,
                                     "SELECT rowid >> 16, -bm25(ft_text) FROM ft_text WHERE "
                                     "ft_text MATCH ?1 AND (?2 = '' OR field = ?2)",
                                     -1, &query, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(query, 1, match, -1, SQLITE_STATIC);
        sqlite3_bind_text(query, 2, field, -1, SQLITE_STATIC);
        while (sqlite3_step(query) == SQLITE_ROW) {
            const auto id = static_cast<NOTEID>(sqlite3_column_int64(query, 0));
            const double raw = sqlite3_column_double(query, 1);
            auto [at, added] = out.emplace(id, raw);
            // A document can have several matching rows, one per item; only the highest value is
            // kept and the rows are not added up.
            if (!added) at->second = std::max(at->second, raw);
        }
        sqlite3_finalize(query);
        return out;
    };
    auto both = [](const Relevance &a, const Relevance &b) {
        Relevance out;
        // AND keeps the documents found by both terms and adds their values: 1.5 and 0.5 give 2.0.
        for (const auto &[id, raw] : a)
            if (b.count(id)) out[id] = raw + b.at(id);
        return out;
    };
    auto either = [](const Relevance &a, const Relevance &b) {
        Relevance out = a;
        // OR adds the values where both terms match and otherwise takes over the one there is.
        for (const auto &[id, raw] : b) out[id] = a.count(id) ? a.at(id) + raw : raw;
        return out;
    };
    auto without = [](const Relevance &a, const Relevance &b) {
        Relevance out;
        // The excluded term only removes documents; it adds nothing to the values of those that
        // stay.
        for (const auto &[id, raw] : a)
            if (!b.count(id)) out[id] = raw;
        return out;
    };
    const Relevance budget = best("\"budget\""), review = best("\"review\""),
                    plan = best("\"plan\"");
    const struct {
        const char *query;
        Relevance expected;
    } cases[] = {
        {"budget", budget},
        {"budget AND review", both(budget, review)},  // across items too
        {"budget OR plan", either(budget, plan)},
        {"review NOT plan", without(review, plan)},
        {"\"budget review\"", best("\"budget review\"")},
        {"budget AND FIELD body CONTAINS review", both(budget, best("\"review\"", "body"))},
    };
    sqlite3_close(direct);
    for (const auto &c : cases) {
        double top = 0;
        for (const auto &[id, raw] : c.expected) top = std::max(top, raw);
        // The map hands over the documents by rising id and the sort is stable, so equal values
        // stay in id order, as the search is expected to return them.
        std::vector<std::pair<NOTEID, double>> ranked(c.expected.begin(), c.expected.end());
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        std::vector<std::string> expected, actual;
        // Scales to the best document and rounds: with a top of 2.0, a value of 1.5 becomes 75.
        for (const auto &[id, raw] : ranked)
            expected.push_back(keys[id] + " " + std::to_string(std::lround(100 * raw / top)));
        Result r = find(c.query, VFT_SEARCH_SCORES);
        ASSERT_EQ(r.status, VNOERROR) << c.query;
        for (std::size_t i = 0; i < r.keys.size(); ++i)
            actual.push_back(r.keys[i] + " " + std::to_string(r.scores[i]));
        EXPECT_EQ(actual, expected) << c.query;
        // With fewer than two documents there would be no order and no relative score to compare.
        EXPECT_GE(expected.size(), 2u) << c.query;
    }
}

TEST_F(FullTextTest, RefineIdTableAndBadArguments) {
    index();
    VHANDLE allowed = VNULLHANDLE;
    ASSERT_EQ(IDCreateTable(4, &allowed), VNOERROR);
    IDInsert(allowed, ids["A"], nullptr);
    IDInsert(allowed, ids["C"], nullptr);
    // "report" is in A, B and C, and the table lets A and C through. "dog" is only in B, so in the
    // next check nothing remains and the search reports no match.
    EXPECT_EQ(find("report", VFT_SEARCH_REFINE, 0, allowed).keys.size(), 2u);
    EXPECT_EQ(find("dog", VFT_SEARCH_REFINE, 0, allowed).status, VERR_FT_NO_MATCH);
    // Without the refine option the table is not looked at.
    EXPECT_EQ(find("dog", 0, 0, allowed).keys, std::vector<std::string>{"B"});

    // What an old-format agent asks for: 0x14 with a table, an ID table back.
    uint32_t count = 0;
    VHANDLE table = VNULLHANDLE;
    ASSERT_EQ(
        FTSearch(db, search, VNULLHANDLE, "report", VFT_SEARCH_REFINE | VFT_SEARCH_RET_IDTABLE, 0,
                 allowed, &count, nullptr, &table),
        VNOERROR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(IDEntries(table), 2u);
    NOTEID id = 0;
    // A scan begins at the lowest id in the table, whatever the relevance order was.
    ASSERT_TRUE(IDScan(table, VTRUE, &id));
    EXPECT_EQ(id, std::min(ids["A"], ids["C"]));
    IDDestroyTable(table);
    IDDestroyTable(allowed);

    VHANDLE out = VNULLHANDLE;
    // Refining needs a table to refine by, so asking for it with a null handle is refused instead
    // of searching everything.
    EXPECT_EQ(FTSearch(db, search, VNULLHANDLE, "cat", VFT_SEARCH_REFINE, 0, VNULLHANDLE, &count,
                       nullptr, &out),
              VERR_BAD_PARAM);
    EXPECT_EQ(FTSearch(db, search, VNULLHANDLE, "cat", VFT_SEARCH_SET_COLL, 0, VNULLHANDLE, &count,
                       nullptr, &out),
              VERR_BAD_PARAM);
    EXPECT_EQ(FTSearch(db, search, VNULLHANDLE, nullptr, 0, 0, VNULLHANDLE, &count, nullptr, &out),
              VERR_BAD_PARAM);
    // The database handle is valid but of another kind, so it must not be accepted as a search
    // handle.
    EXPECT_EQ(FTSearch(db, db, VNULLHANDLE, "cat", 0, 0, VNULLHANDLE, &count, nullptr, &out),
              VERR_INVALID_HANDLE);
    // A closed search handle must stay invalid, both for closing it again and for searching with
    // it.
    VHANDLE closed = VNULLHANDLE;
    ASSERT_EQ(FTOpenSearch(&closed), VNOERROR);
    EXPECT_EQ(FTCloseSearch(closed), VNOERROR);
    EXPECT_EQ(FTCloseSearch(closed), VERR_INVALID_HANDLE);
    EXPECT_EQ(FTSearch(db, closed, VNULLHANDLE, "cat", 0, 0, VNULLHANDLE, &count, nullptr, &out),
              VERR_INVALID_HANDLE);
}

TEST_F(FullTextTest, UpdatesTouchOnlyWhatChanged) {
    index();
    // Both calls run the index again, and neither finds anything to do.
    EXPECT_EQ(index().added + index().updated, 0u);  // nothing changed, nothing read again

    VHANDLE note = openNote("B");
    ASSERT_EQ(VSFItemSetText(note, "Body", "A bird chased the mouse", 65535), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    ASSERT_EQ(VSFNoteDelete(db, ids["C"], 0), VNOERROR);
    add("G", {{"Body", "a new dog"}});
    // Until the index catches up, a deleted document is never a hit.
    EXPECT_EQ(found("meeting"), "none");

    VFTINDEXSTATS stats = index();
    EXPECT_EQ(stats.added, 1u);
    EXPECT_EQ(stats.updated, 1u);
    EXPECT_EQ(stats.deleted, 1u);
    // Counts the text of the two documents read in this run, with one byte each for the one-letter
    // Key item: 9 + 1 for G and 42 + 1 for B, together 53.
    EXPECT_EQ(stats.bytesIndexed,
              std::string("a new dog").size() + 1 +
                  std::string("Annual report draftA bird chased the mouse").size() + 1);
    // B's new body no longer has the word, and C, which only had "dogs", is deleted.
    EXPECT_EQ(found("dog"), "G");
    EXPECT_EQ(found("bird"), "B");
    EXPECT_EQ(found("report"), "AB");

    // A note deleted without a stub is found missing too.
    ASSERT_EQ(VSFNoteDelete(db, ids["G"], VNOTE_DELETE_NOSTUB), VNOERROR);
    stats = index();
    EXPECT_EQ(stats.deleted, 1u);
    EXPECT_EQ(stats.added + stats.updated, 0u);

    // A file written before removals were logged: its notes are compared with the index once.
    {
        // The database is closed first so that the file can be altered directly through SQLite.
        // B's row is then removed behind the library's back, with no log of removals left to tell
        // of it.
        ASSERT_EQ(VSFDbClose(db), VNOERROR);
        sqlite3 *older = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2((data + "/ft.vsf").c_str(), &older, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        const std::string sql = "DROP TABLE removed_notes; DELETE FROM notes WHERE note_id = " +
                                std::to_string(ids["B"]);
        EXPECT_EQ(sqlite3_exec(older, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(older);
        // Assigned to the member, because the helpers and TearDown work with that handle.
        db = open("ft.vsf");
    }
    stats = index();
    EXPECT_EQ(stats.deleted, 1u);
    EXPECT_EQ(found("bird"), "none");
    // After that one comparison, ordinary deletions are noticed again.
    ASSERT_EQ(VSFNoteDelete(db, ids["A"], VNOTE_DELETE_NOSTUB), VNOERROR);
    EXPECT_EQ(index().deleted, 1u);

    // Only D is left of all the documents. A forced rebuild starts from an empty index, so D
    // counts as added and nothing as updated or deleted.
    stats = index(VFT_INDEX_REINDEX);
    EXPECT_EQ(stats.added, 1u);
    EXPECT_EQ(stats.updated + stats.deleted, 0u);
}

TEST_F(FullTextTest, StemmingInTheIndexOrInTheQuery) {
    index();
    // Unstemmed, "dogs" matches only C, and B's "dog" needs the search option. In a phrase the
    // words are stemmed one by one, so "dogs chasing" meets "dog chased" in B.
    EXPECT_EQ(found("dogs"), "C");
    EXPECT_EQ(found("dogs", VFT_SEARCH_STEM_WORDS), "BC");
    EXPECT_EQ(found("\"dogs chasing\"", VFT_SEARCH_STEM_WORDS), "B");

    // Changing the stemming choice builds the index afresh.
    VFTINDEXSTATS stats = index(VFT_INDEX_STEM_WORDS);
    EXPECT_EQ(stats.added, 4u);
    // With stems in the index, the same query finds both forms without a search option.
    EXPECT_EQ(found("dogs"), "BC");
    EXPECT_EQ(found("cats"), "ABCD");
}

TEST_F(FullTextTest, StopWordsAreNeitherIndexedNorSearched) {
    // A line starting with '#' is a comment, a line may hold several words, and case does not
    // matter: "ON" also takes out "on".
    writeFile(data + "/stop.txt", "# words to pass over\nthe report\nON\n");
    VFTINDEXSTATS stats = index(0, "stop.txt");
    EXPECT_EQ(stats.added, 4u);
    // The query consists of nothing but a stop word, which gives no match and not a syntax error.
    // In the next one "report" is dropped and "cat" decides alone.
    EXPECT_EQ(found("report"), "none");
    EXPECT_EQ(found("report cat"), "ABD");
    // Stop words are taken out of the phrase as well as of the text, so both sides come down to
    // "sat mat" and the words count as neighbours.
    EXPECT_EQ(found("\"sat on the mat\""), "A");
    EXPECT_EQ(found("\"sat mat\""), "A");  // the words between are gone from the index

    VFTINDEXSTATS again{};
    // A missing file, a path that leads out of the data directory and a file with a NUL byte each
    // have their own status.
    EXPECT_EQ(FTIndex(db, 0, "missing.txt", &again), VERR_NOEXIST);
    EXPECT_EQ(FTIndex(db, 0, "../../outside.txt", &again), VERR_DB_PATH_OUTSIDE);
    writeFile(data + "/binary.txt", std::string("a\0b", 3));
    EXPECT_EQ(FTIndex(db, 0, "binary.txt", &again), VERR_FT_STOP_WORDS);
    EXPECT_EQ(found("report"), "none");  // the failed runs left the index alone

    // Another list (here none) builds the index afresh.
    EXPECT_EQ(index().added, 4u);
    EXPECT_EQ(found("report"), "ABC");
}

}  // namespace
}  // namespace vantra::test
