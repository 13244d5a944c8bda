// The items of a view note the library writes, byte for byte as the platform's view indexer
// reads them, and a view note in the older format read back.
#include <gtest/gtest.h>

#include "zkview/view_test_fixture.h"

namespace zkapi_test {
namespace {

using archivon_test::Bytes;

void w16(Bytes &out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void w32(Bytes &out, uint32_t v) {
    w16(out, static_cast<uint16_t>(v));
    w16(out, static_cast<uint16_t>(v >> 16));
}
void text(Bytes &out, const char *t) {
    out.insert(out.end(), t, t + std::strlen(t));
}
void zeros(Bytes &out, std::size_t n) {
    out.insert(out.end(), n, 0);
}

Bytes compiled(const char *formula, const char *name) {
    VSTATUS status = VNOERROR;
    Bytes bytes = archivon_test::compiledFormula(formula, name, &status);
    EXPECT_EQ(status, VNOERROR) << formula;
    return bytes;
}

// One column record: flags, title length, formula length, width, font, second flag word,
// digits of the number format, data type.
void columnRecord(Bytes &out, uint16_t flags, uint16_t title, std::size_t formula, uint16_t width,
                  uint16_t flags2, uint8_t digits, uint16_t dataType) {
    w16(out, 0x4356);
    w16(out, flags);
    w16(out, 5);
    w16(out, title);
    w16(out, static_cast<uint16_t>(formula));
    w16(out, 0);
    w16(out, width);
    w32(out, 0x0100000A);
    w16(out, flags2);
    out.insert(out.end(), {digits, 0, 0, 0});  // number format
    out.insert(out.end(), {0, 0, 0, 2});       // time format: date and time
    w16(out, dataType);
    w16(out, 0x200E);  // list separator: comma-space, every separator accepted
}

void extendedColumn(Bytes &out, uint16_t secondary) {
    w16(out, 0x4357);
    w16(out, 0);
    w32(out, 0x0100000A);
    zeros(out, 16);
    w16(out, secondary);
    zeros(out, 10);
}

// Stores a view note as another tool writes it: a title and the given "$ViewFormat".
NOTEID storeRawView(VHANDLE db, const char *title, const Bytes &format) {
    archivon_test::DesignNote note;
    note.title = {title};
    note.items = {{"$ViewFormat", VTYPE_VIEW_FORMAT, format}};
    NOTEID id = 0;
    EXPECT_EQ(archivon_test::writeDesignNote(db, note, &id), VNOERROR);
    return id;
}

TEST_F(ViewTest, StoresTheViewFormatCollationTotalsAndFlagsByteForByte) {
    ordersView();
    const NOTEID id = createView();
    ASSERT_NE(id, 0u);

    const Bytes region = compiled("Region", "$0001");
    const Bytes subject = compiled("Subject", "$0002");
    const Bytes amount = compiled("Amount", "$0003");
    Bytes format;
    w16(format, VTYPE_VIEW_FORMAT);
    format.insert(format.end(), {1, 0});
    w16(format, 3);
    w16(format, 0);
    // Show conflicts, extend the last column; open 2, refresh 3, heading 2, unread marks on main.
    w16(format, 0x0008 | 0x4000 | 0x0020 | 0x1000 | 0x0400 | 0x0010);
    w16(format, 0);
    columnRecord(format, 0x4400 | 0x0003, 6, region.size(), 12, 0x00, 1, 2);
    columnRecord(format, 0x0005 | 0x1000 | 0x0300, 7, subject.size(), 80, 0x81, 1, 2);
    columnRecord(format, 0x0000, 0, amount.size(), 80, 0x04, 2, 0);
    text(format, "$0001Region");
    format.insert(format.end(), region.begin(), region.end());
    text(format, "$0002Subject");
    format.insert(format.end(), subject.begin(), subject.end());
    text(format, "$0003");
    format.insert(format.end(), amount.begin(), amount.end());
    w16(format, 38);
    w16(format, MapExtColorToV3Color(ZKCOLOR_YELLOW));
    w16(format, 0);
    w32(format, 0x0100000A);
    w32(format, 0x0200000C);
    w32(format, 0x0100000A);
    w16(format, 0x1234);
    w16(format, ZKCOLOR_CYAN);
    w16(format, 0x2BAD);
    format.insert(format.end(), {3, 1});  // row lines, spacing - 1
    w16(format, ZKCOLOR_YELLOW);
    format.push_back(2);  // heading lines
    zeros(format, 9);
    extendedColumn(format, 0);
    extendedColumn(format, 0);  // the first column, 0-based
    extendedColumn(format, 0);
    uint16_t flags = 0;
    EXPECT_EQ(itemBytes(id, "$ViewFormat", &flags), format);
    EXPECT_EQ(flags, ZKITEMF_SIGN | ZKITEMF_SUMMARY);

    Bytes collation;
    w16(collation, VTYPE_COLLATION);
    w16(collation, 32);
    w16(collation, 2);
    collation.insert(collation.end(), {0, 'D', 0, 'f', 7, 0, 0, 0, 5, 0, 1, 'f', 0, 0, 5, 0, 5, 0});
    text(collation, "$0001$0002");
    EXPECT_EQ(itemBytes(id, "$Collation", &flags), collation);
    EXPECT_EQ(flags, ZKITEMF_SUMMARY);

    Bytes totals;
    w16(totals, VTYPE_TEXT_LIST);
    w16(totals, 3);
    for (int i = 0; i < 3; ++i) w16(totals, 2);
    text(totals, "000001");
    EXPECT_EQ(itemBytes(id, "$Totals"), totals);

    EXPECT_EQ(itemBytes(id, "$Flags"), (Bytes{0x00, 0x05, 'Y'}));
    EXPECT_EQ(itemBytes(id, "$FormulaClass", &flags), (Bytes{0x00, 0x05, '1'}));
    EXPECT_EQ(flags, ZKITEMF_SIGN | ZKITEMF_SUMMARY);
    EXPECT_EQ(titleOf(db_, id), (std::vector<std::string>{"(text)", "Sales|Orders"}));
    EXPECT_TRUE(itemBytes(id, "$FormFormula").empty());
}

TEST_F(ViewTest, DesignLettersAndSummaryLimit) {
    struct Case {
        uint32_t flags;
        Bytes stored;
        uint32_t readBack;
    } const cases[] = {
        {ZKVIEWF_SHOW_IN_MENU, {0x00, 0x05, 0x00}, ZKVIEWF_SHOW_IN_MENU},
        {0, {0x00, 0x05, 'Y'}, 0},
        {ZKVIEWF_DEFAULT_DESIGN | ZKVIEWF_PERSONAL_FIRST_USE | ZKVIEWF_SHOW_IN_MENU,
         {0x00, 0x05, 'd', 'p'},
         ZKVIEWF_DEFAULT_DESIGN | ZKVIEWF_PERSONAL_FIRST_USE | ZKVIEWF_SHOW_IN_MENU},
    };
    int n = 0;
    for (const Case &c : cases) {
        ordersView();
        view_.flags = c.flags;
        std::snprintf(view_.name, sizeof view_.name, "View %d", n++);
        const NOTEID id = createView();
        EXPECT_EQ(itemBytes(id, "$Flags"), c.stored);
        ZKVIEW read{};
        ASSERT_EQ(ZKViewFetch(handle_, id, &read), ZKSUCCESS);
        EXPECT_EQ(read.flags & 0xF8000000u, c.readBack) << n;
    }

    // A view format longer than the summary limit is stored without the summary flag.
    database_->options.summaryLimit = 100;
    ordersView();
    std::strcpy(view_.name, "Long");
    const NOTEID id = createView();
    uint16_t flags = 0;
    EXPECT_FALSE(itemBytes(id, "$ViewFormat", &flags).empty());
    EXPECT_EQ(flags, ZKITEMF_SIGN);
    itemBytes(id, "$Collation", &flags);
    EXPECT_EQ(flags, ZKITEMF_SUMMARY);
}

TEST_F(ViewTest, ColumnItemNamesAreFourHexDigits) {
    struct {
        uint32_t column;
        const char *name;
    } const cases[] = {{1, "$0001"}, {10, "$000A"}, {255, "$00FF"}, {0x1234, "$1234"}};
    for (const auto &c : cases) {
        char name[6] = {};
        ZKIColumnCreateItemName(c.column, name);
        EXPECT_STREQ(name, c.name);
    }
}

// A view note as the platform's own tools write it: no extended records past a zero table record.
TEST_F(ViewTest, ReadsAnOlderViewNoteWithoutExtendedRecords) {
    const Bytes formula = compiled("Subject", "$0001");
    Bytes format;
    format.insert(format.end(), {1, 0});
    w16(format, 1);
    w16(format, 0);
    w16(format, 0x0002);  // no hierarchy
    w16(format, 0);
    columnRecord(format, 0x0001, 0, formula.size(), 20, 0x08, 0, 2);
    text(format, "$0001");
    format.insert(format.end(), formula.begin(), formula.end());
    zeros(format, 38);
    const NOTEID id = storeRawView(db_, "Plain", format);

    ZKVIEW view{};
    ASSERT_EQ(ZKViewFetch(handle_, id, &view), ZKSUCCESS);
    EXPECT_STREQ(view.name, "Plain");
    // No "$Flags": no design letters; the column's totals mark the view.
    EXPECT_EQ(view.flags, static_cast<uint32_t>(ZKVIEWF_NO_HIERARCHY | ZKVIEWF_USES_TOTALS));
    EXPECT_EQ(view.headingLines, 1);
    EXPECT_EQ(view.rowLines, 1);
    EXPECT_EQ(view.spacing, 1);
    EXPECT_EQ(view.open, 1);
    ZKCOLUMN column{};
    ASSERT_EQ(ZKColumnFetch(handle_, id, 1, &column), ZKSUCCESS);
    EXPECT_EQ(column.sort, 1u);
    EXPECT_EQ(column.totals, 2);
    EXPECT_EQ(column.width, 20u);
    EXPECT_EQ(column.valueType, ZKTYPE_TEXT);
}

// An extended table record cut short after the part format version 1 needs still gives the
// view's colour, fonts and setting; one cut shorter gives none of them.
TEST_F(ViewTest, ReadsAnExtendedTableRecordCutShort) {
    const Bytes formula = compiled("Subject", "$0001");
    Bytes extended;
    w16(extended, 38);
    w16(extended, 3);  // background colour
    w16(extended, 0);
    w32(extended, 0x0100000A);
    w32(extended, 0x0200000C);
    w32(extended, 0x0100000A);
    w16(extended, 0x1234);
    for (const std::size_t kept : {extended.size(), extended.size() - 1}) {
        Bytes format;
        format.insert(format.end(), {1, 0});
        w16(format, 1);
        zeros(format, 6);
        columnRecord(format, 0, 0, formula.size(), 20, 0, 0, 2);
        text(format, "$0001");
        format.insert(format.end(), formula.begin(), formula.end());
        format.insert(format.end(), extended.begin(), extended.begin() + kept);
        const NOTEID id =
            storeRawView(db_, kept == extended.size() ? "Cut" : "Cut shorter", format);
        ZKVIEW view{};
        ASSERT_EQ(ZKViewFetch(handle_, id, &view), ZKSUCCESS) << kept;
        const bool read = kept == extended.size();
        EXPECT_EQ(view.extendedSetting, read ? 0x1234u : 0u) << kept;
        EXPECT_EQ(view.backgroundColor, read ? 3u : 0u) << kept;
        EXPECT_EQ(view.fonts[1], read ? 0x0200000Cu : 0u) << kept;
        EXPECT_EQ(view.headingLines, 1) << kept;
    }
}

TEST_F(ViewTest, DamagedViewFormatIsRefusedNotOverread) {
    Bytes format;
    format.insert(format.end(), {1, 0});
    w16(format, 2);  // two column records claimed, one present
    zeros(format, 6);
    columnRecord(format, 0, 0, 400, 20, 0, 0, 2);  // a formula longer than the value
    const NOTEID id = storeRawView(db_, "Broken", format);
    ZKVIEW view{};
    EXPECT_EQ(ZKViewFetch(handle_, id, &view), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(ZKColumnGetCount(handle_, id), 0u);
}

}  // namespace
}  // namespace zkapi_test
