// Storing notes: note ids, originator ids, conflicts, moving and copying notes, "$UpdatedBy".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "note/text_list.h"
#include "note/updated_by.h"
#include "store/store_test_support.h"

namespace vantra {
namespace {

using test::appendText;
using test::textOf;

// Reads one field of a note's information as T. VSFNoteGetInfo copies as many bytes as the note's
// own field has, so T must be exactly that field's type; a smaller one would be overrun. EXPECT is
// used because ASSERT cannot return from a function that gives a value; after a failed call the
// caller gets the zeroed T.
template <class T>
T info(VHANDLE note, uint16_t code) {
    T value{};
    EXPECT_EQ(VSFNoteGetInfo(note, code, &value), VNOERROR);
    return value;
}

// Gives the savers in stored order, so a test can compare the whole list at once. Each entry is
// built from the returned length, not from a terminating zero.
std::vector<std::string> updaters(VHANDLE note) {
    std::vector<std::string> out;
    uint16_t n = VSFItemGetTextListEntries(note, "$UpdatedBy");
    for (uint16_t i = 0; i < n; ++i) {
        char buffer[255];
        uint16_t length = VSFItemGetTextListEntry(note, "$UpdatedBy", i, buffer, sizeof buffer);
        out.emplace_back(buffer, length);
    }
    return out;
}

// Gives each test an open database of its own and keeps the name source that was installed before
// the test, since a test may replace it for the whole process.
class NoteTest : public test::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("notes.vsf");
        installedSource = note::updaterNameSource();
    }
    void TearDown() override {
        // The database is closed before the base class tears down what it set up, the reverse of
        // the order in SetUp.
        VSFDbClose(db);
        // Put back the identity engine's source, so later tests in this process still see it.
        note::setUpdaterNameSource(installedSource);
        DatabaseTest::TearDown();
    }
    VHANDLE db = VNULLHANDLE;
    note::UpdaterNameSource installedSource = nullptr;
};

