// Database properties: version gates and refusals that change nothing, the record's options, the
// information text and its 127-character limit, the default form and view, the replication
// settings, and the values read from the platform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testsupport/design_notes.h"
#include "vantra/vfulltext.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkdbase/database_fixture.h"

namespace {

using zkapi_test::ZKDatabaseTest;

// Works on one database through two doors: handle_ for the calls under test and vantra_ for the
// platform beneath them. Tests can set something up on one side and check it on the other.
class ZKDatabaseProperty : public ZKDatabaseTest {
  protected:
    void SetUp() override {
        ZKDatabaseTest::SetUp();
        handle_ = open("a.vsf");
        // Borrowed from the record, so it is valid only while handle_ is open and is not closed by
        // the fixture.
        vantra_ = record(handle_)->vantraHandle;
    }
    void TearDown() override {
        // Closed before the base class takes down what the handle depends on.
        ZKDatabaseClose(handle_, 0);
        ZKDatabaseTest::TearDown();
    }

    uint32_t number(uint32_t code) const {
        // Read through an unaligned address: the caller's buffer may lie anywhere.
        unsigned char buffer[8] = {};
        // Offset 1 leaves 7 bytes, enough for the 4-byte number. The call's success is checked
        // here too, so a test that expects a failure must call ZKDatabaseGetProperty itself.
        EXPECT_EQ(ZKDatabaseGetProperty(handle_, code, buffer + 1), ZKSUCCESS) << code;
        uint32_t value = 0;
        std::memcpy(&value, buffer + 1, sizeof value);
        return value;
    }
    // Hands the status back instead of checking it, because many callers expect a refusal. Offset
    // 3 plus 4 bytes stays within the 8.
    ZKSTATUS setNumber(uint32_t code, uint32_t value) const {
        unsigned char buffer[8] = {};
        std::memcpy(buffer + 3, &value, sizeof value);
        return ZKDatabaseSetProperty(handle_, code, buffer + 3);
    }
    std::string text(uint32_t code) const {
        // Prefilled so that an empty result proves the call wrote a NUL. 300 bytes hold the
        // longest text asked for, a path of 255 characters.
        char buffer[300] = "junk";
        EXPECT_EQ(ZKDatabaseGetProperty(handle_, code, buffer), ZKSUCCESS) << code;
        return buffer;
    }
    static ZKSTATUS lastError() {
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        return code;
    }

    // A design note of the class, stored; its note id.
    NOTEID makeNote(uint16_t noteClass, const char *title) const {
        archivon_test::DesignNote note;
        note.noteClass = noteClass;
        note.title = {title};
        NOTEID id = 0;
        // Written through the platform helper, so the notes exist without help from the calls
        // under test.
        EXPECT_EQ(archivon_test::writeDesignNote(vantra_, note, &id), VNOERROR);
        return id;
    }
    uint16_t classOf(NOTEID id) const {
        uint16_t noteClass = 0;
        // Asks the database by note id, so it shows the class that was stored, not one changed
        // only in an open note.
        EXPECT_EQ(VSFDbGetNoteInfo(vantra_, id, nullptr, nullptr, &noteClass), VNOERROR);
        return noteClass;
    }
    // Opens the icon note afresh on each call, so it sees what the last property call stored. The
    // zeroed buffer makes a missing item read as an empty string.
    std::string iconItem(const char *name) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(vantra_, VNOTEID_ICON, 0, &note), VNOERROR);
        char buffer[300] = {};
        VSFItemGetText(note, name, buffer, sizeof buffer);
        VSFNoteClose(note);
        return buffer;
    }

    ZKHANDLE handle_ = ZKNULLHANDLE;
    VHANDLE vantra_ = 0;
};

