// An update that corrects the collection's snapshot by the changed documents gives exactly the
// rows a rebuild gives, totals included, and a reader holding the previous snapshot keeps it as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "views/index/index_test_support.h"
#include "views/views_test_fixture.h"

namespace vantra {
namespace {

using test::number;
using test::text;

// Every part of every row, values byte for byte, and the children lists. A category's serial
// number is left out: a category keeps it through updates, where a rebuild numbers them afresh.
std::vector<std::string> dump(const views::RowSet &set) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < set.rows.size(); ++at) {
        const views::Row row = set.rows[at];
        char head[160];
        const NOTEID id =
            row.kind == views::RowKind::Category ? row.noteId & 0xFF000000u : row.noteId;
        std::snprintf(head, sizeof head, "%08x c%u k%d r%d l%u i%u p%d @%u n%u d%u s%u |", id,
                      row.noteClass, static_cast<int>(row.kind), row.response ? 1 : 0, row.level,
                      row.indent, row.parent, row.place, row.childCount, row.descendantCount,
                      row.siblingCount);
        std::string line = head;
        const UNID unid = row.kind == views::RowKind::Document
                              ? test::unidOf(set, static_cast<int32_t>(at))
                              : UNID{};
        for (unsigned char b : store::unidBytes(unid)) line += static_cast<char>('a' + b % 26);
        for (const auto &value : test::valuesOf(set, static_cast<int32_t>(at))) {
            line += " ";
            for (unsigned char b : value) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", b);
                line += hex;
            }
        }
        out.push_back(line);
    }
    for (int32_t parent = -1; parent < static_cast<int32_t>(set.rows.size()); ++parent) {
        std::string line = "children " + std::to_string(parent + 1) + ":";
        for (int32_t child : set.childrenOf(parent)) line += " " + std::to_string(child);
        out.push_back(line);
    }
    out.push_back("grand " + std::to_string(set.grandTotalRow) + (set.flat ? " flat" : ""));
    return out;
}

struct ChangeCase {
    const char *what;
    std::function<void()> change;
    bool patched;  // the snapshot is corrected, not built afresh
    // The change hides a document from the ID in use: a snapshot made before it reads that
    // document as no longer stored (the snapshot reads' tests show how).
    bool hides = false;
};

class IncrementalUpdateTest : public test::OrdersViewTest {
  protected:
    std::vector<ChangeCase> everyKindOfChange();
    VHANDLE openView(uint16_t flags) {
        VHANDLE c = VNULLHANDLE;
        EXPECT_EQ(VIFOpenCollection(db, db, view, flags, VNULLHANDLE, &c, nullptr, nullptr, nullptr,
                                    nullptr),
                  VNOERROR);
        return c;
    }
    void setAmount(const std::string &name, double amount) {
        test::changeDocument(db, ids[name], {number("Amount", amount)});
    }
    // Replaces the item with `value` (a text) under `flags`.
    void rewrite(const std::string &name, const std::string &item, uint16_t type,
                 const std::vector<unsigned char> &value, uint16_t flags = VITEM_SUMMARY) {
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(db, ids[name], 0, &note), VNOERROR);
        VSFItemDelete(note, item.c_str(), static_cast<uint16_t>(item.size()));
        test::appendValue(note, item, type, value, flags);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
    }
    std::vector<unsigned char> refTo(const std::string &parent) {
        OID oid{};
        EXPECT_EQ(VSFDbGetNoteInfo(db, ids[parent], &oid, nullptr, nullptr), VNOERROR);
        std::vector<unsigned char> ref = {1, 0};
        const store::UnidBytes u = store::unidBytes(oid.unid);
        ref.insert(ref.end(), u.begin(), u.end());
        return ref;
    }
};

