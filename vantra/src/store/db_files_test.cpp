// Database files: opening, creating, deleting, paths and directories.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "store/db_file.h"
#include "store/store_test_support.h"

namespace vantra {
namespace {

using test::DatabaseTest;

// openDbFile and deleteDbFile look at the path before opening it, and statusOfErrno turns both
// ENOENT and ENOTDIR into VERR_NOEXIST. A missing file and a missing directory above it therefore
// have to give the same status.
TEST_F(DatabaseTest, MissingDatabaseGivesFileDoesNotExist) {
    VHANDLE db = VNULLHANDLE;
    uint32_t stats[2] = {};
    EXPECT_EQ(VERR(VSFDbOpen("missing.vsf", &db)), VERR_NOEXIST);
    EXPECT_EQ(db, VNULLHANDLE);
    EXPECT_EQ(VERR(VSFDbOpen("no/such/dir/x.vsf", &db)), VERR_NOEXIST);
    EXPECT_EQ(VERR(VSFDbDelete("missing.vsf")), VERR_NOEXIST);
    EXPECT_EQ(VERR(VSFDbCompact("missing.vsf", 0, stats)), VERR_NOEXIST);
    // Failed calls must leave nothing behind: openDbFile opens its lock descriptor without O_CREAT
    // and its connection without SQLITE_OPEN_CREATE.
    EXPECT_FALSE(std::filesystem::exists(data + "/missing.vsf"));
}

TEST_F(DatabaseTest, CreateOverAnExistingFileGivesExistsAndKeepsItsNotes) {
    VHANDLE db = createOpen("keep.vsf");
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    ASSERT_EQ(test::appendText(note, "Subject", "kept"), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteClose(note);

    // Without force, createDbFile returns as soon as it sees that the path exists, before it
    // builds any temporary file.
    EXPECT_EQ(VERR(VSFDbCreate("keep.vsf", 0, VFALSE)), VERR_EXISTS);
    EXPECT_EQ(VERR(VSFDbCreateExtended("keep.vsf", 0, VFALSE, 0, 0, 0)), VERR_EXISTS);
    // Replacing is refused while the database is open, here or anywhere.
    EXPECT_EQ(VERR(VSFDbCreate("keep.vsf", 0, VTRUE)), VERR_DB_IN_USE);
    // The registry answers this before a descriptor is opened on the file. Closing such a
    // descriptor would drop the POSIX locks that SQLite holds in this process for the open
    // connection.
    EXPECT_EQ(VERR(VSFDbDelete("keep.vsf")), VERR_DB_IN_USE);
    // The note is read back through the handle that stayed open, so the refused calls must have
    // left both the file and its connection usable.
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    EXPECT_EQ(test::textOf(note, "Subject"), "kept");
    VSFNoteClose(note);
    VSFDbClose(db);

    // Closed, it can be replaced by an empty database and then deleted.
    ASSERT_EQ(VSFDbCreate("keep.vsf", 0, VTRUE), VNOERROR);
    // The old id must find nothing in the new file. createDbFile removes the old WAL before the
    // rename, since SQLite would otherwise replay the old notes into the replacement.
    db = open("keep.vsf");
    EXPECT_EQ(VERR(VSFNoteOpen(db, id, 0, &note)), VERR_NOTE_NOT_FOUND);
    VSFDbClose(db);
    EXPECT_EQ(VSFDbDelete("keep.vsf"), VNOERROR);
    EXPECT_FALSE(std::filesystem::exists(data + "/keep.vsf"));
}

TEST_F(DatabaseTest, FilesThatAreNotDatabasesAreNeitherOpenedNorDeletedNorReplaced) {
    // This text is 14 bytes long, and hasDatabaseHeader wants a full 100-byte header, so the short
    // read alone makes it answer false.
    test::writeFile(data + "/text.vsf", "not a database");
    VHANDLE db = VNULLHANDLE;
    // openDbFile makes no header check of its own. A regular file passes its checks on the file
    // type, and the refusal comes from opening or configuring the connection.
    EXPECT_EQ(VERR(VSFDbOpen("text.vsf", &db)), VERR_DB_NOT_DATABASE);
    EXPECT_EQ(VERR(VSFDbDelete("text.vsf")), VERR_DB_NOT_DATABASE);
    // Force replaces only databases: the same failed header check that gives VERR_DB_NOT_DATABASE
    // on deletion gives VERR_EXISTS here, and the finished temporary file is discarded.
    EXPECT_EQ(VERR(VSFDbCreate("text.vsf", 0, VTRUE)), VERR_EXISTS);
    EXPECT_EQ(test::readFile(data + "/text.vsf"), "not a database");
}

TEST_F(DatabaseTest, RelativePathsStayInsideTheDataDirectory) {
    std::filesystem::create_directories(data + "/sub");
    struct Case {
        const char *path;
        VSTATUS expected;
    };
    // What counts is where the path ends up. "sub/../../outside.vsf" goes one level down and two
    // up, ending one above the data directory, while "sub/./../inside.vsf" goes one down and one
    // up and stays in it. A backslash separates directories just as a slash does.
    const Case cases[] = {
        {"../outside.vsf", VERR_DB_PATH_OUTSIDE},
        {"sub/../../outside.vsf", VERR_DB_PATH_OUTSIDE},
        {"..\\outside.vsf", VERR_DB_PATH_OUTSIDE},
        {"sub/./../inside.vsf", VNOERROR},
        {"sub\\nested.vsf", VNOERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(VERR(VSFDbCreate(c.path, 0, VFALSE)), c.expected);
        VHANDLE db = VNULLHANDLE;
        // An accepted path opens because the create just before made the file. A refused one must
        // still give VERR_DB_PATH_OUTSIDE and not VERR_NOEXIST, although no file is there.
        EXPECT_EQ(VERR(VSFDbOpen(c.path, &db)), c.expected);
        if (db != VNULLHANDLE) VSFDbClose(db);
        // Accepted files are not deleted, because the checks after the loop look for them.
        if (c.expected != VNOERROR) {
            EXPECT_EQ(VERR(VSFDbDelete(c.path)), c.expected);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("outside.vsf")));
    EXPECT_TRUE(std::filesystem::exists(data + "/inside.vsf"));
    EXPECT_TRUE(std::filesystem::exists(data + "/sub/nested.vsf"));

    // An absolute path names what it names.
    const std::string absolute = dir.file("elsewhere.vsf");
    EXPECT_EQ(VSFDbCreate(absolute.c_str(), 0, VFALSE), VNOERROR);
    EXPECT_TRUE(std::filesystem::exists(absolute));
}

TEST_F(DatabaseTest, DirectoriesOpenInModeTwoAndDatabasesByExtension) {
    std::filesystem::create_directories(data + "/folder");
    // No class is given here, so the extension has to decide. buildNewFile takes it from the final
    // path, lowercased: the temporary name ends in ".new-" and random digits, which would make
    // every file a plain database.
    ASSERT_EQ(VSFDbCreate("tmpl.vtf", 0, VFALSE), VNOERROR);
    ASSERT_EQ(VSFDbCreate("plain.vsf", 0, VFALSE), VNOERROR);
    ASSERT_EQ(VSFDbCreate("chosen.vsf", 0xFF05, VFALSE), VNOERROR);
    EXPECT_EQ(VERR(VSFDbCreate("bad.vsf", 0x1234, VFALSE)), VERR_BAD_PARAM);
    // An encrypted database needs an ID to seal its key for; this process has none.
    EXPECT_EQ(VERR(VSFDbCreateExtended("enc.vsf", 0, VFALSE, VDB_CREATE_ENCRYPT, 2, 0)),
              VERR_ID_NO_ID);
    // The final name appears only when a finished temporary file is renamed to it, so a creation
    // that fails earlier leaves nothing there.
    EXPECT_FALSE(std::filesystem::exists(data + "/enc.vsf"));

    struct Case {
        const char *path;
        uint16_t mode;
        uint16_t dbClass;
    };
    const Case cases[] = {{"", VDB_MODE_DIRECTORY, 0},
                          {"folder", VDB_MODE_DIRECTORY, 0},
                          {"tmpl.vtf", VDB_MODE_DATABASE, VDB_CLASS_TEMPLATE},
                          {"plain.vsf", VDB_MODE_DATABASE, VDB_CLASS_DATABASE},
                          {"chosen.vsf", VDB_MODE_DATABASE, 0xFF05}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        VHANDLE db = VNULLHANDLE;
        ASSERT_EQ(VSFDbOpen(c.path, &db), VNOERROR);
        uint16_t mode = 0, dbClass = 0;
        ASSERT_EQ(VSFDbModeGet(db, &mode), VNOERROR);
        EXPECT_EQ(mode, c.mode);
        // A directory opens as a handle like any other, but calls that need a database must refuse
        // it with a status of their own.
        if (c.mode == VDB_MODE_DIRECTORY) {
            EXPECT_EQ(VERR(VSFDbClassGet(db, &dbClass)), VERR_DB_IS_DIRECTORY);
            VHANDLE note = VNULLHANDLE;
            EXPECT_EQ(VERR(VSFNoteCreate(db, &note)), VERR_DB_IS_DIRECTORY);
        } else {
            ASSERT_EQ(VSFDbClassGet(db, &dbClass), VNOERROR);
            EXPECT_EQ(dbClass, c.dbClass);
        }
        EXPECT_EQ(VSFDbClose(db), VNOERROR);
        // The handle value is used again after its close on purpose: a stale handle must give a
        // status.
        EXPECT_EQ(VERR(VSFDbClose(db)), VERR_INVALID_HANDLE);
    }
}

TEST_F(DatabaseTest, EveryOpenOfOneDatabaseSeesTheSameIdAndEachOthersSaves) {
    VHANDLE first = createOpen("shared.vsf");
    VHANDLE second = open("shared.vsf");
    VHANDLE third = VNULLHANDLE;
    ASSERT_EQ(VSFDbReopen(first, &third), VNOERROR);
    TIMEDATE id1{}, id2{}, id3{};
    VSFDbIDGet(first, &id1);
    VSFDbIDGet(second, &id2);
    VSFDbIDGet(third, &id3);
    EXPECT_EQ(std::memcmp(&id1, &id2, sizeof id1), 0);
    EXPECT_EQ(std::memcmp(&id1, &id3, sizeof id1), 0);

    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(first, &note), VNOERROR);
    ASSERT_EQ(test::appendText(note, "Subject", "through the first"), VNOERROR);
    // A no-commit update gives up only the wait for the disk. The note must still be visible at
    // once through the other handles, which share this connection.
    ASSERT_EQ(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT), VNOERROR);
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteClose(note);
    VSFDbClose(first);  // the others keep the file open

    for (VHANDLE db : {second, third}) {
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        EXPECT_EQ(test::textOf(note, "Subject"), "through the first");
        VSFNoteClose(note);
    }
    VSFDbClose(second);
    VSFDbClose(third);
    // Deletion succeeds only now that all three handles are closed; one reference left in the
    // registry would give VERR_DB_IN_USE.
    EXPECT_EQ(VSFDbDelete("shared.vsf"), VNOERROR);
}

// The process keeps one connection per database file, whatever path names it: a second connection
// to a file would not see the first one's uncommitted work and would fight it for locks.
TEST_F(DatabaseTest, EveryPathOfOneFileSharesItsConnectionAndOtherFilesDoNot) {
    ASSERT_EQ(VSFDbCreate("one.vsf", 0, VFALSE), VNOERROR);
    ASSERT_EQ(VSFDbCreate("other.vsf", 0, VFALSE), VNOERROR);
    std::filesystem::create_directories(data + "/sub");
    // A hard link has the same volume and file number as the original, so keyOf yields the same
    // registry key for both names.
    std::filesystem::create_hard_link(data + "/one.vsf", data + "/sub/linked.vsf");

    // These references live until the end of the test, which keeps the file registered for the
    // deletion attempt below.
    store::DbFileRef one, dotted, linked, other;
    ASSERT_EQ(store::openDbFile(data + "/one.vsf", one), VNOERROR);
    ASSERT_EQ(store::openDbFile(data + "/sub/../one.vsf", dotted), VNOERROR);
    ASSERT_EQ(store::openDbFile(data + "/sub/linked.vsf", linked), VNOERROR);
    ASSERT_EQ(store::openDbFile(data + "/other.vsf", other), VNOERROR);
    // Comparing references compares their DbFile pointers, and each DbFile owns one connection, so
    // equal references mean a shared connection.
    EXPECT_TRUE(one == dotted);
    EXPECT_TRUE(one == linked);
    EXPECT_FALSE(one == other);
    // While either path holds it, the file counts as in use through the other path too.
    EXPECT_EQ(VERR(VSFDbDelete("sub/linked.vsf")), VERR_DB_IN_USE);
}

TEST_F(DatabaseTest, CompactKeepsNotesAndReportsSizes) {
    VHANDLE db = createOpen("compact.vsf");
    std::vector<NOTEID> ids;
    for (int i = 0; i < 40; ++i) {
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        ASSERT_EQ(test::appendText(note, "Body", std::string(4000, 'x')), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        ids.push_back(id);
        VSFNoteClose(note);
    }
    // The loop starts at 1 to keep the first note. Deleting the other 39 frees about 39 * 4000 =
    // 156,000 bytes of text for the compaction to reclaim.
    for (std::size_t i = 1; i < ids.size(); ++i)
        ASSERT_EQ(VSFNoteDelete(db, ids[i], VNOTE_DELETE_NOSTUB), VNOERROR);
    uint32_t allocated = 0, freeBytes = 0;
    ASSERT_EQ(VSFDbSpaceUsage(db, &allocated, &freeBytes), VNOERROR);
    EXPECT_GT(freeBytes, 0u);
    uint32_t stats[2] = {};
    // The database is compacted while `db` is still open, and that same handle must read the
    // surviving note afterwards.
    ASSERT_EQ(VSFDbCompact("compact.vsf", 0, stats), VNOERROR);
    EXPECT_LT(stats[1], stats[0]);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, ids[0], 0, &note), VNOERROR);
    EXPECT_EQ(test::textOf(note, "Body"), std::string(4000, 'x'));
    VSFNoteClose(note);
    VSFDbClose(db);
}

TEST_F(DatabaseTest, ThreadsOpenAndWriteOneDatabaseTogether) {
    ASSERT_EQ(VSFDbCreate("threads.vsf", 0, VFALSE), VNOERROR);
    constexpr int kThreads = 4, kNotes = 25;
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            VantraInitThread();
            // Each thread opens and closes its own handles, so the shared file is opened and
            // closed under the others' feet.
            for (int i = 0; i < kNotes; ++i) {
                // Both handles start as null in each round, because the closes below run even when
                // the chain of calls stops early.
                VHANDLE db = VNULLHANDLE, note = VNULLHANDLE;
                if (VSFDbOpen("threads.vsf", &db) != VNOERROR ||
                    VSFNoteCreate(db, &note) != VNOERROR ||
                    test::appendText(note, "Writer", std::to_string(t)) != VNOERROR ||
                    VSFNoteUpdate(note, 0) != VNOERROR)
                    ++failures[t];
                VSFNoteClose(note);
                // If this drops the last reference, the DbFile is destroyed under the registry
                // mutex. An open in another thread either takes its reference first or waits and
                // then opens the file anew.
                VSFDbClose(db);
            }
            VantraTermThread();
        });
    }
    // Joining first makes the failure counts complete and safe to read.
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    VHANDLE db = open("threads.vsf");
    TIMEDATE all{}, until{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    VHANDLE table = VNULLHANDLE;
    ASSERT_EQ(VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_ALL, all, &table, &until), VNOERROR);
    // Four threads with 25 notes each must leave exactly 100 entries; fewer would mean that a save
    // was lost.
    EXPECT_EQ(IDEntries(table), static_cast<uint32_t>(kThreads * kNotes));
    IDDestroyTable(table);
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra
