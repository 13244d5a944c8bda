// Database objects: their byte calls, object items, and objects belonging to notes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/store_test_support.h"

namespace vantra {
namespace {

// Gives each test an open database and checks at the end that no memory handle is left over. The
// helpers wrap the block-based object calls, so that tests can compare plain strings.
class ObjectTest : public test::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("objects.vsf");
        // Counted with the database already open but compared after it is closed, so the check
        // relies on an open database adding nothing to this count.
        handlesBefore = OSMemLiveHandles();
    }
    void TearDown() override {
        VSFDbClose(db);
        EXPECT_EQ(OSMemLiveHandles(), handlesBefore) << "a memory handle was not freed";
        DatabaseTest::TearDown();
    }
    // A memory block holding `bytes`.
    static VHANDLE blockOf(const std::string &bytes) {
        VHANDLE block = VNULLHANDLE;
        EXPECT_EQ(OSMemAlloc(0, static_cast<uint32_t>(bytes.size()), &block), VNOERROR);
        std::memcpy(OSLockObject(block), bytes.data(), bytes.size());
        OSUnlockObject(block);
        return block;
    }
    VSTATUS write(uint32_t id, const std::string &bytes, uint32_t offset) {
        VHANDLE block = blockOf(bytes);
        VSTATUS st = VSFDbWriteObject(db, id, block, offset, static_cast<uint32_t>(bytes.size()));
        // The write call doesn't take the block over, so it is freed whether or not the write
        // succeeded.
        OSMemFree(block);
        return st;
    }
    // The bytes read, or "<status>" on failure.
    std::string read(uint32_t id, uint32_t offset, uint32_t length) {
        VHANDLE block = VNULLHANDLE;
        VSTATUS st = VSFDbReadObject(db, id, offset, length, &block);
        if (st != VNOERROR) return "<" + std::to_string(st) + ">";
        // The length comes from the returned block, not from the request, so a read that gives too
        // many or too few bytes fails the comparison.
        std::string bytes(static_cast<const char *>(OSLockObject(block)), OSMemGetSize(block));
        OSUnlockObject(block);
        OSMemFree(block);
        return bytes;
    }
    // The same text read() gives for a failure, so one table can list both bytes and statuses as
    // expected results.
    static std::string failed(VSTATUS st) { return "<" + std::to_string(st) + ">"; }

    VHANDLE db = VNULLHANDLE;
    uint32_t handlesBefore = 0;
};

TEST_F(ObjectTest, BytesAreWrittenReadAndResizedWithinBounds) {
    uint32_t id = 0;
    ASSERT_EQ(VSFDbAllocObject(db, 16, VNOTE_CLASS_FILTER, &id), VNOERROR);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(read(id, 0, VOBJECT_READ_ALL), std::string(16, '\0')) << "new objects are zero";
    ASSERT_EQ(write(id, "abcd", 4), VNOERROR);
    // Ends exactly at the object's size: 14 + 2 = 16. The object now holds four zeros, "abcd", six
    // zeros and "XY".
    ASSERT_EQ(write(id, "XY", 14), VNOERROR);

    const struct {
        uint32_t offset, length;
        std::string expected;
    } reads[] = {
        {0, VOBJECT_READ_ALL, std::string(4, '\0') + "abcd" + std::string(6, '\0') + "XY"},
        {4, 4, "abcd"},
        {14, VOBJECT_READ_ALL, "XY"},
        {16, VOBJECT_READ_ALL, ""},
        {16, 0, ""},
        {15, 2, failed(VERR_OBJECT_RANGE)},
        {17, VOBJECT_READ_ALL, failed(VERR_OBJECT_RANGE)},
        {0xFFFFFFF0u, 0x20, failed(VERR_OBJECT_RANGE)},
    };
    // Offset 16 is the end and reads as empty, while 17 lies past it. 15 + 2 = 17 is one byte too
    // many. 0xFFFFFFF0 + 0x20 wraps to 16 in 32 bits, so a bounds check on the plain sum would let
    // it through.
    for (const auto &r : reads) {
        SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.length));
        EXPECT_EQ(read(id, r.offset, r.length), r.expected);
    }
    // Seven bytes at 10 would end at 17, one past the end.
    EXPECT_EQ(write(id, "toolong", 10), VERR_OBJECT_RANGE);
    // Here the 32-bit sum wraps to 0.
    EXPECT_EQ(write(id, "x", 0xFFFFFFFFu), VERR_OBJECT_RANGE);
    // The object has room for three bytes, but the block holds two, so the source's bounds are
    // checked as well.
    VHANDLE small = blockOf("ab");
    EXPECT_EQ(VSFDbWriteObject(db, id, small, 0, 3), VERR_OBJECT_RANGE) << "block too short";
    OSMemFree(small);
    EXPECT_EQ(read(id, 4, 4), "abcd") << "refused writes change nothing";

    ASSERT_EQ(VSFDbReallocObject(db, id, 24), VNOERROR);
    // Growing keeps the old 16 bytes and fills 16 to 23 with zeros.
    EXPECT_EQ(read(id, 14, VOBJECT_READ_ALL), "XY" + std::string(8, '\0'));
    ASSERT_EQ(write(id, "end", 21), VNOERROR);
    // Shrinking keeps the first six bytes: the four zeros and "ab" of "abcd".
    ASSERT_EQ(VSFDbReallocObject(db, id, 6), VNOERROR);
    EXPECT_EQ(read(id, 0, VOBJECT_READ_ALL), std::string(4, '\0') + "ab");
    // An object of size 0 still exists: it reads as empty, not as missing, and can be freed below.
    ASSERT_EQ(VSFDbReallocObject(db, id, 0), VNOERROR);
    EXPECT_EQ(read(id, 0, VOBJECT_READ_ALL), "");

    ASSERT_EQ(VSFDbFreeObject(db, id), VNOERROR);
    EXPECT_EQ(VSFDbFreeObject(db, id), VERR_OBJECT_NOT_FOUND);
    EXPECT_EQ(read(id, 0, VOBJECT_READ_ALL), failed(VERR_OBJECT_NOT_FOUND));
    EXPECT_EQ(write(id, "a", 0), VERR_OBJECT_NOT_FOUND);
    EXPECT_EQ(VSFDbReallocObject(db, id, 4), VERR_OBJECT_NOT_FOUND);
    // More than any file can take, since maxObjectBytes is derived from an int and stays below
    // 2^31.
    EXPECT_EQ(VSFDbAllocObject(db, 0xFFFFFFFFu, 1, &id), VERR_OBJECT_TOO_BIG);
    EXPECT_EQ(VSFDbAllocObject(db, 1, 1, nullptr), VERR_BAD_PARAM);
}