// Every kind of change a document makes to the view, one after another.
std::vector<ChangeCase> IncrementalUpdateTest::everyKindOfChange() {
    return {
        {"an amount with a fraction", [&] { setAmount("Alpha", 10.1); }, true},
        {"amounts of several documents, one in two categories",
         [&] {
             setAmount("multi", 0.7);
             setAmount("gamma", 0.2);
             setAmount("epsilon", -1e-3);
         },
         true},
        {"the same amount back", [&] { setAmount("Alpha", 10); }, true},
        {"a sorted column's value under the same key (case-blind)",
         [&] { test::changeDocument(db, ids["beta"], {text("Subject", "BETA")}); }, true},
        {"a response's parent's amount", [&] { setAmount("Alpha", 1e15); }, true},
        {"a new document",
         [&] {
             ids["kappa"] = test::createDocument(
                 db, {text("Form", "Order"), test::texts("Region", {"North"}), text("City", "Oslo"),
                      text("Subject", "kappa"), number("Amount", 0.3)});
         },
         true},
        {"a change of category",
         [&] { test::changeDocument(db, ids["gamma"], {test::texts("Region", {"South"})}); }, true},
        {"a change of sort key",
         [&] { test::changeDocument(db, ids["Delta"], {text("Subject", "aardvark")}); }, true},
        {"a response moved to another parent",
         [&] { rewrite("reply", "$REF", VTYPE_NOTEREF_LIST, refTo("beta")); }, true},
        {"a document deleted", [&] { EXPECT_EQ(VSFNoteDelete(db, ids["alpha"], 0), VNOERROR); },
         true},
        {"a Readers item that hides a document from the ID in use",
         [&] {
             const std::string other = "CN=Someone Else/O=Org";
             rewrite("epsilon", "DocReaders", VTYPE_TEXT,
                     std::vector<unsigned char>(other.begin(), other.end()),
                     VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS);
         },
         true, true},
        {"an amount after the rows moved", [&] { setAmount("kappa", 0.1); }, true},
        {"a multi-value category gained",
         [&] {
             test::changeDocument(db, ids["zeta"], {test::texts("Region", {"North", "East"})});
         },
         true},
        {"a new first document of a category (its value shows)",
         [&] {
             ids["aaron"] =
                 test::createDocument(db, {text("Form", "Order"), test::texts("Region", {"SOUTH"}),
                                           text("Subject", "a"), number("Amount", 1)});
         },
         true},
        {"the first document of a category removed",
         [&] { EXPECT_EQ(VSFNoteDelete(db, ids["aaron"], 0), VNOERROR); }, true},
        {"a response added",
         [&] {
             ids["reply3"] = test::createDocument(
                 db, {text("Form", "Reply"), text("Subject", "reply3"), number("Amount", 2.5)},
                 ids["beta"]);
         },
         true},
        {"a response removed", [&] { EXPECT_EQ(VSFNoteDelete(db, ids["reply3"], 0), VNOERROR); },
         true},
        {"a parent of responses moved",
         [&] { test::changeDocument(db, ids["beta"], {test::texts("Region", {"East"})}); }, true},
        {"a parent of responses removed",
         [&] { EXPECT_EQ(VSFNoteDelete(db, ids["beta"], 0), VNOERROR); }, true},
        {"a multi-value category lost",
         [&] { test::changeDocument(db, ids["multi"], {test::texts("Region", {"West"})}); }, true},
        {"a category emptied",
         [&] { test::changeDocument(db, ids["zeta"], {test::texts("Region", {"North"})}); }, true},
    };
}

TEST_F(IncrementalUpdateTest, AnUpdateGivesTheRowsOfARebuildAfterEveryKindOfChange) {
    VHANDLE c = openView(0);
    for (const ChangeCase &each : everyKindOfChange()) {
        SCOPED_TRACE(each.what);
        const std::shared_ptr<const views::RowSet> before = test::snapshotOf(c);
        const std::vector<std::string> beforeRows = dump(*before);
        each.change();
        ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
        EXPECT_EQ(test::statsOf(c).patched, each.patched);
        EXPECT_FALSE(test::statsOf(c).rebuilt);
        // A reader holding the previous snapshot still sees it whole.
        if (!each.hides) {
            EXPECT_EQ(dump(*before), beforeRows);
        }
        EXPECT_EQ(dump(*test::snapshotOf(c)), dump(*test::rebuiltInMemory(db, view)));
    }
    // The stored rows the updates wrote are those a build writes.
    VHANDLE rebuilt = openView(VCOLL_OPEN_REBUILD);
    EXPECT_TRUE(test::statsOf(rebuilt).stored);
    EXPECT_EQ(dump(*test::snapshotOf(c)), dump(*test::snapshotOf(rebuilt)));
    VIFCloseCollection(rebuilt);
    VIFCloseCollection(c);
}

