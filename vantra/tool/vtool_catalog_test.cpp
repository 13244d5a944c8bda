// vtool catalog update, run as a user runs it: the catalog made with its view, its documents kept
// in step with the databases below the directory asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

class VtoolCatalog : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("data"));
        writeFile(ini, "Directory=data\n");
        for (const char *db : {"top.vsf", "sub/one.vsf", "sub/two.vtf"})
            ASSERT_EQ(run({"db", "create", db, "--title", std::string("T ") + db}).exitCode, 0);
    }
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }
    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
};

TEST_F(VtoolCatalog, KeepsOneDocumentPerDatabaseBelowTheDirectory) {
    ProcessResult r = run({"catalog", "update"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "3 added, 0 updated, 0 removed\n");
    // The default view lists them by title, without the catalog itself.
    r = run({"view", "CATALOG.VSF", "Databases"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::size_t one = r.out.find("T sub/one.vsf | sub/one.vsf");
    const std::size_t two = r.out.find("T sub/two.vtf | sub/two.vtf");
    const std::size_t top = r.out.find("T top.vsf | top.vsf");
    EXPECT_TRUE(one < two && two < top && top != std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 entries"), std::string::npos) << r.out;

    // Only the directory asked for is brought in step.
    std::filesystem::remove(dir.file("data/sub/one.vsf"));
    std::filesystem::remove(dir.file("data/top.vsf"));
    r = run({"catalog", "update", "sub"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0 added, 1 updated, 1 removed\n");
    r = run({"catalog", "update"});
    EXPECT_EQ(r.out, "0 added, 1 updated, 1 removed\n");

    EXPECT_EQ(run({"catalog", "update", "nowhere"}).exitCode, 1);
    EXPECT_EQ(run({"catalog", "update", "a", "b"}).exitCode, 2);
}

}  // namespace
}  // namespace vantra::test
