// Test fixture for view indexes: view notes written with the shared design-note builder (as the
// library writes them) and a small database with a categorised view that has totals and
// responses.
//
// The "Orders" view of OrdersViewTest (columns: Region categorised case-blind, City categorised,
// Subject sorted, Amount with a sum total) shows, in this order (level, what):
//
//   0 category ""              (the document without a region; the library shows it as
//     1 category ""             "(Not Categorized)")
//       2 zeta        4
//   0 category "East"  6       (multi-value region "East":"West": under both)
//     1 category "Paris"  6
//       2 multi        6
//   0 category "North" 35
//     1 category "Bergen"  5
//       2 gamma       5
//     1 category "Oslo"  30
//       2 Alpha      10
//         3 reply     (response, indent 1)
//           4 reply2  (response to the response, indent 2)
//       2 beta       20
//   0 category "south" 11      (the first document of the category, "south", names it)
//     1 category "Milan"  1
//       2 epsilon     1
//     1 category "Rome"  10
//       2 alpha       3
//       2 Delta       7
//   0 category "West"  6
//     1 category "Paris"  6
//       2 multi       6
//   0 grand total      62
//
// A "Memo" document is not selected.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formula/item_value.h"
#include "note/text_list.h"
#include "store/stamps.h"
#include "store/store_test_support.h"
#include "testsupport/design_notes.h"
#include "vantra/vantra.h"
#include "vantra/vcollection.h"
#include "vantra/vformula.h"

namespace vantra::test {

// Column flags and data types of "$ViewFormat".
inline constexpr uint16_t kColSorted = VCOLUMN_SORTED;
inline constexpr uint16_t kColCategory = VCOLUMN_CATEGORY;
inline constexpr uint16_t kColDescending = VCOLUMN_DESCENDING;
inline constexpr uint16_t kColCaseBlind = VCOLUMN_CASE_BLIND;
inline constexpr uint16_t kColAccentBlind = VCOLUMN_ACCENT_BLIND;
inline constexpr uint16_t kDataNumber = VCOLUMN_DATA_NUMBER;
inline constexpr uint16_t kDataText = VCOLUMN_DATA_TEXT;

using TestColumn = archivon_test::ViewColumn;
using TestView = archivon_test::ViewDesign;

// A compiled formula (under a column's item name when `name` is given).
inline std::vector<unsigned char> compileFormula(std::string_view text,
                                                 std::string_view name = {}) {
    VSTATUS status = VNOERROR;
    std::vector<unsigned char> bytes =
        archivon_test::compiledFormula(std::string(text), std::string(name), &status);
    EXPECT_EQ(status, VNOERROR) << text;
    return bytes;
}

// A text-list value without its type word (the item's type).
inline std::vector<unsigned char> textListBytes(const std::vector<std::string> &texts) {
    const std::vector<std::string_view> entries(texts.begin(), texts.end());
    const std::vector<unsigned char> list = note::textListValue(entries);
    return {list.begin() + 2, list.end()};
}

inline void appendValue(VHANDLE note, std::string_view name, uint16_t type,
                        const std::vector<unsigned char> &data, uint16_t flags = VITEM_SUMMARY) {
    ASSERT_EQ(VSFItemAppend(note, flags, name.data(), static_cast<uint16_t>(name.size()), type,
                            data.data(), static_cast<uint32_t>(data.size())),
              VNOERROR)
        << name;
}

inline NOTEID storedNoteId(VHANDLE note) {
    NOTEID id = 0;
    EXPECT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &id), VNOERROR);
    return id;
}

// Writes a view (or folder) note and gives its note id.
inline NOTEID createViewNote(VHANDLE db, const TestView &view) {
    NOTEID id = 0;
    EXPECT_EQ(archivon_test::writeViewNote(db, view, &id), VNOERROR) << view.title;
    return id;
}

// The note ids of every entry the ID in use reads in the view (opened afresh), or the status the
// open or the read failed with in `status`.
inline std::vector<NOTEID> viewNoteIds(VHANDLE db, NOTEID view, VSTATUS *status = nullptr) {
    std::vector<NOTEID> ids;
    VHANDLE collection = VNULLHANDLE;
    VSTATUS st = VIFOpenCollection(db, db, view, 0, VNULLHANDLE, &collection, nullptr, nullptr,
                                   nullptr, nullptr);
    if (st == VNOERROR) {
        VCOLLECTIONPOSITION position{};
        VHANDLE buffer = VNULLHANDLE;
        uint32_t returned = 0;
        st = VIFReadEntries(collection, &position, VNAV_NEXT, 1, VNAV_NEXT, 0xFFFFFFFF,
                            VREAD_NOTEID, &buffer, nullptr, nullptr, &returned, nullptr);
        if (buffer != VNULLHANDLE) {
            const auto *at = static_cast<const NOTEID *>(OSLockObject(buffer));
            ids.assign(at, at + returned);
            OSUnlockObject(buffer);
            OSMemFree(buffer);
        }
        VIFCloseCollection(collection);
    }
    if (status != nullptr) *status = st;
    return ids;
}

