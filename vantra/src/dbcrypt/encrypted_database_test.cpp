// Locally encrypted databases: who opens them, that no clear text reaches the file, its log or a
// temporary file, and that copies, replication and compaction work on them.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbcrypt/encrypting_vfs.h"
#include "dbcrypt/key_block.h"
#include "encryption/key_holders_test_support.h"
#include "store/db_file.h"
#include "store/integrity.h"
#include "vantra/vantra.h"

namespace vantra {
namespace {

constexpr const char *kClear = "quarterly figures 7f3a";

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool holdsClearText(const std::string &path) {
    return test::diskBytes(path).find(kClear) != std::string::npos;
}

class EncryptedDatabaseTest : public test::KeyHoldersFixture {
  protected:
    void SetUp() override {
        test::KeyHoldersFixture::SetUp();
        startAs("ann.id");
        ASSERT_EQ(
            VSFDbCreateExtended("vault.vsf", 0, VFALSE, VDB_CREATE_ENCRYPT, VDB_ENCRYPT_MEDIUM, 0),
            VNOERROR);
    }
    void TearDown() override {
        if (db != VNULLHANDLE) VSFDbClose(db);
        test::KeyHoldersFixture::TearDown();
    }
    // Restarts as the ID and opens the database: the status of the open.
    VSTATUS openAs(const std::string &idFile, const char *path = "vault.vsf") {
        if (db != VNULLHANDLE) VSFDbClose(db);
        db = VNULLHANDLE;
        startAs(idFile);
        return VSFDbOpen(path, &db);
    }
    // A document holding the clear text in a summary and a non-summary item.
    NOTEID store(VHANDLE into, const std::string &subject) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(into, &note), VNOERROR);
        EXPECT_EQ(appendText(note, "Subject", subject), VNOERROR);
        EXPECT_EQ(appendText(note, "Body", std::string(kClear) + " in the body", 0), VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }
    // The subject of the note of `source` with that id, read from its copy in `copy`.
    std::string subjectOfCopy(VHANDLE source, VHANDLE copy, NOTEID id) {
        OID oid{};
        NOTEID there = 0;
        if (VSFDbGetNoteInfo(source, id, &oid, nullptr, nullptr) != VNOERROR ||
            VSFDbGetNoteInfoByUNID(copy, &oid.unid, &there, nullptr, nullptr, nullptr) != VNOERROR)
            return "<no copy>";
        return subjectOf(copy, there);
    }
    std::string subjectOf(VHANDLE from, NOTEID id) {
        VHANDLE note = VNULLHANDLE;
        if (VSFNoteOpen(from, id, 0, &note) != VNOERROR) return "<not opened>";
        char text[256] = "";
        const uint16_t length = VSFItemGetText(note, "Subject", text, sizeof text);
        VSFNoteClose(note);
        return std::string(text, length);
    }
    VDBENCRYPTIONINFO info(VHANDLE of) {
        VDBENCRYPTIONINFO out{};
        EXPECT_EQ(VSFDbEncryptionInfo(of, &out), VNOERROR);
        return out;
    }
    std::string file(const char *name = "vault.vsf") const { return data + "/" + name; }

