// A database's information text, replication settings, replica-id search and its notes seen from
// the database: special notes, note information, modified-note tables and deletions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/store_test_support.h"

namespace vantra {
namespace {

using test::DatabaseTest;

// Exercises the database calls through their public interface: information text, replica identity,
// special notes, deletion and copying. The first test needs only a character buffer; the others
// use the DatabaseTest fixture, with databases from createOpen. Steps inside a test build on each
// other: ids and times returned early are compared or passed on later, so their order matters.
// tableIds turns an id table into a vector in scan order, letting a whole table be compared at
// once, and leaves destroying the table to its caller.
std::vector<NOTEID> tableIds(VHANDLE table) {
    std::vector<NOTEID> ids;
    NOTEID id = 0;
    // VTRUE starts the scan and VFALSE continues it from the last id. An empty table ends the loop
    // at once and gives an empty vector.
    for (VBOOL more = IDScan(table, VTRUE, &id); more; more = IDScan(table, VFALSE, &id))
        ids.push_back(id);
    return ids;
}

TEST(DatabaseInfoText, PartsAreReplacedWithinTheLimit) {
    char info[VDB_INFO_SIZE] = "";
    ASSERT_EQ(VSFDbInfoModify(info, VDB_INFO_TITLE, std::string(60, 't').c_str()), VNOERROR);
    ASSERT_EQ(VSFDbInfoModify(info, VDB_INFO_CATEGORIES, std::string(40, 'c').c_str()), VNOERROR);
    ASSERT_EQ(VSFDbInfoModify(info, VDB_INFO_INHERITED_TEMPLATE, std::string(27, 'i').c_str()),
              VNOERROR);  // 127 characters in all
    // Kept to show that neither of the two refused changes below touches the buffer.
    const std::string before = info;
    // The template part is still empty, so this is refused for the total length and not for the
    // part's own.
    EXPECT_EQ(VERR(VSFDbInfoModify(info, VDB_INFO_TEMPLATE, "x")), VERR_DB_INFO_TOO_LONG);
    // Nine characters in place of sixty would fit, so only the line break can be the reason for
    // this refusal. Line breaks separate the parts in the joined text.
    EXPECT_EQ(VERR(VSFDbInfoModify(info, VDB_INFO_TITLE, "two\nlines")), VERR_BAD_PARAM);
    EXPECT_EQ(before, info);

    struct Case {
        uint16_t part;
        std::string expected;
    };
    // The template reads back empty because its only change was refused; the other three must come
    // back whole, without the separators between them.
    const Case cases[] = {{VDB_INFO_TITLE, std::string(60, 't')},
                          {VDB_INFO_CATEGORIES, std::string(40, 'c')},
                          {VDB_INFO_TEMPLATE, ""},
                          {VDB_INFO_INHERITED_TEMPLATE, std::string(27, 'i')}};
    for (const Case &c : cases) {
        char part[128];
        ASSERT_EQ(VSFDbInfoParse(info, c.part, part, sizeof part), VNOERROR);
        EXPECT_EQ(part, c.expected);
    }
    // Five bytes hold four characters and the terminator; the cut is not reported as an error.
    char small[5];
    ASSERT_EQ(VSFDbInfoParse(info, VDB_INFO_TITLE, small, sizeof small), VNOERROR);
    EXPECT_STREQ(small, "tttt");
    // The title comes first on its own line.
    EXPECT_EQ(std::string(info).substr(0, 61), std::string(60, 't') + "\n");
}

TEST_F(DatabaseTest, InformationAndReplicaIdentityAreStoredAndFound) {
    VHANDLE db = createOpen("sub/one.vsf");
    VHANDLE other = createOpen("two.vsf");
    char info[VDB_INFO_SIZE] = "";
    // A new database starts with an empty information text, which the next two calls then fill
    // part by part.
    ASSERT_EQ(VSFDbInfoGet(db, info), VNOERROR);
    EXPECT_STREQ(info, "");
    ASSERT_EQ(VSFDbInfoModify(info, VDB_INFO_TITLE, "Library"), VNOERROR);
    ASSERT_EQ(VSFDbInfoModify(info, VDB_INFO_TEMPLATE, "StdLib"), VNOERROR);
    ASSERT_EQ(VSFDbInfoSet(db, info), VNOERROR);

    DBREPLICAINFO one{}, two{};
    ASSERT_EQ(VSFDbReplicaInfoGet(db, &one), VNOERROR);
    ASSERT_EQ(VSFDbReplicaInfoGet(other, &two), VNOERROR);
    EXPECT_NE(std::memcmp(&one.id, &two.id, sizeof one.id), 0) << "fresh replica ids differ";

    // Another open of the same file sees what was set.
    VHANDLE again = open("sub/one.vsf");
    char read[VDB_INFO_SIZE] = "";
    ASSERT_EQ(VSFDbInfoGet(again, read), VNOERROR);
    EXPECT_STREQ(read, info);

    // Giving the second database the first one's record makes it findable under that id.
    two = one;
    // A flag and a shifted priority are set together, so a record that lost either in storage
    // would fail the comparison below.
    two.flags = VDB_REPL_NO_DELETIONS | (2 << VDB_REPL_PRIORITY_SHIFT);
    two.cutoffInterval = 90;
    ASSERT_EQ(VSFDbReplicaInfoSet(other, &two), VNOERROR);
    DBREPLICAINFO back{};
    ASSERT_EQ(VSFDbReplicaInfoGet(other, &back), VNOERROR);
    // Compares the whole record: the id taken over from the first database as well as the changed
    // flags and cutoff.
    EXPECT_EQ(std::memcmp(&back, &two, sizeof back), 0);

    VHANDLE top = VNULLHANDLE;
    ASSERT_EQ(VSFDbOpen("", &top), VNOERROR);
    char path[256];
    ASSERT_EQ(VSFDbLocateByReplicaID(top, &one.id, path, sizeof path), VNOERROR);
    EXPECT_STREQ(path, "sub/one.vsf");  // the first in path order
    // Both db and again still hold this file open. The deletion succeeds only after the two are
    // closed.
    EXPECT_EQ(VERR(VSFDbDelete("sub/one.vsf")), VERR_DB_IN_USE);
    VSFDbClose(db);
    VSFDbClose(again);
    ASSERT_EQ(VSFDbDelete("sub/one.vsf"), VNOERROR);
    // The search starts from a database handle this time instead of top. With sub/one.vsf deleted,
    // two.vsf is the remaining holder of the id.
    ASSERT_EQ(VSFDbLocateByReplicaID(other, &one.id, path, sizeof path), VNOERROR);
    EXPECT_STREQ(path, "two.vsf");
    // "two.vsf" needs 8 bytes with its terminator, so 5 are too few. Here a short buffer is an
    // error, whereas VSFDbInfoParse cuts the text.
    EXPECT_EQ(VERR(VSFDbLocateByReplicaID(top, &one.id, path, 5)), VERR_BUFFER_SMALL);
    TIMEDATE unknown{};
    EXPECT_EQ(VERR(VSFDbLocateByReplicaID(top, &unknown, path, sizeof path)), VERR_DB_NO_REPLICA);
    VSFDbClose(top);
    VSFDbClose(other);
}

TEST_F(DatabaseTest, SpecialNotesAreFoundByTheirClass) {
    VHANDLE db = createOpen("design.vsf");
    NOTEID id = 0;
    // A new database has none of them; its icon note opens as a new note until it is saved.
    EXPECT_EQ(VERR(VSFDbGetSpecialNoteID(db, 0x8000 | VNOTE_CLASS_ICON, &id)), VERR_NOTE_NOT_FOUND);
    VHANDLE note = VNULLHANDLE;
    // Unlike the icon id, the design id gets no new note when none is stored.
    EXPECT_EQ(VERR(VSFNoteOpen(db, VNOTEID_DESIGN, 0, &note)), VERR_NOTE_NOT_FOUND);
    ASSERT_EQ(VSFNoteOpen(db, VNOTEID_ICON, VNOTE_OPEN_SUMMARY, &note), VNOERROR);
    // Starts at 1 so that the 0 expected below proves the call wrote it: an unsaved note has no id
    // yet.
    NOTEID iconId = 1;
    uint16_t noteClass = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &iconId);
    VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    EXPECT_EQ(iconId, 0u);
    EXPECT_EQ(noteClass, VNOTE_CLASS_ICON);
    ASSERT_EQ(VSFItemSetText(note, "$TITLE", "Library", 0xFFFF), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, VNOTE_UPDATE_FORCE), VNOERROR);
    // Saving has given the note its id, so it is read again; the lookup table and the replacement
    // check below both depend on it.
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &iconId);
    VSFNoteClose(note);

    NOTEID collection = test::saveSubject(db, "design", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_DESIGN);
    // Saved before the default form, so a lookup that ignored the default bit and took the first
    // form would return the wrong id.
    NOTEID plainForm = test::saveSubject(db, "a form", VNOTE_CLASS_FORM);
    NOTEID defaultForm =
        test::saveSubject(db, "the default form", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_FORM);
    NOTEID defaultView =
        test::saveSubject(db, "the default view", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW);
    EXPECT_NE(plainForm, defaultForm);

    struct Case {
        uint16_t classIndex;
        VSTATUS status;
        NOTEID id;
    };
    // A valid index is 0x8000 plus one class bit. 0x8002 is well formed but has no note here,
    // 0x0004 lacks the high bit, and 0x800C combines 0x8004 and 0x8008, naming two classes.
    const Case cases[] = {{0x8010, VNOERROR, iconId},       {0x8020, VNOERROR, collection},
                          {0x8004, VNOERROR, defaultForm},  {0x8008, VNOERROR, defaultView},
                          {0x8002, VERR_NOTE_NOT_FOUND, 0}, {0x0004, VERR_BAD_PARAM, 0},
                          {0x800C, VERR_BAD_PARAM, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.classIndex);
        // Starts at 99 to show that failing lookups set the id to 0 instead of leaving it alone.
        NOTEID found = 99;
        EXPECT_EQ(VERR(VSFDbGetSpecialNoteID(db, c.classIndex, &found)), c.status);
        EXPECT_EQ(found, c.id);
    }
    // Special ids open those notes; a second icon note replaces the first.
    ASSERT_EQ(VSFNoteOpen(db, VNOTEID_ICON, 0, &note), VNOERROR);
    EXPECT_EQ(test::textOf(note, "$TITLE"), "Library");
    VSFNoteClose(note);
    ASSERT_EQ(VSFNoteOpen(db, VNOTEID_DESIGN, 0, &note), VNOERROR);
    EXPECT_EQ(test::textOf(note, "Subject"), "design");
    VSFNoteClose(note);
    test::saveSubject(db, "second icon", VNOTE_CLASS_ICON);
    ASSERT_EQ(VSFNoteOpen(db, VNOTEID_ICON, 0, &note), VNOERROR);
    NOTEID secondIcon = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &secondIcon);
    // The replacement keeps the first icon's note id while its content is the new one, so ids held
    // by callers stay usable.
    EXPECT_EQ(secondIcon, iconId);
    EXPECT_EQ(test::textOf(note, "Subject"), "second icon");
    VSFNoteClose(note);
    VSFDbClose(db);
}