// An object item as the agent writer builds it: type word and canonical descriptor in a block.
class ObjectItemTest : public ObjectTest {
  protected:
    // The type word is a parameter so that a test can build a value that is no object item; the
    // default is the one VSFItemAppendObject accepts.
    VHANDLE descriptorBlock(uint16_t objectType, uint32_t objectId, uint16_t typeWord = 3) {
        VOBJECTDESCRIPTOR descriptor{objectType, objectId};
        std::string bytes(2 + ODSLength(ODS_OBJECTDESCRIPTOR), '\0');
        // Low byte first, the order in which objectRefOf reads it.
        bytes[0] = static_cast<char>(typeWord);
        bytes[1] = static_cast<char>(typeWord >> 8);
        // A separate pointer, passed by address, starts the descriptor behind the type word: 2 + 6
        // bytes make the 8 of kRefValueLength.
        void *at = bytes.data() + 2;
        EXPECT_EQ(ODSWriteMemory(&at, ODS_OBJECTDESCRIPTOR, &descriptor, 1), VNOERROR);
        return blockOf(bytes);
    }
    // `length` is given apart from the block, so a test can claim fewer or more bytes than it
    // holds. On success the note takes the block; on failure the caller must free it.
    VSTATUS appendObject(VHANDLE note, VHANDLE block, uint32_t length = 8) {
        return VSFItemAppendObject(note, VITEM_SUMMARY, "$AssistRunInfo", 14, {block, 0}, length,
                                   nullptr);
    }
};

TEST_F(ObjectItemTest, AnObjectItemIsReadBackAndKeepsItsObjectWhileReferenced) {
    uint32_t id = 0;
    ASSERT_EQ(VSFDbAllocObject(db, 8, VNOTE_CLASS_FILTER, &id), VNOERROR);
    ASSERT_EQ(write(id, "run-data", 0), VNOERROR);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    VHANDLE block = descriptorBlock(VOBJECT_RUNINFO, id);
    ASSERT_EQ(appendObject(note, block), VNOERROR);  // the note owns the block now
    // The save is what gives the object to the note: it has no owner yet, so syncNoteObjects
    // claims it under its own id.
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID noteId = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &noteId);
    VSFNoteClose(note);

    // Opened again so that the item comes from the stored table, not from the block appended
    // above.
    ASSERT_EQ(VSFNoteOpen(db, noteId, 0, &note), VNOERROR);
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    ASSERT_EQ(VSFItemInfo(note, "$AssistRunInfo", 14, nullptr, &type, &value, &length), VNOERROR);
    EXPECT_EQ(type, VTYPE_OBJECT);
    ASSERT_EQ(length, 8u);
    const auto *bytes = static_cast<const unsigned char *>(OSLockObject(value.pool));
    // The value starts with its type word; the descriptor follows two bytes in.
    const void *at = bytes + value.offset + 2;
    VOBJECTDESCRIPTOR descriptor{};
    ASSERT_EQ(ODSReadMemory(&at, ODS_OBJECTDESCRIPTOR, &descriptor, 1), VNOERROR);
    OSUnlockObject(value.pool);
    EXPECT_EQ(descriptor.objectType, VOBJECT_RUNINFO);
    EXPECT_EQ(descriptor.objectId, id);
    EXPECT_EQ(read(id, 0, VOBJECT_READ_ALL), "run-data");

    // The object belongs to the note now: it cannot be freed, but it can still be written.
    EXPECT_EQ(VSFDbFreeObject(db, id), VERR_OBJECT_IN_USE);
    ASSERT_EQ(write(id, "RUN", 0), VNOERROR);
    // A save without the item lets it go.
    ASSERT_EQ(VSFItemDelete(note, "$AssistRunInfo", 14), VNOERROR);
    // The note still owns the object but no item names it, so dropUnreferenced deletes it during
    // this save.
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    EXPECT_EQ(read(id, 0, VOBJECT_READ_ALL), failed(VERR_OBJECT_NOT_FOUND));
}