// Follows one note through two saves: the id goes from 0 to a stored id and then stays, the
// universal id never changes, and the sequence goes 1, 2.
TEST_F(NoteTest, ANewNoteGetsItsIdAtItsFirstUpdateAndEverySaveAdvancesItsSequence) {
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    EXPECT_EQ(info<NOTEID>(note, VNOTE_INFO_ID), 0u);
    EXPECT_EQ(info<uint16_t>(note, VNOTE_INFO_CLASS), VNOTE_CLASS_DOCUMENT);
    // Kept from before the first save. Only its unid is compared later, because a save gives the
    // note a new sequence and sequence time.
    const OID created = info<OID>(note, VNOTE_INFO_OID);
    ASSERT_EQ(appendText(note, "Subject", "v1"), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    const NOTEID id = info<NOTEID>(note, VNOTE_INFO_ID);
    EXPECT_NE(id, 0u);
    OID first = info<OID>(note, VNOTE_INFO_OID);
    EXPECT_EQ(std::memcmp(&first.unid, &created.unid, sizeof(UNID)), 0);
    EXPECT_EQ(first.sequence, 1u);

    ASSERT_EQ(VSFItemSetText(note, "Subject", "v2", 0xFFFF), VNOERROR);
    // This flag does not hold the sequence back: the changed item makes it a real save, so the
    // sequence still goes from 1 to 2.
    ASSERT_EQ(VSFNoteUpdate(note, VNOTE_UPDATE_NOREVISION), VNOERROR);
    OID second = info<OID>(note, VNOTE_INFO_OID);
    EXPECT_EQ(info<NOTEID>(note, VNOTE_INFO_ID), id);
    EXPECT_EQ(second.sequence, 2u);
    EXPECT_GT(TimeDateCompare(&second.sequenceTime, &first.sequenceTime), 0);
    TIMEDATE modified = info<TIMEDATE>(note, VNOTE_INFO_MODIFIED);
    TIMEDATE added = info<TIMEDATE>(note, VNOTE_INFO_ADDED);
    // The second save moves the modified time on while the added time stays that of the first, so
    // the two must differ by now.
    EXPECT_GT(TimeDateCompare(&modified, &added), 0);
    VSFNoteClose(note);

    OID stored{};
    TIMEDATE storedModified{};
    uint16_t noteClass = 0;
    ASSERT_EQ(VSFDbGetNoteInfo(db, id, &stored, &storedModified, &noteClass), VNOERROR);
    // The whole originator id is compared here, sequence and time included: after a save the open
    // note takes over the values the store gave it, so both sides must agree to the byte.
    EXPECT_EQ(std::memcmp(&stored, &second, sizeof stored), 0);
    NOTEID byUnid = 0;
    ASSERT_EQ(VSFDbGetNoteInfoByUNID(db, &created.unid, &byUnid, nullptr, nullptr, nullptr),
              VNOERROR);
    EXPECT_EQ(byUnid, id);
    // Nothing of a note that was never updated reaches the database.
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    const OID unsaved = info<OID>(note, VNOTE_INFO_OID);
    VSFNoteClose(note);
    EXPECT_EQ(VERR(VSFDbGetNoteInfoByUNID(db, &unsaved.unid, &byUnid, nullptr, nullptr, nullptr)),
              VERR_NOTE_NOT_FOUND);
}

// Both handles read sequence 1. Saving `theirs` makes the stored sequence 2, so the plain save of
// `mine`, which still expects 1, is a conflict; with force nothing is expected and the save gives
// 3.
TEST_F(NoteTest, ASaveOverSomeoneElsesSaveNeedsForce) {
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    ASSERT_EQ(appendText(note, "Subject", "original"), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    const NOTEID id = info<NOTEID>(note, VNOTE_INFO_ID);
    VSFNoteClose(note);

    VHANDLE mine = VNULLHANDLE, theirs = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &mine), VNOERROR);
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &theirs), VNOERROR);
    ASSERT_EQ(VSFItemSetText(theirs, "Subject", "theirs", 0xFFFF), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(theirs, 0), VNOERROR);
    ASSERT_EQ(VSFItemSetText(mine, "Subject", "mine", 0xFFFF), VNOERROR);
    // Taken before the failing save, because VSFNoteUpdate puts the saver into the open note
    // before it writes and has to take it out again on failure.
    const std::vector<std::string> before = updaters(mine);
    EXPECT_EQ(VERR(VSFNoteUpdate(mine, 0)), VERR_NOTE_CONFLICT);
    EXPECT_EQ(updaters(mine), before) << "a failed save leaves the note as it was";
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    EXPECT_EQ(textOf(note, "Subject"), "theirs");
    VSFNoteClose(note);
    ASSERT_EQ(VSFNoteUpdate(mine, VNOTE_UPDATE_FORCE), VNOERROR);
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    EXPECT_EQ(textOf(note, "Subject"), "mine");
    EXPECT_EQ(info<OID>(note, VNOTE_INFO_OID).sequence, 3u);
    VSFNoteClose(note);

    // A note deleted meanwhile is not brought back by a save.
    ASSERT_EQ(VSFNoteDelete(db, id, 0), VNOERROR);
    // `theirs` has not changed since its own save, so this call takes the path that writes
    // nothing. That path still looks at the stored row and reports the deletion, and force makes
    // no difference to it.
    EXPECT_EQ(VERR(VSFNoteUpdate(theirs, VNOTE_UPDATE_FORCE)), VERR_NOTE_NOT_FOUND);
    VSFNoteClose(mine);
    VSFNoteClose(theirs);
}

