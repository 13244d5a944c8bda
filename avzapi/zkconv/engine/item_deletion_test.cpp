/*
 * Runs the recording and deletion of items against a real note in a newly created database. Each
 * test appends items, records those of one name with _DeleteItemPrep, usually changes the note or
 * the recording, and then reads the remaining values back. The recording lives in the session, so
 * the tests also look at the session's list to see whether it spilled into allocated memory and
 * whether it was emptied. The order of append and record is what matters: an item appended after
 * the recording has to survive the deletion.
 */
#include <cstring>
#include <string>
#include <vector>

#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkconv/engine/item_deletion.h"
#include "zksess/library_fixture.h"

namespace {

class ItemDeletionTest : public zkapi_test::LibraryTest {
  protected:
    // The library comes first, since the database calls and the session depend on it; each step
    // needs the handle made by the one before.
    void SetUp() override {
        ASSERT_EQ(_ZKInit(0x45005, 0, 0, nullptr), ZKSUCCESS);
        ASSERT_EQ(VSFDbCreate("deletion.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(VSFDbOpen("deletion.vsf", &db_), VNOERROR);
        ASSERT_EQ(VSFNoteCreate(db_, &note_), VNOERROR);
        session_ = currentSession();
    }
    void TearDown() override {
        // The note is closed before its database, and the base class shuts down last. The handles
        // are tested because SetUp may have stopped halfway.
        if (note_ != VNULLHANDLE) VSFNoteClose(note_);
        if (db_ != VNULLHANDLE) VSFDbClose(db_);
        LibraryTest::TearDown();
    }
    void append(const char *name, const std::string &value) {
        ASSERT_EQ(VSFItemAppend(note_, 0, name, static_cast<uint16_t>(std::strlen(name)),
                                VTYPE_TEXT, value.data(), static_cast<uint32_t>(value.size())),
                  VNOERROR);
    }
    // Collects the values of all items of the name in the order of the walk, so a test can compare
    // contents and order at once.
    std::vector<std::string> values(const char *name) {
        std::vector<std::string> found;
        const auto length = static_cast<uint16_t>(std::strlen(name));
        VBLOCKID item{};
        VBLOCKID value{};
        uint32_t size = 0;
        VSTATUS status = VSFItemInfo(note_, name, length, &item, nullptr, &value, &size);
        while (status == VNOERROR) {
            const auto *bytes = static_cast<const char *>(OSLockObject(value.pool)) + value.offset;
            // The stored value has two bytes in front of the text, and the reported size includes
            // them; both are taken off to get back what append was given.
            found.emplace_back(bytes + 2, size - 2);
            // The text has been copied by now, so the block can be unlocked before the walk moves
            // on.
            OSUnlockObject(value.pool);
            status = VSFItemInfoNext(note_, item, name, length, &item, nullptr, &value, &size);
        }
        return found;
    }

    VHANDLE db_ = VNULLHANDLE;
    VHANDLE note_ = VNULLHANDLE;
    SESSION *session_ = nullptr;
};

// Of the 70 ids, 32 fill the session part and 38 go to the continuation, which has to grow twice:
// to 32 entries and then to 64.
TEST_F(ItemDeletionTest, RecordsBeyondTheSessionPartAndDeletesOnlyRecordedItems) {
    // More items than the session record holds, so the continuation is used.
    for (int i = 0; i < 70; ++i) append("Many", "old" + std::to_string(i));
    append("Other", "stays");
    ASSERT_EQ(_DeleteItemPrep(session_, note_, "Many", 4), ZKSUCCESS);
    // The list no longer points at the session's own area, which shows that the continuation was
    // really allocated.
    EXPECT_NE(session_->itemDeletionList, static_cast<void *>(session_->itemDeletionArea));
    append("Many", "new");

    // The name is given in lower case here and in mixed case at the recording; the deletion must
    // find the same items.
    ASSERT_EQ(_DeleteItem(session_, note_, "many", 4), ZKSUCCESS);
    EXPECT_EQ(values("Many"), std::vector<std::string>{"new"});
    EXPECT_EQ(values("Other"), std::vector<std::string>{"stays"});
    // Back at the session's own area, the list holds no allocated memory any more.
    EXPECT_EQ(session_->itemDeletionList, static_cast<void *>(session_->itemDeletionArea));
}

// With a null name the deletion goes straight by the recorded ids and does not walk the note, so
// the item "3", appended after the recording, stays.
TEST_F(ItemDeletionTest, WithoutANameEveryRecordedItemGoes) {
    append("A", "1");
    append("A", "2");
    ASSERT_EQ(_DeleteItemPrep(session_, note_, "A", 1), ZKSUCCESS);
    append("A", "3");
    ASSERT_EQ(_DeleteItem(session_, note_, nullptr, 0), ZKSUCCESS);
    EXPECT_EQ(values("A"), std::vector<std::string>{"3"});
    // The list is empty again: a second deletion removes nothing.
    ASSERT_EQ(_DeleteItem(session_, note_, nullptr, 0), ZKSUCCESS);
    EXPECT_EQ(values("A"), std::vector<std::string>{"3"});
}

// Forty items put 8 ids into the continuation, so forgetting has to free allocated memory as well
// as clear the session part.
TEST_F(ItemDeletionTest, ForgettingDeletesNothingAndAFreshRecordingStartsEmpty) {
    for (int i = 0; i < 40; ++i) append("B", std::to_string(i));
    ASSERT_EQ(_DeleteItemPrep(session_, note_, "B", 1), ZKSUCCESS);
    _DeleteItemForget(session_);
    EXPECT_EQ(values("B").size(), 40u);

    // A recording left over is replaced, never added to.
    append("C", "c");
    ASSERT_EQ(_DeleteItemPrep(session_, note_, "B", 1), ZKSUCCESS);
    // The second recording drops the 40 ids of the first. Had they been kept, the deletion without
    // a name would remove the B items too.
    ASSERT_EQ(_DeleteItemPrep(session_, note_, "C", 1), ZKSUCCESS);
    ASSERT_EQ(_DeleteItem(session_, note_, nullptr, 0), ZKSUCCESS);
    EXPECT_EQ(values("B").size(), 40u);
    EXPECT_TRUE(values("C").empty());
}

// The handle passed is not that of the open note, so the walk fails at its first step and the
// status must come back as a failure.
TEST_F(ItemDeletionTest, AWalkThatFailsLeavesNothingRecorded) {
    append("D", "d");
    EXPECT_NE(_DeleteItemPrep(session_, 0x7FFF, "D", 1), ZKSUCCESS);
    // A zero at the start of the area is how an empty list looks, so a later deletion would find
    // nothing to remove.
    EXPECT_EQ(session_->itemDeletionArea[0], 0);
    EXPECT_EQ(values("D").size(), 1u);
}

}  // namespace
