// Installing a database file sent as an attachment: where it goes, what is refused, and what a
// failure leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "taddin/admin_test_fixture.h"
#include "testsupport/symbolic_links.h"

namespace avmtran_test {
namespace {

using archivon_test::adminTextItem;

class CopyFileTest : public AdminTest {
  protected:
    void SetUp() override {
        AdminTest::SetUp();
        // The database sent: one document, a replica id of its own.
        const ZKHANDLE source = database("source.vsf");
        sourceId_ = archivon_test::replicaIdOf(source);
        archivon_test::addAdminDocument(source, {adminTextItem("Subject", "sent")});
        closeDatabase(source);
        attachment_ = server_.path() + "/sent.vsf";
        std::filesystem::rename(server_.dataFile("source.vsf"), attachment_);
        outside_ = server_.path() + "/outside";
        std::filesystem::create_directories(outside_);
    }

    uint32_t request(const std::string &fileName, const std::string &filePath,
                     const std::string &attachment = {}) {
        return archivon_test::saveAdminRequest(
            "CopyFile", {adminTextItem("FileName", fileName), adminTextItem("FilePath", filePath)},
            attachment.empty() ? attachment_ : attachment, "in.vsf");
    }

    // The replica id of the database at the path, "" when none opens there.
    static std::string replicaAt(const std::string &path) {
        ZKHANDLE db = 0;
        if (ZKDatabaseOpen("", path.c_str(), 0, &db) != 0) return "";
        const std::string id = archivon_test::replicaIdOf(db);
        ZKDatabaseClose(db, 0);
        return id;
    }

    // A database already at the path, with a replica id of its own.
    std::string existing(const std::string &path) {
        const ZKHANDLE db = database(path);
        const std::string id = archivon_test::replicaIdOf(db);
        closeDatabase(db);
        return id;
    }

    // Temporary files of the copy left anywhere below the data directory.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(server_.data())) {
            if (entry.path().filename().string().rfind("avmcopy-", 0) == 0) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    bool outsideEmpty() const { return std::filesystem::is_empty(outside_); }

