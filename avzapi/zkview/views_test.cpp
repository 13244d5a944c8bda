// The view and column calls: a created view indexed by the platform, read back, listed, found,
// copied and deleted; the checks on what a caller hands in.
#include <gtest/gtest.h>

#include <algorithm>

#include "vantra/vcollection.h"
#include "vantra/vods.h"
#include "zkprox/proxy.h"
#include "zkview/view_test_fixture.h"

namespace zkapi_test {
namespace {

// Checks the view and column calls from both sides: what a caller reads back through the public
// records, and what the platform makes of the stored view note. A test fills the fixture's view_
// and columns_ through ordersView(), may alter a few fields, and calls createView(), which can be
// told the status to expect. Documents written with the platform's own note calls feed a
// collection that is read row by row, so the index is judged without the library's help. Handles
// on one database share a kept spec, and two tests depend on that.
NOTEID storeDocument(VHANDLE db, const char *form, const char *region, const char *subject,
                     double amount, NOTEID parent = 0) {
    VHANDLE note = 0;
    EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    VSFItemSetText(note, "Form", form, 65535);
    if (region != nullptr) VSFItemSetText(note, "Region", region, 65535);
    VSFItemSetText(note, "Subject", subject, 65535);
    unsigned char canonicalAmount[8];
    ZKIValueHostToCanon(ZKTYPE_NUMBER, &amount, 8, canonicalAmount);
    VSFItemAppend(note, VITEM_SUMMARY, "Amount", 6, VTYPE_NUMBER, canonicalAmount, 8);
    if (parent != 0) {
        // A response names its parent by UNID, not by note id, so the parent must already be
        // stored for its UNID to be looked up here.
        OID oid{};
        EXPECT_EQ(VSFDbGetNoteInfo(db, parent, &oid, nullptr, nullptr), VNOERROR);
        // The list starts with a two-byte count, here 1 with the low byte first, and the parent's
        // UNID follows. The write goes through a pointer of its own, so ref still marks the start
        // for the append.
        unsigned char ref[2 + sizeof(UNID)] = {1, 0};
        void *at = ref + 2;
        EXPECT_EQ(ODSWriteMemory(&at, ODS_UNID, &oid.unid, 1), VNOERROR);
        VSFItemAppend(note, VITEM_SUMMARY, "$REF", 4, VTYPE_NOTEREF_LIST, ref, sizeof ref);
    }
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteClose(note);
    return id;
}

// The note ids of the index's entries in view order; a total row's amount into *grandTotal (the
// platform names a column that shows a field by the field's name).
std::vector<NOTEID> indexRows(VHANDLE db, NOTEID view, double *grandTotal) {
    VHANDLE collection = 0;
    EXPECT_EQ(
        VIFOpenCollection(db, db, view, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr),
        VNOERROR);
    std::vector<NOTEID> rows;
    // Zeroed once and then left to the read call, which steps on from it by one entry each time
    // round the loop.
    VCOLLECTIONPOSITION position{};
    for (;;) {
        VHANDLE buffer = 0;
        uint32_t returned = 0;
        if (VIFReadEntries(collection, &position, VNAV_NEXT, 1, VNAV_NEXT, 1,
                           VREAD_NOTEID | VREAD_SUMMARY, &buffer, nullptr, nullptr, &returned,
                           nullptr) != VNOERROR ||
            buffer == 0)
            break;
        // With these two read flags an entry is the four-byte note id followed by its summary,
        // hence the lookup at entry + 4.
        const auto *entry = static_cast<const unsigned char *>(OSLockObject(buffer));
        NOTEID id = 0;
        std::memcpy(&id, entry, 4);
        rows.push_back(id);
        const void *value = nullptr;
        // A total row is known by the top byte of its id. The value found starts with a two-byte
        // type word, skipped by the + 2. Without a total row *grandTotal keeps what the caller put
        // there.
        if ((id & 0xFF000000u) == VROW_TOTAL &&
            VSFSummaryFind(entry + 4, "Amount", 6, nullptr, &value, nullptr))
            // Turning a canonical number into host order is the same byte swap.
            ZKIValueHostToCanon(ZKTYPE_NUMBER, static_cast<const unsigned char *>(value) + 2, 8,
                                grandTotal);
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        if (returned == 0) break;
    }
    VIFCloseCollection(collection);
    return rows;
}

// Five documents are stored and seven rows come out: four of the documents, two category rows and
// a total row. The memo has a region and an amount like the orders, so letting it in would change
// both the row count and the total of 1 + 2 + 4 = 7.
TEST_F(ViewTest, TheIndexFollowsTheViewsSortingCategoriesTotalsAndResponses) {
    ordersView();
    const NOTEID view = createView();
    const NOTEID a = storeDocument(db_, "Order", "North", "apple", 1);
    const NOTEID b = storeDocument(db_, "Order", "north", "banana", 2);
    const NOTEID c = storeDocument(db_, "Order", "South", "cherry", 4);
    const NOTEID reply = storeDocument(db_, "Reply", nullptr, "re: apple", 0, a);
    storeDocument(db_, "Memo", "North", "not selected", 100);

    double grandTotal = 0;
    const std::vector<NOTEID> rows = indexRows(db_, view, &grandTotal);
    ASSERT_EQ(rows.size(), 7u);
    // Categories case-blind, subjects descending inside them, the response under its parent.
    EXPECT_EQ(rows[0] & 0xC0000000u, VROW_CATEGORY);
    EXPECT_EQ(rows[1], b);
    EXPECT_EQ(rows[2], a);
    EXPECT_EQ(rows[3], reply);
    EXPECT_EQ(rows[4] & 0xC0000000u, VROW_CATEGORY);
    EXPECT_EQ(rows[5], c);
    // A category is told by the top two bits of the id, a total row by the whole top byte, so the
    // masks differ.
    EXPECT_EQ(rows[6] & 0xFF000000u, VROW_TOTAL);
    EXPECT_EQ(grandTotal, 7.0);
}

// The records read into start out zeroed, so a field that the fetch left out would show as 0 and
// not as the value given.
TEST_F(ViewTest, ACreatedViewReadsBackAsItWasGiven) {
    ordersView();
    database_->options.fetchDesignFormula = 1;
    const NOTEID id = createView();
    ZKVIEW read{};
    ASSERT_EQ(ZKViewFetch(handle_, id, &read), ZKSUCCESS);
    EXPECT_EQ(read.flags, static_cast<uint32_t>(ZKVIEWF_SHOW_CONFLICT | ZKVIEWF_EXTEND_LAST_COL |
                                                ZKVIEWF_USES_TOTALS));
    EXPECT_EQ(read.open, 2);
    EXPECT_EQ(read.refresh, 3);
    EXPECT_EQ(read.heading, 2);
    EXPECT_EQ(read.unread, ZKVIEWUNREAD_MAIN);
    EXPECT_EQ(read.headingLines, 2);
    EXPECT_EQ(read.rowLines, 3);
    EXPECT_EQ(read.spacing, 2);
    EXPECT_EQ(read.backgroundColor, static_cast<uint32_t>(ZKCOLOR_YELLOW));
    EXPECT_EQ(read.alternateColor, static_cast<uint32_t>(ZKCOLOR_CYAN));
    EXPECT_EQ(read.fonts[1], 0x0200000Cu);
    EXPECT_EQ(read.extendedSetting, 0x1234u);
    EXPECT_STREQ(read.name, "Orders");
    EXPECT_STREQ(read.menuName, "Sales");
    ASSERT_NE(read.selectionFormula, nullptr);
    // Searched for a part and not compared whole, since the text is turned back from the compiled
    // formula and may be spelled differently.
    EXPECT_NE(std::string(read.selectionFormula).find("@IsResponseDoc"), std::string::npos);

    ASSERT_EQ(ZKColumnGetCount(handle_, id), 3u);
    // Column numbers start at 1 while this array starts at 0, hence i + 1 below. The secondary
    // sort column of 1 therefore means the Region column.
    ZKCOLUMN columns[3] = {};
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(ZKColumnFetch(handle_, id, i + 1, &columns[i]), ZKSUCCESS);
    EXPECT_EQ(columns[0].sort, 4u);
    EXPECT_EQ(columns[0].flags,
              static_cast<uint32_t>(ZKCOLUMNF_CASE_INSTV | ZKCOLUMNF_SHOW_TWISTIE));
    EXPECT_STREQ(columns[0].title, "Region");
    EXPECT_EQ(columns[0].width, 12u);
    EXPECT_EQ(columns[1].sort, 3u);
    EXPECT_EQ(columns[1].action, 0x300u);
    EXPECT_EQ(columns[1].secondarySortColumn, 1u);
    EXPECT_EQ(columns[1].secondarySort, 1u);
    EXPECT_EQ(columns[1].headingAlignment, 2);
    EXPECT_EQ(columns[1].columnAlignment, 1);
    EXPECT_EQ(columns[2].totals, 1);
    EXPECT_EQ(columns[2].valueType, ZKTYPE_NUMBER);
    EXPECT_EQ(columns[2].format.digits, 2);
    ASSERT_NE(columns[2].formula, nullptr);
    EXPECT_STREQ(columns[2].formula, "Amount");

    // Without the design-formula option no formula is handed out.
    database_->options.fetchDesignFormula = 0;
    // The same record is used again and still holds the formula pointer of the first fetch, so a
    // null afterwards also shows that the fetch overwrites it.
    ASSERT_EQ(ZKViewFetch(handle_, id, &read), ZKSUCCESS);
    EXPECT_EQ(read.selectionFormula, nullptr);
    EXPECT_EQ(ZKColumnFetch(handle_, id, 0, &columns[0]), ZKFAIL_INVALID_COLUMN);
    EXPECT_EQ(ZKColumnFetch(handle_, id, 4, &columns[0]), ZKFAIL_INVALID_COLUMN);
    EXPECT_EQ(columns[0].formula, nullptr);
}

// The current column is kept in the view's spec, one for the database, and not in the handle. So
// the first handle steps to column 1, the second handle's next step gives 2, and after the last
// column, 3, there is no next.
TEST_F(ViewTest, ColumnWalkSharesItsPositionAcrossHandles) {
    ordersView();
    const NOTEID id = createView();
    const ZKHANDLE second = open("a.vsf");
    ZKCOLUMN column{};
    // Starts at 9 so that the 0 expected below proves that the refused call wrote to it.
    uint32_t number = 9;
    EXPECT_EQ(ZKColumnList(handle_, id, ZKLIST_CURRENT, &number, &column), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(number, 0u);
    ASSERT_EQ(ZKColumnList(handle_, id, ZKLIST_NEXT, &number, &column), ZKSUCCESS);
    EXPECT_EQ(number, 1u);
    ASSERT_EQ(ZKColumnList(second, id, ZKLIST_NEXT, &number, &column), ZKSUCCESS);
    EXPECT_EQ(number, 2u);
    EXPECT_STREQ(column.title, "Subject");
    ASSERT_EQ(ZKColumnList(handle_, id, ZKLIST_LAST, &number, &column), ZKSUCCESS);
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(ZKColumnList(handle_, id, ZKLIST_NEXT, &number, &column), ZKFAIL_END_OF_DATA);
    EXPECT_EQ(ZKColumnList(handle_, id, ZKLIST_FIRST, nullptr, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKColumnList(handle_, 0, ZKLIST_FIRST, &number, &column), ZKFAIL_INVALID_VIEW);
    ZKDatabaseClose(second, 0);
}

TEST_F(ViewTest, ValidationRefusesBadRecordsAndStoresNothing) {
    ordersView();
    const NOTEID form = makeNote(VNOTE_CLASS_FORM, "Order");
    UNID formUnid{};
    {
        OID oid{};
        VSFDbGetNoteInfo(db_, form, &oid, nullptr, nullptr);
        formUnid = oid.unid;
    }
    // The change is a plain function pointer, so the lambdas cannot capture anything. The form's
    // UNID, known only at run time, reaches them as an argument.
    struct Case {
        const char *what;
        void (*change)(ZKVIEW &, std::vector<ZKCOLUMN> &, const UNID &);
        ZKSTATUS expected;
    } const cases[] = {
        {"no name", [](ZKVIEW &v, auto &, auto &) { v.name[0] = '\0'; }, ZKFAIL_BAD_FORMAT},
        {"cascade without menu",
         [](ZKVIEW &v, auto &, auto &) {
             v.menuName[0] = '\0';
             std::strcpy(v.cascadeName, "Sub");
         },
         ZKFAIL_BAD_FORMAT},
        {"open 4", [](ZKVIEW &v, auto &, auto &) { v.open = 4; }, ZKFAIL_ILLEGAL_ENUM},
        {"refresh 0", [](ZKVIEW &v, auto &, auto &) { v.refresh = 0; }, ZKFAIL_ILLEGAL_ENUM},
        {"spacing 6", [](ZKVIEW &v, auto &, auto &) { v.spacing = 6; }, ZKFAIL_ILLEGAL_ENUM},
        {"unread 3", [](ZKVIEW &v, auto &, auto &) { v.unread = 3; }, ZKFAIL_ILLEGAL_ENUM},
        {"heading lines 6", [](ZKVIEW &v, auto &, auto &) { v.headingLines = 6; },
         ZKFAIL_BAD_FORMAT},
        {"row lines 0", [](ZKVIEW &v, auto &, auto &) { v.rowLines = 0; }, ZKFAIL_BAD_FORMAT},
        {"empty formula", [](ZKVIEW &, auto &c, auto &) { c[2].formula = const_cast<char *>(""); },
         ZKFAIL_INVALID_FORMULA},
        {"sort 2", [](ZKVIEW &, auto &c, auto &) { c[0].sort = 2; }, ZKFAIL_ILLEGAL_ENUM},
        {"secondary sort 2", [](ZKVIEW &, auto &c, auto &) { c[1].secondarySort = 2; },
         ZKFAIL_ILLEGAL_ENUM},
        {"totals 6", [](ZKVIEW &, auto &c, auto &) { c[2].totals = 6; }, ZKFAIL_ILLEGAL_ENUM},
        {"action 0x400", [](ZKVIEW &, auto &c, auto &) { c[0].action = 0x400; },
         ZKFAIL_ILLEGAL_ENUM},
        {"alignment -1", [](ZKVIEW &, auto &c, auto &) { c[0].columnAlignment = -1; },
         ZKFAIL_ILLEGAL_ENUM},
        {"value type 10", [](ZKVIEW &, auto &c, auto &) { c[0].valueType = 10; },
         ZKFAIL_ILLEGAL_ENUM},
        {"secondary sort on itself",
         [](ZKVIEW &, auto &c, auto &) { c[1].secondarySortColumn = 2; }, ZKFAIL_INVALID_COLUMN},
        {"secondary sort past the count",
         [](ZKVIEW &, auto &c, auto &) { c[2].secondarySortColumn = 4; }, ZKFAIL_INVALID_COLUMN},
        {"switch to a form",
         [](ZKVIEW &, auto &c, const UNID &u) {
             c[0].action = 0x800;
             std::memcpy(c[0].targetView, &u, sizeof u);
         },
         ZKFAIL_INVALID_COLUMN},
        {"switch to nothing",
         [](ZKVIEW &, auto &c, auto &) {
             c[0].action = 0x800;
             // This UNID belongs to no note, so the lookup itself fails. The form in the case
             // before is found, and refused because it is not a view.
             std::memset(c[0].targetView, 0x5A, sizeof c[0].targetView);
         },
         ZKFAIL_NOT_FOUND},
        {"a column formula that does not compile",
         [](ZKVIEW &, auto &c, auto &) { c[1].formula = const_cast<char *>("@Left(Subject"); },
         ZKFAIL_INVALID_FORMULA},
        {"a selection that does not compile",
         [](ZKVIEW &v, auto &, auto &) { v.selectionFormula = const_cast<char *>("SELECT ("); },
         ZKFAIL_INVALID_FORMULA},
    };
    for (const Case &c : cases) {
        // Filled afresh for each case, because the last change is still in the records and
        // validation may rewrite their fonts in place.
        ordersView();
        c.change(view_, columns_, formUnid);
        createView(c.expected);
        // The case that blanks the name leaves nothing to look up, so the name it had before,
        // Orders, is tried instead.
        EXPECT_EQ(ZKViewLocateByName(handle_, view_.name[0] != '\0' ? view_.name : "Orders"), 0u)
            << c.what;
    }
    // The compile error's message quotes the formula from the bad place.
    ordersView();
    // Repeated outside the loop because the failing lookup after each creation there leaves an
    // error of its own.
    columns_[1].formula = const_cast<char *>("@Left(Subject");
    createView(ZKFAIL_INVALID_FORMULA);
    char message[ZKMAXLEN_ERROR] = {};
    ZKErrorFetch(nullptr, nullptr, message);
    EXPECT_NE(std::string(message).find("Formula error near"), std::string::npos) << message;

    EXPECT_EQ(ZKViewCreate(handle_, &view_, 0, nullptr, nullptr), ZKFAIL_NULL_PARAMETER);
    // The accepted creation shows that the unspoiled records pass, and it supplies the name that
    // the next call collides with.
    ordersView();
    createView();
    createView(ZKFAIL_DUPLICATE);  // the same name again
}

TEST_F(ViewTest, ValuesAcceptedAtTheEdges) {
    ordersView();
    view_.unread = -1;  // sets no unread mark
    // The parentheses are what hide the view: the test sets no hidden flag, yet both the fetch and
    // the listing report one.
    std::strcpy(view_.name, "(Hidden)");
    columns_[2].secondarySortColumn = 2;  // the column before
    columns_[2].action = 0x100;
    const NOTEID id = createView();
    ZKVIEW read{};
    ASSERT_EQ(ZKViewFetch(handle_, id, &read), ZKSUCCESS);
    EXPECT_EQ(read.unread, 0);
    EXPECT_NE(read.flags & ZKVIEWF_HIDDEN, 0u);
    ZKVIEWSUMMARY entry{};
    ASSERT_EQ(ZKViewList(handle_, ZKLIST_FIRST, &entry), ZKSUCCESS);
    EXPECT_EQ(entry.hidden, 1u);
}

TEST_F(ViewTest, ListingLocatingAndPrivateViews) {
    ordersView();
    const NOTEID shared = createView();
    std::strcpy(view_.name, "Mine");
    // The flag stays set in view_, so the view created after the next renaming is private as well.
    view_.flags |= ZKVIEWF_PERSONAL;
    const NOTEID mine = createView();
    // A private view of a shared view's name: the shared one is found first.
    std::strcpy(view_.name, "Orders");
    // Two shared views of one name are refused as duplicates, but a private view may stand beside
    // a shared one.
    const NOTEID privateOrders = createView();
    ASSERT_NE(privateOrders, 0u);
    makeNote(VNOTE_CLASS_VIEW, "Folded", "F");
    makeNote(VNOTE_CLASS_VIEW, "Map", "G");

    EXPECT_EQ(ZKViewLocateByName(handle_, "Orders"), shared);
    EXPECT_EQ(ZKViewLocateByName(handle_, "Mine"), mine);
    EXPECT_EQ(ZKViewLocateByName(handle_, "Folded"), 0u);
    ZKSTATUS code = 0;
    // The 0 says only that the lookup failed. The reason is in the last error, to be read before
    // another call replaces it.
    ZKErrorFetch(&code, nullptr, nullptr);
    EXPECT_EQ(code, ZKFAIL_INVALID_VIEW);
    EXPECT_EQ(ZKViewLocateByName(handle_, "Nowhere"), 0u);
    EXPECT_EQ(ZKViewLocateByName(handle_, nullptr), 0u);

    ZKVIEWSUMMARY entry{};
    EXPECT_EQ(ZKViewList(handle_, ZKLIST_CURRENT, &entry), ZKFAIL_DATA_UNAVAIL);
    std::vector<std::string> names;
    uint32_t privates = 0;
    // The mode stays at next throughout: with no current entry the first step lands on the first
    // view, and the loop ends at the first status that is not success.
    for (uint32_t mode = ZKLIST_NEXT; ZKViewList(handle_, mode, &entry) == ZKSUCCESS;) {
        names.emplace_back(entry.name);
        privates += entry.privateNote;
        if (entry.noteId == shared) {
            EXPECT_STREQ(entry.menuName, "Sales");
        }
    }
    // The order of the listing is not part of the check, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Mine", "Orders", "Orders"}));
    EXPECT_EQ(privates, 2u);
    EXPECT_EQ(ZKViewList(handle_, ZKLIST_NEXT, &entry), ZKFAIL_END_OF_DATA);
    EXPECT_EQ(ZKViewList(handle_, ZKLIST_FIRST, nullptr), ZKFAIL_NULL_PARAMETER);
}

TEST_F(ViewTest, PrivateViewsNeedTheRight) {
    VHANDLE acl = 0;
    ASSERT_EQ(ACLCreate(&acl), VNOERROR);
    // Removed first, so that the entry added next, manager level with no flags, is the only one
    // under this name.
    ACLDeleteEntry(acl, "CN=Server One/O=Org");
    ASSERT_EQ(ACLAddEntry(acl, "CN=Server One/O=Org", ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
    ASSERT_EQ(VSFDbStoreACL(db_, acl, 0, 1), VNOERROR);
    OSMemFree(acl);
    ordersView();
    view_.flags |= ZKVIEWF_PERSONAL;
    createView(VERR_NO_PRIVATE_VIEW);
    EXPECT_EQ(ZKViewLocateByName(handle_, "Orders"), 0u);
    view_.flags &= ~static_cast<uint32_t>(ZKVIEWF_PERSONAL);
    EXPECT_NE(createView(), 0u);  // a shared view needs no such right
}

TEST_F(ViewTest, CopyKeepsNameLimitsAndDeleteWaitsForIndexes) {
    ordersView();
    const NOTEID id = createView();
    const std::string longest(129, 'n');
    NOTEID copy = 0;
    // 130 characters are one too many and leave copy at 0, while the 129 tried next are accepted.
    EXPECT_EQ(ZKViewCopy(handle_, id, handle_, (longest + "n").c_str(), &copy), ZKFAIL_OVERFLOW);
    EXPECT_EQ(copy, 0u);
    ASSERT_EQ(ZKViewCopy(handle_, id, handle_, longest.c_str(), &copy), ZKSUCCESS);
    EXPECT_EQ(ZKViewLocateByName(handle_, longest.c_str()), copy);
    EXPECT_EQ(ZKViewCopy(handle_, id, handle_, longest.c_str(), &copy), ZKFAIL_DUPLICATE);
    EXPECT_EQ(ZKViewCopy(handle_, 0, handle_, "Other", &copy), ZKFAIL_INVALID_VIEW);

    // An index of another database showing the view keeps it, through any handle.
    VIEWSPEC *spec = nullptr;
    ASSERT_EQ(ZKIViewGetSpec(database_, id, &spec), ZKSUCCESS);
    // Only a marker: any pointer that is not null makes the spec count as shown by an index. No
    // INDEX lies at this address, so it must be cleared again before the delete that is meant to
    // succeed.
    spec->showingIndex = reinterpret_cast<INDEX *>(spec);
    const ZKHANDLE second = open("a.vsf");
    EXPECT_EQ(ZKViewDelete(second, id), ZKFAIL_ACTIVE_RESULT);
    EXPECT_EQ(ZKViewLocateByName(handle_, "Orders"), id);
    spec->showingIndex = nullptr;
    // This frees the kept spec, so `spec` must not be used from here on.
    EXPECT_EQ(ZKViewDelete(second, id), ZKSUCCESS);
    EXPECT_EQ(ZKViewLocateByName(handle_, "Orders"), 0u);
    EXPECT_EQ(ZKColumnGetCount(handle_, id), 0u);
    EXPECT_EQ(ZKViewDelete(handle_, id), ZKFAIL_INVALID_VIEW);
    EXPECT_EQ(ZKViewDelete(handle_, 0), ZKFAIL_INVALID_VIEW);
    ZKDatabaseClose(second, 0);
}

}  // namespace
}  // namespace zkapi_test
