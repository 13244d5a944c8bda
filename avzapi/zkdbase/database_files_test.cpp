// Creating, copying, deleting and compacting databases by path, and full-text indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vantra/vacl.h"
#include "vantra/vfulltext.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vtime.h"
#include "zkdbase/database_fixture.h"

namespace zkapi_test {
namespace {

// Each test starts with an empty a.vsf made by the base fixture, and the helpers look at results
// through the platform instead of the functions under test. The helpers that take a path open the
// database and close it again, so they leave no handle behind that would block a later delete.
// storeNote instead writes through a handle that the caller keeps and closes.
class ZKDatabaseFilesTest : public ZKDatabaseTest {
  protected:
    // Both buffers start zeroed, so a part that yields nothing reads as an empty string, which the
    // tests can compare with "".
    std::string info(const char *path, uint16_t part) {
        VHANDLE db = 0;
        EXPECT_EQ(VSFDbOpen(path, &db), VNOERROR) << path;
        char text[VDB_INFO_SIZE] = {}, value[VDB_INFO_SIZE] = {};
        VSFDbInfoGet(db, text);
        VSFDbInfoParse(text, part, value, sizeof value);
        VSFDbClose(db);
        return value;
    }
    // The ID is read after the update and before the close, since the note handle cannot be used
    // afterwards. EXPECT is used because ASSERT cannot leave a function that returns a value.
    static NOTEID storeNote(VHANDLE db, uint16_t noteClass, const std::string &body) {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass);
        VSFItemSetText(note, "$TITLE", "Memo", 65535);
        VSFItemSetText(note, "Body", body.c_str(), 65535);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }
    // The live notes of those classes.
    static uint32_t count(const char *path, uint16_t noteClass) {
        VHANDLE db = 0, table = 0;
        EXPECT_EQ(VSFDbOpen(path, &db), VNOERROR) << path;
        TIMEDATE since{};
        // The wildcard time sets no lower limit on the modification time, so notes of any age are
        // counted.
        TimeConstant(VTIME_CONST_WILDCARD, &since);
        uint32_t n = 0;
        // If no table comes back, the count stays 0 and there is nothing to destroy.
        if (VSFDbGetModifiedNoteTable(db, noteClass, since, &table, nullptr) == VNOERROR) {
            NOTEID id = 0;
            // The first call starts the scan and the later ones continue from the last ID. IDs
            // with the deleted bit set stand for deleted notes and are not counted.
            for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE)
                if ((id & VNOTEID_DELETED) == 0) ++n;
            IDDestroyTable(table);
        }
        VSFDbClose(db);
        return n;
    }
    static bool hasSpecial(const char *path, uint16_t classIndex) {
        VHANDLE db = 0;
        EXPECT_EQ(VSFDbOpen(path, &db), VNOERROR) << path;
        NOTEID id = 0;
        // The lookup must succeed and also give a nonzero ID; either one alone does not count as
        // found.
        const bool found = VSFDbGetSpecialNoteID(db, classIndex, &id) == VNOERROR && id != 0;
        VSFDbClose(db);
        return found;
    }
};

