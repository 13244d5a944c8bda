// Building a view's index: the shape of a categorised view with totals and responses, flat and
// descending views, the design collection, and views whose format items are damaged.
#include <gtest/gtest.h>

#include "views/index/index_test_support.h"
#include "views/views_test_fixture.h"

namespace vantra {
namespace {

using test::OrdersViewTest;

// Zero-based positions in a row's value list. The Orders view has four columns, so Subject is the
// third and Amount the last.
constexpr uint32_t kSubject = 2;
constexpr int kAmount = 3;

// The tests rely on what the base fixture supplies: the database `db`, the Orders view's note id
// `view`, and `ids`, which maps a document's subject to its note id.
class IndexBuildTest : public OrdersViewTest {
  protected:
    // Passes the same database twice, as the file holding the view and the file holding the data.
    // The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value, so callers test the snapshot for null themselves. The caller must close the returned
    // handle.
    VHANDLE openView(NOTEID note, uint16_t flags = 0) {
        VHANDLE c = VNULLHANDLE;
        EXPECT_EQ(VIFOpenCollection(db, db, note, flags, VNULLHANDLE, &c, nullptr, nullptr, nullptr,
                                    nullptr),
                  VNOERROR);
        return c;
    }
};

TEST_F(IndexBuildTest, CategorisedViewWithTotalsAndResponses) {
    VHANDLE c = openView(view);
    auto set = test::snapshotOf(c);
    ASSERT_NE(set, nullptr);
    // One string per row in view order: the row's kind (category, document, response, total), its
    // level, its subject or category text, and the sum on category and total rows. "multi" stands
    // under both East and West, so its 6 counts twice in the grand total: 4 + 6 + 35 + 11 + 6 =
    // 62. "south" falls between North and West, so case does not decide the category order.
    const std::vector<std::string> expected = {
        "C0 \"\" 4",   "C1 \"\" 4",   "D2 zeta",     "C0 East 6",  "C1 Paris 6", "D2 multi",
        "C0 North 35", "C1 Bergen 5", "D2 gamma",    "C1 Oslo 30", "D2 Alpha",   "R3 reply",
        "R4 reply2",   "D2 beta",     "C0 south 11", "C1 Milan 1", "D2 epsilon", "C1 Rome 10",
        "D2 alpha",    "D2 Delta",    "C0 West 6",   "C1 Paris 6", "D2 multi",   "T0 62"};
    EXPECT_EQ(test::describe(*set, kSubject, kAmount), expected);
    EXPECT_EQ(set->columnCount, 4u);
    EXPECT_TRUE(set->hasTotals);
    EXPECT_FALSE(set->flat);
    ASSERT_EQ(set->grandTotalRow, static_cast<int32_t>(set->rows.size() - 1));

    // Top level: five categories and the grand total.
    ASSERT_EQ(set->childrenOf(-1).size(), 6u);
    // Row numbers here are positions in `expected`; a change to the list above shifts them.
    // North's seven descendants are rows 7 to 13, but only Bergen and Oslo are its direct
    // children. Its place is counted from 1, and its siblings include itself and the grand total.
    const views::Row &north = set->rows[6];
    EXPECT_EQ(north.place, 3u);
    EXPECT_EQ(north.siblingCount, 6u);
    EXPECT_EQ(north.childCount, 2u);
    EXPECT_EQ(north.descendantCount, 7u);
    EXPECT_EQ(north.noteId & 0xC0000000u, VROW_CATEGORY);
    EXPECT_EQ(set->rows.back().noteId >> 24, 0xC0u);

    // Alpha has one child, reply, but two descendants, because reply2 answers reply and not Alpha.
    const views::Row &alpha = set->rows[10];
    EXPECT_EQ(alpha.noteId, ids["Alpha"]);
    EXPECT_EQ(alpha.noteClass, VNOTE_CLASS_DOCUMENT);
    EXPECT_EQ(alpha.place, 1u);
    EXPECT_EQ(alpha.childCount, 1u);
    EXPECT_EQ(alpha.descendantCount, 2u);
    const views::Row &reply2 = set->rows[12];
    EXPECT_EQ(reply2.noteId, ids["reply2"]);
    EXPECT_TRUE(reply2.response);
    // Indent counts response depth from the main document, while the level in "R4" also counts the
    // two categories above: 2 + 2 = 4.
    EXPECT_EQ(reply2.indent, 2u);
    EXPECT_EQ(reply2.parent, 11);
    EXPECT_EQ(set->rows[11].indent, 1u);
    // The category row's other columns hold no value; documents hold all four.
    EXPECT_EQ(north.values.size(), 4u);
    EXPECT_LE(north.values[kSubject].size(), 2u);
    // A document row keeps its category value in column 0 although the category has a row of its
    // own.
    EXPECT_EQ(test::valueText(test::valuesOf(*set, 10)[0]), "North");
    EXPECT_EQ(test::valueText(test::valuesOf(*set, 10)[kAmount]), "10");
    // A document under two categories appears under each, with that category's value.
    EXPECT_EQ(test::valueText(test::valuesOf(*set, 5)[0]), "East");
    EXPECT_EQ(test::valueText(test::valuesOf(*set, 22)[0]), "West");
    EXPECT_EQ(VIFCloseCollection(c), VNOERROR);
}

TEST_F(IndexBuildTest, FlatViewsOrderByTheirSortedColumns) {
    struct Case {
        const char *name;
        std::vector<test::TestColumn> columns;
        uint16_t viewFlags;
        std::vector<std::string> order;
    };
    // Replies are selected too and appear as plain "D0" rows, since a flat view gives them no
    // place under a parent. "Alpha" and "alpha" keep the same order in the first two cases, but
    // for different reasons: note id in one, letter case in the other.
    const std::vector<Case> cases = {
        {"ascending, case-blind, ties by note id",
         {{"Subject", test::kColSorted | test::kColCaseBlind}},
         0x2,
         {"D0 Alpha", "D0 alpha", "D0 beta", "D0 Delta", "D0 epsilon", "D0 gamma", "D0 multi",
          "D0 reply", "D0 reply2", "D0 zeta"}},
        {"ascending, case-sensitive: upper case first among equal letters",
         {{"Subject", test::kColSorted}},
         0x2,
         {"D0 Alpha", "D0 alpha", "D0 beta", "D0 Delta", "D0 epsilon", "D0 gamma", "D0 multi",
          "D0 reply", "D0 reply2", "D0 zeta"}},
        {"descending numbers",
         {{"Subject", 0},
          {"Amount", test::kColSorted | test::kColDescending, 0, test::kDataNumber}},
         0x2,
         {"D0 beta", "D0 Alpha", "D0 Delta", "D0 multi", "D0 gamma", "D0 zeta", "D0 alpha",
          "D0 epsilon", "D0 reply", "D0 reply2"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        test::TestView flat;
        flat.title = k.name;
        flat.selection = "SELECT Form = \"Order\" | Form = \"Reply\"";
        flat.columns = k.columns;
        flat.viewFlags = k.viewFlags;
        VHANDLE c = openView(test::createViewNote(db, flat));
        auto set = test::snapshotOf(c);
        ASSERT_NE(set, nullptr);
        // Subject is column 0 in every case, including the last, where the rows are ordered by
        // column 1.
        EXPECT_EQ(test::describe(*set, 0), k.order);
        EXPECT_TRUE(set->flat);
        // Without hierarchy the view's "$REF" summary item follows the column values.
        EXPECT_EQ(test::valuesOf(*set, 0).size(), k.columns.size() + 1);
        VIFCloseCollection(c);
    }
}

TEST_F(IndexBuildTest, ResponsesWithoutTheirParentAreLeftOut) {
    test::TestView onlyReplies = test::ordersView();
    onlyReplies.title = "Replies";
    onlyReplies.selection = "SELECT Form = \"Reply\"";
    VHANDLE c = openView(test::createViewNote(db, onlyReplies));
    auto set = test::snapshotOf(c);
    ASSERT_NE(set, nullptr);
    // The replies' parents are not selected, so there is no row to hang them under, and only the
    // grand total remains. The flat views above do show the same replies.
    EXPECT_EQ(test::describe(*set, kSubject), (std::vector<std::string>{"T0"}));
    VIFCloseCollection(c);
}

TEST_F(IndexBuildTest, TheDesignCollectionListsDesignNotesByTitle) {
    test::TestView another = test::ordersView();
    another.title = "all orders";
    const NOTEID second = test::createViewNote(db, another);
    VHANDLE c = VNULLHANDLE;
    UNID unid{};
    ASSERT_EQ(VIFOpenCollection(db, db, VNOTEID_DESIGN_COLLECTION, VCOLL_OPEN_REBUILD, VNULLHANDLE,
                                &c, nullptr, &unid, nullptr, nullptr),
              VNOERROR);
    auto set = test::snapshotOf(c);
    ASSERT_NE(set, nullptr);
    std::vector<NOTEID> notes;
    for (const views::Row &row : set->rows) notes.push_back(row.noteId);
    // "all orders" comes before "Orders" although it was created later and a plain byte comparison
    // would put the capital first. The list also proves that there is no total row.
    EXPECT_EQ(notes, (std::vector<NOTEID>{second, view}));
    const views::RowValues first = test::valuesOf(*set, 0);
    ASSERT_EQ(first.size(), 8u);  // "$TITLE", "$FormPrivs", ... "$Comment"
    EXPECT_EQ(test::valueText(first[0]), "all orders");
    EXPECT_EQ(set->rows[0].noteClass, VNOTE_CLASS_VIEW);
    VIFCloseCollection(c);
}

TEST_F(IndexBuildTest, NotesThatAreNoViewsAndDamagedFormatsAreRefused) {
    VHANDLE c = VNULLHANDLE;
    EXPECT_EQ(VIFOpenCollection(db, db, ids["Alpha"], 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr,
                                nullptr),
              VERR_VIEW_NOT_VIEW);
    EXPECT_EQ(
        VIFOpenCollection(db, db, 0x7777, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr, nullptr),
        VERR_NOTE_NOT_FOUND);
    // Neither refused open may leave a handle behind.
    EXPECT_EQ(c, VNULLHANDLE);

    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    ASSERT_EQ(test::appendText(note, "$TITLE", "Broken"), VNOERROR);
    test::appendValue(note, "$ViewFormat", VTYPE_VIEW_FORMAT, {1, 0, 9, 0, 0, 0, 0, 0, 0, 0});
    const uint16_t cls = VNOTE_CLASS_VIEW;
    // The class must be set before the update stores the note. A note of another class is refused
    // as Alpha was above, before its format matters.
    ASSERT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &cls), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    // The id is read while the note is still open, because the lookup goes through its handle.
    const NOTEID broken = test::storedNoteId(note);
    VSFNoteClose(note);
    EXPECT_EQ(
        VIFOpenCollection(db, db, broken, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr, nullptr),
        VERR_VIEW_FORMAT);
}

TEST_F(IndexBuildTest, OutputsOfTheOpen) {
    // The last two handles start with a non-null filler, so the null checks below pass only if the
    // open itself writes to them.
    VHANDLE c = VNULLHANDLE, note = VNULLHANDLE, collapsed = 0x55, selected = 0x55;
    UNID unid{};
    ASSERT_EQ(
        VIFOpenCollection(db, db, view, 0, VNULLHANDLE, &c, &note, &unid, &collapsed, &selected),
        VNOERROR);
    EXPECT_EQ(collapsed, VNULLHANDLE);
    EXPECT_EQ(selected, VNULLHANDLE);
    ASSERT_NE(note, VNULLHANDLE);
    EXPECT_EQ(test::textOf(note, "$TITLE"), "Orders");
    OID oid{};
    ASSERT_EQ(VSFDbGetNoteInfo(db, view, &oid, nullptr, nullptr), VNOERROR);
    EXPECT_EQ(std::memcmp(&oid.unid, &unid, sizeof unid), 0);
    // The view note's handle belongs to the caller and is closed separately from the collection.
    VSFNoteClose(note);
    EXPECT_EQ(VIFCloseCollection(c), VNOERROR);
    // The first close ends the handle's life, so a second one must report an error.
    EXPECT_EQ(VIFCloseCollection(c), VERR_INVALID_HANDLE);
}

}  // namespace
}  // namespace vantra
