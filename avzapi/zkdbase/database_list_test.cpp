// Listing the databases of a directory and finding one by title or replica id among the files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zkdbase/database_fixture.h"

namespace zkapi_test {
namespace {

// Checks the calls that list databases and find them by title or replica id against real files.
// The fixture adds three titled databases at three depths to what ZKDatabaseTest::SetUp leaves, so
// recursion and relative paths show in the results. The tests depend on state that outlives a
// call: the session keeps a listing and a place in it, so the arguments and mode of one call
// decide what the next one sees, and steps cannot be reordered freely.
class ZKDatabaseListTest : public ZKDatabaseTest {
  protected:
    void SetUp() override {
        ZKDatabaseTest::SetUp();
        make("sales.vsf", "Sales");
        make("sub/inner.vsf", "Inner");
        make("sub/deeper/deep.vsf", "Deep");
    }
    // ASSERT_EQ returns from the enclosing function, so this has to return void. A failure ends
    // only this helper; its caller goes on.
    static void make(const char *path, const char *title) {
        ASSERT_EQ(ZKDatabaseCreate(nullptr, path, title, nullptr, nullptr, nullptr, 0, 0),
                  ZKSUCCESS);
    }
    // Every entry of a walk from `first` on by ZKLIST_NEXT: "path|title|kind".
    static std::vector<std::string> walk(const char *directory, uint32_t flags,
                                         uint32_t first = ZKLIST_FIRST) {
        std::vector<std::string> entries;
        uint32_t kind = 0;
        char title[ZKMAXLEN_DATABASE_INFO], path[ZKMAXLEN_FILEPATH];
        // Any status but ZKSUCCESS ends the walk, so an error looks like a short or empty listing.
        for (uint32_t mode = first;
             ZKDatabaseList(nullptr, directory, 0, flags, mode, &kind, title, path) == ZKSUCCESS;
             mode = ZKLIST_NEXT)
            entries.push_back(std::string(path) + "|" + title + "|" + std::to_string(kind));
        return entries;
    }
};

TEST_F(ZKDatabaseListTest, ListsKeepTheirListingUntilAskedAfresh) {
    EXPECT_EQ(walk(nullptr, 0), (std::vector<std::string>{"a.vsf||1", "sales.vsf|Sales|1"}));
    // Kind 0 entries are directories and have no title; kind 1 entries are databases. Name order
    // puts "sub/deeper" and its file before "sub/inner.vsf".
    EXPECT_EQ(walk(nullptr, ZKDBLISTF_RECURSIVE | ZKDBLISTF_SUBDIRS | ZKDBLISTF_NO_UPDIRS),
              (std::vector<std::string>{"a.vsf||1", "sales.vsf|Sales|1", "sub||0", "sub/deeper||0",
                                        "sub/deeper/deep.vsf|Deep|1", "sub/inner.vsf|Inner|1",
                                        "two||0"}));
    // Below a directory a flat listing names entries by their own names.
    EXPECT_EQ(walk("sub", 0), (std::vector<std::string>{"inner.vsf|Inner|1"}));

    // The same arguments with ZKLIST_REWIND walk the kept listing; ZKLIST_FIRST reads afresh.
    make("later.vsf", "Later");
    EXPECT_EQ(walk("sub", 0, ZKLIST_REWIND).size(), 1u);
    // The change from "sub" drops its listing, so the top directory is read again: a.vsf,
    // later.vsf and sales.vsf.
    EXPECT_EQ(walk(nullptr, 0).size(), 3u);
    make("latest.vsf", "Latest");
    // latest.vsf exists by now but stays out of the kept listing; ZKLIST_FIRST then brings the
    // count to four.
    EXPECT_EQ(walk(nullptr, 0, ZKLIST_REWIND).size(), 3u);
    EXPECT_EQ(walk(nullptr, 0, ZKLIST_FIRST).size(), 4u);

    uint32_t kind = 7;
    char title[ZKMAXLEN_DATABASE_INFO] = "x", path[ZKMAXLEN_FILEPATH] = "x";
    ASSERT_EQ(ZKDatabaseList(nullptr, nullptr, 0, 0, ZKLIST_LAST, &kind, title, path), ZKSUCCESS);
    EXPECT_STREQ(path, "sales.vsf");
    EXPECT_EQ(ZKDatabaseList(nullptr, nullptr, 0, 0, ZKLIST_FIRST, &kind, title, path), ZKSUCCESS);
    // Stepping back from the first entry fails and empties the outputs but leaves the place alone,
    // as ZKLIST_CURRENT shows by giving a.vsf again.
    EXPECT_EQ(ZKDatabaseList(nullptr, nullptr, 0, 0, ZKLIST_PREVIOUS, &kind, title, path),
              ZKFAIL_END_OF_DATA);
    EXPECT_EQ(kind, 0u);
    EXPECT_STREQ(path, "");
    ASSERT_EQ(ZKDatabaseList(nullptr, nullptr, 0, 0, ZKLIST_CURRENT, &kind, title, path),
              ZKSUCCESS);
    EXPECT_STREQ(path, "a.vsf");
    EXPECT_EQ(ZKDatabaseList(nullptr, nullptr, 9, 0, ZKLIST_FIRST, &kind, title, path),
              ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(ZKDatabaseList(nullptr, nullptr, 0, 0, 7, &kind, title, path), ZKFAIL_ILLEGAL_ENUM);
    // Other arguments drop the kept listing; ZKLIST_CURRENT then has nothing.
    EXPECT_EQ(ZKDatabaseList(nullptr, "sub", 1, 0, ZKLIST_CURRENT, &kind, title, path),
              ZKFAIL_DATA_UNAVAIL);
}

TEST_F(ZKDatabaseListTest, LocatesByTitleAndReplicaIdAmongTheFiles) {
    char server[ZKMAXLEN_FILEPATH] = "x", path[ZKMAXLEN_FILEPATH] = "x";
    // With flags 0 the catalog is tried first; it cannot be opened here, which counts as not found
    // and lets the files answer.
    ASSERT_EQ(ZKDatabaseLocateByTitle(nullptr, nullptr, "SALES", 0, server, path), ZKSUCCESS);
    EXPECT_STREQ(path, "sales.vsf");
    EXPECT_STREQ(server, "");
    ASSERT_EQ(
        ZKDatabaseLocateByTitle(nullptr, nullptr, "deep", ZKDBSEARCHF_NO_CATALOG, server, path),
        ZKSUCCESS);
    EXPECT_STREQ(path, "sub/deeper/deep.vsf");
    // Titles match whole, not by prefix: "Sale" has 4 bytes, "Sales" 5.
    EXPECT_EQ(ZKDatabaseLocateByTitle(nullptr, nullptr, "Sale", 0, server, path), ZKFAIL_NOT_FOUND);
    EXPECT_EQ(ZKDatabaseLocateByTitle(nullptr, nullptr, "Sales", ZKDBSEARCHF_NO_FILE, server, path),
              ZKFAIL_NOT_FOUND);
    EXPECT_EQ(ZKDatabaseLocateByTitle(nullptr, nullptr, "Sales",
                                      ZKDBSEARCHF_NO_CATALOG | ZKDBSEARCHF_NO_FILE, server, path),
              ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKDatabaseLocateByTitle(nullptr, nullptr, "", 0, server, path),
              ZKFAIL_NULL_PARAMETER);

    // A lookup leaves the thread's listing where it stood.
    uint32_t kind = 0;
    char title[ZKMAXLEN_DATABASE_INFO];
    // Puts the place on a.vsf. The lookup in "sub" then works on a listing of its own, so
    // ZKLIST_NEXT still goes on to sales.vsf.
    ASSERT_EQ(ZKDatabaseList(nullptr, nullptr, 0, 0, ZKLIST_FIRST, &kind, title, path), ZKSUCCESS);
    ASSERT_EQ(ZKDatabaseLocateByTitle(nullptr, "sub", "Inner", 0, server, path), ZKSUCCESS);
    ASSERT_EQ(ZKDatabaseList(nullptr, nullptr, 0, 0, ZKLIST_NEXT, &kind, title, path), ZKSUCCESS);
    EXPECT_STREQ(path, "sales.vsf");

    VHANDLE db = 0;
    ASSERT_EQ(VSFDbOpen("sub/inner.vsf", &db), VNOERROR);
    DBREPLICAINFO replication{};
    VSFDbReplicaInfoGet(db, &replication);
    VSFDbClose(db);
    ZKDATETIME replicaId{};
    std::memcpy(&replicaId, &replication.id, sizeof replicaId);
    ASSERT_EQ(ZKDatabaseLocateByReplicaid(nullptr, nullptr, &replicaId, 0, server, path),
              ZKSUCCESS);
    EXPECT_STREQ(path, "sub/inner.vsf");
    // One flipped bit makes a different id, which no file here has.
    replicaId.data[0] ^= 1;
    EXPECT_EQ(ZKDatabaseLocateByReplicaid(nullptr, nullptr, &replicaId, 0, server, path),
              ZKFAIL_NOT_FOUND);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(ZKDatabaseLocateByReplicaid(nullptr, nullptr, nullptr, 0, server, path),
              ZKFAIL_NULL_PARAMETER);
    // The value 3 contains both flags that switch a search off, so nothing is left to do.
    EXPECT_EQ(ZKDatabaseLocateByReplicaid(nullptr, nullptr, &replicaId, 3, server, path),
              ZKFAIL_NO_ACTION);
    // Without a catalog there is nothing to list.
    EXPECT_EQ(ZKDatabaseListCatalog(nullptr, ZKLIST_FIRST, server, title, path),
              ZKFAIL_INVALID_DATABASE);
}

}  // namespace
}  // namespace zkapi_test