TEST_F(DatabaseTest, DeletionLeavesAStubThatTablesReportUnlessAskedNotTo) {
    VHANDLE db = createOpen("deletions.vsf");
    TIMEDATE all{}, until{};
    // The wildcard time asks for everything since the beginning.
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    VHANDLE table = VNULLHANDLE;
    // With nothing to report the status is VERR_NO_MODIFIED, not success with an empty table, and
    // the handle stays null.
    EXPECT_EQ(VERR(VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_ALL, all, &table, &until)),
              VERR_NO_MODIFIED);
    EXPECT_EQ(table, VNULLHANDLE);

    NOTEID keep = test::saveSubject(db, "keep");
    NOTEID stub = test::saveSubject(db, "stub");
    NOTEID gone = test::saveSubject(db, "gone");
    NOTEID form = test::saveSubject(db, "form", VNOTE_CLASS_FORM);
    OID stubOid{};
    // Read while the note is live, because its information can no longer be fetched once it is
    // deleted.
    ASSERT_EQ(VSFDbGetNoteInfo(db, stub, &stubOid, nullptr, nullptr), VNOERROR);
    // The document mask leaves the form out, so three of the four notes are expected, in id order.
    ASSERT_EQ(VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until), VNOERROR);
    EXPECT_EQ(tableIds(table), (std::vector<NOTEID>{keep, stub, gone}));
    IDDestroyTable(table);
    // The returned time becomes the next starting point. The comparison is strictly later, so the
    // four saves are not reported again.
    TIMEDATE since = until;

    ASSERT_EQ(VSFNoteDelete(db, stub, 0), VNOERROR);
    ASSERT_EQ(VSFNoteDelete(db, gone, VNOTE_DELETE_NOSTUB), VNOERROR);
    // The stub still has a row, yet open, information and delete must all treat it like the note
    // removed without one and like an id that names no note.
    for (NOTEID id : {stub, gone, NOTEID{0}}) {
        SCOPED_TRACE(id);
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VERR(VSFNoteOpen(db, id, 0, &note)), VERR_NOTE_NOT_FOUND);
        EXPECT_EQ(VERR(VSFDbGetNoteInfo(db, id, nullptr, nullptr, nullptr)), VERR_NOTE_NOT_FOUND);
        EXPECT_EQ(VERR(VSFNoteDelete(db, id, 0)), VERR_NOTE_NOT_FOUND);
    }
    NOTEID byUnid = 0;
    // Looking the stub up by its universal id must not get round the deletion either.
    EXPECT_EQ(VERR(VSFDbGetNoteInfoByUNID(db, &stubOid.unid, &byUnid, nullptr, nullptr, nullptr)),
              VERR_NOTE_NOT_FOUND);

    // Since the last table: only the stub, marked as deleted; the note without stub is gone.
    ASSERT_EQ(VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_ALL, since, &table, &until), VNOERROR);
    EXPECT_EQ(tableIds(table), (std::vector<NOTEID>{stub | VNOTEID_DELETED}));
    IDDestroyTable(table);
    // since is passed by value, so the same variable can serve as input and output in one call.
    EXPECT_EQ(VERR(VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_ALL, until, &table, &until)),
              VERR_NO_MODIFIED);

    // Several at once in one transaction; unknown ids are passed over.
    ASSERT_EQ(IDCreateTable(4, &table), VNOERROR);
    // 999 was never saved; the call must still succeed and delete the other two.
    for (NOTEID id : {keep, form, NOTEID{999}}) IDInsert(table, id, nullptr);
    ASSERT_EQ(VSFDbDeleteDadid(db, table, 0), VNOERROR);
    IDDestroyTable(table);
    EXPECT_EQ(VERR(VSFDbGetNoteInfo(db, keep, nullptr, nullptr, nullptr)), VERR_NOTE_NOT_FOUND);
    EXPECT_EQ(VERR(VSFDbGetNoteInfo(db, form, nullptr, nullptr, nullptr)), VERR_NOTE_NOT_FOUND);
    VSFDbClose(db);
}