    VHANDLE db = VNULLHANDLE;
};

TEST_F(EncryptedDatabaseTest, OnlyTheIdsItIsSealedForOpenIt) {
    ASSERT_EQ(openAs("ann.id"), VNOERROR);
    const NOTEID id = store(db, kClear);
    EXPECT_EQ(info(db).encrypted, 1);
    EXPECT_EQ(info(db).strength, VDB_ENCRYPT_MEDIUM);
    EXPECT_EQ(info(db).idCount, 1);
    VSFDbClose(db);
    db = VNULLHANDLE;
    const std::string before = test::diskBytes(file());

    struct Reader {
        const char *idFile;
        VSTATUS open;
    };
    for (const Reader &reader :
         {Reader{"bob.id", VERR_DB_KEY_NOT_HELD}, Reader{"mallory.id", VERR_DB_KEY_NOT_HELD},
          Reader{"", VERR_ID_NO_ID}}) {
        SCOPED_TRACE(reader.idFile);
        EXPECT_EQ(VERR(openAs(reader.idFile)), reader.open);
        EXPECT_EQ(db, VNULLHANDLE);
        // A refused open is a refusal, not damage: the file is as it was.
        EXPECT_EQ(test::diskBytes(file()), before);
    }

    // Ann, a Manager of the new database, seals its key for Bob too; Mallory's certificate was
    // issued by no trusted certifier and never gets the key.
    ASSERT_EQ(openAs("ann.id"), VNOERROR);
    EXPECT_EQ(VERR(VSFDbEncryptionAddID(db, "CN=Mallory/O=Other")), VERR_ID_UNTRUSTED);
    ASSERT_EQ(VSFDbEncryptionAddID(db, "Bob/Acme"), VNOERROR);
    EXPECT_EQ(VSFDbEncryptionAddID(db, "CN=Bob/O=Acme"), VNOERROR);
    EXPECT_EQ(info(db).idCount, 2);
    ASSERT_EQ(openAs("bob.id"), VNOERROR);
    EXPECT_EQ(subjectOf(db, id), kClear);
    EXPECT_EQ(VERR(openAs("mallory.id")), VERR_DB_KEY_NOT_HELD);

    // A plain database says so and takes no IDs.
    ASSERT_EQ(VSFDbCreate("plain.vsf", 0, VFALSE), VNOERROR);
    ASSERT_EQ(openAs("ann.id", "plain.vsf"), VNOERROR);
    EXPECT_EQ(info(db).encrypted, 0);
    EXPECT_EQ(VERR(VSFDbEncryptionAddID(db, "CN=Bob/O=Acme")), VERR_DB_NOT_ENCRYPTED);
}

TEST_F(EncryptedDatabaseTest, AManagerAloneNamesFurtherIds) {
    ASSERT_EQ(openAs("ann.id"), VNOERROR);
    ASSERT_EQ(VSFDbEncryptionAddID(db, "CN=Bob/O=Acme"), VNOERROR);
    VHANDLE acl = VNULLHANDLE;
    ASSERT_EQ(ACLCreate(&acl), VNOERROR);  // Ann Manager, everyone else no access
    ASSERT_EQ(ACLAddEntry(acl, "CN=Bob/O=Acme", ACL_LEVEL_EDITOR, nullptr, 0), VNOERROR);
    ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
    OSMemFree(acl);
    ASSERT_EQ(openAs("bob.id"), VNOERROR);
    EXPECT_EQ(VERR(VSFDbEncryptionAddID(db, "CN=Mallory/O=Other")), VERR_ACL_NOT_MANAGER);
    EXPECT_EQ(info(db).idCount, 2);
}

TEST_F(EncryptedDatabaseTest, NoClearTextReachesTheFileOrItsLog) {
    // The same work on a plain database shows the search would find the text.
    for (const char *name : {"plain.vsf", "vault.vsf"}) {
        SCOPED_TRACE(name);
        const bool encrypted = std::string(name) == "vault.vsf";
        if (!encrypted) {
            ASSERT_EQ(VSFDbCreate(name, 0, VFALSE), VNOERROR);
        }
        ASSERT_EQ(openAs("ann.id", name), VNOERROR);
        for (int i = 0; i < 40; ++i) store(db, std::string(kClear) + " " + std::to_string(i));
        ASSERT_EQ(FTIndex(db, 0, nullptr, nullptr), VNOERROR);
        VHANDLE search = VNULLHANDLE, hits = VNULLHANDLE;
        uint32_t count = 0;
        ASSERT_EQ(FTOpenSearch(&search), VNOERROR);
        EXPECT_EQ(FTSearch(db, search, VNULLHANDLE, "quarterly", 0, 0, VNULLHANDLE, &count, nullptr,
                           &hits),
                  VNOERROR);
        EXPECT_EQ(count, 40u);
        OSMemFree(hits);
        FTCloseSearch(search);
        // The log holds the latest pages; both it and the file are searched.
        EXPECT_TRUE(std::filesystem::exists(file(name) + "-wal"));
        EXPECT_EQ(holdsClearText(file(name)), !encrypted);
        EXPECT_EQ(test::diskBytes(file(name)).find("Subject") == std::string::npos, encrypted);
    }
}

TEST_F(EncryptedDatabaseTest, TemporaryFilesOfTheLayerHoldNoClearText) {
    // SQLite's temporary files (sorting, statement journals, a compaction's copy) go through the
    // layer, which encrypts them at any offset and gives the bytes back as written.
    sqlite3_vfs *vfs = sqlite3_vfs_find(dbcrypt::vfsName());
    ASSERT_NE(vfs, nullptr);
    const std::string path = file("scratch.tmp");
    std::unique_ptr<char[]> memory(new char[static_cast<size_t>(vfs->szOsFile)]());
    auto *scratch = reinterpret_cast<sqlite3_file *>(memory.get());
    int flags = 0;
    ASSERT_EQ(
        vfs->xOpen(vfs, path.c_str(), scratch,
                   SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE, &flags),
        SQLITE_OK);
    const std::string text = std::string(kClear) + std::string(300, '.') + kClear;
    for (int offset : {0, 7, 64, 4093, 10000})
        ASSERT_EQ(
            scratch->pMethods->xWrite(scratch, text.data(), static_cast<int>(text.size()), offset),
            SQLITE_OK);
    EXPECT_EQ(fileBytes(path).find(kClear), std::string::npos);
    std::string back(text.size(), '\0');
    ASSERT_EQ(scratch->pMethods->xRead(scratch, back.data(), static_cast<int>(back.size()), 10000),
              SQLITE_OK);
    EXPECT_EQ(back, text);
    // A read past the end gives zeros beyond what is there.
    std::string tail(100, 'x');
    EXPECT_EQ(scratch->pMethods->xRead(scratch, tail.data(), 100,
                                       10000 + static_cast<int>(text.size()) - 50),
              SQLITE_IOERR_SHORT_READ);
    EXPECT_EQ(tail.substr(0, 50), text.substr(text.size() - 50));
    EXPECT_EQ(tail.substr(50), std::string(50, '\0'));
    scratch->pMethods->xClose(scratch);
}

TEST_F(EncryptedDatabaseTest, SortsThatSpillToTemporaryFilesWork) {
    // A sort larger than the cache spills to temporary files; through the layer it still sorts.
    sqlite3 *raw = nullptr;
    startAs("ann.id");
    ASSERT_EQ(store::openConnection(file(), SQLITE_OPEN_READWRITE, raw), VNOERROR);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> connection(raw, sqlite3_close_v2);
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA temp_store=FILE; PRAGMA cache_size=-64;"
                           "CREATE TEMP TABLE t(v BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                           "i<20000) INSERT INTO t SELECT randomblob(200) || 'quarterly' FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_stmt *sorted = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "SELECT count(*), count(DISTINCT v) FROM (SELECT v FROM t "
                                 "ORDER BY v)",
                                 -1, &sorted, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(sorted), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(sorted, 0), 20000);
    sqlite3_finalize(sorted);
}

TEST_F(EncryptedDatabaseTest, ADamagedHeadOrPageIsReportedNotUsed) {
    ASSERT_EQ(openAs("ann.id"), VNOERROR);
    const NOTEID id = store(db, kClear);
    VSFDbClose(db);
    db = VNULLHANDLE;
    ASSERT_EQ(VSFDbCompact("vault.vsf", 0, nullptr), VNOERROR);  // everything in the file
    const std::string good = fileBytes(file());
    auto flipAt = [&](size_t offset) {
        std::string bytes = good;
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x40);
        test::writeFile(file(), bytes);
    };
    flipAt(20);  // the fixed head
    EXPECT_EQ(VERR(openAs("ann.id")), VERR_DB_DAMAGED);
    flipAt(dbcrypt::slotOffset(0) + 30);  // the only key slot
    EXPECT_EQ(VERR(openAs("ann.id")), VERR_DB_DAMAGED);
    flipAt(dbcrypt::kHeadBytes + 2 * dbcrypt::kPageBytes + 100);  // a page of the notes
    VSTATUS st = openAs("ann.id");
    if (st == VNOERROR) {
        std::string problem;
        st = store::checkIntegrity("vault.vsf", problem);
        if (st == VNOERROR) st = VSFNoteOpen(db, id, 0, nullptr);
    }
    EXPECT_NE(st, VNOERROR) << "a changed page is never read as data";
    test::writeFile(file(), good);
    ASSERT_EQ(openAs("ann.id"), VNOERROR);
    EXPECT_EQ(subjectOf(db, id), kClear);
}