    std::string sourceId_;
    std::string attachment_;
    std::string outside_;
};

struct PlaceCase {
    const char *name;
    const char *fileName;
    const char *filePath;
    bool existingDestination;
};

void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class CopyFilePlaces : public CopyFileTest, public ::testing::WithParamInterface<PlaceCase> {};

// The destination becomes a replica of the database sent; nothing else is left behind.
TEST_P(CopyFilePlaces, PutsAReplicaOfTheAttachmentAtFilePath) {
    const PlaceCase &c = GetParam();
    if (c.existingDestination) existing(c.filePath);
    const uint32_t id = request(c.fileName, c.filePath);
    runPass();
    EXPECT_EQ(status(id), "Success") << errorMessage(id);
    EXPECT_EQ(replicaAt(c.filePath), sourceId_);
    if (std::string(c.fileName) != c.filePath) {
        EXPECT_FALSE(dataFileExists(c.fileName)) << "the attachment is not left under its name";
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

std::vector<PlaceCase> placeCases() {
    std::vector<PlaceCase> cases = {
        {"NewDestination", "in.vsf", "sub/copy.vsf", false},
        {"ReplacesTheDatabaseThere", "in.vsf", "copy.vsf", true},
        {"UnderItsOwnName", "in.vsf", "in.vsf", false},
    };
#if !defined(_WIN32)
    // Names differing in case are two files here.
    cases.push_back({"NamesDifferingInCase", "In.vsf", "in.vsf", false});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, CopyFilePlaces, ::testing::ValuesIn(placeCases()),
                         [](const ::testing::TestParamInfo<PlaceCase> &param) {
                             return std::string(param.param.name);
                         });

struct UnsafeCase {
    const char *name;
    std::string fileName;
    std::string filePath;  // "@" stands for the directory outside the data directory
};

void PrintTo(const UnsafeCase &c, std::ostream *os) { *os << c.name; }

class CopyFileRefuses : public CopyFileTest, public ::testing::WithParamInterface<UnsafeCase> {};

// Names that would reach outside the data directory are refused before anything is written.
TEST_P(CopyFileRefuses, NamesLeavingTheDataDirectory) {
    const UnsafeCase &c = GetParam();
    std::string filePath = c.filePath;
    if (filePath.rfind('@', 0) == 0) filePath = outside_ + filePath.substr(1);
    std::string fileName = c.fileName;
    if (fileName.rfind('@', 0) == 0) fileName = outside_ + fileName.substr(1);
    if (filePath.rfind("link/", 0) == 0) {
        if (!archivon_test::symbolicLinksCanBeMade()) GTEST_SKIP() << "no symbolic links here";
        std::filesystem::create_directory_symlink(outside_, server_.dataFile("link"));
    }
    const std::string before = replicaAt("names.vsf");
    const uint32_t id = request(fileName, filePath);
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_EQ(errorMessage(id), MessageText(68));
    EXPECT_TRUE(outsideEmpty());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(dataFileExists("in.vsf"));
    EXPECT_EQ(replicaAt("names.vsf"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyFileRefuses,
    ::testing::Values(UnsafeCase{"FileNameWithASeparator", "sub/in.vsf", "copy.vsf"},
                      UnsafeCase{"FileNameWithABackslash", "sub\\in.vsf", "copy.vsf"},
                      UnsafeCase{"FileNameUp", "..", "copy.vsf"},
                      UnsafeCase{"FileNameAbsolute", "@/in.vsf", "copy.vsf"},
                      UnsafeCase{"FilePathUp", "in.vsf", "../outside/copy.vsf"},
                      UnsafeCase{"FilePathUpInside", "in.vsf", "sub/../../outside/copy.vsf"},
                      UnsafeCase{"FilePathAbsolute", "in.vsf", "@/copy.vsf"},
                      UnsafeCase{"FilePathWithADrive", "in.vsf", "C:copy.vsf"},
                      UnsafeCase{"FilePathADirectory", "in.vsf", "sub/"},
                      UnsafeCase{"FilePathThroughALink", "in.vsf", "link/copy.vsf"},
                      UnsafeCase{"OverTheAddressBook", "in.vsf", "./names.vsf"}),
    [](const ::testing::TestParamInfo<UnsafeCase> &param) { return std::string(param.param.name); });

// A path as the task writes it in its log: the data directory as the platform answers it (on
// Windows with '\\' between its parts).
std::string copyFileLoggedPath(std::string path) {
#if defined(_WIN32)
    for (char &c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

// A copy that fails leaves the database that was there as it was.
TEST_F(CopyFileTest, AFailedCopyLeavesTheOldDatabase) {
    const std::string old = existing("copy.vsf");
    const std::string notADatabase = server_.path() + "/notes.txt";
    std::ofstream(notADatabase) << "not a database\n";
    const uint32_t id = request("in.vsf", "copy.vsf", notADatabase);
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_TRUE(logged(std::string(MessageText(68)) + " " +
                       copyFileLoggedPath(server_.dataFile("copy.vsf"))));
    EXPECT_EQ(replicaAt("copy.vsf"), old);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(CopyFileTest, WithoutTheAttachmentNothingIsTouched) {
    const std::string old = existing("copy.vsf");
    const uint32_t id = request("other.vsf", "copy.vsf");
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_TRUE(logged(std::string(MessageText(68)) + " " +
                       copyFileLoggedPath(server_.dataFile("copy.vsf"))));
    EXPECT_EQ(replicaAt("copy.vsf"), old);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Installing a file takes the right to manage the transaction database.
TEST_F(CopyFileTest, NeedsTheRequesterToManageTheTransactionDatabase) {
    const ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
    archivon_test::storeAcl(trans, {{"-Default-", 4}});
    ZKDatabaseClose(trans, 0);
    const uint32_t id = archivon_test::saveRequestAsUser(
        server_, "alice.id", "trans.vsf",
        {{"IntendedServer", archivon_test::kTestServerName}, {"TransType", "CopyFile"},
         {"FileName", "in.vsf"}, {"FilePath", "copy.vsf"}});
    ASSERT_NE(id, 0u);
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_EQ(errorMessage(id), MessageText(37));
    EXPECT_FALSE(dataFileExists("copy.vsf"));
}

}  // namespace
}  // namespace avmtran_test