// Two collections on one view: each writes the stored rows in turn, and the other, finding them
// written, corrects its snapshot by the notes the write changed (as the log of passes gives
// them) instead of reading every row again.
TEST_F(IncrementalUpdateTest, ACollectionIsCorrectedByWhatAnotherCollectionWrote) {
    VHANDLE collections[2] = {openView(0), openView(0)};
    int turn = 0;
    for (const ChangeCase &each : everyKindOfChange()) {
        SCOPED_TRACE(each.what);
        VHANDLE writer = collections[turn % 2], reader = collections[(turn + 1) % 2];
        ++turn;
        each.change();
        ASSERT_EQ(VIFUpdateCollection(writer), VNOERROR);
        EXPECT_TRUE(test::statsOf(writer).stored);
        ASSERT_EQ(VIFUpdateCollection(reader), VNOERROR);
        EXPECT_TRUE(test::statsOf(reader).patched);
        EXPECT_FALSE(test::statsOf(reader).rebuilt);
        const std::vector<std::string> expected = dump(*test::rebuiltInMemory(db, view));
        EXPECT_EQ(dump(*test::snapshotOf(reader)), expected);
        EXPECT_EQ(dump(*test::snapshotOf(writer)), expected);
    }
    for (VHANDLE c : collections) VIFCloseCollection(c);
}

// A collection behind several writes of another takes them all at once; a note they changed and
// that changed again since is taken as it is now.
TEST_F(IncrementalUpdateTest, ACollectionBehindSeveralWritesTakesThemAtOnce) {
    VHANDLE writer = openView(0), reader = openView(0);
    auto write = [&](const std::function<void()> &change) {
        change();
        ASSERT_EQ(VIFUpdateCollection(writer), VNOERROR);
        EXPECT_TRUE(test::statsOf(writer).stored);
    };
    write([&] { setAmount("Alpha", 11); });
    write([&] { setAmount("Alpha", 12); });  // changed twice
    write([&] {
        ids["kappa"] =
            test::createDocument(db, {text("Form", "Order"), test::texts("Region", {"North"}),
                                      text("City", "Oslo"), text("Subject", "kappa")});
    });
    write([&] { setAmount("kappa", 2); });  // made, then changed
    write([&] {
        ids["lambda"] = test::createDocument(db, {text("Form", "Order"), text("Subject", "l")});
    });
    write([&] { EXPECT_EQ(VSFNoteDelete(db, ids["lambda"], 0), VNOERROR); });  // made and gone
    write([&] { test::changeDocument(db, ids["gamma"], {test::texts("Region", {"East"})}); });
    write([&] { EXPECT_EQ(VSFNoteDelete(db, ids["reply"], 0), VNOERROR); });
    // Changed again after the last write: the reader evaluates it itself and writes it.
    setAmount("Alpha", 13);
    ASSERT_EQ(VIFUpdateCollection(reader), VNOERROR);
    const views::IndexStats stats = test::statsOf(reader);
    EXPECT_TRUE(stats.patched);
    EXPECT_TRUE(stats.stored);
    EXPECT_EQ(stats.elsewhere, 5u);  // Alpha, kappa, lambda, gamma and reply
    EXPECT_EQ(stats.evaluated, 1u);
    std::vector<std::string> expected = dump(*test::rebuiltInMemory(db, view));
    EXPECT_EQ(dump(*test::snapshotOf(reader)), expected);
    // The first collection now finds the reader's write.
    ASSERT_EQ(VIFUpdateCollection(writer), VNOERROR);
    EXPECT_TRUE(test::statsOf(writer).patched);
    EXPECT_EQ(test::statsOf(writer).elsewhere, 1u);
    EXPECT_EQ(dump(*test::snapshotOf(writer)), expected);
    VIFCloseCollection(writer);
    VIFCloseCollection(reader);
}