TEST_F(ZKDatabaseProperty, CodesAreCheckedBeforeAnythingChanges) {
    uint32_t value = 0;
    EXPECT_EQ(ZKDatabaseGetProperty(handle_, ZKDATABASE_STRICT_BIND, nullptr),
              ZKFAIL_NULL_PARAMETER);
    // The handle next to the valid one has no record behind it, so the lookup fails although the
    // session was entered.
    EXPECT_EQ(ZKDatabaseSetProperty(handle_ + 1, ZKDATABASE_STRICT_BIND, &value),
              ZKFAIL_INVALID_DATABASE);
    // 0 and 33 lie just outside the known range of 1 to 32; the last value is the largest a caller
    // can pass.
    for (const uint32_t code : {0u, 33u, 0xFFFFFFFFu}) {
        EXPECT_EQ(ZKDatabaseGetProperty(handle_, code, &value), ZKFAIL_INVALID_PROPERTY) << code;
        EXPECT_EQ(lastError(), ZKFAIL_INVALID_PROPERTY);
    }
    // Together these are the codes isReadOnly names: server and path, the run from 19 to 27, and
    // the build.
    for (const uint32_t code : {6u, 7u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 31u})
        EXPECT_EQ(ZKDatabaseSetProperty(handle_, code, &value), ZKFAIL_READONLY_PROPERTY) << code;

    // Codes newer than the caller's interface version are unknown to it.
    struct Gate {
        // The rows sit on both sides of the two gates: below 0x40000 the view cache rows are the
        // last known code, and below 0x40106 the build is.
        uint32_t version;
        uint32_t code;
        ZKSTATUS expected;
    } const gates[] = {
        {0x30000, ZKDATABASE_VIEW_CACHE_ROWS, ZKSUCCESS},
        {0x30000, ZKDATABASE_READ_SUBFORM_FIELDS, ZKFAIL_INVALID_PROPERTY},
        {0x40000, ZKDATABASE_READ_SUBFORM_FIELDS, ZKSUCCESS},
        {0x40100, ZKDATABASE_BUILD, ZKSUCCESS},
        {0x40100, ZKDATABASE_STRICT_BIND_COMPUTE, ZKFAIL_INVALID_PROPERTY},
        {0x40106, ZKDATABASE_STRICT_BIND_COMPUTE, ZKSUCCESS},
    };
    SESSION *session = currentSession();
    // The rows change the version on the live session, so its own value is put back at the end for
    // whatever runs afterwards, TearDown included.
    const uint32_t own = session->interfaceVersion;
    for (const Gate &gate : gates) {
        session->interfaceVersion = gate.version;
        EXPECT_EQ(ZKDatabaseGetProperty(handle_, gate.code, &value), gate.expected)
            << std::hex << gate.version << " " << gate.code;
    }
    session->interfaceVersion = own;
}

TEST_F(ZKDatabaseProperty, OptionsBelongToTheRecord) {
    struct Case {
        uint32_t code;
        uint32_t written;
        ZKSTATUS expected;
        // The value expected from a read after the write, also when the write was refused.
        uint32_t read;
    } const cases[] = {
        {ZKDATABASE_SUMMARY_LIMIT, 15360, ZKSUCCESS, 15360},
        {ZKDATABASE_SUMMARY_LIMIT, 15361, ZKFAIL_OVERFLOW, 15360},
        {ZKDATABASE_SUMMARY_LIMIT, 0xFFFFFFFF, ZKFAIL_OVERFLOW, 15360},
        {ZKDATABASE_VIEW_CACHE_ROWS, 0, ZKSUCCESS, 1},
        {ZKDATABASE_VIEW_CACHE_ROWS, 40, ZKSUCCESS, 40},
        {ZKDATABASE_STRICT_BIND, 5, ZKSUCCESS, 1},
        {ZKDATABASE_STRICT_BIND, 0, ZKSUCCESS, 0},
        {ZKDATABASE_DELAY_COMMIT, 0x80000000, ZKSUCCESS, 1},
        {ZKDATABASE_FETCH_DESIGN_FORMULA, 2, ZKSUCCESS, 1},
        {ZKDATABASE_DOCOPEN_DESIGN, 1, ZKSUCCESS, 1},
        {ZKDATABASE_READ_SUBFORM_FIELDS, 0, ZKSUCCESS, 0},
        {ZKDATABASE_STRICT_BIND_COMPUTE, 0, ZKSUCCESS, 0},
    };
    // The rows run in order on one record and build on each other: the two refused limits must
    // still read 15360, the value stored by the first row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(setNumber(c.code, c.written), c.expected);
        // Flags come back as 0 or 1 whatever was written, so 5 and 0x80000000 both read 1.
        EXPECT_EQ(number(c.code), c.read);
    }
    // Another handle on the same database keeps its own options.
    const ZKHANDLE other = open("a.vsf");
    // The first handle's flag was just set to 0. Reading 1 here shows that the second record took
    // its options from the session and not from the first record.
    uint32_t strict = 0;
    ASSERT_EQ(ZKDatabaseGetProperty(other, ZKDATABASE_STRICT_BIND, &strict), ZKSUCCESS);
    EXPECT_EQ(strict, 1u);
    ZKDatabaseClose(other, 0);
}

