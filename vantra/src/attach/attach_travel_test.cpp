// Attachments travelling with their notes: item copies, note copies, moves and database copies.
#include <gtest/gtest.h>

#include <string>

#include "attach/attach_test_support.h"

namespace vantra {
namespace {

using test::appendRaw;
using test::fileItem;
using test::fileRecord;
using test::fileValue;
using test::readFile;

class AttachTravel : public test::AttachTest {
  protected:
    void SetUp() override {
        AttachTest::SetUp();
        first = createOpen("first.vsf");
        second = createOpen("second.vsf");
    }
    void TearDown() override {
        for (VHANDLE note : open) VSFNoteClose(note);
        VSFDbClose(first);
        VSFDbClose(second);
        AttachTest::TearDown();
    }
    VHANDLE newNote(VHANDLE db) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        open.push_back(note);
        return note;
    }
    VHANDLE openNote(VHANDLE db, NOTEID id) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        open.push_back(note);
        return note;
    }
    // A stored document of `db` with one attachment holding `bytes`; gives its note id.
    NOTEID documentWith(VHANDLE db, const std::string &bytes, uint16_t encoding) {
        VHANDLE note = newNote(db);
        std::string path = source("doc.bin", bytes);
        EXPECT_EQ(VSFNoteAttachFile(note, "$FILE", 5, path.c_str(), "doc.bin", encoding), 0);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        return idOf(note);
    }
    static NOTEID idOf(VHANDLE note) {
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        return id;
    }
    std::string extracted(VHANDLE note, int n = 0) {
        std::string out = dir.file("out.bin");
        std::remove(out.c_str());
        VSTATUS st = VSFNoteExtractFile(note, fileItem(note, n), out.c_str(), nullptr);
        return st == VNOERROR ? readFile(out) : "<status " + std::to_string(st) + ">";
    }

    VHANDLE first = VNULLHANDLE;
    VHANDLE second = VNULLHANDLE;
    std::vector<VHANDLE> open;
    const std::string bytes = std::string(100000, 'a') + "tail";
};

TEST_F(AttachTravel, ItemCopiesTakeTheirOwnDataIntoAnyDatabase) {
    VHANDLE source = openNote(first, documentWith(first, bytes, VFILE_HOST_LOCAL | 1));
    // An attachment not stored yet travels too.
    std::string fresh = this->source("fresh.txt", "not stored yet");
    ASSERT_EQ(VSFNoteAttachFile(source, "$FILE", 5, fresh.c_str(), nullptr, VFILE_HOST_LOCAL), 0);

    for (VHANDLE db : {second, first}) {
        SCOPED_TRACE(db == second ? "other database" : "same database");
        VHANDLE target = newNote(db);
        ASSERT_EQ(VSFItemCopy(target, fileItem(source, 0)), VNOERROR);
        ASSERT_EQ(VSFItemCopy(target, fileItem(source, 1)), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(target, 0), VNOERROR);
        VHANDLE again = openNote(db, idOf(target));
        EXPECT_EQ(extracted(again, 0), bytes);
        EXPECT_EQ(extracted(again, 1), "not stored yet");
        // The copy's data is its own: removing it leaves the source's.
        ASSERT_EQ(VSFNoteDetachFile(again, fileItem(again, 0)), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(again, 0), VNOERROR);
    }
    EXPECT_EQ(extracted(source, 0), bytes);
    EXPECT_EQ(extracted(source, 1), "not stored yet");
}

TEST_F(AttachTravel, NoteCopiesSavedAsNewNotesOrMovedKeepTheirAttachments) {
    NOTEID original = documentWith(first, bytes, VFILE_HOST_LOCAL | 1);
    VHANDLE note = openNote(first, original);

    // A copy with a new identity saved beside the original.
    VHANDLE twin = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCopy(note, &twin), VNOERROR);
    open.push_back(twin);
    OID oid{};
    ASSERT_EQ(VSFDbGenerateOID(first, &oid), VNOERROR);
    NOTEID none = 0;
    ASSERT_EQ(VSFNoteSetInfo(twin, VNOTE_INFO_OID, &oid), VNOERROR);
    ASSERT_EQ(VSFNoteSetInfo(twin, VNOTE_INFO_ID, &none), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(twin, 0), VNOERROR);
    EXPECT_NE(fileRecord(twin, fileItem(twin)).header.objectId,
              fileRecord(note, fileItem(note)).header.objectId)
        << "the twin's item names its own copy";

    // A copy moved into another database.
    VHANDLE moved = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCopy(note, &moved), VNOERROR);
    open.push_back(moved);
    ASSERT_EQ(VSFNoteSetInfo(moved, VNOTE_INFO_DB, &second), VNOERROR);
    EXPECT_EQ(extracted(moved), bytes) << "readable while on its way";
    ASSERT_EQ(VSFNoteUpdate(moved, 0), VNOERROR);

    // The original goes; both copies keep their data.
    ASSERT_EQ(VSFNoteDelete(first, original, VNOTE_DELETE_NOSTUB), VNOERROR);
    EXPECT_EQ(extracted(openNote(first, idOf(twin))), bytes);
    EXPECT_EQ(extracted(openNote(second, idOf(moved))), bytes);
}