// A document's items: texts, text lists and numbers.
struct TestItem {
    std::string name;
    std::vector<std::string> texts;  // one: text, several: text list
    std::vector<double> numbers;     // used when `texts` is empty
};

inline void writeItems(VHANDLE note, const std::vector<TestItem> &items) {
    for (const TestItem &item : items) {
        VSFItemDelete(note, item.name.data(), static_cast<uint16_t>(item.name.size()));
        if (item.texts.size() == 1) {
            const std::string &t = item.texts[0];
            appendValue(note, item.name, VTYPE_TEXT,
                        std::vector<unsigned char>(t.begin(), t.end()));
        } else if (!item.texts.empty()) {
            appendValue(note, item.name, VTYPE_TEXT_LIST, textListBytes(item.texts));
        } else {
            std::vector<unsigned char> data(8);
            itemvalue::writeDouble(data.data(), item.numbers.at(0));
            appendValue(note, item.name, VTYPE_NUMBER, data);
        }
    }
}

// Stores a new document (a response to `parent` when given) and gives its note id.
inline NOTEID createDocument(VHANDLE db, const std::vector<TestItem> &items, NOTEID parent = 0) {
    VHANDLE note = VNULLHANDLE;
    EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    writeItems(note, items);
    if (parent != 0) {
        OID oid{};
        EXPECT_EQ(VSFDbGetNoteInfo(db, parent, &oid, nullptr, nullptr), VNOERROR);
        std::vector<unsigned char> ref = {1, 0};  // one entry
        const store::UnidBytes u = store::unidBytes(oid.unid);
        ref.insert(ref.end(), u.begin(), u.end());
        appendValue(note, "$REF", VTYPE_NOTEREF_LIST, ref);
    }
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    const NOTEID id = storedNoteId(note);
    VSFNoteClose(note);
    return id;
}

// Replaces items of a stored document.
inline void changeDocument(VHANDLE db, NOTEID id, const std::vector<TestItem> &items) {
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    writeItems(note, items);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
}

inline TestItem text(std::string name, std::string value) {
    return TestItem{std::move(name), {std::move(value)}, {}};
}
inline TestItem texts(std::string name, std::vector<std::string> values) {
    return TestItem{std::move(name), std::move(values), {}};
}
inline TestItem number(std::string name, double value) {
    return TestItem{std::move(name), {}, {value}};
}

// The "Orders" view over the documents listed at the top of this file.
inline TestView ordersView() {
    TestView view;
    view.title = "Orders";
    view.selection = "SELECT Form = \"Order\" | Form = \"Reply\"";
    view.columns = {
        {"Region", kColSorted | kColCategory | kColCaseBlind, 0, kDataText},
        {"City", kColSorted | kColCategory, 0, kDataText},
        {"Subject", kColSorted | kColCaseBlind, 0, kDataText},
        {"Amount", 0, 1, kDataNumber},
    };
    return view;
}

class OrdersViewTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("orders.vsf");
        view = createViewNote(db, ordersView());
        auto order = [&](std::vector<std::string> region, std::string city, std::string subject,
                         double amount) {
            std::vector<TestItem> items{text("Form", "Order"), text("City", city),
                                        text("Subject", subject), number("Amount", amount)};
            if (!region.empty()) items.push_back(texts("Region", region));
            return createDocument(db, items);
        };
        ids["Alpha"] = order({"North"}, "Oslo", "Alpha", 10);
        ids["beta"] = order({"North"}, "Oslo", "beta", 20);
        ids["gamma"] = order({"North"}, "Bergen", "gamma", 5);
        ids["Delta"] = order({"South"}, "Rome", "Delta", 7);
        ids["alpha"] = order({"South"}, "Rome", "alpha", 3);
        ids["epsilon"] = order({"south"}, "Milan", "epsilon", 1);
        ids["zeta"] = order({}, "", "zeta", 4);
        ids["multi"] = order({"East", "West"}, "Paris", "multi", 6);
        ids["reply"] =
            createDocument(db, {text("Form", "Reply"), text("Subject", "reply")}, ids["Alpha"]);
        ids["reply2"] =
            createDocument(db, {text("Form", "Reply"), text("Subject", "reply2")}, ids["reply"]);
        ids["memo"] = createDocument(db, {text("Form", "Memo"), text("Subject", "memo")});
    }
    void TearDown() override {
        if (db != VNULLHANDLE) VSFDbClose(db);
        DatabaseTest::TearDown();
    }

    // Runs SQL on the database file beside the platform, as another process would.
    void execElsewhere(const std::string &sql) {
        sqlite3 *other = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2((data + "/orders.vsf").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(other);
    }

    VHANDLE db = VNULLHANDLE;
    NOTEID view = 0;
    std::map<std::string, NOTEID> ids;
};

}  // namespace vantra::test