TEST_F(ZKDatabaseProperty, InformationTextPartsShareTheirLimit) {
    EXPECT_EQ(text(ZKDATABASE_PATH), "a.vsf");
    EXPECT_EQ(text(ZKDATABASE_SERVER), "");
    const std::string title(100, 't');
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_TITLE, title.c_str()), ZKSUCCESS);
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_TEMPLATE_NAME, "Tpl"), ZKSUCCESS);
    // 100 + 3 + 24 = 127 characters fit; one more does not, and changes nothing.
    const std::string fits(24, 'c');
    // Also shows that the part being written is left out of the sum: the text that exactly fills
    // the limit goes in while the other parts stay.
    EXPECT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_CATEGORIES, fits.c_str()), ZKSUCCESS);
    EXPECT_EQ(text(ZKDATABASE_CATEGORIES), fits);
    EXPECT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_CATEGORIES, (fits + "c").c_str()),
              ZKFAIL_OVERFLOW);
    EXPECT_EQ(text(ZKDATABASE_CATEGORIES), fits);
    // The sum already stands at 127, so a single character in the fourth, empty part makes 128.
    EXPECT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_DESIGN_TEMPLATE_NAME, "x"),
              ZKFAIL_OVERFLOW);
    EXPECT_EQ(text(ZKDATABASE_DESIGN_TEMPLATE_NAME), "");
    EXPECT_EQ(text(ZKDATABASE_TEMPLATE_NAME), "Tpl");

    // The icon note carries the joined text; the title property keeps the title this session
    // first saw.
    EXPECT_EQ(iconItem("$TITLE"), title + "\n" + fits + "\nTpl");
    EXPECT_EQ(text(ZKDATABASE_TITLE), "");
    const ZKHANDLE other = open("a.vsf");
    char seen[130] = {};
    // Read through a second handle in the same session, which shows that the title is kept for the
    // session's database and not for one record.
    ASSERT_EQ(ZKDatabaseGetProperty(other, ZKDATABASE_TITLE, seen), ZKSUCCESS);
    EXPECT_STREQ(seen, "");
    ZKDatabaseClose(other, 0);
}

TEST_F(ZKDatabaseProperty, DefaultFormAndViewMoveBetweenNotes) {
    const NOTEID formA = makeNote(VNOTE_CLASS_FORM, "A");
    const NOTEID formB = makeNote(VNOTE_CLASS_FORM, "B");
    const NOTEID view = makeNote(VNOTE_CLASS_VIEW, "V");
    EXPECT_EQ(number(ZKDATABASE_DEFAULT_FORM), 0u);

    // The first default is set with none before it, so only the new note changes; the second call
    // has to take the bit from formA as well.
    ASSERT_EQ(setNumber(ZKDATABASE_DEFAULT_FORM, formA), ZKSUCCESS);
    EXPECT_EQ(number(ZKDATABASE_DEFAULT_FORM), formA);
    ASSERT_EQ(setNumber(ZKDATABASE_DEFAULT_FORM, formB), ZKSUCCESS);
    EXPECT_EQ(number(ZKDATABASE_DEFAULT_FORM), formB);
    // The value read back names one note only, so the classes are checked too: formA must have
    // lost the default bit, not merely be passed over.
    EXPECT_EQ(classOf(formA), VNOTE_CLASS_FORM);
    EXPECT_EQ(classOf(formB), VNOTE_CLASS_FORM | VNOTE_CLASS_DEFAULT);

    // A note of another kind or none at all is refused and the default stays where it was.
    EXPECT_EQ(setNumber(ZKDATABASE_DEFAULT_FORM, view), ZKFAIL_INVALID_FORM);
    EXPECT_EQ(setNumber(ZKDATABASE_DEFAULT_FORM, 0x7777), ZKFAIL_INVALID_FORM);
    EXPECT_EQ(number(ZKDATABASE_DEFAULT_FORM), formB);
    // formB was already open with its default bit cleared in memory when the new note was refused;
    // the stored class shows that this change was dropped.
    EXPECT_EQ(classOf(formB), VNOTE_CLASS_FORM | VNOTE_CLASS_DEFAULT);
    EXPECT_EQ(setNumber(ZKDATABASE_DEFAULT_VIEW, formA), ZKFAIL_INVALID_VIEW);
    ASSERT_EQ(setNumber(ZKDATABASE_DEFAULT_VIEW, view), ZKSUCCESS);
    EXPECT_EQ(number(ZKDATABASE_DEFAULT_VIEW), view);

    // Setting the current default again changes nothing; 0 removes it.
    EXPECT_EQ(setNumber(ZKDATABASE_DEFAULT_FORM, formB), ZKSUCCESS);
    ASSERT_EQ(setNumber(ZKDATABASE_DEFAULT_FORM, 0), ZKSUCCESS);
    EXPECT_EQ(number(ZKDATABASE_DEFAULT_FORM), 0u);
    EXPECT_EQ(classOf(formB), VNOTE_CLASS_FORM);
    // Removing the default form must leave the default view alone, although both use the same
    // default bit on their notes.
    EXPECT_EQ(number(ZKDATABASE_DEFAULT_VIEW), view);
}