// The log of an encrypted database copied while its commits are in it (the database open), a
// byte of one frame's page changed in the copy: a frame before whole later transactions is
// damage and is reported; the last transaction's frame is a torn tail, which a crash can leave,
// and only that transaction is dropped.
TEST_F(EncryptedDatabaseTest, AChangedLogFrameBeforeLaterCommitsIsReportedNotDroppedInSilence) {
    ASSERT_EQ(openAs("ann.id"), VNOERROR);
    constexpr int kCommits = 5;
    for (int i = 0; i < kCommits; ++i) store(db, "commit " + std::to_string(i));
    const std::string database = fileBytes(file()), log = fileBytes(file("vault.vsf-wal"));
    ASSERT_GT(log.size(), 32u + kCommits * (24u + dbcrypt::kPageBytes)) << "the commits are logged";
    VSFDbClose(db);
    db = VNULLHANDLE;
    const size_t frameBytes = 24 + dbcrypt::kPageBytes;
    const size_t frames = (log.size() - 32) / frameBytes;
    // Opens the copy with its log changed at one frame (none: unchanged): the documents it shows,
    // or the status that refused it.
    auto openCopy = [&](std::optional<size_t> frame) -> std::string {
        std::string changed = log;
        if (frame) {
            const size_t at = 32 + *frame * frameBytes + 24 + 100;
            changed[at] = static_cast<char>(changed[at] ^ 0x40);
        }
        std::filesystem::remove(file("copy.vsf-shm"));
        test::writeFile(file("copy.vsf"), database);
        test::writeFile(file("copy.vsf-wal"), changed);
        VSTATUS st = openAs("ann.id", "copy.vsf");
        VHANDLE table = VNULLHANDLE;
        TIMEDATE all{};
        TimeConstant(VTIME_CONST_WILDCARD, &all);
        if (st == VNOERROR)
            st = VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, nullptr);
        if (st != VNOERROR) return "status " + std::to_string(VERR(st));
        const std::string shown = std::to_string(IDEntries(table)) + " documents";
        IDDestroyTable(table);
        VSFDbClose(db);
        db = VNULLHANDLE;
        return shown;
    };
    EXPECT_EQ(openCopy(std::nullopt), std::to_string(kCommits) + " documents");
    EXPECT_EQ(openCopy(1), "status " + std::to_string(VERR_DB_DAMAGED));
    EXPECT_EQ(openCopy(frames - 1), std::to_string(kCommits - 1) + " documents");
}

