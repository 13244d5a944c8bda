// Reads with VREAD_SUMMARY over a real view index: column values come under the item names their
// column formulas show, so callers find them by field name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vantra/vantra.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

using SummaryNames = OrdersViewTest;

TEST_F(SummaryNames, ValuesGoByTheirColumnsFieldNames) {
    VHANDLE collection = VNULLHANDLE;
    ASSERT_EQ(VIFOpenCollection(db, db, view, 0, VNULLHANDLE, &collection, nullptr, nullptr,
                                nullptr, nullptr),
              VNOERROR);
    VCOLLECTIONPOSITION position{};
    VHANDLE buffer = VNULLHANDLE;
    uint32_t returned = 0;
    // The first main document is "zeta" (no region) at 1.1.1.
    ASSERT_EQ(VIFReadEntries(collection, &position, VNAV_NEXT_MAIN, 1, VNAV_NEXT_MAIN, 1,
                             VREAD_SUMMARY, &buffer, nullptr, nullptr, &returned, nullptr),
              VNOERROR);
    ASSERT_EQ(returned, 1u);
    ASSERT_NE(buffer, VNULLHANDLE);
    EXPECT_EQ(position.level, 2);
    const void *summary = OSLockObject(buffer);
    uint16_t type = 0;
    const void *value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(VSFSummaryFind(summary, "Subject", 7, &type, &value, &length));
    EXPECT_EQ(type, VTYPE_TEXT);
    EXPECT_EQ(std::string(static_cast<const char *>(value) + 2, length - 2), "zeta");
    EXPECT_TRUE(VSFSummaryFind(summary, "Amount", 6, &type, nullptr, nullptr));
    EXPECT_EQ(type, VTYPE_NUMBER);
    EXPECT_FALSE(VSFSummaryFind(summary, "$0003", 5, nullptr, nullptr, nullptr));
    OSUnlockObject(buffer);
    OSMemFree(buffer);
    EXPECT_EQ(VIFCloseCollection(collection), VNOERROR);
}

}  // namespace
}  // namespace vantra::test
