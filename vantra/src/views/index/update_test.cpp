// Keeping an index up to date: changes, deletions and documents leaving the selection, made in
// this process or another; reopening from the stored index; the open flags; a changed design.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "views/index/index_test_support.h"
#include "views/views_test_fixture.h"

namespace vantra {
namespace {

constexpr uint32_t kUpdateSubject = 2;
constexpr int kUpdateAmount = 3;

class UpdateTest : public test::OrdersViewTest {
  protected:
    VHANDLE openView(uint16_t flags = 0, VSTATUS expected = VNOERROR) {
        VHANDLE c = VNULLHANDLE;
        EXPECT_EQ(VIFOpenCollection(db, db, view, flags, VNULLHANDLE, &c, nullptr, nullptr, nullptr,
                                    nullptr),
                  expected);
        return c;
    }
    std::vector<std::string> shape(VHANDLE c) {
        return test::describe(*test::snapshotOf(c), kUpdateSubject, kUpdateAmount);
    }
};

TEST_F(UpdateTest, OnlyChangedNotesAreEvaluatedAndTheSnapshotHoldsUntilTheUpdate) {
    VHANDLE c = openView();
    EXPECT_TRUE(test::statsOf(c).rebuilt);
    auto before = test::snapshotOf(c);
    const std::vector<std::string> beforeShape = shape(c);

    test::changeDocument(db, ids["Alpha"], {test::number("Amount", 50)});  // changed
    ASSERT_EQ(VSFNoteDelete(db, ids["beta"], 0), VNOERROR);                // deleted
    test::changeDocument(db, ids["gamma"], {test::text("Form", "Memo")});  // leaves the selection
    test::createDocument(db, {test::text("Form", "Order"), test::texts("Region", {"North"}),
                              test::text("City", "Oslo"), test::text("Subject", "aardvark"),
                              test::number("Amount", 1)});  // new
    EXPECT_EQ(test::snapshotOf(c), before) << "the snapshot changes only on update";

    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    const views::IndexStats stats = test::statsOf(c);
    EXPECT_FALSE(stats.rebuilt);
    EXPECT_EQ(stats.evaluated, 3u);  // the deletion stub needs no evaluation
    const std::vector<std::string> expected = {
        "C0 \"\" 4",   "C1 \"\" 4",  "D2 zeta",     "C0 East 6",  "C1 Paris 6", "D2 multi",
        "C0 North 51", "C1 Oslo 51", "D2 aardvark", "D2 Alpha",   "R3 reply",   "R4 reply2",
        "C0 south 11", "C1 Milan 1", "D2 epsilon",  "C1 Rome 10", "D2 alpha",   "D2 Delta",
        "C0 West 6",   "C1 Paris 6", "D2 multi",    "T0 78"};
    EXPECT_EQ(shape(c), expected);
    // A note removed without a stub leaves too, here and when the view is opened again.
    ASSERT_EQ(VSFNoteDelete(db, ids["Delta"], VNOTE_DELETE_NOSTUB), VNOERROR);
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    const std::vector<std::string> withoutDelta = {
        "C0 \"\" 4",   "C1 \"\" 4",  "D2 zeta",     "C0 East 6", "C1 Paris 6", "D2 multi",
        "C0 North 51", "C1 Oslo 51", "D2 aardvark", "D2 Alpha",  "R3 reply",   "R4 reply2",
        "C0 south 4",  "C1 Milan 1", "D2 epsilon",  "C1 Rome 3", "D2 alpha",   "C0 West 6",
        "C1 Paris 6",  "D2 multi",   "T0 71"};
    EXPECT_EQ(shape(c), withoutDelta);
    VHANDLE again = openView();
    EXPECT_EQ(shape(again), withoutDelta);
    VIFCloseCollection(again);
    // The old snapshot shares its unchanged values with the new one, and keeps those of the
    // changed and deleted documents, for as long as a reader holds it.
    EXPECT_EQ(test::describe(*before, kUpdateSubject, kUpdateAmount), beforeShape);
    EXPECT_EQ(beforeShape.size(), 24u);

    // Nothing changed: no note evaluated, the same snapshot.
    auto now = test::snapshotOf(c);
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_EQ(test::statsOf(c).evaluated, 0u);
    EXPECT_EQ(test::snapshotOf(c), now);
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, ASaveThatChangesNoColumnLeavesTheIndexAsItIs) {
    VHANDLE c = openView();
    auto before = test::snapshotOf(c);
    const std::vector<std::string> beforeShape = shape(c);
    test::changeDocument(db, ids["Alpha"], {test::text("Notes", "not shown in the view")});
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_EQ(test::statsOf(c).evaluated, 1u);  // evaluated to know, and nothing else
    EXPECT_EQ(test::snapshotOf(c), before);
    VIFCloseCollection(c);

    // The stored rows are still those of the view: a reopening finds nothing to catch up.
    c = openView();
    EXPECT_EQ(test::statsOf(c).evaluated, 0u);
    EXPECT_EQ(shape(c), beforeShape);
    // A change of a shown value after the unchanged one is still seen.
    test::changeDocument(db, ids["Alpha"], {test::number("Amount", 50)});
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_NE(test::snapshotOf(c), before);
    EXPECT_NE(shape(c), beforeShape);
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, AChangeMadeByAnotherProcessIsSeen) {
    VHANDLE c = openView();
    const test::ProcessResult put =
        test::runVtool(ini, {"doc", "put", "orders.vsf", "--note", std::to_string(ids["zeta"]),
                             "Region=text:North", "City=text:Bergen"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_EQ(test::statsOf(c).evaluated, 1u);
    const std::vector<std::string> expected = {
        "C0 East 6",   "C1 Paris 6", "D2 multi",   "C0 North 39", "C1 Bergen 9", "D2 gamma",
        "D2 zeta",     "C1 Oslo 30", "D2 Alpha",   "R3 reply",    "R4 reply2",   "D2 beta",
        "C0 south 11", "C1 Milan 1", "D2 epsilon", "C1 Rome 10",  "D2 alpha",    "D2 Delta",
        "C0 West 6",   "C1 Paris 6", "D2 multi",   "T0 62"};
    EXPECT_EQ(shape(c), expected);
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, ReopeningUsesTheStoredIndex) {
    VHANDLE c = openView();
    const std::vector<std::string> built = shape(c);
    VIFCloseCollection(c);
    ASSERT_EQ(VSFDbClose(db), VNOERROR);
    db = open("orders.vsf");

    c = openView();
    EXPECT_FALSE(test::statsOf(c).rebuilt);
    EXPECT_EQ(test::statsOf(c).evaluated, 0u);
    EXPECT_EQ(shape(c), built);
    VIFCloseCollection(c);

    // A change while no collection is open is caught up at the next open, alone.
    test::changeDocument(db, ids["Delta"], {test::number("Amount", 17)});
    c = openView();
    EXPECT_FALSE(test::statsOf(c).rebuilt);
    EXPECT_EQ(test::statsOf(c).evaluated, 1u);
    EXPECT_EQ(shape(c)[17], "C1 Rome 20");
    VIFCloseCollection(c);

    c = openView(VCOLL_OPEN_REBUILD);
    EXPECT_TRUE(test::statsOf(c).rebuilt);
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, OpeningLoadsTheStoredIndexWithoutTheWriteLock) {
    VIFCloseCollection(openView());
    // Another process holds the database's write lock: an open that finds nothing to catch up
    // loads the stored rows and writes nothing, so it neither waits for the writer nor fails.
    sqlite3 *writer = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((data + "/orders.vsf").c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    VHANDLE c = openView();
    EXPECT_FALSE(test::statsOf(c).stored);
    EXPECT_EQ(test::statsOf(c).evaluated, 0u);
    EXPECT_EQ(shape(c).size(), 24u);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);

    // Once the writer is gone a change is caught up and written.
    test::changeDocument(db, ids["zeta"], {test::number("Amount", 40)});
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_TRUE(test::statsOf(c).stored);
    VIFCloseCollection(c);
    c = openView();
    EXPECT_EQ(test::statsOf(c).evaluated, 0u);
    EXPECT_EQ(shape(c)[0], "C0 \"\" 40");
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, AnIndexBeingBuiltElsewhereIsLeftToItsBuilder) {
    VHANDLE c = openView();
    const std::vector<std::string> built = shape(c);
    // Another writer marks the stored index as being built: this collection catches up in memory
    // and leaves the stored rows to it.
    execElsewhere("UPDATE view_indexes SET stamp_key = -7");
    test::changeDocument(db, ids["zeta"], {test::number("Amount", 40)});
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_EQ(test::statsOf(c).evaluated, 1u);
    EXPECT_FALSE(test::statsOf(c).stored);
    EXPECT_EQ(shape(c)[0], "C0 \"\" 40");
    VIFCloseCollection(c);

    // The builder never finished: its rows are not taken for an index, and the next open builds
    // it afresh.
    EXPECT_EQ(openView(VCOLL_OPEN_NO_CREATE, VERR_VIEW_NO_INDEX), VNULLHANDLE);
    c = openView();
    EXPECT_TRUE(test::statsOf(c).rebuilt);
    EXPECT_TRUE(test::statsOf(c).stored);
    EXPECT_EQ(shape(c)[0], "C0 \"\" 40");
    EXPECT_EQ(shape(c).size(), built.size());
    VIFCloseCollection(c);
    c = openView(VCOLL_OPEN_NO_CREATE);
    EXPECT_FALSE(test::statsOf(c).rebuilt);
    EXPECT_EQ(test::statsOf(c).evaluated, 0u);
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, ABuildIsWrittenInBatches) {
    // One document under 700 regions gives 700 entries; 1500 stale rows are left behind by an
    // earlier builder. The build drops the stale rows and writes the new ones a batch at a time.
    std::vector<std::string> regions;
    for (int i = 0; i < 700; ++i) regions.push_back("R" + std::to_string(1000 + i));
    test::createDocument(
        db, {test::text("Form", "Order"), test::texts("Region", regions),
             test::text("City", "Lyon"), test::text("Subject", "wide"), test::number("Amount", 1)});
    VIFCloseCollection(openView());
    execElsewhere(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
        "INSERT INTO view_rows SELECT (SELECT max(view_id) FROM view_indexes), randomblob(12), "
        "999999, zeroblob(16), 1, NULL, x'0000' FROM n; "
        "UPDATE view_indexes SET stamp_key = -7");
    VHANDLE c = openView();
    EXPECT_TRUE(test::statsOf(c).rebuilt);
    EXPECT_TRUE(test::statsOf(c).stored);
    const std::vector<std::string> built = shape(c);
    EXPECT_EQ(built.size(), 24u + 700 * 3);  // a category, a city and the document per region
    VIFCloseCollection(c);
    c = openView(VCOLL_OPEN_NO_CREATE);
    EXPECT_EQ(test::statsOf(c).evaluated, 0u);
    EXPECT_EQ(shape(c), built);
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, OpenFlags) {
    // Never built: "do not create" fails; building it once lets it open.
    EXPECT_EQ(openView(VCOLL_OPEN_NO_CREATE, VERR_VIEW_NO_INDEX), VNULLHANDLE);
    VIFCloseCollection(openView());
    VHANDLE c = openView(VCOLL_OPEN_NO_CREATE);
    EXPECT_FALSE(test::statsOf(c).rebuilt);
    VIFCloseCollection(c);

    // "No update" uses the stored rows as they are.
    test::changeDocument(db, ids["zeta"], {test::number("Amount", 40)});
    c = openView(VCOLL_OPEN_NO_UPDATE);
    EXPECT_EQ(test::statsOf(c).evaluated, 0u);
    EXPECT_EQ(shape(c)[0], "C0 \"\" 4");
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_EQ(shape(c)[0], "C0 \"\" 40");
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, AChangedDesignRebuilds) {
    VHANDLE c = openView();
    // Make "Subject" descending: the note is saved again, so its design version changes.
    test::TestView changed = test::ordersView();
    changed.columns[2].flags |= test::kColDescending;
    const NOTEID replacement = test::createViewNote(db, changed);
    VHANDLE source = VNULLHANDLE, target = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, replacement, 0, &source), VNOERROR);
    ASSERT_EQ(VSFNoteOpen(db, view, 0, &target), VNOERROR);
    for (const char *name : {"$Formula", "$ViewFormat", "$Collation", "$Totals"}) {
        VBLOCKID item{}, value{};
        uint16_t type = 0;
        uint32_t length = 0;
        ASSERT_EQ(VSFItemInfo(source, name, static_cast<uint16_t>(std::strlen(name)), &item, &type,
                              &value, &length),
                  VNOERROR);
        std::string bytes = test::valueAt(value, length);
        VSFItemDelete(target, name, static_cast<uint16_t>(std::strlen(name)));
        ASSERT_EQ(
            VSFItemAppend(target, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)),
                          type, bytes.data() + 2, length - 2),
            VNOERROR);
    }
    ASSERT_EQ(VSFNoteUpdate(target, 0), VNOERROR);
    VSFNoteClose(source);
    VSFNoteClose(target);

    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_TRUE(test::statsOf(c).rebuilt);
    const std::vector<std::string> rows = shape(c);
    EXPECT_EQ(rows[18], "D2 Delta");
    EXPECT_EQ(rows[19], "D2 alpha");
    VIFCloseCollection(c);
}