TEST_F(EncryptedDatabaseTest, CompactionCopiesAndReplicationWork) {
    const std::string two = dir.file("two");
    std::filesystem::create_directories(two);
    start("KeyFileName=ann.id\nServerName=CN=One/O=Acme\nServer.Two/Acme=" + two + "\n");
    ASSERT_EQ(VSFDbOpen("vault.vsf", &db), VNOERROR);
    std::vector<NOTEID> ids;
    for (int i = 0; i < 30; ++i) ids.push_back(store(db, "note " + std::to_string(i)));
    VHANDLE table = VNULLHANDLE;
    ASSERT_EQ(IDCreateTable(sizeof(NOTEID), &table), VNOERROR);
    for (size_t i = 0; i < 20; ++i) IDInsert(table, ids[i], nullptr);
    ASSERT_EQ(VSFDbDeleteDadid(db, table, 0), VNOERROR);
    IDDestroyTable(table);
    VSFDbClose(db);
    db = VNULLHANDLE;

    uint32_t sizes[2] = {};
    ASSERT_EQ(VSFDbCompact("vault.vsf", 0, sizes), VNOERROR);
    EXPECT_LT(sizes[1], sizes[0]);
    std::string problem;
    EXPECT_EQ(store::checkIntegrity("vault.vsf", problem), VNOERROR) << problem;
    EXPECT_FALSE(holdsClearText(file()));

    // A copy is plain unless asked otherwise; an encrypted copy gets a key of its own.
    VHANDLE copy = VNULLHANDLE;
    ASSERT_EQ(VSFDbCreateAndCopy("vault.vsf", "plain-copy.vsf", VNOTE_CLASS_ALL, 0, 0, &copy),
              VNOERROR);
    EXPECT_EQ(info(copy).encrypted, 0);
    ASSERT_EQ(VSFDbOpen("vault.vsf", &db), VNOERROR);
    EXPECT_EQ(subjectOfCopy(db, copy, ids[25]), "note 25");
    VSFDbClose(copy);
    EXPECT_TRUE(holdsClearText(file("plain-copy.vsf")));
    ASSERT_EQ(VSFDbCreateAndCopy("vault.vsf", "CN=Two/O=Acme!!vault.vsf", VNOTE_CLASS_ALL, 0,
                                 VDB_CREATECOPY_REPLICA | VDB_CREATECOPY_ENCRYPT, &copy),
              VNOERROR);
    EXPECT_EQ(info(copy).encrypted, 1);
    VSFDbClose(copy);

    // Replication both ways between two encrypted replicas.
    const NOTEID local = store(db, "made here");
    VHANDLE remote = VNULLHANDLE;
    ASSERT_EQ(VSFDbOpen("CN=Two/O=Acme!!vault.vsf", &remote), VNOERROR);
    const NOTEID far = store(remote, "made there");
    VSFDbClose(remote);
    const char *paths[] = {"vault.vsf"};
    VREPLSTATS stats{};
    ASSERT_EQ(
        ReplicateWithServer(nullptr, "CN=Two/O=Acme", VREPL_SEND | VREPL_RECEIVE, 1, paths, &stats),
        VNOERROR);
    ASSERT_EQ(VSFDbOpen("CN=Two/O=Acme!!vault.vsf", &remote), VNOERROR);
    EXPECT_EQ(subjectOfCopy(db, remote, local), "made here");
    EXPECT_EQ(subjectOfCopy(remote, db, far), "made there");
    VSFDbClose(remote);
    EXPECT_FALSE(holdsClearText(two + "/vault.vsf"));
}

TEST_F(EncryptedDatabaseTest, VtoolCreatesAndShowsEncryptedDatabases) {
    test::ProcessResult made = test::runVtool(ini, {"db", "create", "tool.vsf", "--encrypt", "1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    test::ProcessResult shown = test::runVtool(ini, {"db", "info", "tool.vsf"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("encrypted   strength 1, key sealed for 1 ID\n"), std::string::npos)
        << shown.out;
    shown = test::runVtool(ini, {"db", "info", "names.vsf"});
    EXPECT_NE(shown.out.find("encrypted   no\n"), std::string::npos) << shown.out;
    startAs("bob.id");
    shown = test::runVtool(ini, {"db", "info", "tool.vsf"});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.err.find("holds no key"), std::string::npos) << shown.err;
}

}  // namespace
}  // namespace vantra