// Another process changes documents and writes the view's stored rows (vtool view brings them up
// to date): the collection here corrects its snapshot, and a Readers item saved meanwhile still
// hides its document from the ID in use.
TEST_F(IncrementalUpdateTest, ACollectionIsCorrectedByWhatAnotherProcessWrote) {
    VHANDLE c = openView(0);
    const std::string other = "CN=Someone Else/O=Org";
    rewrite("epsilon", "DocReaders", VTYPE_TEXT,
            std::vector<unsigned char>(other.begin(), other.end()),
            VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS);
    setAmount("Delta", 70);
    const test::ProcessResult put =
        test::runVtool(ini, {"doc", "put", "orders.vsf", "--note", std::to_string(ids["zeta"]),
                             "Region=text:North", "City=text:Bergen", "Amount=number:9"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
    const test::ProcessResult viewed = test::runVtool(ini, {"view", "orders.vsf", "Orders"});
    ASSERT_EQ(viewed.exitCode, 0) << viewed.err;
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    const views::IndexStats stats = test::statsOf(c);
    EXPECT_TRUE(stats.patched);
    EXPECT_EQ(stats.elsewhere, 2u);  // Delta and zeta; epsilon's entries stay as they were
    EXPECT_EQ(stats.evaluated, 0u);
    const std::vector<std::string> shape =
        test::describe(*test::snapshotOf(c), 2, 3);
    EXPECT_EQ(std::count(shape.begin(), shape.end(), "D2 epsilon"), 0);
    EXPECT_EQ(dump(*test::snapshotOf(c)), dump(*test::rebuiltInMemory(db, view)));
    VIFCloseCollection(c);
}

// A snapshot the log no longer leads from is read afresh from the stored rows: the log cut
// short, a build by another collection, a file indexed before the log was kept (its next write
// adds the log's tables).
TEST_F(IncrementalUpdateTest, ASnapshotTheLogDoesNotReachIsReadAfresh) {
    struct Case {
        const char *what;
        const char *sql;  // run on the file after the writer's update
        bool rebuild;     // the writer's update rebuilds the index
    };
    const Case cases[] = {
        {"the log cut short", "DELETE FROM view_passes", false},
        {"a build", "", true},
        {"an older file", "DROP TABLE view_rows_before; DROP TABLE view_passes", false},
    };
    double amount = 100;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        VHANDLE writer = openView(0), reader = openView(0);
        setAmount("Alpha", ++amount);
        if (each.rebuild) {
            VIFCloseCollection(writer);
            writer = openView(VCOLL_OPEN_REBUILD);
        } else {
            ASSERT_EQ(VIFUpdateCollection(writer), VNOERROR);
        }
        if (*each.sql != '\0') execElsewhere(each.sql);
        setAmount("beta", ++amount);
        ASSERT_EQ(VIFUpdateCollection(writer), VNOERROR);
        EXPECT_TRUE(test::statsOf(writer).stored);
        ASSERT_EQ(VIFUpdateCollection(reader), VNOERROR);
        EXPECT_FALSE(test::statsOf(reader).patched);
        std::vector<std::string> expected = dump(*test::rebuiltInMemory(db, view));
        EXPECT_EQ(dump(*test::snapshotOf(reader)), expected);
        // From there on the log leads on again.
        setAmount("gamma", ++amount);
        ASSERT_EQ(VIFUpdateCollection(writer), VNOERROR);
        ASSERT_EQ(VIFUpdateCollection(reader), VNOERROR);
        EXPECT_TRUE(test::statsOf(reader).patched);
        expected = dump(*test::rebuiltInMemory(db, view));
        EXPECT_EQ(dump(*test::snapshotOf(reader)), expected);
        EXPECT_EQ(dump(*test::snapshotOf(writer)), expected);
        VIFCloseCollection(writer);
        VIFCloseCollection(reader);
    }
}

}  // namespace
}  // namespace vantra
