/*
 * Drives the public view, folder and column calls as a caller built for an older interface version
 * would, and checks what lands in the older records. Each test switches the library to such a
 * version with becomeCaller, which replaces the fixture's handle and database, and then passes
 * older records through the current pointer types. The tests cover a round trip of a view with its
 * columns, the statuses for bad input, and a current view read by an oldest caller.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zkview/older_layouts.h"
#include "zkview/view_test_fixture.h"

namespace {

// 0x30000 lies between 0x20306 and 0x40000 and so selects the older layouts with long names;
// 0x20000 is below 0x20306 and selects the short ones.
constexpr uint32_t kOlder = 0x30000;
constexpr uint32_t kOldest = 0x20000;

// A caller's record with guard bytes behind it: nothing may be written past the layout.
template <class Record>
struct Guarded {
    Record record{};
    // A byte array needs no alignment, so it starts right at the end of the record and even a
    // single byte too many changes it.
    unsigned char guard[64];
    Guarded() { std::memset(guard, 0xA5, sizeof guard); }
    bool guardIntact() const {
        for (unsigned char byte : guard)
            if (byte != 0xA5) return false;
        return true;
    }
    template <class Public>
    Public *as() {
        // The public calls are declared with the current record types, while the library picks the
        // layout by the session's version, so only the pointer type changes here.
        return reinterpret_cast<Public *>(&record);
    }
};

class OlderLayoutTest : public zkapi_test::ViewTest {
  protected:
    // The library as a caller built for `version` sees it, the database opened again with the
    // design formulas given out.
    void becomeCaller(uint32_t version) {
        // The handle is closed before the library is shut down and started again for the new
        // version. The option is set before the open because the conversions look it up in the
        // database's own options. Note ids stay usable, since the views are stored in the file.
        ZKDatabaseClose(handle_, 0);
        ASSERT_EQ(ZKTerm(0), ZKSUCCESS);
        ASSERT_EQ(_ZKInit(version, 0, 0, nullptr), ZKSUCCESS);
        uint32_t on = 1;
        ASSERT_EQ(ZKSetProperty(ZKSESSION_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
        handle_ = open("a.vsf");
        database_ = record(handle_);
    }

    // The fields left at zero pass the older checks. The formula is not copied, so its text must
    // outlive the record, as string literals do; the title must fit its field.
    static ZKIOLDCOLUMN oldColumn(const char *formula, const char *title) {
        ZKIOLDCOLUMN column{};
        column.width = 10;
        column.format = ZKFORMAT_DEFAULT;
        column.formula = const_cast<char *>(formula);
        std::strcpy(column.title, title);
        return column;
    }

    ZKSTATUS createOld(ZKIOLDERVIEW &view, ZKIOLDCOLUMN *columns, uint32_t count, NOTEID *id) {
        return ZKViewCreate(handle_, reinterpret_cast<ZKVIEW *>(&view), count,
                            reinterpret_cast<ZKCOLUMN *>(columns), id);
    }
};

TEST_F(OlderLayoutTest, OlderCallerCreatesAndReadsViewsInItsLayout) {
    becomeCaller(kOlder);
    ZKIOLDERVIEW view{};
    // The last-column flag is set to show that it is dropped: it is outside the flags an older
    // record carries and is missing from the fetched ones below.
    view.flags = ZKVIEWF_SHOW_CONFLICT | ZKVIEWF_OPEN_COLLAPSED | ZKVIEWF_EXTEND_LAST_COL;
    view.unread = ZKVIEWUNREAD_ALL;
    view.backgroundColor = ZKCOLOR_YELLOW;
    view.selectionFormula = const_cast<char *>("SELECT Form = \"Order\"");
    std::strcpy(view.name, "Orders");
    std::strcpy(view.menuName, "Sales");
    ZKIOLDCOLUMN columns[2] = {oldColumn("Region", "Region"), oldColumn("Amount", "")};
    columns[0].sort = 4;
    // Only the hidden-detail flag is expected back, as the case flag is not among those given to
    // older callers.
    columns[0].flags = ZKCOLUMNF_HIDE_DETAIL | ZKCOLUMNF_CASE_INSTV;
    columns[1].totals = 1;
    columns[1].columnAlignment = 1;
    columns[1].valueType = ZKTYPE_NUMBER;
    NOTEID id = 0;
    ASSERT_EQ(createOld(view, columns, 2, &id), ZKSUCCESS);

    // Written in the first format, which older callers' views have.
    VIEWSPEC *spec = nullptr;
    ASSERT_EQ(ZKIViewGetSpec(database_, id, &spec), ZKSUCCESS);
    EXPECT_EQ(spec->formatVersion, 1u);

    Guarded<ZKIOLDERVIEW> fetched;
    ASSERT_EQ(ZKViewFetch(handle_, id, fetched.as<ZKVIEW>()), ZKSUCCESS);
    EXPECT_TRUE(fetched.guardIntact());
    // The column's total marks the view as using totals.
    EXPECT_EQ(fetched.record.flags,
              uint32_t{ZKVIEWF_SHOW_CONFLICT | ZKVIEWF_OPEN_COLLAPSED | ZKVIEWF_USES_TOTALS});
    EXPECT_EQ(fetched.record.unread, ZKVIEWUNREAD_ALL);
    EXPECT_EQ(fetched.record.backgroundColor, uint32_t{ZKCOLOR_YELLOW});
    EXPECT_STREQ(fetched.record.name, "Orders");
    EXPECT_STREQ(fetched.record.menuName, "Sales");
    ASSERT_NE(fetched.record.selectionFormula, nullptr);
    EXPECT_NE(std::string(fetched.record.selectionFormula).find("Order"), std::string::npos);

    Guarded<ZKIOLDCOLUMN> column;
    uint32_t number = 0;
    ASSERT_EQ(ZKColumnList(handle_, id, ZKLIST_FIRST, &number, column.as<ZKCOLUMN>()), ZKSUCCESS);
    EXPECT_TRUE(column.guardIntact());
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(column.record.sort, 4u);
    EXPECT_EQ(column.record.flags, uint32_t{ZKCOLUMNF_HIDE_DETAIL});
    EXPECT_EQ(column.record.width, 10u);
    EXPECT_STREQ(column.record.title, "Region");
    ASSERT_NE(column.record.formula, nullptr);
    EXPECT_STREQ(column.record.formula, "Region");
    // The same record can be used again because the call clears it before filling it, so nothing
    // of column 1 remains.
    ASSERT_EQ(ZKColumnFetch(handle_, id, 2, column.as<ZKCOLUMN>()), ZKSUCCESS);
    EXPECT_EQ(column.record.totals, 1);
    EXPECT_EQ(column.record.columnAlignment, 1);
    EXPECT_EQ(column.record.valueType, ZKTYPE_NUMBER);

    // Older callers list folders among the views, in the older entry.
    NOTEID folder = 0;
    ASSERT_EQ(ZKFolderCreateFromViewFolder(handle_, 0, id, 0, "Inbox", &folder), ZKSUCCESS);
    Guarded<ZKIOLDERSUMMARY> entry;
    std::string names;
    // The first call starts the walk and the later ones continue it; any status but success ends
    // the loop.
    for (uint32_t mode = ZKLIST_FIRST;
         ZKViewList(handle_, mode, entry.as<ZKVIEWSUMMARY>()) == ZKSUCCESS; mode = ZKLIST_NEXT)
        names += std::string(entry.record.name) + ";";
    EXPECT_TRUE(entry.guardIntact());
    // Comparing lengths (7 + 6 = 13 characters) leaves the order of the two entries open.
    EXPECT_EQ(names.size(), std::string("Orders;Inbox;").size()) << names;
    // The folder list gives every caller the current entry.
    ZKVIEWSUMMARY current{};
    ASSERT_EQ(ZKFolderList(handle_, ZKLIST_FIRST, &current), ZKSUCCESS);
    EXPECT_EQ(current.noteId, folder);
}

// The refused attempts store nothing, so the name \"Checked\" is still free for the one good call,
// and only the repeat after it is a duplicate.
TEST_F(OlderLayoutTest, OlderViewsAreCheckedByTheOlderRules) {
    becomeCaller(kOlder);
    ZKIOLDERVIEW view{};
    std::strcpy(view.name, "Checked");
    ZKIOLDCOLUMN column = oldColumn("Subject", "Subject");
    ZKIOLDCOLUMN noFormula = oldColumn("", "Empty");
    ZKIOLDCOLUMN badSort = oldColumn("Subject", "");
    badSort.sort = 8;
    ZKIOLDCOLUMN badTotals = oldColumn("Subject", "");
    // One past the highest accepted value, 5; likewise unread 3 below is one past 2.
    badTotals.totals = 6;
    NOTEID id = 0;
    // An empty formula is a bad record for an older caller (a current one is told of the
    // formula).
    EXPECT_EQ(createOld(view, &noFormula, 1, &id), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(createOld(view, &badSort, 1, &id), ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(createOld(view, &badTotals, 1, &id), ZKFAIL_ILLEGAL_ENUM);
    view.unread = 3;
    EXPECT_EQ(createOld(view, &column, 1, &id), ZKFAIL_ILLEGAL_ENUM);
    view.unread = 0;
    ASSERT_EQ(createOld(view, &column, 1, &id), ZKSUCCESS);
    EXPECT_EQ(createOld(view, &column, 1, &id), ZKFAIL_DUPLICATE);
    std::strcpy(view.name, "");
    EXPECT_EQ(createOld(view, &column, 1, &id), ZKFAIL_BAD_FORMAT);
}

TEST_F(OlderLayoutTest, OldestCallerGetsShortNamesAndNothingPastItsRecords) {
    ordersView();
    // Longer than the oldest name field but within the current one, so the view is created as a
    // current caller and only then read as an oldest one.
    const std::string longName(100, 'v');
    std::strcpy(view_.name, longName.c_str());
    const NOTEID id = createView();
    ASSERT_NE(id, 0u);
    becomeCaller(kOldest);

    Guarded<ZKIOLDESTSUMMARY> entry;
    ASSERT_EQ(ZKViewList(handle_, ZKLIST_FIRST, entry.as<ZKVIEWSUMMARY>()), ZKSUCCESS);
    EXPECT_TRUE(entry.guardIntact());
    EXPECT_EQ(entry.record.noteId, id);
    // The string is built up to the terminator, so equality shows both the cut after 65 characters
    // and that the cut name is terminated.
    EXPECT_EQ(std::string(entry.record.name), longName.substr(0, 65));
    EXPECT_STREQ(entry.record.menuName, "Sales");

    Guarded<ZKIOLDESTVIEW> view;
    ASSERT_EQ(ZKViewFetch(handle_, id, view.as<ZKVIEW>()), ZKSUCCESS);
    EXPECT_TRUE(view.guardIntact());
    EXPECT_EQ(std::string(view.record.name), longName.substr(0, 65));
    // A view of the current format gives its colour as the older palette has it.
    EXPECT_EQ(view.record.backgroundColor, uint32_t{ZKCOLOR_YELLOW});
    EXPECT_EQ(view.record.unread, ZKVIEWUNREAD_MAIN);
    EXPECT_EQ(view.record.flags, uint32_t{ZKVIEWF_SHOW_CONFLICT | ZKVIEWF_USES_TOTALS});

    Guarded<ZKIOLDCOLUMN> column;
    ASSERT_EQ(ZKColumnFetch(handle_, id, 2, column.as<ZKCOLUMN>()), ZKSUCCESS);
    EXPECT_TRUE(column.guardIntact());
    // Column 2 was created through the current record, so this checks the sort taken from a
    // current view's spec.
    EXPECT_EQ(column.record.sort, 3u);
    EXPECT_STREQ(column.record.title, "Subject");
}

}  // namespace
