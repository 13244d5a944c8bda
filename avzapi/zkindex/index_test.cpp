/*
 * Checks an index that shows a view: its counts, properties, moves, places, refresh, deletions and
 * the cells read at the current entry. The fixture stores eight orders, and the expected lines
 * follow from the tree they form. Many checks run with one row and again with several rows of
 * cache, since both ways of reading must agree. A place is usually set first and then read or
 * moved from, because moves and cells work from the entry the index stands on. The cell tests
 * reuse these orders and add notes or another view where a value needs special content.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "zkindex/index_test_fixture.h"

namespace zkapi_test {
namespace {

// Four regions (one of them empty: "(Not Categorized)"), a response chain and a total row:
//   1 C  1.1 doc      2 C  2.1 doc  2.2 doc  2.2.1 reply  2.2.1.1 reply
//   3 C  3.1 doc      4 C  4.1 doc  4.2 doc  5 T
class IndexViewTest : public IndexTest {
  protected:
    // Amounts run from 1 to 8 in the order of creation, so sums identify their documents. Two
    // orders are responses: "re: apples" to the apples order and "re: re: apples" to that reply.
    // Under East, "bread" comes before "apples" because subjects descend, which puts apples at 2.2
    // and its replies at 2.2.1 and 2.2.1.1.
    void SetUp() override {
        IndexTest::SetUp();
        apples_ = addOrder({"East", "apples", 1});
        addOrder({"East", "bread", 2});
        addOrder({"West", "cheese", 3});
        addOrder({"", "dates", 4});
        addOrder({"North", "eggs", 5});
        const NOTEID reply = addOrder({"East", "re: apples", 6}, apples_);
        addOrder({"East", "re: re: apples", 7}, reply);
        addOrder({"West", "figs", 8});
    }

    uint32_t property(uint32_t code) const {
        // Starts with a value that none of the callers expects, so a call that succeeds without
        // writing is noticed.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(ZKIndexGetProperty(index_, code, &value), ZKSUCCESS) << code;
        return value;
    }
    std::string viewPosition() const {
        char text[64] = {};
        EXPECT_EQ(ZKIndexGetViewPosition(index_, sizeof text, text), ZKSUCCESS);
        return text;
    }

    NOTEID apples_ = 0;
};

TEST_F(IndexViewTest, CountsByKindOfIndex) {
    ZKHANDLE empty = ZKNULLHANDLE;
    ASSERT_EQ(ZKIndexOpen(handle_, &empty), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(empty), 0u);
    EXPECT_EQ(ZKIndexNavigate(empty, ZKNAV_NEXT, 0, nullptr, nullptr), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(ZKIndexClose(empty), ZKSUCCESS);
    // A closed handle also counts 0 entries; only the second close tells it from an open, empty
    // index.
    EXPECT_EQ(ZKIndexGetCount(empty), 0u);
    EXPECT_EQ(ZKIndexClose(empty), ZKFAIL_INVALID_INDEX);

    openOrders(1);
    // A view with hierarchy counts its top level only. The flat view counts every row: 4
    // categories + 8 documents + 1 total = 13.
    EXPECT_EQ(ZKIndexGetCount(index_), 5u);  // four categories and the grand total
    openOrders(1, ZKOPENVIEWF_FLAT_VIEW);
    EXPECT_EQ(ZKIndexGetCount(index_), 13u);
}

TEST_F(IndexViewTest, OpenRefusesWhatIsNoView) {
    ASSERT_EQ(ZKIndexOpen(handle_, &index_), ZKSUCCESS);
    EXPECT_EQ(ZKIndexOpenViewFolder(index_, 0, 0, 0), ZKFAIL_NULL_PARAMETER);
    // The id exists in the database but belongs to an order, so finding the note is not enough to
    // open it as a view.
    EXPECT_EQ(ZKIndexOpenView(index_, 0, apples_, 0), ZKFAIL_INVALID_VIEW);
    EXPECT_EQ(ZKIndexOpenView(index_, 0x3FFFFF, viewId_, 0), ZKFAIL_INVALID_DATABASE);
    // None of the refused calls may leave the index half open.
    EXPECT_EQ(ZKIndexGetCount(index_), 0u);
    EXPECT_EQ(ZKIndexOpen(handle_, nullptr), ZKFAIL_NULL_PARAMETER);
}

TEST_F(IndexViewTest, PropertiesOfAViewIndex) {
    openOrders(1);
    EXPECT_EQ(property(ZKINDEX_VIEW), viewId_);
    EXPECT_EQ(property(ZKINDEX_IS_VIEW), 1u);
    EXPECT_EQ(property(ZKINDEX_IS_FTSEARCH), 0u);
    EXPECT_EQ(property(ZKINDEX_DATABASE), handle_);
    EXPECT_EQ(property(ZKINDEX_NOTE_CLASS), 1u);
    EXPECT_EQ(property(ZKINDEX_FORM), 0u);
    EXPECT_EQ(property(ZKINDEX_CACHE_ROWS), 1u);
    // Filled with ones so that the zeros expected without a cache must have been written.
    uint32_t stats[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_CACHE_STATS, stats), ZKSUCCESS);
    for (const uint32_t word : stats) EXPECT_EQ(word, 0u);

    uint32_t rows = 0;  // counts as 1: no cache
    EXPECT_EQ(ZKIndexSetProperty(index_, ZKINDEX_CACHE_ROWS, &rows), ZKSUCCESS);
    EXPECT_EQ(property(ZKINDEX_CACHE_ROWS), 1u);
    EXPECT_EQ(ZKIndexSetProperty(index_, ZKINDEX_VIEW, &rows), ZKFAIL_READONLY_PROPERTY);
    EXPECT_EQ(ZKIndexSetProperty(index_, 15, &rows), ZKFAIL_INVALID_PROPERTY);
    EXPECT_EQ(ZKIndexGetProperty(index_, 0, &rows), ZKFAIL_INVALID_PROPERTY);
    EXPECT_EQ(ZKIndexGetProperty(index_, ZKINDEX_VIEW, nullptr), ZKFAIL_NULL_PARAMETER);
    // Only the low 16 bits are kept: 0x10004 is read back as 4.
    const uint32_t noteClass = 0x10004;
    EXPECT_EQ(ZKIndexSetProperty(index_, ZKINDEX_NOTE_CLASS, &noteClass), ZKSUCCESS);
    EXPECT_EQ(property(ZKINDEX_NOTE_CLASS), 4u);

    // A flat view has no cache; the index stays as it was.
    openOrders(1, ZKOPENVIEWF_FLAT_VIEW);
    rows = 20;
    EXPECT_EQ(ZKIndexSetProperty(index_, ZKINDEX_CACHE_ROWS, &rows), ZKFAIL_NO_HIERARCHY);
    EXPECT_EQ(property(ZKINDEX_CACHE_ROWS), 1u);
    EXPECT_EQ(ZKIndexGetCount(index_), 13u);
}

TEST_F(IndexViewTest, CacheReadsBlocksAndCountsItsWork) {
    openOrders(4);
    EXPECT_EQ(property(ZKINDEX_CACHE_ROWS), 4u);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(step(ZKNAV_NEXT, 0).rfind("0 ", 0), 0u);
    uint32_t stats[6] = {};
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_CACHE_STATS, stats), ZKSUCCESS);
    EXPECT_EQ(stats[0], index_);
    EXPECT_EQ(stats[1], 4u);  // entries in the block
    EXPECT_GT(stats[2], 0u);  // its bytes
    EXPECT_EQ(stats[3], 7u);  // navigations
    EXPECT_EQ(stats[4], 2u);  // the first block and one more
    EXPECT_EQ(stats[5], 0u);

    // A peek beyond the block reads, but leaves the block as it was; a failed move counts.
    EXPECT_EQ(step(ZKNAV_END, ZKNAVF_PEEK), "0 T 0 2.2.1.1 #2");
    EXPECT_EQ(step(ZKNAV_CHILD, 0), "80000107 0 0 2.2.1.1 #2");
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_CACHE_STATS, stats), ZKSUCCESS);
    EXPECT_EQ(stats[3], 9u);
    EXPECT_EQ(stats[4], 2u);
    EXPECT_EQ(stats[5], 1u);

    // New rows take effect at the next move.
    uint32_t rows = 50;
    ASSERT_EQ(ZKIndexSetProperty(index_, ZKINDEX_CACHE_ROWS, &rows), ZKSUCCESS);
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_CACHE_STATS, stats), ZKSUCCESS);
    // Setting the rows does not touch the block already read; it still has 4 entries until the
    // index moves.
    EXPECT_EQ(stats[1], 4u);
    EXPECT_EQ(step(ZKNAV_NEXT, 0), "0 C 0 3 #3");
    ASSERT_EQ(ZKIndexGetProperty(index_, ZKINDEX_CACHE_STATS, stats), ZKSUCCESS);
    EXPECT_GT(stats[1], 4u);
}

// The moves of each kind of view index from the same places.
TEST_F(IndexViewTest, MovesOfAViewWithAndWithoutCache) {
    struct Case {
        const char *from;
        uint32_t code, flags;
        const char *expected;
    };
    // A line gives the status in hexadecimal, the entry, its depth as a response, the view
    // position and the ordinal. Documents are numbered from 2 in the order of creation: apples is
    // 2, bread 3, cheese 4, dates 5, eggs 6, the replies 7 and 8. C is a category and T the total.
    // When a move fails, the last two fields still show the starting place. From 2.2 a peek at the
    // next entry gives "7 1", the first reply, but the position stays 2.2.
    const Case cases[] = {
        {"2.1", ZKNAV_PEER, 0, "0 2 0 2.2 #2"},
        {"2.2", ZKNAV_PEER, ZKNAVF_BACKWARD, "0 3 0 2.1 #2"},
        {"2.2", ZKNAV_PEER, 0, "80000107 0 0 2.2 #2"},
        {"2", ZKNAV_CHILD, 0, "0 3 0 2.1 #2"},
        {"2", ZKNAV_CHILD, ZKNAVF_BACKWARD, "8000010c 0 0 2 #2"},
        {"2.2.1", ZKNAV_PARENT, ZKNAVF_BACKWARD, "0 2 0 2.2 #2"},
        {"2.1", ZKNAV_PARENT, 0, "0 C 0 3 #3"},
        {"1", ZKNAV_PARENT, ZKNAVF_BACKWARD, "80000107 0 0 1 #1"},
        {"2.2", ZKNAV_MAIN, 0, "0 6 0 3.1 #3"},
        {"3.1", ZKNAV_MAIN, ZKNAVF_BACKWARD, "0 2 0 2.2 #2"},
        {"1.1", ZKNAV_NEXT, ZKNAVF_NO_CATEGORY, "0 3 0 2.1 #2"},
        {"3.1", ZKNAV_END, 0, "0 T 0 5 #5"},
        {"3.1", ZKNAV_END, ZKNAVF_NO_TOTAL, "0 4 0 4.2 #4"},
        {"3.1", ZKNAV_END, ZKNAVF_BACKWARD, "0 C 0 1 #1"},
        {"3.1", ZKNAV_END, ZKNAVF_BACKWARD | ZKNAVF_NO_CATEGORY, "0 5 0 1.1 #1"},
        {"3", ZKNAV_CURRENT, ZKNAVF_NO_CATEGORY, "80000108 0 0 3 #3"},
        {"4.2", ZKNAV_NEXT, ZKNAVF_NO_TOTAL, "80000107 0 0 4.2 #4"},
        {"2.2", ZKNAV_NEXT, ZKNAVF_PEEK, "0 7 1 2.2 #2"},
        {"2.2", 7, 0, "80000102 0 0 2.2 #2"},
    };
    for (const uint32_t rows : {1u, 3u}) {
        for (const Case &c : cases) {
            // Opened again for every case, so no place or cached block carries over from the one
            // before.
            openOrders(rows);
            ASSERT_EQ(ZKIndexSetViewPosition(index_, c.from), ZKSUCCESS) << c.from;
            EXPECT_EQ(step(c.code, c.flags), c.expected)
                << "rows " << rows << " from " << c.from << " code " << c.code;
        }
    }
}

TEST_F(IndexViewTest, AfterOpeningTheIndexStandsBeforeTheFirstEntry) {
    for (const uint32_t rows : {1u, 3u}) {
        openOrders(rows);
        EXPECT_EQ(ZKIndexGetPosition(index_), 0u);
        // Reading the current entry fails because the index stands on none yet, although the
        // position text already reads 1. The peek finds the first category and leaves the ordinal
        // at 0; the real move makes it 1.
        EXPECT_EQ(step(ZKNAV_CURRENT, 0), "80000108 0 0 1 #0");
        EXPECT_EQ(step(ZKNAV_NEXT, ZKNAVF_PEEK), "0 C 0 1 #0");
        EXPECT_EQ(step(ZKNAV_NEXT, 0), "0 C 0 1 #1");
    }
}

TEST_F(IndexViewTest, FlatViewCountsItsEntries) {
    openOrders(1, ZKOPENVIEWF_FLAT_VIEW);
    // A flat view has no view position: the lines show none.
    EXPECT_EQ(step(ZKNAV_NEXT, ZKNAVF_NO_CATEGORY), "0 5 0  #2");
    EXPECT_EQ(step(ZKNAV_NEXT, 0), "0 C 0  #3");
    EXPECT_EQ(step(ZKNAV_END, 0), "0 T 0  #13");
    EXPECT_EQ(step(ZKNAV_NEXT, ZKNAVF_BACKWARD), "0 4 0  #12");
    EXPECT_EQ(step(ZKNAV_END, ZKNAVF_BACKWARD | ZKNAVF_NO_CATEGORY), "0 5 0  #2");
    char text[8];
    EXPECT_EQ(ZKIndexGetViewPosition(index_, sizeof text, text), ZKFAIL_NO_HIERARCHY);
    EXPECT_EQ(ZKIndexSetViewPosition(index_, "1"), ZKFAIL_NO_HIERARCHY);

    // Ordinals are reached the shorter way and read back exactly.
    for (const uint32_t ordinal : {7u, 3u, 12u, 1u, 13u, 0u}) {
        ASSERT_EQ(ZKIndexSetPosition(index_, ordinal), ZKSUCCESS);
        EXPECT_EQ(ZKIndexGetPosition(index_), ordinal);
    }
    ASSERT_EQ(ZKIndexSetPosition(index_, 7), ZKSUCCESS);
    // Ordinal 7 is the reply to the reply, document 8 at response depth 2.
    EXPECT_EQ(step(ZKNAV_CURRENT, 0), "0 8 2  #7");
    EXPECT_EQ(ZKIndexSetPosition(index_, 15), ZKFAIL_END_OF_DATA);
}

TEST_F(IndexViewTest, ViewPositionTextRoundTrip) {
    for (const uint32_t rows : {1u, 3u}) {
        openOrders(rows);
        ASSERT_EQ(ZKIndexSetViewPosition(index_, "2.2.1"), ZKSUCCESS);
        EXPECT_EQ(viewPosition(), "2.2.1");
        // With a hierarchy the ordinal is the number of the top-level row, so 2.2.1 reads as 2.
        EXPECT_EQ(ZKIndexGetPosition(index_), 2u);
        EXPECT_EQ(step(ZKNAV_CURRENT, 0), "0 7 1 2.2.1 #2");

        char small[5] = "xxxx";  // "2.2.1" and its NUL need 6 bytes
        EXPECT_EQ(ZKIndexGetViewPosition(index_, sizeof small, small), ZKFAIL_OVERFLOW);
        // A buffer that is too small is emptied, not filled with part of the position.
        EXPECT_STREQ(small, "");
        char exact[6];
        EXPECT_EQ(ZKIndexGetViewPosition(index_, sizeof exact, exact), ZKSUCCESS);
        EXPECT_STREQ(exact, "2.2.1");
        EXPECT_EQ(ZKIndexGetViewPosition(index_, 4, nullptr), ZKFAIL_NULL_PARAMETER);

        // Nothing there: the index stays, and nothing is recorded.
        for (const char *text : {"0", "6", "2.9", "2.2.1.1.1"}) {
            // Clears the recorded error first, so that the 0 fetched afterwards shows that the
            // failed call recorded none.
            ZKError(ZKSUCCESS);
            EXPECT_EQ(ZKIndexSetViewPosition(index_, text), ZKFAIL_END_OF_DATA) << text;
            EXPECT_EQ(ZKErrorFetch(nullptr, nullptr, nullptr), 0u) << text;
            EXPECT_EQ(viewPosition(), "2.2.1") << text;
        }
        EXPECT_EQ(ZKIndexSetViewPosition(index_, ""), ZKFAIL_NULL_PARAMETER);
        EXPECT_EQ(ZKIndexSetViewPosition(index_, "2.x"), ZKFAIL_BAD_FORMAT);
    }
}

TEST_F(IndexViewTest, RefreshKeepsThePlace) {
    for (const uint32_t rows : {1u, 3u}) {
        openOrders(rows);
        ASSERT_EQ(ZKIndexSetViewPosition(index_, "4.1"), ZKSUCCESS);
        // The new category moves East, North and West down by one. Place 4.1 held the "figs" order
        // of West and now holds the "eggs" order of North, which is document 6.
        const NOTEID added = addOrder({"Alpha", "kiwis", 10});  // a new first category
        ASSERT_EQ(ZKIndexRefresh(index_), ZKSUCCESS);
        EXPECT_EQ(ZKIndexGetCount(index_), 6u);
        // The place stays: without a cache the index is on the entry now standing there, with
        // one it stands before it until the next move.
        if (rows == 1)
            EXPECT_EQ(step(ZKNAV_CURRENT, 0), "0 6 0 4.1 #4");
        else
            EXPECT_EQ(step(ZKNAV_NEXT, 0), "0 6 0 4.1 #4");
        // Takes the added order away again, so that the second pass starts from the same tree.
        VSFNoteDelete(db_, added, 0);
    }

    // A flat view standing past the new end goes to the last entry (the document deleted takes
    // its two responses with it).
    openOrders(1, ZKOPENVIEWF_FLAT_VIEW);
    // The index stands on row 12 of 13. Three documents go, but East keeps "bread" and so its
    // category, which leaves 10 rows; place 12 no longer exists and the index moves to 10, the
    // total.
    ASSERT_EQ(ZKIndexSetPosition(index_, 12), ZKSUCCESS);
    VSFNoteDelete(db_, apples_, 0);
    ASSERT_EQ(ZKIndexRefresh(index_), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(index_), 10u);
    EXPECT_EQ(ZKIndexGetPosition(index_), 10u);
    EXPECT_EQ(step(ZKNAV_CURRENT, 0), "0 T 0  #10");
}

TEST_F(IndexViewTest, DeleteAllEntriesDeletesTheDocumentsOfTheView) {
    openOrders(3);
    uint32_t count = 99;
    ASSERT_EQ(ZKIndexDeleteAllEntries(index_, &count), ZKSUCCESS);
    // Only the 8 documents count; the categories and the total are rows without a note of their
    // own.
    EXPECT_EQ(count, 8u);
    VHANDLE note = 0;
    EXPECT_NE(VSFNoteOpen(db_, apples_, 0, &note), VNOERROR);
    // The rows are read again here, and with no document left the total row is gone as well.
    ASSERT_EQ(ZKIndexRefresh(index_), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(index_), 0u);

    ZKHANDLE empty = ZKNULLHANDLE;
    ASSERT_EQ(ZKIndexOpen(handle_, &empty), ZKSUCCESS);
    EXPECT_EQ(ZKIndexDeleteAllEntries(empty, &count), ZKFAIL_DATA_UNAVAIL);
    // The count still holds 8 from the earlier call, so the failing call must set it to 0 itself.
    EXPECT_EQ(count, 0u);
}

TEST_F(IndexViewTest, ClosingTheDatabaseClosesItsIndexesAndAShownViewStays) {
    openOrders(3);
    // The view cannot be deleted while an index shows it; the last line repeats the call after the
    // index has closed.
    EXPECT_EQ(ZKViewDelete(handle_, viewId_), ZKFAIL_ACTIVE_RESULT);
    ZKHANDLE second = ZKNULLHANDLE;
    ASSERT_EQ(ZKDatabaseOpen(nullptr, "a.vsf", 0, &second), ZKSUCCESS);
    ZKHANDLE other = ZKNULLHANDLE;
    ASSERT_EQ(ZKIndexOpen(second, &other), ZKSUCCESS);
    // A view of the same database through a second handle is the index's own.
    ASSERT_EQ(ZKIndexOpenView(other, handle_, viewId_, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(other), 5u);
    // The index belongs to the handle it was opened on, not to the one its view was named through.
    // Closing that handle ends it, and index_ on the first handle keeps its five rows.
    ASSERT_EQ(ZKDatabaseClose(second, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexGetCount(other), 0u);
    EXPECT_EQ(ZKIndexClose(other), ZKFAIL_INVALID_INDEX);
    EXPECT_EQ(ZKIndexGetCount(index_), 5u);
    ZKIndexClose(index_);
    // The handle is closed already, so it is cleared here rather than kept in the fixture.
    index_ = ZKNULLHANDLE;
    EXPECT_EQ(ZKViewDelete(handle_, viewId_), ZKSUCCESS);
}

}  // namespace
}  // namespace zkapi_test

namespace zkapi_test {
namespace {

class IndexViewcellTest : public IndexViewTest {
  protected:
    // The cell as text ("-" for no value), read through the cell call.
    std::string cell(uint32_t column) const {
        char text[64] = "?";
        // One byte of the buffer is held back from the length offered. The text returned is built
        // from the length given back, so it does not depend on a NUL.
        uint32_t type = 0, length = sizeof text - 1;
        const ZKSTATUS status = ZKViewcellFetch(index_, column, &type, &length, text);
        // The status becomes the text of the cell, so a failed read shows up in the comparison of
        // the caller.
        if (status != ZKSUCCESS) return "error " + std::to_string(status);
        EXPECT_EQ(type, static_cast<uint32_t>(ZKTYPE_TEXT));
        // The length is measured before line breaks are taken out.
        uint32_t measured = 99;
        EXPECT_EQ(ZKViewcellGetLength(index_, column, ZKTYPE_TEXT, &measured), ZKSUCCESS);
        EXPECT_GE(measured, length) << column;
        return length == 0 ? "-" : std::string(text, length);
    }
};

TEST_F(IndexViewcellTest, CellsShowWhatTheViewShows) {
    struct Row {
        const char *place;
        const char *region, *subject, *amount;
    };
    // Amounts are summed per category, replies included: East has 1 + 2 + 6 + 7 = 16, and the
    // total is 1 to 8 added up, 36. The region appears on the category row only, so its documents
    // show none.
    const Row rows[] = {
        {"1", "(Not Categorized)", "-", "4"},  // the empty region's category
        {"1.1", "-", "dates", "4"},           {"2", "East", "-", "16"}, {"2.2", "-", "apples", "1"},
        {"2.2.1", "-", "re: apples", "6"},    {"5", "-", "-", "36"},  // the grand total
    };
    for (const uint32_t cacheRows : {1u, 3u}) {
        openOrders(cacheRows);
        for (const Row &row : rows) {
            ASSERT_EQ(ZKIndexSetViewPosition(index_, row.place), ZKSUCCESS) << row.place;
            EXPECT_EQ(cell(1), row.region) << row.place;
            EXPECT_EQ(cell(2), row.subject) << row.place;
            EXPECT_EQ(cell(3), row.amount) << row.place;
        }
        // A number read as a number; a missing value clears the buffer.
        ASSERT_EQ(ZKIndexSetViewPosition(index_, "2.1"), ZKSUCCESS);
        double amount = 0;
        uint32_t type = ZKTYPE_NUMBER, length = sizeof amount;
        ASSERT_EQ(ZKViewcellFetch(index_, 3, &type, &length, &amount), ZKSUCCESS);
        EXPECT_EQ(amount, 2.0);
        // Given a value other than 0 before the empty region cell is read, so the cleared buffer
        // can be seen.
        amount = 7;
        ASSERT_EQ(ZKViewcellFetch(index_, 1, &type, &length, &amount), ZKSUCCESS);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(amount, 0.0);
        // The view has three columns, counted from 1, so 4 and 0 fall just outside on either side.
        EXPECT_EQ(ZKViewcellFetch(index_, 4, &type, &length, &amount), ZKFAIL_INVALID_COLUMN);
        EXPECT_EQ(ZKViewcellFetch(index_, 0, &type, &length, &amount), ZKFAIL_INVALID_COLUMN);
        EXPECT_EQ(ZKViewcellFetch(index_, 1, &type, &length, nullptr), ZKFAIL_NULL_PARAMETER);
        EXPECT_EQ(ZKViewcellGetLength(index_, 1, 0, nullptr), ZKFAIL_NULL_PARAMETER);
    }
    ZKHANDLE empty = ZKNULLHANDLE;
    ASSERT_EQ(ZKIndexOpen(handle_, &empty), ZKSUCCESS);
    uint32_t length = 0;
    EXPECT_EQ(ZKViewcellGetLength(empty, 1, 0, &length), ZKFAIL_NO_VIEW);
    ZKIndexClose(empty);
}

// A hidden column shows nothing; a responses-only column shows only on responses, and the columns
// after it show nothing on responses; a category row shows only its category column.
TEST_F(IndexViewcellTest, HiddenAndResponsesOnlyColumns) {
    view_ = ZKVIEW_DEFAULT;
    std::strcpy(view_.name, "Replies|replies");
    view_.selectionFormula = const_cast<char *>("SELECT Form = \"Order\" | @IsResponseDoc");
    columns_.assign(5, ZKCOLUMN_DEFAULT);
    // Subject and Region occur twice. One Subject column serves the responses and the other the
    // main documents; the second Region stands after them to show a plain column on both kinds of
    // row.
    const char *formulas[] = {"Region", "Subject", "Subject", "Amount", "Region"};
    for (std::size_t c = 0; c < columns_.size(); ++c)
        columns_[c].formula = const_cast<char *>(formulas[c]);
    columns_[0].sort = 4;
    columns_[1].flags = ZKCOLUMNF_RESPONSES_ONLY;
    columns_[2].sort = 1;
    columns_[3].flags = ZKCOLUMNF_HIDDEN;
    columns_[3].valueType = ZKTYPE_NUMBER;
    // The new view takes the place of the fixture's view for the openOrders calls below.
    viewId_ = createView();
    struct Row {
        const char *place;
        const char *cells[5];
    };
    // Subjects run upwards in this view, so apples is 2.1 and bread 2.2, the reverse of the other
    // tests. The replies have a region and an amount of their own, yet only the responses-only
    // column shows on them.
    const Row rows[] = {
        {"2", {"East", "-", "-", "-", "-"}},
        {"2.1", {"-", "-", "apples", "-", "East"}},
        {"2.1.1", {"-", "re: apples", "-", "-", "-"}},
        {"2.1.1.1", {"-", "re: re: apples", "-", "-", "-"}},
        {"2.2", {"-", "-", "bread", "-", "East"}},
    };
    for (const uint32_t cacheRows : {1u, 3u}) {
        openOrders(cacheRows);
        for (const Row &row : rows) {
            ASSERT_EQ(ZKIndexSetViewPosition(index_, row.place), ZKSUCCESS) << row.place;
            for (uint32_t c = 1; c <= 5; ++c)
                EXPECT_EQ(cell(c), row.cells[c - 1]) << row.place << " column " << c;
        }
        // The hidden number has a value in the document, but the cell gives none.
        ASSERT_EQ(ZKIndexSetViewPosition(index_, "2.1"), ZKSUCCESS);
        double amount = 7;
        uint32_t type = ZKTYPE_NUMBER, length = sizeof amount;
        ASSERT_EQ(ZKViewcellFetch(index_, 4, &type, &length, &amount), ZKSUCCESS);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(amount, 0.0);
    }
}

// Special codes in a value are filled in for the entry the index stands on: its place, its
// counts, its note id and the view's title; unknown codes give nothing, and the last code of the
// text needs no end mark.
TEST_F(IndexViewcellTest, SpecialCodesAreFilledInForTheCurrentEntry) {
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Form", "Order", 65535), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Region", "South", 65535), VNOERROR);
    // The literal is split after \x7F where C or D follows. Both are hexadecimal digits, and a
    // hexadecimal escape in C++ takes in every such digit after it, so in one piece they would
    // become part of the escape.
    const char subject[] =
        "at \x7FP\xFF, \x7F"
        "C\xFF of \x7FV\xFF as \x7FN\xFF\x7FQ\xFF!\x7F"
        "D";
    ASSERT_EQ(VSFItemSetText(note, "Subject", subject, 65535), VNOERROR);
    const NOTEID id = storeNote(note);
    // A single reply makes both counts in the text, the codes C and D, come out as 1.
    addOrder({"South", "re: codes", 1}, id);
    char expected[64];
    // South sorts between North and West and becomes the fourth category, hence 4.1. The unknown
    // code Q leaves nothing between the note id and the "!".
    std::snprintf(expected, sizeof expected, "at 4.1, 1 of Orders as NT%08X!1", id);
    for (const uint32_t cacheRows : {1u, 3u}) {
        openOrders(cacheRows);
        ASSERT_EQ(ZKIndexSetViewPosition(index_, "4.1"), ZKSUCCESS);
        EXPECT_EQ(cell(2), expected) << cacheRows;
        uint32_t length = 0;
        ASSERT_EQ(ZKViewcellGetLength(index_, 2, ZKTYPE_TEXT, &length), ZKSUCCESS);
        // The length is that of the text with its codes filled in, not of the value stored.
        EXPECT_EQ(length, std::strlen(expected));
        // The cell follows the index: after the move to the reply the same column gives the
        // subject of that note.
        ASSERT_EQ(ZKIndexNavigate(index_, ZKNAV_CHILD, 0, nullptr, nullptr), ZKSUCCESS);
        EXPECT_EQ(cell(2), "re: codes");
    }
}

TEST_F(IndexViewcellTest, TextCellsComeWithoutLineBreaks) {
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Form", "Order", 65535), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Region", "South", 65535), VNOERROR);
    const char subject[] = "line one\0line two";
    // The size minus one keeps the NUL between the two lines and drops the one that ends the
    // literal: 8 + 1 + 8 = 17 bytes. The cell gives 16, with the lines joined.
    ASSERT_EQ(
        VSFItemAppend(note, VITEM_SUMMARY, "Subject", 7, VTYPE_TEXT, subject, sizeof subject - 1),
        VNOERROR);
    storeNote(note);
    openOrders(1);
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "4.1"), ZKSUCCESS);
    EXPECT_EQ(cell(2), "line oneline two");
}

TEST_F(IndexViewcellTest, ViewcellBindingsAreKeptPerColumn) {
    openOrders(1);
    char buffer[32];
    uint32_t length = 0;
    EXPECT_EQ(ZKIndexBindViewcell(index_, 4, 0, sizeof buffer, buffer, &length),
              ZKFAIL_INVALID_COLUMN);
    EXPECT_EQ(ZKIndexBindViewcell(index_, 2, 0, sizeof buffer, nullptr, &length),
              ZKFAIL_NULL_PARAMETER);
    ASSERT_EQ(ZKIndexBindViewcell(index_, 2, 0, sizeof buffer, buffer, &length), ZKSUCCESS);
    // A second binding replaces the first one on the column instead of adding to it, so one unbind
    // is enough and the next finds nothing.
    ASSERT_EQ(ZKIndexBindViewcell(index_, 2, 0, sizeof buffer, buffer, &length), ZKSUCCESS);
    EXPECT_EQ(ZKIndexUnbindViewcell(index_, 2), ZKSUCCESS);
    EXPECT_EQ(ZKIndexUnbindViewcell(index_, 2), ZKFAIL_INVALID_COLUMN);
    // Opening another view drops every binding.
    ASSERT_EQ(ZKIndexBindViewcell(index_, 3, 0, sizeof buffer, buffer, &length), ZKSUCCESS);
    ASSERT_EQ(ZKIndexOpenView(index_, 0, viewId_, 0), ZKSUCCESS);
    EXPECT_EQ(ZKIndexUnbindViewcell(index_, 3), ZKFAIL_INVALID_COLUMN);
}

TEST_F(IndexViewcellTest, DeleteHierarchyTakesTheResponsesAlong) {
    openOrders(3);
    uint32_t count = 9;
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "3"), ZKSUCCESS);
    // Place 3 is a category and has no document to start from; the count is set to 0 even so.
    EXPECT_EQ(ZKIndexDeleteHierarchy(index_, 0, &count), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "2.2"), ZKSUCCESS);
    ASSERT_EQ(ZKIndexDeleteHierarchy(index_, 0, &count), ZKSUCCESS);
    // The apples order goes with its reply and the reply to that, three documents in all.
    EXPECT_EQ(count, 3u);
    // East still has "bread", so North keeps the number 3 and its only document is at 3.1.
    ASSERT_EQ(ZKIndexSetViewPosition(index_, "3.1"), ZKSUCCESS);
    ASSERT_EQ(ZKIndexDeleteHierarchy(index_, ZKDOCDELETEF_DELAY_COMMIT, &count), ZKSUCCESS);
    EXPECT_EQ(count, 1u);
    // Four documents and the category left empty are gone.
    openOrders(1, ZKOPENVIEWF_FLAT_VIEW);
    // From 13 rows the 3 + 1 documents and the North category are taken away, which leaves 8.
    EXPECT_EQ(ZKIndexGetCount(index_), 8u);
}

}  // namespace
}  // namespace zkapi_test