// The parts of the information text share one limit of 127 characters. Each limit is tried from
// both sides: the longest text that fits, then one character more, which must fail and leave no
// file.
TEST_F(ZKDatabaseFilesTest, CreateKeepsTheInformationTextWithinItsLimits) {
    const std::string title127(127, 't');
    EXPECT_EQ(
        ZKDatabaseCreate(nullptr, "full.vsf", title127.c_str(), nullptr, nullptr, nullptr, 0, 0),
        ZKSUCCESS);
    EXPECT_EQ(info("full.vsf", VDB_INFO_TITLE), title127);
    // 127 + 1 = 128 characters, one too many.
    EXPECT_EQ(ZKDatabaseCreate(nullptr, "over.vsf", (title127 + "t").c_str(), nullptr, nullptr,
                               nullptr, 0, 0),
              ZKFAIL_OVERFLOW);
    EXPECT_FALSE(std::filesystem::exists(settings_.path() + "/over.vsf"));

    // Title 60, categories 40 and the template's template name 27: 127 together.
    ASSERT_EQ(ZKDatabaseCreate(nullptr, "tmpl.vtf", "Template", nullptr, nullptr, nullptr, 0, 0),
              ZKSUCCESS);
    VHANDLE templ = 0;
    ASSERT_EQ(VSFDbOpen("tmpl.vtf", &templ), VNOERROR);
    char text[VDB_INFO_SIZE] = {};
    VSFDbInfoGet(templ, text);
    // The template's own name takes part in the sum because a database created with the inherit
    // flag stores it as the name it inherits from.
    VSFDbInfoModify(text, VDB_INFO_TEMPLATE, std::string(27, 'n').c_str());
    ASSERT_EQ(VSFDbInfoSet(templ, text), VNOERROR);
    // A form in the template lets the count below show that the template's design was copied.
    storeNote(templ, VNOTE_CLASS_FORM, "form");
    VSFDbClose(templ);
    const std::string title60(60, 'a'), categories40(40, 'c');
    EXPECT_EQ(ZKDatabaseCreate(nullptr, "inherits.vsf", title60.c_str(), categories40.c_str(),
                               nullptr, "tmpl.vtf", 0, ZKDBCREATEF_INHERIT),
              ZKSUCCESS);
    EXPECT_EQ(info("inherits.vsf", VDB_INFO_INHERITED_TEMPLATE), std::string(27, 'n'));
    // The name moves to the inherited part only; the new database does not become a template
    // itself.
    EXPECT_EQ(info("inherits.vsf", VDB_INFO_TEMPLATE), "");
    EXPECT_EQ(info("inherits.vsf", VDB_INFO_TITLE), title60);
    EXPECT_EQ(count("inherits.vsf", VNOTE_CLASS_FORM), 1u);
    EXPECT_TRUE(hasSpecial("inherits.vsf", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_DESIGN));
    // 61 + 40 + 27 = 128, so the same call with one more title character overflows.
    EXPECT_EQ(ZKDatabaseCreate(nullptr, "long.vsf", (title60 + "a").c_str(), categories40.c_str(),
                               nullptr, "tmpl.vtf", 0, ZKDBCREATEF_INHERIT),
              ZKFAIL_OVERFLOW);
    EXPECT_FALSE(std::filesystem::exists(settings_.path() + "/long.vsf"));
    // The remaining calls each have one bad argument: a template that does not exist, a class
    // number outside the accepted ones, and a null path.
    EXPECT_EQ(ZKDatabaseCreate(nullptr, "x.vsf", nullptr, nullptr, nullptr, "none.vtf", 0, 0),
              ZKFAIL_NOT_FOUND);
    EXPECT_EQ(ZKDatabaseCreate(nullptr, "x.vsf", nullptr, nullptr, nullptr, nullptr, 14, 0),
              ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(ZKDatabaseCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
              ZKFAIL_NULL_PARAMETER);
}

TEST_F(ZKDatabaseFilesTest, ANewDatabaseHasAnAclADefaultViewAndItsDesignCollection) {
    ASSERT_EQ(ZKDatabaseCreate(nullptr, "new.vsf", "New", "Sales", nullptr, nullptr, 5, 0),
              ZKSUCCESS);
    EXPECT_TRUE(hasSpecial("new.vsf", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW));
    EXPECT_TRUE(hasSpecial("new.vsf", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_DESIGN));
    EXPECT_EQ(info("new.vsf", VDB_INFO_CATEGORIES), "Sales");
    VHANDLE db = 0, acl = 0;
    ASSERT_EQ(VSFDbOpen("new.vsf", &db), VNOERROR);
    uint16_t dbClass = 0;
    VSFDbClassGet(db, &dbClass);
    // The class number 5 passed to the create call is translated to this platform class.
    EXPECT_EQ(dbClass, 0xFF04);
    EXPECT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
    // The ACL comes back as a memory handle that the caller has to free.
    OSMemFree(acl);
    // The design collection sorts by "$TITLE", ascending: the collation head, one key, the name.
    NOTEID design = 0;
    ASSERT_EQ(VSFDbGetSpecialNoteID(db, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_DESIGN, &design),
              VNOERROR);
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db, design, 0, &note), VNOERROR);
    VBLOCKID value{};
    uint32_t length = 0;
    ASSERT_EQ(VSFItemInfo(note, "$Collation", 10, nullptr, nullptr, &value, &length), VNOERROR);
    // The item value is a pool and an offset into it. The pointer holds only while the pool is
    // locked, so the bytes are copied into a vector before the unlock.
    const auto *bytes = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
    // The first two bytes of the item value are left out; the length reported by the platform
    // includes them.
    const std::vector<unsigned char> collation(bytes + 2, bytes + length);
    OSUnlockObject(value.pool);
    VSFNoteClose(note);
    // Comparing whole vectors checks the length as well as every byte.
    EXPECT_EQ(collation, (std::vector<unsigned char>{20, 0, 1, 0, 0,   'D', 0,   'f', 0,   0,
                                                     0,  0, 6, 0, '$', 'T', 'I', 'T', 'L', 'E'}));
    // A second pass over the design collection finds it there and adds nothing.
    const uint32_t before = count("new.vsf", VNOTE_CLASS_DESIGN);
    VSFDbClose(db);
    EXPECT_EQ(before, 1u);
}

