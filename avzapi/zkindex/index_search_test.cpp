/*
 * Checks how selection text is built, how a note-id list grows, and how an index behaves once a
 * formula, full-text or key search has filled or placed it. The first two groups call internal
 * functions directly on local data; the others use a fixture that stores sample documents and
 * opens one index. There a search fills the index, walk() steps through it to collect ids, and the
 * results are compared with the sample ids. The steps inside a test build on one another, because
 * the index keeps its list, its place and its earlier state between calls.
 */
#include <gtest/gtest.h>

#include "vantra/vfulltext.h"
#include "vantra/vidtable.h"
#include "zkform/formspec.h"
#include "zkindex/index_search.h"
#include "zkindex/index_test_fixture.h"

namespace zkapi_test {
namespace {

TEST(IndexSelectionText, FormRestrictsTheCallersSelection) {
    FORMSPEC form{};
    char name[] = "Order";
    form.name = name;
    const std::string head = "@@SELECT@@ (Form=\"Order\" | $TITLE=\"Order\")";
    struct Case {
        const char *formula;
        std::string expected;
    };
    // The cases cover the three ways to write no restriction (null, empty, select everything), the
    // leading keywords, and the end of the text. "Status = 1 " keeps its last blank because no ";"
    // closes it, while in "  select @all ;  " the ";" and the blanks after it go together.
    const Case cases[] = {
        {nullptr, head},
        {"", head},
        {"SELECT @All;", head},
        {"  select @all ;  ", head},
        {"@Allowed", head},  // only the first four letters are looked at
        {"CHOIX @Tout", head},
        {"@@SELECT@@ @All", head},
        {"SELECT Status = 1", head + "& (Status = 1)"},
        {"SELECT Status = 1;", head + "& (Status = 1)"},
        {"Status = 1 ", head + "& (Status = 1 )"},
        {"selectStatus=1", head + "& (Status=1)"},
    };
    std::string text;
    for (const Case &c : cases) {
        ZKIIndexSelectionText(&form, c.formula, &text);
        EXPECT_EQ(text, c.expected) << (c.formula != nullptr ? c.formula : "(null)");
    }
    // Without a form the formula passes through untouched, keyword and ";" included.
    ZKIIndexSelectionText(nullptr, "SELECT Status = 1;", &text);
    EXPECT_EQ(text, "SELECT Status = 1;");

    // Quotes and backslashes of a name cannot end the literal.
    char odd[] = "a\"|@True|\"b\\";
    form.name = odd;
    ZKIIndexSelectionText(&form, nullptr, &text);
    EXPECT_EQ(text,
              "@@SELECT@@ (Form=\"a\\\"|@True|\\\"b\\\\\" | $TITLE=\"a\\\"|@True|\\\"b\\\\\")");
}

TEST(IndexNoteIdList, GrowsIntoPagesOf8192) {
    // The counts sit on both sides of each change in the layout: 512 is the last size without
    // pages, 8192 fills one page, and one id more starts another.
    for (const uint32_t count : {511u, 512u, 8192u, 8193u, 16384u, 16385u, 8192u * 17 + 1}) {
        ZKINOTEIDLIST list{};
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(ZKINoteIdListAppend(&list, i, 1000 + i), ZKSUCCESS);
        ZKINoteIdListTrim(&list, count);
        // Above 8192 the count is rounded up to whole pages: 8193 gives 16384 / 8192 = 2, 16384
        // still gives 2, 16385 gives 3, and 8192 * 17 + 1 gives 18.
        const int16_t pages = count <= 512 ? 0 : count <= 8192 ? 1 : (count + 8191) / 8192;
        EXPECT_EQ(list.pageCount, pages) << count;
        // Ordinals start at 1 while the append index starts at 0, so ordinal n holds 1000 + (n -
        // 1) = 999 + n. The first, a middle and the last entry are read.
        for (const uint32_t ordinal : {1u, count / 2 + 1, count})
            EXPECT_EQ(ZKINoteIdListAt(&list, ordinal), 999 + ordinal) << count;
        ZKINoteIdListFree(&list);
    }
}

class IndexSearchTest : public IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        ids_ = addSearchSamples(&memo_);
        ASSERT_EQ(ZKIndexOpen(handle_, &index_), ZKSUCCESS);
    }
    // Collects ids from the current place onwards, not from the start, and stops at the first
    // status that is not success. The index is left where that last move put it, so a caller that
    // needs a known place must set it again.
    std::vector<NOTEID> walk(uint32_t flags = 0) const {
        std::vector<NOTEID> found;
        NOTEID id = 0;
        while (ZKIndexNavigate(index_, ZKNAV_NEXT, flags, &id, nullptr) == ZKSUCCESS)
            found.push_back(id);
        return found;
    }
    void buildFullTextIndex() const {
        VFTINDEXSTATS stats{};
        ASSERT_EQ(FTIndex(db_, 0, nullptr, &stats), VNOERROR);
    }