TEST_F(ZKDatabaseProperty, ReplicationSettingsKeepTheBitsTheyDoNotOwn) {
    DBREPLICAINFO replication{};
    ASSERT_EQ(VSFDbReplicaInfoGet(vantra_, &replication), VNOERROR);
    // Sets one group of bits for each of the three flag codes at once, so a getter that lets
    // foreign bits through would show.
    replication.flags = 0xC000 | VDB_REPL_NO_DELETIONS | VDB_REPL_HIDE_DESIGN;  // priority 3
    ASSERT_EQ(VSFDbReplicaInfoSet(vantra_, &replication), VNOERROR);
    // Both priority bits set are a stored 3, and (3 + 1) & 3 = 0.
    EXPECT_EQ(number(ZKDATABASE_REPLICA_PRIORITY), 0u);
    EXPECT_EQ(number(ZKDATABASE_FLAGS), uint32_t{ZKDATABASEF_HIDE_DESIGN});
    EXPECT_EQ(number(ZKDATABASE_REPLICA_FLAGS), uint32_t{ZKDBREPLF_NO_DELETIONS});

    ASSERT_EQ(setNumber(ZKDATABASE_REPLICA_PRIORITY, 3), ZKSUCCESS);
    ASSERT_EQ(VSFDbReplicaInfoGet(vantra_, &replication), VNOERROR);
    // 3 is stored as 2 in the top two bits, which is 0x8000; the other two flags are still there.
    EXPECT_EQ(replication.flags, 0x8000 | VDB_REPL_NO_DELETIONS | VDB_REPL_HIDE_DESIGN);
    EXPECT_EQ(number(ZKDATABASE_REPLICA_PRIORITY), 3u);

    // Each code changes only its own bits.
    ASSERT_EQ(setNumber(ZKDATABASE_FLAGS, 0xFFFF), ZKSUCCESS);
    ASSERT_EQ(setNumber(ZKDATABASE_REPLICA_FLAGS, ZKDBREPLF_DISABLE), ZKSUCCESS);
    ASSERT_EQ(VSFDbReplicaInfoGet(vantra_, &replication), VNOERROR);
    // Three writes, three groups: the priority is unchanged, the database flags are all set, and
    // the replica flags now hold the disable bit alone, VDB_REPL_NO_DELETIONS having been cleared
    // by the last write.
    EXPECT_EQ(replication.flags, 0x8000 | 0x0C60 | VDB_REPL_DISABLE);

    ASSERT_EQ(setNumber(ZKDATABASE_CUTOFF_INTERVAL, 90), ZKSUCCESS);
    EXPECT_EQ(number(ZKDATABASE_CUTOFF_INTERVAL), 90u);
    // Two different words, so a copy that stopped halfway or swapped them would fail the
    // comparison.
    const TIMEDATE id{{0x01020304, 0x05060708}};
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_REPLICA_ID, &id), ZKSUCCESS);
    TIMEDATE read{};
    ASSERT_EQ(ZKDatabaseGetProperty(handle_, ZKDATABASE_REPLICA_ID, &read), ZKSUCCESS);
    EXPECT_EQ(std::memcmp(&read, &id, sizeof id), 0);
}

