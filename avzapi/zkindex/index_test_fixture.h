// Test support for indexes: the orders view of the views fixture (Region categorised, Subject
// descending, Amount totalled) over documents and responses written with the platform, and a
// formatter that turns a walk into one line per entry.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "zkindex/index.h"
#include "zkprox/proxy.h"
#include "zkview/view_test_fixture.h"

namespace zkapi_test {

struct Order {
    const char *region;
    const char *subject;
    double amount;
};

class IndexTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ordersView();
        viewId_ = createView();
        // The orders name a form the database does not have.
        const uint32_t loose = 0;
        ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_STRICT_BIND, &loose), ZKSUCCESS);
    }
    void TearDown() override {
        if (index_ != ZKNULLHANDLE) ZKIndexClose(index_);
        ViewTest::TearDown();
    }

    // A stored document (a response to `parent` when it is not 0); returns its note id.
    NOTEID addOrder(const Order &order, NOTEID parent = 0, const char *form = "Order") const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        EXPECT_EQ(VSFItemSetText(note, "Form", form, 65535), VNOERROR);
        EXPECT_EQ(VSFItemSetText(note, "Region", order.region, 65535), VNOERROR);
        EXPECT_EQ(VSFItemSetText(note, "Subject", order.subject, 65535), VNOERROR);
        // Items hold their values in canonical order.
        unsigned char amount[8];
        ZKIValueHostToCanon(ZKTYPE_NUMBER, &order.amount, sizeof amount, amount);
        EXPECT_EQ(VSFItemAppend(note, VITEM_SUMMARY, "Amount", 6, VTYPE_NUMBER, amount, 8),
                  VNOERROR);
        if (parent != 0) {
            VHANDLE parentNote = 0;
            EXPECT_EQ(VSFNoteOpen(db_, parent, 0, &parentNote), VNOERROR);
            OID oid{};
            VSFNoteGetInfo(parentNote, VNOTE_INFO_OID, &oid);
            VSFNoteClose(parentNote);
            unsigned char ref[18] = {1, 0};
            void *at = ref + 2;
            EXPECT_EQ(ODSWriteMemory(&at, ODS_UNID, &oid.unid, 1), VNOERROR);
            EXPECT_EQ(
                VSFItemAppend(note, VITEM_SUMMARY, "$REF", 4, VTYPE_NOTEREF_LIST, ref, sizeof ref),
                VNOERROR);
        }
        return storeNote(note);
    }

    // Five orders of three regions, two of them with "apples" in their subject, and a memo of
    // another form (not in the view) that mentions apples too; returns the orders' ids.
    std::vector<NOTEID> addSearchSamples(NOTEID *memo) const {
        std::vector<NOTEID> ids;
        for (const Order &order : std::vector<Order>{{"East", "apples and pears", 1},
                                                     {"East", "bread", 2},
                                                     {"West", "cheese", 3},
                                                     {"West", "apples", 4},
                                                     {"North", "eggs", 5}})
            ids.push_back(addOrder(order));
        *memo = addOrder({"East", "apples memo", 6}, 0, "Memo");
        return ids;
    }

    // Opens an index on the orders view with the given cache rows.
    ZKHANDLE openOrders(uint32_t rows, uint32_t flags = 0) {
        if (index_ != ZKNULLHANDLE) ZKIndexClose(index_);
        index_ = ZKNULLHANDLE;
        EXPECT_EQ(ZKIndexOpen(handle_, &index_), ZKSUCCESS);
        EXPECT_EQ(ZKIndexOpenView(index_, 0, viewId_, flags), ZKSUCCESS);
        if ((flags & ZKOPENVIEWF_FLAT_VIEW) == 0) {
            EXPECT_EQ(ZKIndexSetProperty(index_, ZKINDEX_CACHE_ROWS, &rows), ZKSUCCESS);
        }
        return index_;
    }

    // One move as a line: "<status> <note id or C/T> <level> <position>".
    std::string step(uint32_t code, uint32_t flags) const {
        NOTEID id = 0;
        uint16_t level = 0;
        const ZKSTATUS status = ZKIndexNavigate(index_, code, flags, &id, &level);
        char line[128];
        const std::string who = id == ZKINDEXDOCID_CATEGORY ? "C"
                                : id == ZKINDEXDOCID_TOTAL  ? "T"
                                                            : std::to_string(id);
        char place[64] = {};
        ZKIndexGetViewPosition(index_, sizeof place, place);
        std::snprintf(line, sizeof line, "%x %s %u %s #%u", status, who.c_str(), level, place,
                      ZKIndexGetPosition(index_));
        return line;
    }

    NOTEID viewId_ = 0;
    ZKHANDLE index_ = ZKNULLHANDLE;
};

}  // namespace zkapi_test