TEST_F(NoteTest, ACopyWithANewIdentityMovedToAnotherDatabaseIsStoredThere) {
    VHANDLE other = createOpen("other.vsf");
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    ASSERT_EQ(appendText(note, "Subject", "travels"), VNOERROR);
    ASSERT_EQ(appendText(note, "Body", "with its items"), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    const NOTEID sourceId = info<NOTEID>(note, VNOTE_INFO_ID);

    VHANDLE copy = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCopy(note, &copy), VNOERROR);
    OID fresh{};
    ASSERT_EQ(VSFDbGenerateOID(other, &fresh), VNOERROR);
    NOTEID zero = 0;
    // Moving to another database already clears the note id and the sequence read, so the update
    // below stores a new note and expects no earlier sequence. Within one database the copy would
    // keep the source's id until it is set to 0.
    ASSERT_EQ(VSFNoteSetInfo(copy, VNOTE_INFO_DB, &other), VNOERROR);
    // Without a new universal id the copy would keep the source's, and that id decides whether the
    // first update replaces a note already in the target database.
    ASSERT_EQ(VSFNoteSetInfo(copy, VNOTE_INFO_OID, &fresh), VNOERROR);
    ASSERT_EQ(VSFNoteSetInfo(copy, VNOTE_INFO_ID, &zero), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(copy, 0), VNOERROR);
    const NOTEID copyId = info<NOTEID>(copy, VNOTE_INFO_ID);
    VSFNoteClose(copy);
    VSFNoteClose(note);

    ASSERT_EQ(VSFNoteOpen(other, copyId, 0, &copy), VNOERROR);
    EXPECT_EQ(textOf(copy, "Subject"), "travels");
    EXPECT_EQ(textOf(copy, "Body"), "with its items");
    const OID stored = info<OID>(copy, VNOTE_INFO_OID);
    EXPECT_EQ(std::memcmp(&stored.unid, &fresh.unid, sizeof(UNID)), 0);
    VSFNoteClose(copy);
    // The source note is untouched.
    ASSERT_EQ(VSFNoteOpen(db, sourceId, 0, &note), VNOERROR);
    // Still 1: the copy's save went to the other database and did not count as a save of the
    // source.
    EXPECT_EQ(info<OID>(note, VNOTE_INFO_OID).sequence, 1u);
    VSFNoteClose(note);
    VSFDbClose(other);
}

TEST_F(NoteTest, EachSaveOfAChangedNoteRecordsItsSaverUnlessItSavedLast) {
    // Static, so that the lambda can read it without a capture; assigning to it changes the saver
    // for the next update without installing a new source.
    static std::string who;
    note::setUpdaterNameSource([] { return who; });
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    struct Save {
        const char *saver;
        bool changed;  // an item was changed before the save
        std::vector<std::string> updatedBy;
        uint32_t sequence;
    };
    // A saver is compared with the last entry only, and without regard to case. "cn=ann/o=org" is
    // added after Bob although Ann is already in the list, but "CN=Ann/O=Org" right after it is
    // not. Eve's save changes nothing, so neither the list nor the sequence 3 moves.
    const Save saves[] = {
        {"CN=Ann/O=Org", true, {"CN=Ann/O=Org"}, 1},
        {"CN=Ann/O=Org", true, {"CN=Ann/O=Org"}, 2},
        {"CN=Bob/O=Org", true, {"CN=Ann/O=Org", "CN=Bob/O=Org"}, 3},
        {"CN=Eve/O=Org", false, {"CN=Ann/O=Org", "CN=Bob/O=Org"}, 3},  // nothing to store
        {"cn=ann/o=org", true, {"CN=Ann/O=Org", "CN=Bob/O=Org", "cn=ann/o=org"}, 4},
        {"CN=Ann/O=Org", true, {"CN=Ann/O=Org", "CN=Bob/O=Org", "cn=ann/o=org"}, 5},
    };
    // Counts the changed saves, so each one writes a text not used before, "1" to "5". It stands
    // still for Eve's row; a new text there would turn it into a real save.
    int round = 0;
    for (const Save &save : saves) {
        SCOPED_TRACE(round);
        if (save.changed) {
            ASSERT_EQ(VSFItemSetText(note, "Round", std::to_string(++round).c_str(), 0xFFFF),
                      VNOERROR);
        }
        who = save.saver;
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        EXPECT_EQ(updaters(note), save.updatedBy);
        EXPECT_EQ(info<OID>(note, VNOTE_INFO_OID).sequence, save.sequence);
    }
    uint16_t flags = 0;
    VBLOCKID item{};
    ASSERT_EQ(VSFItemInfo(note, "$UpdatedBy", 10, &item, nullptr, nullptr, nullptr), VNOERROR);
    VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, VITEM_SUMMARY | VITEM_NAMES);
    const NOTEID id = info<NOTEID>(note, VNOTE_INFO_ID);
    VSFNoteClose(note);

    // Opened and saved without a change: the stored note stays as it was.
    TIMEDATE before{};
    ASSERT_EQ(VSFDbGetNoteInfo(db, id, nullptr, &before, nullptr), VNOERROR);
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    who = "CN=Eve/O=Org";
    // Force only lifts the sequence check. The comparison with the note as read comes first, so
    // Eve is not recorded and the sequence stays 5.
    ASSERT_EQ(VSFNoteUpdate(note, VNOTE_UPDATE_FORCE), VNOERROR);
    EXPECT_EQ(info<OID>(note, VNOTE_INFO_OID).sequence, 5u);
    TIMEDATE after{};
    ASSERT_EQ(VSFDbGetNoteInfo(db, id, nullptr, &after, nullptr), VNOERROR);
    EXPECT_EQ(TimeDateCompare(&before, &after), 0);
    // A change of the note's information is a change too.
    uint16_t form = VNOTE_CLASS_FORM;
    ASSERT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &form), VNOERROR);
    // The class is part of the image compared with the one read, so this save goes through with no
    // item touched: the sequence goes from 5 to 6 and Eve is added.
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    EXPECT_EQ(info<OID>(note, VNOTE_INFO_OID).sequence, 6u);
    EXPECT_EQ(updaters(note).back(), "CN=Eve/O=Org");
    VSFNoteClose(note);
    // So is a change of an item of a note just read, in place or by deleting it.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        const uint32_t read = info<OID>(note, VNOTE_INFO_OID).sequence;
        ASSERT_EQ(
            remove ? VSFItemDelete(note, "Round", 5) : VSFItemSetText(note, "Round", "7", 0xFFFF),
            VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        EXPECT_EQ(info<OID>(note, VNOTE_INFO_OID).sequence, read + 1);
        VSFNoteClose(note);
    }

    // By default the settings name the saver (here ServerName, canonical).
    note::setUpdaterNameSource(nullptr);
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    // The note has no items of its own, but a note with id 0 is never taken as unchanged, so it is
    // stored and its saver recorded.
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    EXPECT_EQ(updaters(note), (std::vector<std::string>{"CN=Server One/O=Org"}));
    VSFNoteClose(note);
}