TEST_F(AttachTravel, DatabaseCopiesKeepObjectIdsAndData) {
    NOTEID id = documentWith(first, bytes, VFILE_HOST_LOCAL);
    VHANDLE note = openNote(first, id);
    OID oid{};
    ASSERT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid), VNOERROR);
    TIMEDATE all{};
    TimeConstant(2, &all);
    ASSERT_EQ(VSFDbCopy(first, second, all, VNOTE_CLASS_ALL), VNOERROR);
    // Copying again replaces the note and leaves one object, not two.
    ASSERT_EQ(VSFDbCopy(first, second, all, VNOTE_CLASS_ALL), VNOERROR);
    NOTEID copied = 0;
    ASSERT_EQ(VSFDbGetNoteInfoByUNID(second, &oid.unid, &copied, nullptr, nullptr, nullptr), 0);
    VHANDLE copy = openNote(second, copied);
    EXPECT_EQ(extracted(copy), bytes);
    uint32_t objectId = fileRecord(copy, fileItem(copy)).header.objectId;
    EXPECT_EQ(objectId, fileRecord(note, fileItem(note)).header.objectId) << "copied unchanged";
    ASSERT_EQ(VSFNoteDelete(second, copied, 0), VNOERROR);
    VHANDLE block = VNULLHANDLE;
    EXPECT_EQ(VSFDbReadObject(second, objectId, 0, VOBJECT_READ_ALL, &block),
              VERR_OBJECT_NOT_FOUND);
    EXPECT_EQ(extracted(note), bytes);
}

// Object ids are chosen at random, so two databases rarely share one; when a note arrives whose
// item names an id another note already holds, its object is stored under a new id and the item
// follows.
TEST_F(AttachTravel, AnIdHeldByAnotherNoteIsRenumbered) {
    NOTEID id = documentWith(first, "first data", VFILE_HOST_LOCAL);
    TIMEDATE all{};
    TimeConstant(2, &all);
    ASSERT_EQ(VSFDbCopy(first, second, all, VNOTE_CLASS_ALL), VNOERROR);
    VHANDLE note = openNote(first, id);
    VFILEOBJECT record = fileRecord(note, fileItem(note));

    // A copy with a new identity moved into the database that holds the id already.
    VHANDLE stranger = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCopy(note, &stranger), VNOERROR);
    open.push_back(stranger);
    OID oid{};
    ASSERT_EQ(VSFDbGenerateOID(first, &oid), VNOERROR);
    ASSERT_EQ(VSFNoteSetInfo(stranger, VNOTE_INFO_OID, &oid), VNOERROR);
    ASSERT_EQ(VSFNoteSetInfo(stranger, VNOTE_INFO_DB, &second), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(stranger, 0), VNOERROR);
    uint32_t renumbered = fileRecord(stranger, fileItem(stranger)).header.objectId;
    EXPECT_NE(renumbered, record.header.objectId) << "the open note follows its new id";

    // A note of that database naming the id with an item of its own gets a copy.
    VHANDLE borrower = newNote(second);
    ASSERT_EQ(appendRaw(borrower, "$FILE", fileValue(record, "borrowed.txt")), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(borrower, 0), VNOERROR);
    EXPECT_NE(fileRecord(borrower, fileItem(borrower)).header.objectId, record.header.objectId);

    ASSERT_EQ(VSFNoteDelete(second, idOf(stranger), 0), VNOERROR);
    EXPECT_EQ(extracted(openNote(second, idOf(borrower))), "first data");
    NOTEID copied = 0;
    OID originalOid{};
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &originalOid);
    ASSERT_EQ(VSFDbGetNoteInfoByUNID(second, &originalOid.unid, &copied, nullptr, nullptr, nullptr),
              0);
    VHANDLE copy = openNote(second, copied);
    EXPECT_EQ(fileRecord(copy, fileItem(copy)).header.objectId, record.header.objectId);
    EXPECT_EQ(extracted(copy), "first data");
}

}  // namespace
}  // namespace vantra
