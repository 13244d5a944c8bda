// The bounds of one note: item size, summary size and item count, refused with their own
// statuses and nothing stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/note_limits.h"
#include "store/store_test_support.h"

namespace vantra::test {
namespace {

class NoteLimitsTest : public NewNoteTest {
  protected:
    VSTATUS appendBytes(const char *name, std::size_t size, uint16_t flags) {
        const std::string value(size, 'x');
        return VSFItemAppend(note, flags, name, static_cast<uint16_t>(std::strlen(name)),
                             VTYPE_TEXT, value.data(), static_cast<uint32_t>(value.size()));
    }
};

TEST_F(NoteLimitsTest, AnItemOverTheItemSizeIsRefusedWhenAppended) {
    EXPECT_EQ(appendBytes("Big", store::kMaxItemBytes - 1, 0), VERR_ITEM_TOO_BIG);
    EXPECT_EQ(appendBytes("Big", store::kMaxItemBytes - 2, 0), VNOERROR);  // with its type word
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
}

TEST_F(NoteLimitsTest, SummaryItemsTogetherOverTheSummaryLimitAreNotStored) {
    const std::size_t half = store::kMaxSummaryBytes / 2;
    ASSERT_EQ(appendBytes("Body", 3 * half, 0), VNOERROR);  // not summary: no limit but the item's
    ASSERT_EQ(appendBytes("One", half, VITEM_SUMMARY), VNOERROR);
    ASSERT_EQ(appendBytes("Two", half, VITEM_SUMMARY), VNOERROR);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VERR_SUMMARY_TOO_BIG);
    NOTEID id = 1;
    EXPECT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &id), VNOERROR);
    EXPECT_EQ(id, 0u) << "nothing was stored";
    ASSERT_EQ(VSFItemDelete(note, "Two", 3), VNOERROR);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
}

TEST_F(NoteLimitsTest, MoreItemsThanANoteMayHaveAreNotStored) {
    for (std::size_t i = 0; i < store::kMaxNoteItems; ++i)
        ASSERT_EQ(appendBytes("Many", 1, 0), VNOERROR);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VERR_NOTE_TOO_MANY_ITEMS);  // with "$UpdatedBy"
    ASSERT_EQ(VSFItemDelete(note, "Many", 4), VNOERROR);          // removes the first only
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
}

}  // namespace
}  // namespace vantra::test