TEST_F(ObjectItemTest, BadObjectItemsAreRefusedAndTheCallerKeepsTheBlock) {
    uint32_t id = 0;
    ASSERT_EQ(VSFDbAllocObject(db, 4, VNOTE_CLASS_FILTER, &id), VNOERROR);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    const struct {
        const char *what;
        uint16_t typeWord;
        uint32_t objectId;
        uint32_t length;
        VSTATUS expected;
    } cases[] = {
        {"not an object", VTYPE_TEXT, id, 8, VERR_ITEM_TYPE},
        {"descriptor cut short", VTYPE_OBJECT, id, 6, VERR_OBJECT_BAD},
        {"object id 0", VTYPE_OBJECT, 0, 8, VERR_OBJECT_BAD},
        {"no such object", VTYPE_OBJECT, id + 1, 8, VERR_OBJECT_NOT_FOUND},
        {"longer than the block", VTYPE_OBJECT, id, 9, VERR_OBJECT_RANGE},
    };
    // The range is checked first, then the type word, the descriptor and the object. So 9 bytes of
    // an 8-byte block fail on range, while 6 bytes pass the type check and then fall short of the
    // 8 that objectRefOf needs.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VHANDLE block = descriptorBlock(VOBJECT_LEFTTODO, c.objectId, c.typeWord);
        EXPECT_EQ(appendObject(note, block, c.length), c.expected);
        // Freeing succeeds only if the refused call left the block alone; a block taken by the
        // note would be freed twice.
        EXPECT_EQ(OSMemFree(block), VNOERROR) << "the block is still the caller's";
    }
    EXPECT_EQ(VERR(VSFItemInfo(note, "$AssistRunInfo", 14, nullptr, nullptr, nullptr, nullptr)),
              VERR_ITEM_NOT_FOUND);
    VSFNoteClose(note);
    // Appending alone doesn't change an object's owner, and this note was closed without a save.
    EXPECT_EQ(VSFDbFreeObject(db, id), VNOERROR) << "never taken by the note";
}

// The left-to-do object is appended as a plain item value; the note takes it at its save, and a
// copy of the database carries it.
TEST_F(ObjectItemTest, ObjectsOfNotesTravelWithDatabaseCopies) {
    uint32_t id = 0;
    ASSERT_EQ(VSFDbAllocObject(db, 5, VNOTE_CLASS_FILTER, &id), VNOERROR);
    ASSERT_EQ(write(id, "table", 0), VNOERROR);
    VHANDLE agent = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &agent), VNOERROR);
    uint16_t agentClass = VNOTE_CLASS_FILTER;
    // The class must be set before the save, because the copy below asks for notes of this class
    // only.
    ASSERT_EQ(VSFNoteSetInfo(agent, VNOTE_INFO_CLASS, &agentClass), VNOERROR);
    unsigned char descriptor[6];
    void *at = descriptor;
    VOBJECTDESCRIPTOR d{VOBJECT_LEFTTODO, id};
    ASSERT_EQ(ODSWriteMemory(&at, ODS_OBJECTDESCRIPTOR, &d, 1), VNOERROR);
    // The type is its own argument here, so the value is the bare six-byte descriptor without a
    // type word.
    ASSERT_EQ(VSFItemAppend(agent, VITEM_SUMMARY, "$LeftToDo", 9, VTYPE_OBJECT, descriptor, 6), 0);
    ASSERT_EQ(VSFNoteUpdate(agent, 0), VNOERROR);
    VSFNoteClose(agent);
    EXPECT_EQ(VSFDbFreeObject(db, id), VERR_OBJECT_IN_USE);

    VHANDLE copy = createOpen("copy.vsf");
    TIMEDATE all{};
    TimeConstant(2, &all);
    ASSERT_EQ(VSFDbCopy(db, copy, all, VNOTE_CLASS_FILTER), VNOERROR);
    VHANDLE block = VNULLHANDLE;
    // Read under the same id: the new database holds no other object with it, so the copy needs no
    // renumbering.
    ASSERT_EQ(VSFDbReadObject(copy, id, 0, VOBJECT_READ_ALL, &block), VNOERROR);
    EXPECT_EQ(std::string(static_cast<const char *>(OSLockObject(block)), 5), "table");
    OSUnlockObject(block);
    OSMemFree(block);
    // The copied object belongs to the copied note, not to the database, so it can't be freed by
    // itself here either.
    EXPECT_EQ(VSFDbFreeObject(copy, id), VERR_OBJECT_IN_USE);
    VSFDbClose(copy);
}

}  // namespace
}  // namespace vantra