// The handle stays open during both create calls, which is what makes the overwrite fail. The
// stored note then proves that neither call replaced the file.
TEST_F(ZKDatabaseFilesTest, CreateNeverDeletesAFileThatWasThere) {
    VHANDLE db = 0;
    ASSERT_EQ(VSFDbOpen("a.vsf", &db), VNOERROR);
    storeNote(db, VNOTE_CLASS_DOCUMENT, "kept");
    // Without the overwrite flag an existing file is reported as a duplicate.
    EXPECT_EQ(ZKDatabaseCreate(nullptr, "a.vsf", nullptr, nullptr, nullptr, nullptr, 0, 0),
              ZKFAIL_DUPLICATE);
    // Overwriting a database in use fails in the platform; the file stays as it was.
    EXPECT_NE(ZKDatabaseCreate(nullptr, "a.vsf", nullptr, nullptr, nullptr, nullptr, 0,
                               ZKDBCREATEF_OVERWRITE),
              ZKSUCCESS);
    VSFDbClose(db);
    EXPECT_EQ(count("a.vsf", VNOTE_CLASS_DOCUMENT), 1u);
}

TEST_F(ZKDatabaseFilesTest, CopyMakesReplicaStubsAndFillsExistingDatabases) {
    VHANDLE db = 0;
    ASSERT_EQ(VSFDbOpen("a.vsf", &db), VNOERROR);
    storeNote(db, VNOTE_CLASS_DOCUMENT, "one");
    storeNote(db, VNOTE_CLASS_DOCUMENT, "two");
    // The source's replica ID is kept here to compare with the stub's after the copy.
    DBREPLICAINFO source{};
    VSFDbReplicaInfoGet(db, &source);
    VSFDbClose(db);

    // The class mask 0 selects no notes, so the new replica holds no documents but still gets its
    // view and ACL.
    ASSERT_EQ(ZKDatabaseCopy(nullptr, "a.vsf", nullptr, "stub.vsf", nullptr,
                             ZKDBCOPYF_REPLICA | ZKDBCOPYF_CREATE, 0, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(count("stub.vsf", VNOTE_CLASS_DOCUMENT), 0u);
    EXPECT_TRUE(hasSpecial("stub.vsf", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW));
    ASSERT_EQ(VSFDbOpen("stub.vsf", &db), VNOERROR);
    DBREPLICAINFO stub{};
    VSFDbReplicaInfoGet(db, &stub);
    VHANDLE acl = 0;
    EXPECT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
    OSMemFree(acl);
    VSFDbClose(db);
    // Only the ID is compared, because the other fields of the replica information may differ
    // between replicas.
    EXPECT_EQ(std::memcmp(&stub.id, &source.id, sizeof stub.id), 0);

    // Into an existing database: the documents, no new view or ACL.
    ASSERT_EQ(VSFDbCreate("plain.vsf", 0, VFALSE), VNOERROR);
    ASSERT_EQ(ZKDatabaseCopy(nullptr, "a.vsf", nullptr, "plain.vsf", "Copied", 0,
                             VNOTE_CLASS_DOCUMENT, nullptr),
              ZKSUCCESS);
    EXPECT_EQ(count("plain.vsf", VNOTE_CLASS_DOCUMENT), 2u);
    EXPECT_FALSE(hasSpecial("plain.vsf", VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW));
    EXPECT_EQ(info("plain.vsf", VDB_INFO_TITLE), "Copied");

    // Without the create flag a missing destination is an error, with the same code as a missing
    // source. An empty source path is treated like a null one.
    EXPECT_EQ(ZKDatabaseCopy(nullptr, "a.vsf", nullptr, "absent.vsf", nullptr, 0, 1, nullptr),
              ZKFAIL_INVALID_DATABASE);
    EXPECT_EQ(ZKDatabaseCopy(nullptr, "none.vsf", nullptr, "plain.vsf", nullptr, 0, 1, nullptr),
              ZKFAIL_INVALID_DATABASE);
    EXPECT_EQ(ZKDatabaseCopy(nullptr, "", nullptr, "plain.vsf", nullptr, 0, 1, nullptr),
              ZKFAIL_NULL_PARAMETER);
}

TEST_F(ZKDatabaseFilesTest, CompactShrinksTheFileAndKeepsEveryNote) {
    VHANDLE db = 0;
    ASSERT_EQ(VSFDbOpen("a.vsf", &db), VNOERROR);
    std::vector<NOTEID> ids;
    // 40 bodies of 4000 characters make 160,000 characters; deleting all but the first two notes
    // leaves 8,000, so there is plenty of space to win back.
    for (int i = 0; i < 40; ++i)
        ids.push_back(storeNote(db, VNOTE_CLASS_DOCUMENT, std::string(4000, 'x')));
    for (std::size_t i = 2; i < ids.size(); ++i) ASSERT_EQ(VSFNoteDelete(db, ids[i], 0), VNOERROR);
    VSFDbClose(db);
    // Deleted notes are not in this count, so the comparison after the compaction covers live
    // notes only.
    const uint32_t notesBefore = count("a.vsf", VNOTE_CLASS_ALL);
    uint32_t sizes[2] = {};
    ASSERT_EQ(ZKDatabaseCompact(nullptr, "a.vsf", sizes), ZKSUCCESS);
    // The first element is the size before the compaction, the second the size after it.
    EXPECT_LT(sizes[1], sizes[0]);
    EXPECT_EQ(count("a.vsf", VNOTE_CLASS_ALL), notesBefore);
    ASSERT_EQ(VSFDbOpen("a.vsf", &db), VNOERROR);
    VHANDLE note = 0;
    // The second note must still be found under its old ID, so compacting may not renumber notes.
    ASSERT_EQ(VSFNoteOpen(db, ids[1], 0, &note), VNOERROR);
    char body[8] = {};
    VSFItemGetText(note, "Body", body, sizeof body);
    // The buffer of 8 takes seven characters and the terminator, so the long body is cut to
    // "xxxxxxx".
    EXPECT_STREQ(body, "xxxxxxx");
    VSFNoteClose(note);
    VSFDbClose(db);

    // A database on another server is refused. The first size was above zero after the successful
    // run, so the 0 shows that a failing call clears the sizes.
    EXPECT_EQ(ZKDatabaseCompact("Server Two/Org", "a.vsf", sizes), ZKFAIL_REMOTE_SERVER);
    EXPECT_EQ(sizes[0], 0u);
    EXPECT_EQ(ZKDatabaseCompact(nullptr, "none.vsf", nullptr), ZKFAIL_INVALID_DATABASE);
    EXPECT_EQ(ZKDatabaseDelete(nullptr, "none.vsf"), ZKFAIL_INVALID_DATABASE);
    // Deleting works only once no platform handle is open, and by now each one has been closed.
    EXPECT_EQ(ZKDatabaseDelete(nullptr, "a.vsf"), ZKSUCCESS);
    EXPECT_FALSE(std::filesystem::exists(settings_.path() + "/a.vsf"));
    EXPECT_EQ(ZKDatabaseDelete(nullptr, ""), ZKFAIL_NULL_PARAMETER);
}

TEST_F(ZKDatabaseFilesTest, FullTextIndexBuiltAndDeleted) {
    const ZKHANDLE handle = open("a.vsf");
    // The note is written through the platform handle behind the library's handle, so the index is
    // built over exactly this one document.
    storeNote(record(handle)->vantraHandle, VNOTE_CLASS_DOCUMENT, "alpha beta");
    // The nonzero start values make sure that the 1 checked below was written by the call.
    uint32_t stats[4] = {9, 9, 9, 9};
    ASSERT_EQ(ZKDatabaseCreateFTIndex(handle, ZKFTINDEXF_STEM_WORDS, nullptr, stats), ZKSUCCESS);
    EXPECT_EQ(stats[0], 1u);
    TIMEDATE last{};
    // Asking for the last index time serves as the test for an index: it succeeds while one exists
    // and fails after the deletion.
    EXPECT_EQ(FTGetLastIndexTime(record(handle)->vantraHandle, &last), VNOERROR);
    ASSERT_EQ(ZKDatabaseDeleteFTIndex(handle), ZKSUCCESS);
    EXPECT_NE(FTGetLastIndexTime(record(handle)->vantraHandle, &last), VNOERROR);
    ZKDatabaseClose(handle, 0);
    // After the close the handle names no database any more, so using it again is an error.
    EXPECT_EQ(ZKDatabaseDeleteFTIndex(handle), ZKFAIL_INVALID_DATABASE);
}

}  // namespace
}  // namespace zkapi_test
