// The catalog lookups over a catalog that "vtool catalog update" filled from the data directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"
#include "vantra/vdb.h"
#include "zkdbase/database_fixture.h"

namespace zkapi_test {
namespace {

class FilledCatalog : public ZKDatabaseTest {
  protected:
    // A database with a title and its replica id; `listed` false keeps it out of the catalog.
    static TIMEDATE make(const char *path, const char *title, bool listed = true) {
        EXPECT_EQ(VSFDbCreate(path, 0, VFALSE), VNOERROR);
        VHANDLE db = 0;
        EXPECT_EQ(VSFDbOpen(path, &db), VNOERROR);
        char info[VDB_INFO_SIZE] = "";
        VSFDbInfoModify(info, VDB_INFO_TITLE, title);
        EXPECT_EQ(VSFDbInfoSet(db, info), VNOERROR);
        DBREPLICAINFO replica{};
        EXPECT_EQ(VSFDbReplicaInfoGet(db, &replica), VNOERROR);
        if (!listed) {
            replica.flags |= VDB_REPL_NOT_IN_CATALOG;
            EXPECT_EQ(VSFDbReplicaInfoSet(db, &replica), VNOERROR);
        }
        VSFDbClose(db);
        return replica.id;
    }
    vantra::test::ProcessResult update() const {
        return vantra::test::runVtool(settings_.path() + "/VANTRA.INI", {"catalog", "update"});
    }
    // The titles and paths of the catalog's entries in its order, listed afresh.
    static std::vector<std::string> entries() {
        std::vector<std::string> all;
        char server[ZKMAXLEN_FILEPATH], title[ZKMAXLEN_DATABASE_INFO], path[ZKMAXLEN_FILEPATH];
        for (uint32_t mode = ZKLIST_FIRST;
             ZKDatabaseListCatalog(nullptr, mode, server, title, path) == ZKSUCCESS;
             mode = ZKLIST_NEXT)
            all.push_back(std::string(title) + "|" + path + "|" + server);
        return all;
    }
};

TEST_F(FilledCatalog, LookupsFindWhatTheCommandListed) {
    const TIMEDATE alpha = make("alpha.vsf", "Alpha");
    make("sub/zeta.vsf", "Zeta");
    const TIMEDATE hidden = make("hidden.vsf", "Hidden", false);
    const vantra::test::ProcessResult filled = update();
    ASSERT_EQ(filled.exitCode, 0) << filled.err;
    EXPECT_EQ(filled.out, "3 added, 0 updated, 0 removed\n");  // a.vsf, alpha.vsf, sub/zeta.vsf

    // By title, letter case aside; this server's names shown abbreviated.
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"|a.vsf|Server One/Org", "Alpha|alpha.vsf|Server One/Org",
                                        "Zeta|sub/zeta.vsf|Server One/Org"}));
    char server[ZKMAXLEN_FILEPATH], path[ZKMAXLEN_FILEPATH];
    ASSERT_EQ(ZKDatabaseLocateByTitle(nullptr, nullptr, "zeta", ZKDBSEARCHF_NO_FILE, server, path),
              ZKSUCCESS);
    EXPECT_STREQ(path, "sub/zeta.vsf");
    EXPECT_EQ(
        ZKDatabaseLocateByTitle(nullptr, nullptr, "Hidden", ZKDBSEARCHF_NO_FILE, server, path),
        ZKFAIL_NOT_FOUND);
    const ZKDATETIME alphaId = {{alpha.w[0], alpha.w[1]}};
    ASSERT_EQ(
        ZKDatabaseLocateByReplicaid(nullptr, nullptr, &alphaId, ZKDBSEARCHF_NO_FILE, server, path),
        ZKSUCCESS);
    EXPECT_STREQ(path, "alpha.vsf");
    const ZKDATETIME hiddenId = {{hidden.w[0], hidden.w[1]}};
    EXPECT_EQ(
        ZKDatabaseLocateByReplicaid(nullptr, nullptr, &hiddenId, ZKDBSEARCHF_NO_FILE, server, path),
        ZKFAIL_NOT_FOUND);

    // A database that is gone leaves the catalog; a new title shows at the next update.
    ASSERT_EQ(VSFDbDelete("sub/zeta.vsf"), VNOERROR);
    VHANDLE db = 0;
    ASSERT_EQ(VSFDbOpen("alpha.vsf", &db), VNOERROR);
    char info[VDB_INFO_SIZE] = "";
    VSFDbInfoModify(info, VDB_INFO_TITLE, "Omega");
    ASSERT_EQ(VSFDbInfoSet(db, info), VNOERROR);
    VSFDbClose(db);
    const vantra::test::ProcessResult again = update();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "0 added, 2 updated, 1 removed\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"|a.vsf|Server One/Org",
                                                   "Omega|alpha.vsf|Server One/Org"}));
}

}  // namespace
}  // namespace zkapi_test