TEST_F(UpdateTest, AFolderHoldsItsMembers) {
    test::TestView folder = test::ordersView();
    folder.title = "Picked";
    folder.flags = "F";
    folder.selection = "SELECT Form = \"Nothing\"";  // a folder's selection plays no part
    const NOTEID picked = test::createViewNote(db, folder);
    VHANDLE table = VNULLHANDLE;
    ASSERT_EQ(IDCreateTable(4, &table), VNOERROR);
    for (const char *name : {"beta", "epsilon", "memo"})
        ASSERT_EQ(IDInsert(table, ids[name], nullptr), VNOERROR);
    ASSERT_EQ(FolderDocAdd(db, VNULLHANDLE, picked, table, 0), VNOERROR);
    IDDestroyTable(table);

    VHANDLE c = VNULLHANDLE;
    ASSERT_EQ(
        VIFOpenCollection(db, db, picked, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr, nullptr),
        VNOERROR);
    EXPECT_EQ(
        test::describe(*test::snapshotOf(c), kUpdateSubject, kUpdateAmount),
        (std::vector<std::string>{"C0 \"\" 0", "C1 \"\" 0", "D2 memo", "C0 North 20", "C1 Oslo 20",
                                  "D2 beta", "C0 south 1", "C1 Milan 1", "D2 epsilon", "T0 21"}));

    ASSERT_EQ(IDCreateTable(4, &table), VNOERROR);
    ASSERT_EQ(IDInsert(table, ids["beta"], nullptr), VNOERROR);
    ASSERT_EQ(FolderDocRemove(db, VNULLHANDLE, picked, table, 0), VNOERROR);
    IDDestroyTable(table);
    ASSERT_EQ(IDCreateTable(4, &table), VNOERROR);
    ASSERT_EQ(IDInsert(table, ids["zeta"], nullptr), VNOERROR);
    ASSERT_EQ(FolderDocAdd(db, VNULLHANDLE, picked, table, 0), VNOERROR);
    IDDestroyTable(table);
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    EXPECT_EQ(test::describe(*test::snapshotOf(c), kUpdateSubject, kUpdateAmount),
              (std::vector<std::string>{"C0 \"\" 4", "C1 \"\" 4", "D2 memo", "D2 zeta",
                                        "C0 south 1", "C1 Milan 1", "D2 epsilon", "T0 5"}));
    VIFCloseCollection(c);
}

}  // namespace
}  // namespace vantra