TEST_F(ZKDatabaseProperty, ReadsIdentityTimesSpaceAndFullTextState) {
    TIMEDATE dbId{};
    ASSERT_EQ(VSFDbIDGet(vantra_, &dbId), VNOERROR);
    // Both codes give the same stamp, the database id.
    for (const uint32_t code : {ZKDATABASE_ID, ZKDATABASE_CREATED}) {
        TIMEDATE read{};
        ASSERT_EQ(ZKDatabaseGetProperty(handle_, code, &read), ZKSUCCESS);
        EXPECT_EQ(std::memcmp(&read, &dbId, sizeof dbId), 0) << code;
    }
    // Storing a form is a change to the design, made before both times are read from the platform
    // for comparison.
    makeNote(VNOTE_CLASS_FORM, "F");
    TIMEDATE data{};
    TIMEDATE design{};
    ASSERT_EQ(VSFDbModifiedTime(vantra_, &data, &design), VNOERROR);
    TIMEDATE read{};
    ASSERT_EQ(ZKDatabaseGetProperty(handle_, ZKDATABASE_DESIGN_MODIFIED, &read), ZKSUCCESS);
    EXPECT_EQ(std::memcmp(&read, &design, sizeof read), 0);
    ASSERT_EQ(ZKDatabaseGetProperty(handle_, ZKDATABASE_DATA_MODIFIED, &read), ZKSUCCESS);
    EXPECT_EQ(std::memcmp(&read, &data, sizeof read), 0);

    // Worked out as (0xFF01 + 1) & 0xFF = 2.
    EXPECT_EQ(number(ZKDATABASE_CLASS), 2u);  // 0xFF01, an ordinary database
    EXPECT_EQ(number(ZKDATABASE_BUILD), uint32_t{VDB_BUILD_VERSION});
    EXPECT_GT(number(ZKDATABASE_SPACE_ALLOCATED), 0u);
    // The amount is not predictable, so only the success checked inside number() counts.
    number(ZKDATABASE_SPACE_UNUSED);

    // Without a full-text index: not indexed, and no time to give (reported, zeros written).
    EXPECT_EQ(number(ZKDATABASE_FT_INDEXED), 0u);
    // Having no index is an answer and not an error, so no error code may be left behind by the
    // call before.
    EXPECT_EQ(lastError(), ZKSUCCESS);
    // Starts from non-zero words, so that the zeros found afterwards must have been written by the
    // failing call.
    TIMEDATE indexed{{1, 1}};
    EXPECT_EQ(ZKDatabaseGetProperty(handle_, ZKDATABASE_FT_LAST_INDEXED, &indexed),
              uint32_t{VERR_FT_NOT_INDEXED});
    EXPECT_EQ(indexed.w[0] | indexed.w[1], 0u);
}

TEST_F(ZKDatabaseProperty, StoredFormsEditOnlyTheirLetter) {
    // A new database allows stored forms without anything having been set.
    EXPECT_EQ(number(ZKDATABASE_STORED_FORMS), 1u);
    // "$Flags" longer than any fixed buffer keeps every letter through the edits.
    const std::string letters = "abcdeghijklmnopqrstuvwxyz0123456789ABCDEFGH";
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(vantra_, VNOTEID_ICON, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "$Flags", letters.c_str(), 65535), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    // Closed before the property calls, which open and change the icon note themselves.
    VSFNoteClose(note);

    ASSERT_EQ(setNumber(ZKDATABASE_STORED_FORMS, 0), ZKSUCCESS);
    EXPECT_EQ(number(ZKDATABASE_STORED_FORMS), 0u);
    // The added f stands for stored forms not being allowed, so writing 0 adds the letter and a
    // non-zero value takes it away.
    EXPECT_EQ(iconItem("$Flags"), letters + "f");
    ASSERT_EQ(setNumber(ZKDATABASE_STORED_FORMS, 0), ZKSUCCESS);
    // Writing 0 a second time must not add a second f.
    EXPECT_EQ(iconItem("$Flags"), letters + "f");
    // Any non-zero number allows stored forms and reads back as 1. The text must return to exactly
    // what it was before the first edit.
    ASSERT_EQ(setNumber(ZKDATABASE_STORED_FORMS, 7), ZKSUCCESS);
    EXPECT_EQ(number(ZKDATABASE_STORED_FORMS), 1u);
    EXPECT_EQ(iconItem("$Flags"), letters);
}

}  // namespace