TEST(UpdatedByValue, TheOldestSaversGiveWayToKeepTheListSmall) {
    std::vector<unsigned char> value;
    const std::string a(200, 'a'), b(200, 'b');
    // The names must alternate, since the same saver twice in a row is not added again. Untrimmed,
    // the 200 names of 200 bytes would come to 40,000 bytes of text.
    for (int i = 0; i < 200; ++i) value = note::updatedByValue(value, i % 2 ? a : b);
    std::vector<std::string_view> entries;
    ASSERT_TRUE(note::textEntries(value, entries));
    // The limit does not count the first two bytes of the value.
    EXPECT_LE(value.size() - 2, note::kMaxUpdatedByBytes);
    EXPECT_GT(entries.size(), 60u);
    // The last round is i = 199, which is odd and adds `a`; the one before added `b`. The newest
    // entries are therefore the ones that were kept.
    EXPECT_EQ(entries.back(), a);
    EXPECT_EQ(entries[entries.size() - 2], b);
}

TEST_F(NoteTest, NoteInformationIsReadAndSetByCode) {
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    uint16_t form = VNOTE_CLASS_FORM | VNOTE_CLASS_DEFAULT;
    ASSERT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &form), VNOERROR);
    EXPECT_EQ(info<uint16_t>(note, VNOTE_INFO_CLASS), form);
    EXPECT_EQ(info<uint16_t>(note, VNOTE_INFO_FLAGS), 0);
    TIMEDATE t{};
    // The two calls do not take the same codes: the modified time can be read but not set, and the
    // database can be set but not read.
    EXPECT_EQ(VERR(VSFNoteSetInfo(note, VNOTE_INFO_MODIFIED, &t)), VERR_BAD_PARAM);
    EXPECT_EQ(VERR(VSFNoteGetInfo(note, VNOTE_INFO_DB, &t)), VERR_BAD_PARAM);
    // A valid handle of the wrong kind. It is looked up as a database before the note is touched,
    // so the note keeps its own database.
    VHANDLE notADatabase = note;
    EXPECT_EQ(VERR(VSFNoteSetInfo(note, VNOTE_INFO_DB, &notADatabase)), VERR_INVALID_HANDLE);
    VSFNoteClose(note);
    EXPECT_EQ(VERR(VSFNoteGetInfo(note, VNOTE_INFO_ID, &t)), VERR_INVALID_HANDLE);
}

}  // namespace
}  // namespace vantra