    std::vector<NOTEID> ids_;
    NOTEID memo_ = 0;
};

TEST_F(IndexSearchTest, FormulaSearchListsTheNotesItFinds) {
    ASSERT_EQ(ZKIndexSearch(index_, "SELECT Form = \"Order\"", 0, nullptr), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(index_), 5u);
    EXPECT_EQ(ZKIndexGetPosition(index_), 0u);
    std::vector<NOTEID> found = walk();
    // The order in which the search reports notes is not part of the check, so the ids are sorted
    // before they are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, ids_);
    // Past the end the ordinal reads count + 1, and a step back gives the last entry again.
    EXPECT_EQ(ZKIndexGetPosition(index_), 6u);
    NOTEID id = 0;
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, ZKNAVF_BACKWARD, &id, nullptr), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetPosition(index_), 5u);
    // Two flags are combined: the move looks at the first entry, but the peek must leave the
    // ordinal at 5.
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_END, ZKNAVF_BACKWARD | ZKNAVF_PEEK, &id, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetPosition(index_), 5u);
    // A list of ids has no levels, so moves that need peers, children or parents are refused by
    // their own status, distinct from the one for an unknown code.
    for (const uint32_t code : {ZKNAV_PEER, ZKNAV_CHILD, ZKNAV_PARENT})
        EXPECT_EQ(ZKIndexNavigate(index_, code, 0, nullptr, nullptr), ZKFAIL_NO_HIERARCHY);
    EXPECT_EQ(ZKIndexNavigate(index_, 9, 0, nullptr, nullptr), ZKFAIL_ILLEGAL_ENUM);
    // With five entries, 6 is the place just past the end: it can be set but has no entry to read.
    // 7 is refused.
    ASSERT_EQ(ZKIndexSetPosition(index_, 6), ZKSUCCESS);
    EXPECT_EQ(ZKIndexNavigate(index_, ZKNAV_CURRENT, 0, nullptr, nullptr), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(ZKIndexSetPosition(index_, 7), ZKFAIL_END_OF_DATA);
    // Starts at 9 so that the 0 expected below must have been written by the call.
    uint32_t isView = 9;
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_IS_VIEW, &isView), ZKSUCCESS);
    EXPECT_EQ(isView, 0u);
    char text[16];
    EXPECT_EQ(ZKIndexGetViewPosition(index_, sizeof text, text), ZKFAIL_NO_HIERARCHY);

    // The documents it holds can be deleted; the list stays as it was.
    uint32_t deleted = 0;
    ASSERT_EQ(ZKIndexDeleteAllEntries(index_, &deleted), ZKSUCCESS);
    EXPECT_EQ(deleted, 5u);
    EXPECT_EQ(ZKIndexGetCount(index_), 5u);
}

TEST_F(IndexSearchTest, FailedSearchesLeaveTheIndexEmpty) {
    // Fills the index first; otherwise the count of 0 after the failed search would prove nothing.
    ASSERT_EQ(ZKIndexSearch(index_, "Form = \"Order\"", 0, nullptr), ZKSUCCESS);
    // The open bracket makes the compiler fail. The search has cleared the index by then, and the
    // recorded message quotes the formula near the error.
    EXPECT_EQ(ZKIndexSearch(index_, "Form = (", 0, nullptr), ZKFAIL_INVALID_FORMULA);
    char text[ZKMAXLEN_ERROR] = {};
    ZKErrorFetch(nullptr, nullptr, text);
    EXPECT_NE(std::string(text).find("Formula error near"), std::string::npos) << text;
    EXPECT_EQ(ZKIndexGetCount(index_), 0u);
    EXPECT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, 0, nullptr, nullptr), ZKFAIL_DATA_UNAVAIL);

    const uint32_t forms = VNOTE_CLASS_FORM;
    ASSERT_EQ(ZKIndexSetProperty(index_, ZKINDEX_NOTE_CLASS, &forms), ZKSUCCESS);
    // A form can restrict documents only. The class is tested before the form is looked up, so it
    // does not matter here that ids_[0] is an order and no form.
    EXPECT_EQ(ZKIndexSearch(index_, nullptr, ids_[0], nullptr), ZKFAIL_NO_ACTION);
    const uint32_t documents = VNOTE_CLASS_DOCUMENT;
    ASSERT_EQ(ZKIndexSetProperty(index_, ZKINDEX_NOTE_CLASS, &documents), ZKSUCCESS);
    // With the class back at documents the lookup does run, and it refuses the order as a form.
    EXPECT_EQ(ZKIndexSearch(index_, nullptr, ids_[0], nullptr), ZKFAIL_INVALID_FORM);
}

