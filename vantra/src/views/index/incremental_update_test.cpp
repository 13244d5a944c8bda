// An update that corrects the collection's snapshot by the changed documents gives exactly the
// rows a rebuild gives, totals included, and a reader holding the previous snapshot keeps it as
// it was.
#include <gtest/gtest.h>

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

class IncrementalUpdateTest : public test::OrdersViewTest {
  protected:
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

TEST_F(IncrementalUpdateTest, AnUpdateGivesTheRowsOfARebuildAfterEveryKindOfChange) {
    struct Case {
        const char *what;
        std::function<void()> change;
        bool patched;  // the snapshot is corrected, not built afresh
    };
    const Case cases[] = {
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
         true},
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
    VHANDLE c = openView(0);
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        const std::shared_ptr<const views::RowSet> before = test::snapshotOf(c);
        const std::vector<std::string> beforeRows = dump(*before);
        each.change();
        ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
        EXPECT_EQ(test::statsOf(c).patched, each.patched);
        EXPECT_FALSE(test::statsOf(c).rebuilt);
        // A reader holding the previous snapshot still sees it whole.
        EXPECT_EQ(dump(*before), beforeRows);
        VHANDLE rebuilt = openView(VCOLL_OPEN_REBUILD);
        EXPECT_EQ(dump(*test::snapshotOf(c)), dump(*test::snapshotOf(rebuilt)));
        VIFCloseCollection(rebuilt);
    }
    VIFCloseCollection(c);
}

}  // namespace
}  // namespace vantra
