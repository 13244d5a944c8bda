// The stamps of saves and the database's modified times: a document's save leaves the header row
// alone, yet every stamp is new across processes, the data and design modified times are those of
// the last change of each, and a file of the earlier layout is read as it is and upgraded when it
// is opened for writing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/db_file.h"
#include "store/header.h"
#include "store/note_rows.h"
#include "store/schema.h"
#include "store/sqlite_conn.h"
#include "store/stamp_test_support.h"
#include "store/stamps.h"

namespace vantra {
namespace {

using test::changedSince;
using test::keyOf;
using test::modifiedOf;
using test::ModifiedTimes;
using test::modifiedTimes;
using test::setSubject;

using SaveStampTest = test::DatabaseTest;

TEST_F(SaveStampTest, EveryChangeIsSeenOnceAndMovesTheModifiedTimeOfItsKind) {
    VHANDLE db = createOpen("stamps.vsf");
    TIMEDATE since{};
    TimeConstant(VTIME_CONST_WILDCARD, &since);
    NOTEID doc = 0, form = 0, other = 0;
    // Each change: what it does, and whether it is a change of data (else of design).
    struct Step {
        const char *what;
        bool data;
    };
    const Step steps[] = {{"save a document", true},     {"save a form", false},
                          {"change the document", true}, {"save another document", true},
                          {"change the form", false},    {"delete the document", true},
                          {"delete the form", false},    {"change the other document", true}};
    ModifiedTimes before = modifiedTimes(db);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const std::string what = step.what;
        NOTEID changed = 0;
        if (what == "save a document")
            changed = doc = test::saveSubject(db, what, VNOTE_CLASS_DOCUMENT);
        if (what == "save a form") changed = form = test::saveSubject(db, what, VNOTE_CLASS_FORM);
        if (what == "save another document")
            changed = other = test::saveSubject(db, what, VNOTE_CLASS_DOCUMENT);
        if (what == "change the document") setSubject(db, changed = doc, what);
        if (what == "change the form") setSubject(db, changed = form, what);
        if (what == "change the other document") setSubject(db, changed = other, what);
        if (what == "delete the document") {
            ASSERT_EQ(VSFNoteDelete(db, doc, 0), VNOERROR);
            changed = doc | VNOTEID_DELETED;
        }
        if (what == "delete the form") {
            ASSERT_EQ(VSFNoteDelete(db, form, VNOTE_DELETE_NOSTUB), VNOERROR);
            changed = 0;  // gone without a stub: no table reports it
        }
        const std::vector<NOTEID> seen = changedSince(db, since);
        EXPECT_EQ(seen, changed == 0 ? std::vector<NOTEID>{} : std::vector<NOTEID>{changed});
        EXPECT_TRUE(changedSince(db, since).empty()) << "nothing is reported twice";
        const ModifiedTimes now = modifiedTimes(db);
        if (step.data) {
            EXPECT_GT(now.data, std::max(before.data, before.design));
            EXPECT_EQ(now.design, before.design);
            if ((changed & VNOTEID_DELETED) == 0) {
                EXPECT_EQ(now.data, keyOf(modifiedOf(db, changed)));
            }
        } else {
            EXPECT_GT(now.design, std::max(before.data, before.design));
            EXPECT_EQ(now.data, before.data);
        }
        before = now;
    }
    VSFDbClose(db);
}

// A new note carrying the universal id of a stored note or stub is stored over it; one with a new
// universal id gets a new id.
TEST_F(SaveStampTest, ANewNoteWithAStoredUniversalIdTakesThatNotesPlace) {
    VHANDLE db = createOpen("unids.vsf");
    const NOTEID live = test::saveSubject(db, "live");
    const NOTEID gone = test::saveSubject(db, "gone");
    OID liveOid{}, goneOid{};
    ASSERT_EQ(VSFDbGetNoteInfo(db, live, &liveOid, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFDbGetNoteInfo(db, gone, &goneOid, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFNoteDelete(db, gone, 0), VNOERROR);
    OID fresh{};
    ASSERT_EQ(VSFDbGenerateOID(db, &fresh), VNOERROR);
    struct Case {
        const char *what;
        const OID *oid;
        NOTEID id;  // 0: a new one
    };
    const Case cases[] = {{"over the live note", &liveOid, live},
                          {"over the stub", &goneOid, gone},
                          {"new", &fresh, 0},
                          {"as VSFNoteCreate made it", nullptr, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        if (c.oid != nullptr) {
            ASSERT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_OID, c.oid), VNOERROR);
        }
        ASSERT_EQ(test::appendText(note, "Subject", c.what), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        if (c.id != 0) {
            EXPECT_EQ(id, c.id);
        } else {
            EXPECT_GT(id, gone);
        }
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        EXPECT_EQ(test::textOf(note, "Subject"), c.what);
        VSFNoteClose(note);
    }
    VSFDbClose(db);
}

// Runs `sql` on a database file directly, and gives the first column of its first row.
std::string direct(const std::string &path, const char *sql) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    std::string first;
    const char *rest = sql;
    while (rest != nullptr && *rest != '\0') {
        EXPECT_EQ(sqlite3_prepare_v2(db, rest, -1, &stmt, &rest), SQLITE_OK) << rest;
        if (stmt == nullptr) break;
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr)
            first = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return first;
}

TEST_F(SaveStampTest, AFileOfTheFirstLayoutIsReadAsItIsAndUpgradedForWriting) {
    VHANDLE db = createOpen("old.vsf");
    const NOTEID first = test::saveSubject(db, "first", VNOTE_CLASS_DOCUMENT);
    const NOTEID form =
        test::saveSubject(db, "default form", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_FORM);
    const NOTEID newest = test::saveSubject(db, "newest", VNOTE_CLASS_DOCUMENT);
    const int64_t newestKey = keyOf(modifiedOf(db, newest));
    VSFDbClose(db);
    test::stopPlatform();
    // The first layout: every save wrote its stamp and modified time to the header, and the class
    // index held every live note.
    const std::string path = data + "/old.vsf";
    direct(path,
           "DROP INDEX notes_by_class;"
           "CREATE INDEX notes_by_class ON notes(note_class) WHERE deleted = 0;"
           "UPDATE header SET last_stamp_key = (SELECT max(modified_key) FROM notes), "
           "data_modified = (SELECT modified FROM notes ORDER BY modified_key DESC LIMIT 1);"
           "PRAGMA user_version=1");

    // Read as it is, as a file that cannot be written is.
    {
        store::Connection connection;
        ASSERT_EQ(store::openConnection(path, SQLITE_OPEN_READONLY, connection), VNOERROR);
        ASSERT_EQ(store::checkSchema(connection), VNOERROR);
        int64_t last = 0;
        ASSERT_EQ(store::readLastStamp(connection, last), VNOERROR);
        EXPECT_EQ(last, newestKey);
        store::Header header;
        ASSERT_EQ(store::readHeader(connection, header), VNOERROR);
        EXPECT_EQ(keyOf(header.dataModified), newestKey);
        NOTEID found = 0;
        ASSERT_EQ(store::findSpecialNote(connection, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_FORM, found),
                  VNOERROR);
        EXPECT_EQ(found, form);
    }
    EXPECT_EQ(direct(path, "PRAGMA user_version"), "1");

    // Opened for writing, it is upgraded and takes saves.
    SetUp();
    db = open("old.vsf");
    EXPECT_EQ(direct(path, "PRAGMA user_version"), "2");
    EXPECT_NE(direct(path, "SELECT sql FROM sqlite_master WHERE name = 'notes_by_class'")
                  .find("note_class <> 1"),
              std::string::npos);
    NOTEID found = 0;
    ASSERT_EQ(VSFDbGetSpecialNoteID(db, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_FORM, &found), VNOERROR);
    EXPECT_EQ(found, form);
    setSubject(db, first, "changed after the upgrade");
    const int64_t changedKey = keyOf(modifiedOf(db, first));
    EXPECT_GT(changedKey, newestKey);
    EXPECT_EQ(modifiedTimes(db).data, changedKey);
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra
