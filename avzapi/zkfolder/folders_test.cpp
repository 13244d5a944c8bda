/*
 * Exercises the public folder calls on the fixture's database, which is set up anew for each test
 * with the folder "Inbox", its source view and three unfiled documents. The tests check the
 * returned status first and then look at the effect through a second call, such as locating a name
 * or counting documents. Refused calls are checked too, including that an id passed for the result
 * comes back as 0. Calls that return a value and no status are judged by the last recorded error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vantra/vnote.h"
#include "zkfolder/folder_test_fixture.h"

namespace {

class ZKFolderTest : public zkapi_test::FolderTest {
  protected:
    // Needed for the locate and count calls, whose return value of 0 does not say why they failed.
    // Only the code is fetched; the other two outputs are not wanted.
    static ZKSTATUS lastError() {
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        return code;
    }
};

TEST_F(ZKFolderTest, CreatesFoldersFromAViewUnderAFreeName) {
    EXPECT_EQ(ZKFolderLocateByName(handle_, "Inbox"), folderId_);
    // Views and folders share names, but each locate call finds only its own kind.
    EXPECT_EQ(ZKViewLocateByName(handle_, "Inbox"), 0u);
    // The name "Orders" exists, but as a view, so the folder lookup must answer 0 and record the
    // error.
    EXPECT_EQ(ZKFolderLocateByName(handle_, "Orders"), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_INVALID_FOLDER);

    // Starts at a value other than 0, so the 0 found after the first refused call must have been
    // written by that call.
    NOTEID id = 99;
    struct Case {
        const char *what;
        ZKHANDLE second;
        NOTEID source;
        const char *name;
        ZKSTATUS expected;
    } const cases[] = {
        // Without a name the view's own title is taken, which the database already holds.
        {"own title", ZKNULLHANDLE, viewId_, nullptr, ZKFAIL_DUPLICATE},
        {"same database twice", handle_, viewId_, "", ZKFAIL_DUPLICATE},
        {"a folder's name", ZKNULLHANDLE, viewId_, "Inbox", ZKFAIL_DUPLICATE},
        {"a view's name", ZKNULLHANDLE, folderId_, "Orders", ZKFAIL_DUPLICATE},
        {"no source", ZKNULLHANDLE, 0, "New", ZKFAIL_INVALID_FOLDER},
        {"a document", ZKNULLHANDLE, docs_[0], "New", ZKFAIL_INVALID_FOLDER},
        {"no second database", 0x3FFFFF, viewId_, "New", ZKFAIL_INVALID_DATABASE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZKFolderCreateFromViewFolder(handle_, c.second, c.source, 0, c.name, &id),
                  c.expected)
            << c.what;
        EXPECT_EQ(id, 0u) << c.what;
    }
    // A folder can be the source of another.
    ASSERT_EQ(ZKFolderCreateFromViewFolder(handle_, 0, folderId_, 0, "Archive", &id), ZKSUCCESS);
    // The id handed back must be the one the new name leads to.
    EXPECT_EQ(ZKFolderLocateByName(handle_, "Archive"), id);
}

TEST_F(ZKFolderTest, FilesDocumentsPassingOverRowsThatAreNoDocument) {
    // Special ids alone: an empty table, nothing filed, success.
    const NOTEID special[] = {0, ZKINDEXDOCID_CATEGORY, ZKINDEXDOCID_TOTAL};
    // Passing over every row is not the same as passing a count of 0, which is refused further
    // down.
    ASSERT_EQ(ZKFolderAddEntries(handle_, folderId_, 3, special), ZKSUCCESS);
    EXPECT_EQ(ZKFolderGetCount(handle_, folderId_), 0u);

    // The ids need not be aligned.
    const NOTEID ids[] = {docs_[0], ZKINDEXDOCID_CATEGORY, docs_[1], 0, docs_[1]};
    // One byte longer than the ids, so they can start at offset 1: five ids of 4 bytes need 20
    // bytes, and the buffer has 21.
    unsigned char unaligned[sizeof ids + 1];
    std::memcpy(unaligned + 1, ids, sizeof ids);
    ASSERT_EQ(ZKFolderAddEntries(handle_, folderId_, 5, unaligned + 1), ZKSUCCESS);
    // Five rows give two documents: the category and the 0 are passed over, and the second mention
    // of docs_[1] adds nothing.
    EXPECT_EQ(ZKFolderGetCount(handle_, folderId_), 2u);
    // The first two rows are docs_[0] and a category, so only one document is taken out and
    // docs_[1] remains.
    ASSERT_EQ(ZKFolderRemoveEntries(handle_, folderId_, 2, ids), ZKSUCCESS);
    EXPECT_EQ(ZKFolderGetCount(handle_, folderId_), 1u);
    ASSERT_EQ(ZKFolderRemoveAllEntries(handle_, folderId_), ZKSUCCESS);
    EXPECT_EQ(ZKFolderGetCount(handle_, folderId_), 0u);

    // The calls run while this table is being initialised, in the order of its rows; the loop
    // below only compares the results.
    struct Case {
        const char *what;
        ZKSTATUS status;
        ZKSTATUS expected;
    } const cases[] = {
        {"null ids", ZKFolderAddEntries(handle_, folderId_, 1, nullptr), ZKFAIL_NULL_PARAMETER},
        {"folder 0", ZKFolderAddEntries(handle_, 0, 1, ids), ZKFAIL_INVALID_FOLDER},
        {"count 0", ZKFolderRemoveEntries(handle_, folderId_, 0, ids), ZKFAIL_NO_ACTION},
        {"a view", ZKFolderAddEntries(handle_, viewId_, 1, ids), ZKFAIL_INVALID_FOLDER},
        {"empty a view", ZKFolderRemoveAllEntries(handle_, viewId_), ZKFAIL_INVALID_FOLDER},
        {"delete a view", ZKFolderDelete(handle_, viewId_), ZKFAIL_INVALID_FOLDER},
        {"no database", ZKFolderRemoveAllEntries(0x3FFFFF, folderId_), ZKFAIL_INVALID_DATABASE},
    };
    for (const Case &c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
    // The count for a view is 0 like that of an empty folder, so the recorded error is checked
    // next to show that the call was refused.
    EXPECT_EQ(ZKFolderGetCount(handle_, viewId_), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_INVALID_FOLDER);
}

TEST_F(ZKFolderTest, CopiesWithinOneDatabaseNeedAFreeName) {
    // Files the first two of the three documents, so that the copies below can be told apart by
    // their counts.
    ASSERT_EQ(ZKFolderAddEntries(handle_, folderId_, 2, docs_), ZKSUCCESS);
    NOTEID id = 99;
    // No name would mean the folder's own, which is taken; the next call shows that a view's name
    // blocks a folder too.
    EXPECT_EQ(ZKFolderCopy(handle_, folderId_, handle_, nullptr, &id), ZKFAIL_DUPLICATE);
    EXPECT_EQ(ZKFolderCopy(handle_, folderId_, handle_, "Orders", &id), ZKFAIL_DUPLICATE);
    EXPECT_EQ(ZKFolderCopy(handle_, viewId_, handle_, "Copy", &id), ZKFAIL_INVALID_FOLDER);
    EXPECT_EQ(ZKFolderCopy(handle_, folderId_, handle_, std::string(130, 'n').c_str(), &id),
              ZKFAIL_OVERFLOW);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(ZKFolderCopy(handle_, folderId_, handle_, "Copy", &id), ZKSUCCESS);
    EXPECT_EQ(ZKFolderLocateByName(handle_, "Copy"), id);
    EXPECT_EQ(ZKFolderGetCount(handle_, id), 2u);  // with its documents

    // Into another database the design goes alone.
    ASSERT_EQ(VSFDbCreate("b.vsf", 0, VFALSE), VNOERROR);
    const ZKHANDLE other = open("b.vsf");
    // No name is needed here, since "Inbox" is still free in the new database. Repeating the same
    // call below finds it taken.
    ASSERT_EQ(ZKFolderCopy(handle_, folderId_, other, nullptr, &id), ZKSUCCESS);
    EXPECT_EQ(ZKFolderLocateByName(other, "Inbox"), id);
    EXPECT_EQ(ZKFolderGetCount(other, id), 0u);
    EXPECT_EQ(ZKFolderCopy(handle_, folderId_, other, nullptr, &id), ZKFAIL_DUPLICATE);
    ZKDatabaseClose(other, 0);
}

TEST_F(ZKFolderTest, ListsFoldersApartFromViewsAndDeletesThem) {
    NOTEID archive = 0;
    ASSERT_EQ(ZKFolderCreateFromViewFolder(handle_, 0, viewId_, 0, "Archive", &archive), ZKSUCCESS);
    ZKVIEWSUMMARY view{};
    // The view listing is started before the folders are walked, so it has a place that the walk
    // could disturb.
    ASSERT_EQ(ZKViewList(handle_, ZKLIST_FIRST, &view), ZKSUCCESS);
    EXPECT_STREQ(view.name, "Orders");

    std::vector<std::string> names;
    ZKVIEWSUMMARY entry{};
    // The loop ends at any status but success, so the check for ZKFAIL_END_OF_DATA after it is
    // what proves that the listing ran to its end.
    for (uint32_t mode = ZKLIST_FIRST; ZKFolderList(handle_, mode, &entry) == ZKSUCCESS;
         mode = ZKLIST_NEXT) {
        names.push_back(entry.name);
        EXPECT_NE(entry.noteId, viewId_);
    }
    // "Inbox" from the fixture and "Archive" from this test; their order is not checked.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(lastError(), ZKFAIL_END_OF_DATA);
    // The view listing kept its own place.
    ASSERT_EQ(ZKViewList(handle_, ZKLIST_CURRENT, &view), ZKSUCCESS);
    EXPECT_STREQ(view.name, "Orders");

    // A document is filed first, so that the deletion has one it must leave in the database.
    ASSERT_EQ(ZKFolderAddEntries(handle_, archive, 1, docs_), ZKSUCCESS);
    ASSERT_EQ(ZKFolderDelete(handle_, archive), ZKSUCCESS);
    EXPECT_EQ(ZKFolderLocateByName(handle_, "Archive"), 0u);
    // The id no longer leads to a folder, so a second deletion is refused by the kind check.
    EXPECT_EQ(ZKFolderDelete(handle_, archive), ZKFAIL_INVALID_FOLDER);
    // The document filed there is still in the database.
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, docs_[0], 0, &note), VNOERROR);
    VSFNoteClose(note);
}

}  // namespace
