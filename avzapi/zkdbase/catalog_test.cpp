// A server's catalog: walked by title, and searched by title and by replica id before the files.
#include <gtest/gtest.h>

#include <string>

#include "zkview/view_test_fixture.h"

namespace zkapi_test {
namespace {

// Builds a small catalog by hand: a database named CATALOG.VSF whose default view sorts by title,
// with one entry that names a server and one that does not. The lookups under test find it by that
// file name and through that default view.
class CatalogTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_EQ(VSFDbCreate("CATALOG.VSF", 0, VFALSE), VNOERROR);
        catalog_ = open("CATALOG.VSF");
        view_ = ZKVIEW_DEFAULT;
        std::strcpy(view_.name, "Databases");
        columns_.assign(3, ZKCOLUMN_DEFAULT);
        // The columns are title, path name and server, in that order, and the title column alone
        // is sorted, ignoring letter case.
        columns_[0].formula = const_cast<char *>("Title");
        columns_[0].sort = 1;
        columns_[0].flags = ZKCOLUMNF_CASE_INSTV;
        columns_[1].formula = const_cast<char *>("Pathname");
        columns_[2].formula = const_cast<char *>("Server");
        NOTEID view = 0;
        ASSERT_EQ(ZKViewCreate(catalog_, &view_, 3, columns_.data(), &view), ZKSUCCESS);
        // Without this the catalog has no default view for the lookups to open.
        ASSERT_EQ(ZKDatabaseSetProperty(catalog_, ZKDATABASE_DEFAULT_VIEW, &view), ZKSUCCESS);
        // Zeta goes in before Alpha, so a walk that gives Alpha first proves the view's order and
        // not the order of creation.
        entry("Zeta", "z.vsf", "CN=Far/O=Org", {1, 2});
        entry("Alpha", "alpha.vsf", nullptr, {0x11111111, 0x22222222});
    }
    void TearDown() override {
        // The catalog is closed before the base fixture tears down the session it was opened in.
        ZKDatabaseClose(catalog_, 0);
        ViewTest::TearDown();
    }
    void entry(const char *title, const char *path, const char *server, TIMEDATE replicaId) {
        // The note is written with platform calls, so the platform handle is taken from the
        // library's record.
        VHANDLE db = record(catalog_)->vantraHandle;
        VHANDLE note = 0;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        VSFItemSetText(note, "Title", title, 65535);
        VSFItemSetText(note, "Pathname", path, 65535);
        // A null server leaves the item out altogether, which the walk must show as an empty
        // server name.
        if (server != nullptr) VSFItemSetText(note, "Server", server, 65535);
        // 9 is the length of the name "ReplicaID" and 8 the size of the two 32-bit words of the
        // id.
        VSFItemAppend(note, VITEM_SUMMARY, "ReplicaID", 9, VTYPE_TIME, &replicaId, 8);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
    }
    ZKHANDLE catalog_ = ZKNULLHANDLE;
};

TEST_F(CatalogTest, WalksByTitleAndFindsByTitleAndReplicaId) {
    char server[ZKMAXLEN_FILEPATH], title[ZKMAXLEN_DATABASE_INFO], path[ZKMAXLEN_FILEPATH];
    // There is no current entry until a walk has begun.
    EXPECT_EQ(ZKDatabaseListCatalog(nullptr, ZKLIST_CURRENT, server, title, path),
              ZKFAIL_DATA_UNAVAIL);
    ASSERT_EQ(ZKDatabaseListCatalog(nullptr, ZKLIST_FIRST, server, title, path), ZKSUCCESS);
    EXPECT_STREQ(title, "Alpha");
    EXPECT_STREQ(path, "alpha.vsf");
    EXPECT_STREQ(server, "");
    ASSERT_EQ(ZKDatabaseListCatalog(nullptr, ZKLIST_NEXT, server, title, path), ZKSUCCESS);
    EXPECT_STREQ(title, "Zeta");
    EXPECT_STREQ(server, "Far/Org");  // names shown abbreviated, as the session asks
    EXPECT_EQ(ZKDatabaseListCatalog(nullptr, ZKLIST_NEXT, server, title, path), ZKFAIL_END_OF_DATA);
    // Running off the end did not move the place: it still stood on Zeta, so the previous entry is
    // Alpha.
    ASSERT_EQ(ZKDatabaseListCatalog(nullptr, ZKLIST_PREVIOUS, server, title, path), ZKSUCCESS);
    EXPECT_STREQ(title, "Alpha");
    ASSERT_EQ(ZKDatabaseListCatalog(nullptr, ZKLIST_LAST, server, title, path), ZKSUCCESS);
    EXPECT_STREQ(title, "Zeta");

    // Found in the catalog though no such file exists.
    ASSERT_EQ(ZKDatabaseLocateByTitle(nullptr, nullptr, "zeta", 0, server, path), ZKSUCCESS);
    EXPECT_STREQ(path, "z.vsf");
    EXPECT_STREQ(server, "Far/Org");  // names shown abbreviated, as the session asks
    const ZKDATETIME replicaId = {{0x11111111, 0x22222222}};
    ASSERT_EQ(ZKDatabaseLocateByReplicaid(nullptr, nullptr, &replicaId, 0, server, path),
              ZKSUCCESS);
    EXPECT_STREQ(path, "alpha.vsf");
    // The same id is not found once the catalog is left out, so the hit above came from the
    // catalog.
    EXPECT_EQ(ZKDatabaseLocateByReplicaid(nullptr, nullptr, &replicaId, ZKDBSEARCHF_NO_CATALOG,
                                          server, path),
              ZKFAIL_NOT_FOUND);
    // The walk goes on where it stood.
    ASSERT_EQ(ZKDatabaseListCatalog(nullptr, ZKLIST_CURRENT, server, title, path), ZKSUCCESS);
    EXPECT_STREQ(title, "Zeta");
}

}  // namespace
}  // namespace zkapi_test