TEST_F(IndexSearchTest, FullTextSearchOfTheDatabaseRefinesAndCancels) {
    buildFullTextIndex();
    // A sort by score and the score flag belong together: the flag without the sort value 1, or
    // the value 1 without the flag, is refused.
    EXPECT_EQ(ZKIndexFTSearch(index_, "apples", ZKFTSEARCHF_SCORE, 0, 0), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKIndexFTSearch(index_, "apples", 0, 1, 0), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKIndexFTSearch(index_, "apples", 0, 5, 0), ZKFAIL_ILLEGAL_ENUM);
    // 65536 is the first limit that does not fit in 16 bits.
    EXPECT_EQ(ZKIndexFTSearch(index_, "apples", 0, 0, 65536), ZKFAIL_OVERFLOW);
    EXPECT_EQ(ZKIndexFTSearch(index_, "", 0, 0, 0), ZKFAIL_NULL_PARAMETER);
    // Refining and cancelling both need an earlier full-text search, and there has been none yet.
    EXPECT_EQ(ZKIndexFTSearch(index_, "apples", ZKFTSEARCHF_REFINE, 0, 0), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(ZKIndexFTSearch(index_, nullptr, ZKFTSEARCHF_CANCEL, 0, 0), ZKFAIL_DATA_UNAVAIL);

    ASSERT_EQ(ZKIndexSearch(index_, "Form = \"Order\"", 0, nullptr), ZKSUCCESS);
    // Place 2 is set only so that the cancel further down can be seen to restore it.
    ASSERT_EQ(ZKIndexSetPosition(index_, 2), ZKSUCCESS);
    // Only the documents the index holds are searched: not the memo.
    ASSERT_EQ(ZKIndexFTSearch(index_, "apples", ZKFTSEARCHF_SCORE, 1, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(index_), 2u);
    uint32_t flag = 0;
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_IS_FTSEARCH, &flag), ZKSUCCESS);
    EXPECT_EQ(flag, 1u);
    std::vector<NOTEID> hits = walk();
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<NOTEID>{ids_[0], ids_[3]}));
    uint32_t score = 0;
    // The score belongs to the entry the index stands on, and walk() has run past the end, so a
    // place is set and read first.
    ASSERT_EQ(ZKIndexSetPosition(index_, 1), ZKSUCCESS);
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_CURRENT, 0, nullptr, nullptr), ZKSUCCESS);
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_FTSCORE, &score), ZKSUCCESS);
    EXPECT_GT(score, 0u);

    // Refining searches the two hits held, ids_[0] and ids_[3], and keeps the one that also has
    // the new word.
    ASSERT_EQ(ZKIndexFTSearch(index_, "pears", ZKFTSEARCHF_REFINE, 0, 0), ZKSUCCESS);
    EXPECT_EQ(walk(), (std::vector<NOTEID>{ids_[0]}));
    EXPECT_EQ(ZKIndexFTSearch(index_, "cheese", ZKFTSEARCHF_REFINE, 0, 0), ZKFAIL_NOT_FOUND);
    EXPECT_EQ(ZKIndexGetCount(index_), 1u);  // a failed search changes nothing

    // One cancel gives back what the index held before the first search.
    ASSERT_EQ(ZKIndexFTSearch(index_, nullptr, ZKFTSEARCHF_CANCEL, 0, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(index_), 5u);
    EXPECT_EQ(ZKIndexGetPosition(index_), 2u);
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_IS_FTSEARCH, &flag), ZKSUCCESS);
    EXPECT_EQ(flag, 0u);

    // An empty index searches the whole database.
    ZKHANDLE whole = ZKNULLHANDLE;
    ASSERT_EQ(ZKIndexOpen(handle_, &whole), ZKSUCCESS);
    // The whole database gives three hits where the list of orders gave two, because nothing
    // restricts this search to orders.
    ASSERT_EQ(ZKIndexFTSearch(whole, "apples", 0, 3, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(whole), 3u);
    ZKIndexClose(whole);
}

