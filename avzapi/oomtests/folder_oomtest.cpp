// Folder calls under allocation failure: a folder is made, copied or deleted whole or not at all,
// documents are filed or taken out all together or not at all, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstring>

#include "oomtests/oom_calls.h"
#include "vantra/vmem.h"
#include "zkfolder/folder_test_fixture.h"

namespace zkapi_test {
namespace {

using archivon_test::AllocationFailure;

// Runs folder calls once per mode in kFailureModes, with failures armed only around the call under
// test. The check after each run is disarmed: it compares the returned status with what the
// database now holds, then puts the starting state back, because the next run repeats the same
// call and expects the same outcome. One test works on whole folders and a second database, the
// other on the documents filed in folderId_. Both compare the live memory handles at the end with
// a count taken before the loop, so a handle leaked in any run shows there.
class FolderAllocationTest : public FolderTest {
  protected:
    // The number of documents filed in the folder, read with failures disarmed.
    uint32_t filed() const { return ZKFolderGetCount(handle_, folderId_); }
};

TEST_F(FolderAllocationTest, MakingCopyingAndDeletingFolders) {
    ASSERT_EQ(VSFDbCreate("b.vsf", 0, VFALSE), VNOERROR);
    const ZKHANDLE other = open("b.vsf");
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode : kFailureModes) {
        // Shared by the three creating calls and not reset between runs. After a success it still
        // holds the old ID, so expecting 0 after a later failure also requires the call itself to
        // clear its output.
        NOTEID made = 0;
        // Each call makes a folder "Made" (in `target`); a failed call makes none.
        const auto leavesOneOrNone = [&](ZKHANDLE target, const char *what) {
            // The target and the label are copied because the returned check outlives the
            // parameters of the outer lambda; `made` is taken by reference so that the check sees
            // what the latest call stored.
            return [&, target, what](uint32_t status) {
                SCOPED_TRACE(what);
                const NOTEID found = ZKFolderLocateByName(target, "Made");
                if (status != ZKSUCCESS) {
                    EXPECT_EQ(made, 0u);
                    EXPECT_EQ(found, 0u);
                    return;
                }
                EXPECT_NE(made, 0u);
                EXPECT_EQ(found, made);
                // Frees the name again: a folder left here would be found by the next failed run,
                // which expects none.
                ASSERT_EQ(ZKFolderDelete(target, found), ZKSUCCESS);
            };
        };
        // A count above 0 proves that an allocation really failed inside the call; without it the
        // test would pass even if nothing had been exercised.
        EXPECT_GT(
            underEveryFailure(
                mode,
                [&] { return ZKFolderCreateFromViewFolder(handle_, 0, viewId_, 0, "Made", &made); },
                leavesOneOrNone(handle_, "made from a view")),
            0u);
        // A copy whose documents cannot be filed is taken away again, which memory that stays
        // exhausted does not allow: then only its status is checked, and the copy removed.
        const auto copied = leavesOneOrNone(handle_, "copied");
        EXPECT_GT(
            underEveryFailure(
                mode, [&] { return ZKFolderCopy(handle_, folderId_, handle_, "Made", &made); },
                [&](uint32_t status) {
                    if (mode == AllocationFailure::Transient || status == ZKSUCCESS) {
                        copied(status);
                    } else if (const NOTEID left = ZKFolderLocateByName(handle_, "Made")) {
                        ASSERT_EQ(ZKFolderDelete(handle_, left), ZKSUCCESS);
                    }
                }),
            0u);
        // Copying into the other database is held to the strict check in both modes, unlike the
        // copy within one database above.
        EXPECT_GT(underEveryFailure(
                      mode, [&] { return ZKFolderCopy(handle_, folderId_, other, "Made", &made); },
                      leavesOneOrNone(other, "copied into another database")),
                  0u);

        NOTEID victim = 0;
        ASSERT_EQ(ZKFolderCreateFromViewFolder(handle_, 0, viewId_, 0, "Victim", &victim),
                  ZKSUCCESS);
        // The number of failing runs is not asserted, so a delete that allocates nothing passes as
        // well.
        underEveryFailure(
            mode, [&] { return ZKFolderDelete(handle_, victim); },
            [&](uint32_t status) {
                EXPECT_EQ(ZKFolderLocateByName(handle_, "Victim"),
                          status == ZKSUCCESS ? 0u : victim);
                if (status == ZKSUCCESS) {
                    // Makes the folder again under a new ID, which the call picks up through the
                    // reference, so that each run and the final delete have a folder to remove.
                    ASSERT_EQ(
                        ZKFolderCreateFromViewFolder(handle_, 0, viewId_, 0, "Victim", &victim),
                        ZKSUCCESS);
                }
            });
        ASSERT_EQ(ZKFolderDelete(handle_, victim), ZKSUCCESS);
    }
    ASSERT_EQ(ZKDatabaseClose(other, 0), ZKSUCCESS);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_F(FolderAllocationTest, FilingAndFindingDocuments) {
    // The folder listing is kept with the database record.
    ZKVIEWSUMMARY entry{};
    ASSERT_EQ(ZKFolderList(handle_, ZKLIST_FIRST, &entry), ZKSUCCESS);
    const uint32_t live = OSMemLiveHandles();
    // Rows that stand for no document are passed over.
    const NOTEID ids[] = {docs_[0], 0, ZKINDEXDOCID_CATEGORY, docs_[1], ZKINDEXDOCID_TOTAL};
    for (const AllocationFailure mode : kFailureModes) {
        // Two of the five IDs are documents, so the count is 2 after success and 0 after failure;
        // a count of 1 would mean a partial filing.
        EXPECT_GT(underEveryFailure(
                      mode, [&] { return ZKFolderAddEntries(handle_, folderId_, 5, ids); },
                      [&](uint32_t status) {
                          EXPECT_EQ(filed(), status == ZKSUCCESS ? 2u : 0u);
                          // Empties the folder after failed runs too, so every run starts from 0.
                          ASSERT_EQ(ZKFolderRemoveAllEntries(handle_, folderId_), ZKSUCCESS);
                      }),
                  0u);
        ASSERT_EQ(ZKFolderAddEntries(handle_, folderId_, 5, ids), ZKSUCCESS);
        // A count of 1 passes just ids[0], which is docs_[0]: the folder goes from 2 documents to
        // 1, or stays at 2 on failure.
        EXPECT_GT(underEveryFailure(
                      mode, [&] { return ZKFolderRemoveEntries(handle_, folderId_, 1, ids); },
                      [&](uint32_t status) {
                          EXPECT_EQ(filed(), status == ZKSUCCESS ? 1u : 2u);
                          // After a failed run the document is still in the folder, so this files
                          // it a second time; the expected counts rely on that adding nothing.
                          ASSERT_EQ(ZKFolderAddEntries(handle_, folderId_, 1, ids), ZKSUCCESS);
                      }),
                  0u);
        underEveryFailure(
            mode, [&] { return ZKFolderRemoveAllEntries(handle_, folderId_); },
            [&](uint32_t status) {
                EXPECT_EQ(filed(), status == ZKSUCCESS ? 0u : 2u);
                ASSERT_EQ(ZKFolderAddEntries(handle_, folderId_, 5, ids), ZKSUCCESS);
            });
        valueUnderEveryFailure(
            mode, [&] { return ZKFolderGetCount(handle_, folderId_); },
            [&](uint32_t count, ZKSTATUS recorded) {
                // The helper already checks that a recorded failure comes with 0, so just the
                // successful value is compared here.
                if (recorded == ZKSUCCESS) {
                    EXPECT_EQ(count, 2u);
                }
            });
        valueUnderEveryFailure(
            mode, [&] { return ZKFolderLocateByName(handle_, "Inbox"); },
            [&](NOTEID found, ZKSTATUS recorded) {
                if (recorded == ZKSUCCESS) {
                    EXPECT_EQ(found, folderId_);
                }
            });
        EXPECT_GT(underEveryFailure(
                      mode, [&] { return ZKFolderList(handle_, ZKLIST_FIRST, &entry); },
                      [&](uint32_t status) {
                          if (status == ZKSUCCESS) {
                              EXPECT_STREQ(entry.name, "Inbox");
                          }
                      }),
                  0u);
        ASSERT_EQ(ZKFolderRemoveAllEntries(handle_, folderId_), ZKSUCCESS);
    }
    EXPECT_EQ(OSMemLiveHandles(), live);
}

}  // namespace
}  // namespace zkapi_test