TEST_F(DatabaseTest, CopyCarriesNotesWithTheirIdentityByClassAndTime) {
    VHANDLE source = createOpen("source.vsf");
    VHANDLE target = createOpen("target.vsf");
    NOTEID doc = test::saveSubject(source, "document");
    // Present only to show that the class mask holds it back in the first copy.
    test::saveSubject(source, "a view", VNOTE_CLASS_VIEW);
    TIMEDATE all{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    ASSERT_EQ(VSFDbCopy(source, target, all, VNOTE_CLASS_DOCUMENT), VNOERROR);

    OID original{}, copied{};
    ASSERT_EQ(VSFDbGetNoteInfo(source, doc, &original, nullptr, nullptr), VNOERROR);
    // The copy is looked up by universal id, since its note id in the target need not match the
    // one in the source.
    NOTEID copyId = 0;
    ASSERT_EQ(VSFDbGetNoteInfoByUNID(target, &original.unid, &copyId, &copied, nullptr, nullptr),
              VNOERROR);
    // Equal originator ids mean that sequence and sequence time were carried over too: copying
    // does not count as a new revision.
    EXPECT_EQ(std::memcmp(&original, &copied, sizeof original), 0);
    VHANDLE table = VNULLHANDLE;
    TIMEDATE until{};
    ASSERT_EQ(VSFDbGetModifiedNoteTable(target, VNOTE_CLASS_ALL, all, &table, &until), VNOERROR);
    EXPECT_EQ(tableIds(table), (std::vector<NOTEID>{copyId}));  // the view stayed behind
    IDDestroyTable(table);

    // Copying again replaces the copy instead of adding a second one.
    ASSERT_EQ(VSFDbCopy(source, target, all, VNOTE_CLASS_ALL), VNOERROR);
    ASSERT_EQ(VSFDbGetModifiedNoteTable(target, VNOTE_CLASS_ALL, all, &table, &until), VNOERROR);
    // Two entries are the replaced document and the view, which the wider mask now lets through. A
    // duplicated document would make three.
    EXPECT_EQ(IDEntries(table), 2u);
    IDDestroyTable(table);
    VHANDLE note = VNULLHANDLE;
    // The id from the first copy still opens the document, so it was replaced in place.
    ASSERT_EQ(VSFNoteOpen(target, copyId, 0, &note), VNOERROR);
    EXPECT_EQ(test::textOf(note, "Subject"), "document");
    VSFNoteClose(note);
    VSFDbClose(source);
    VSFDbClose(target);
}

}  // namespace
}  // namespace vantra