// A formula search that finds more than 8192 documents keeps them in pages: moves, places and a
// full-text search of the documents held reach across the page boundary.
TEST_F(IndexSearchTest, ResultsPastOnePageAreWalkedAcrossThePages) {
    // One id more than a page holds, the smallest result that needs a second page.
    constexpr uint32_t kCount = ZKI_NOTEIDS_PAGE + 1;
    std::vector<NOTEID> pages;
    for (uint32_t i = 0; i < kCount; ++i) {
        VHANDLE note = 0;
        ASSERT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        ASSERT_EQ(VSFItemSetText(note, "Form", "Page", 65535), VNOERROR);
        // The last id of the first page and the id on the second page are told apart by words.
        const char *subject = i == kCount - 1 ? "zebra" : i == kCount - 2 ? "yak" : "page";
        ASSERT_EQ(VSFItemSetText(note, "Subject", subject, 65535), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT), VNOERROR);
        NOTEID id = 0;
        // The id is taken while the note is still open, since the handle is gone after the close.
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        pages.push_back(id);
    }
    ASSERT_EQ(ZKIndexSearch(index_, "Form = \"Page\"", 0, nullptr), ZKSUCCESS);
    ASSERT_EQ(ZKIndexGetCount(index_), kCount);
    std::vector<NOTEID> found = walk();
    ASSERT_EQ(found.size(), kCount);
    // Every place reads back its own id, on either side of the boundary and in both directions.
    NOTEID id = 0;
    // Places start at 1, so the place ZKI_NOTEIDS_PAGE is the last entry of the first page,
    // found[ZKI_NOTEIDS_PAGE - 1]. The next move must cross to the second page.
    ASSERT_EQ(ZKIndexSetPosition(index_, ZKI_NOTEIDS_PAGE), ZKSUCCESS);
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_CURRENT, 0, &id, nullptr), ZKSUCCESS);
    EXPECT_EQ(id, found[ZKI_NOTEIDS_PAGE - 1]);
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, 0, &id, nullptr), ZKSUCCESS);
    EXPECT_EQ(id, found[ZKI_NOTEIDS_PAGE]);
    EXPECT_EQ(ZKIndexGetPosition(index_), kCount);
    EXPECT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, 0, &id, nullptr), ZKFAIL_END_OF_DATA);
    // The failed move before this may have changed the place; going to the end sets a known one
    // for the step back across the boundary.
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_END, 0, &id, nullptr), ZKSUCCESS);
    EXPECT_EQ(id, found[ZKI_NOTEIDS_PAGE]);
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, ZKNAVF_BACKWARD, &id, nullptr), ZKSUCCESS);
    EXPECT_EQ(id, found[ZKI_NOTEIDS_PAGE - 1]);
    // Sorting waits until here because the checks above need the ids in the order of the index.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, pages);

    // A full-text search of the documents held finds the one on the second page, and the one
    // at the end of the first.
    buildFullTextIndex();
    ASSERT_EQ(ZKIndexFTSearch(index_, "zebra OR yak", 0, 0, 0), ZKSUCCESS);
    std::vector<NOTEID> hits = walk();
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<NOTEID>{pages[kCount - 2], pages[kCount - 1]}));
    ASSERT_EQ(ZKIndexFTSearch(index_, nullptr, ZKFTSEARCHF_CANCEL, 0, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(index_), kCount);
}

TEST_F(IndexSearchTest, FullTextSearchOfAViewWalksItsHits) {
    buildFullTextIndex();
    ASSERT_EQ(ZKIndexOpenView(index_, 0, viewId_, 0), ZKSUCCESS);
    // The view's own count is kept so that the cancel can be compared with it.
    const uint32_t count = ZKIndexGetCount(index_);
    ASSERT_EQ(ZKIndexFTSearch(index_, "apples", 0, 0, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(index_), 2u);
    std::vector<NOTEID> hits = walk();
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<NOTEID>{ids_[0], ids_[3]}));
    // While the hits are shown the index acts as a plain list: no peers, no refresh and no view
    // positions, although a view lies beneath it.
    EXPECT_EQ(ZKIndexNavigate(index_, ZKNAV_PEER, 0, nullptr, nullptr), ZKFAIL_NO_HIERARCHY);
    EXPECT_EQ(ZKIndexRefresh(index_), ZKFAIL_NO_VIEW);
    EXPECT_EQ(ZKIndexSetViewPosition(index_, "1.1"), ZKFAIL_NO_HIERARCHY);
    ASSERT_EQ(ZKIndexFTSearch(index_, nullptr, ZKFTSEARCHF_CANCEL, 0, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(index_), count);
    NOTEID id = 0;
    // The first move after the cancel gives a category row, so the view itself is back and not a
    // list of its documents.
    ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, 0, &id, nullptr), ZKSUCCESS);
    EXPECT_EQ(id, ZKINDEXDOCID_CATEGORY);
}

TEST_F(IndexSearchTest, IdTableHoldsTheDocumentsOfTheListOrTheView) {
    // Returns the ids of the table for an index and hands its status out through the pointer. On
    // failure the table handle must still be 0; on success the table is destroyed here, after its
    // ids have been copied.
    auto tableOf = [this](ZKHANDLE handle, uint32_t *status) {
        std::vector<NOTEID> ids;
        VHANDLE table = 0;
        *status = ZKIIndexGetIDTable(ZKIIndexFind(currentSession(), handle), &table);
        if (*status != ZKSUCCESS) {
            EXPECT_EQ(table, 0);
            return ids;
        }
        NOTEID id = 0;
        // Only the first call passes VTRUE, which starts the scan; the later ones go on from the
        // id just given.
        for (VBOOL first = VTRUE; IDScan(table, first, &id) != VFALSE; first = VFALSE)
            ids.push_back(id);
        IDDestroyTable(table);
        return ids;
    };
    uint32_t status = 0;
    // An empty index holds neither a list nor a view.
    EXPECT_TRUE(tableOf(index_, &status).empty());
    EXPECT_EQ(status, ZKFAIL_NO_VIEW);

    ASSERT_EQ(ZKIndexSearch(index_, "Form = \"Order\"", 0, nullptr), ZKSUCCESS);
    // Compared without sorting, so this also relies on the table giving its ids in the order of
    // ids_.
    EXPECT_EQ(tableOf(index_, &status), ids_);
    buildFullTextIndex();
    ASSERT_EQ(ZKIndexFTSearch(index_, "apples", 0, 0, 0), ZKSUCCESS);
    EXPECT_EQ(tableOf(index_, &status), (std::vector<NOTEID>{ids_[0], ids_[3]}));

    // The hits of a search over the whole database, and of a search over a view.
    ZKHANDLE whole = ZKNULLHANDLE;
    ASSERT_EQ(ZKIndexOpen(handle_, &whole), ZKSUCCESS);
    ASSERT_EQ(ZKIndexFTSearch(whole, "cheese", 0, 0, 0), ZKSUCCESS);
    EXPECT_EQ(tableOf(whole, &status), (std::vector<NOTEID>{ids_[2]}));
    ZKIndexClose(whole);

    // A view gives its documents without category and total rows; the memo is not in it.
    openOrders(1);
    EXPECT_EQ(tableOf(index_, &status), ids_);
    EXPECT_EQ(status, ZKSUCCESS);
    ASSERT_EQ(ZKIndexFTSearch(index_, "eggs", 0, 0, 0), ZKSUCCESS);
    EXPECT_EQ(tableOf(index_, &status), (std::vector<NOTEID>{ids_[4]}));
}

TEST_F(IndexSearchTest, KeySearchFindsTheLeadingSortedColumns) {
    // One row means no cache, three rows mean a cache; key searches must give the same result with
    // both.
    for (const uint32_t rows : {1u, 3u}) {
        openOrders(rows);
        ZKINDEXKEY keys[2] = {};
        keys[0].column = 1;
        keys[0].type = ZKTYPE_TEXT;
        keys[0].value.text = "west";
        uint32_t matches = 0;
        ASSERT_EQ(ZKIndexKeySearch(index_, 1, keys, 0, &matches), ZKSUCCESS);
        EXPECT_EQ(matches, 2u);
        NOTEID id = 0;
        // The first matching document ("cheese" before "apples": subjects descend).
        ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_CURRENT, 0, &id, nullptr), ZKSUCCESS);
        EXPECT_EQ(id, ids_[2]);
        ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_NEXT, 0, &id, nullptr), ZKSUCCESS);
        EXPECT_EQ(id, ids_[3]);

        // Two keys in the reverse order of their columns.
        keys[1] = keys[0];
        keys[0].column = 2;
        keys[0].value.text = "apples";
        ASSERT_EQ(ZKIndexKeySearch(index_, 2, keys, 0, &matches), ZKSUCCESS);
        EXPECT_EQ(matches, 1u);
        ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_CURRENT, 0, &id, nullptr), ZKSUCCESS);
        EXPECT_EQ(id, ids_[3]);

        // The second sorted column alone is no key.
        EXPECT_EQ(ZKIndexKeySearch(index_, 1, keys, 0, &matches), ZKFAIL_INVALID_INDEXKEY);
        EXPECT_EQ(matches, 0u);
        keys[0].column = 3;
        EXPECT_EQ(ZKIndexKeySearch(index_, 2, keys, 0, &matches), ZKFAIL_INVALID_INDEXKEY);
        // keys + 1 passes the column 1 key alone. It is valid but its region does not occur, so
        // the result is not found rather than an invalid key.
        keys[1].value.text = "South";
        EXPECT_EQ(ZKIndexKeySearch(index_, 1, keys + 1, 0, &matches), ZKFAIL_NOT_FOUND);
        keys[1].value.text = nullptr;
        EXPECT_EQ(ZKIndexKeySearch(index_, 1, keys + 1, 0, &matches), ZKFAIL_NO_ACTION);
        EXPECT_EQ(ZKIndexKeySearch(index_, 0, keys, 0, &matches), ZKFAIL_NO_ACTION);
        EXPECT_EQ(ZKIndexKeySearch(index_, 1, nullptr, 0, &matches), ZKFAIL_NULL_PARAMETER);
        // The index stands where the last search put it.
        ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_CURRENT, 0, &id, nullptr), ZKSUCCESS);
        EXPECT_EQ(id, ids_[3]);
    }
    openOrders(1, ZKOPENVIEWF_FLAT_VIEW);
    ZKINDEXKEY key{};
    key.column = 1;
    key.type = ZKTYPE_TEXT;
    key.value.text = "West";
    // A flat view refuses key searches even with a valid key; the match count is optional and is
    // passed as null here.
    EXPECT_EQ(ZKIndexKeySearch(index_, 1, &key, 0, nullptr), ZKFAIL_NO_HIERARCHY);
}

TEST_F(IndexSearchTest, ListKeyStepsThroughTheSortedColumns) {
    openOrders(1);
    ZKINDEXKEY key{};
    // Code 6 gives the current key again, and nothing has been listed yet.
    EXPECT_EQ(ZKIndexListKey(index_, 6, &key), ZKFAIL_DATA_UNAVAIL);
    ASSERT_EQ(ZKIndexListKey(index_, 1, &key), ZKSUCCESS);
    EXPECT_EQ(key.column, 1u);
    EXPECT_EQ(key.type, static_cast<uint32_t>(ZKTYPE_TEXT));
    // Code 5 steps back from the first key and fails, but the place stays: the following step
    // forward still gives column 2.
    EXPECT_EQ(ZKIndexListKey(index_, 5, &key), ZKFAIL_END_OF_DATA);
    ASSERT_EQ(ZKIndexListKey(index_, 4, &key), ZKSUCCESS);
    EXPECT_EQ(key.column, 2u);
    EXPECT_EQ(ZKIndexListKey(index_, 4, &key), ZKFAIL_END_OF_DATA);  // Amount is not sorted
    // Code 3 goes to the last key, which is column 2 because only two columns are sorted.
    ASSERT_EQ(ZKIndexListKey(index_, 3, &key), ZKSUCCESS);
    EXPECT_EQ(key.column, 2u);
    ASSERT_EQ(ZKIndexListKey(index_, 6, &key), ZKSUCCESS);
    EXPECT_EQ(key.column, 2u);
    ASSERT_EQ(ZKIndexListKey(index_, 5, &key), ZKSUCCESS);
    EXPECT_EQ(key.column, 1u);
    EXPECT_EQ(ZKIndexListKey(index_, 7, &key), ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(ZKIndexListKey(index_, 1, nullptr), ZKFAIL_NULL_PARAMETER);
}

}  // namespace
}  // namespace zkapi_test
