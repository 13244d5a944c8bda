// Design kinds, name uniqueness between kinds, and design-note copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zkmeta/design_test_fixture.h"

namespace {

using zkapi_test::DesignTest;

// Runs a table of class and flag text through the translation, with no database involved. The
// class decides how letters count: U makes a subform of a form but leaves a view a view, and on a
// view F wins over G, so "GF" is a folder. The private and default bits come from the class word,
// not from the letters. A document has no design kind, so its G is ignored and the result is 0.
TEST(DesignKind, ClassAndFlagsGiveTheKind) {
    struct Case {
        uint16_t noteClass;
        const char *flags;
        uint32_t kind;
    } const cases[] = {
        {VNOTE_CLASS_FORM, "", ZKIDESIGN_FORM},
        {VNOTE_CLASS_FORM, "CU", ZKIDESIGN_SUBFORM},
        {VNOTE_CLASS_VIEW, "", ZKIDESIGN_VIEW},
        {VNOTE_CLASS_VIEW, "F", ZKIDESIGN_FOLDER},
        {VNOTE_CLASS_VIEW, "G", ZKIDESIGN_NAVIGATOR},
        {VNOTE_CLASS_VIEW, "GF", ZKIDESIGN_FOLDER},
        {VNOTE_CLASS_VIEW, "U", ZKIDESIGN_VIEW},
        {VNOTE_CLASS_FILTER, "f3", ZKIDESIGN_AGENT},
        {VNOTE_CLASS_FORM | VNOTE_CLASS_DEFAULT, "", ZKIDESIGN_FORM | ZKIDESIGN_DEFAULT},
        {VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE, "G", ZKIDESIGN_NAVIGATOR | ZKIDESIGN_PRIVATE},
        {VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE | VNOTE_CLASS_DEFAULT, "",
         ZKIDESIGN_VIEW | ZKIDESIGN_PRIVATE | ZKIDESIGN_DEFAULT},
        {VNOTE_CLASS_DOCUMENT, "G", 0},
    };
    for (const Case &c : cases) {
        // Starts from a value no row expects, so a call that returned success without writing the
        // kind would fail the comparison, even for the document row that expects 0.
        uint32_t kind = 0xFFFF;
        EXPECT_EQ(ZKIDesignFlagsTranslateToZK(c.noteClass, c.flags,
                                              static_cast<uint32_t>(strlen(c.flags)), &kind),
                  ZKSUCCESS);
        EXPECT_EQ(kind, c.kind) << std::hex << c.noteClass << " " << c.flags;
    }
}

TEST_F(DesignTest, StoredNotesTellTheirKind) {
    const NOTEID navigator = makeNote(VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE, "Nav", "G");
    // Without a flags argument the fixture writes no "$Flags" item, so this kind has to come from
    // the class alone.
    const NOTEID form = makeNote(VNOTE_CLASS_FORM | VNOTE_CLASS_DEFAULT, "Memo");
    uint32_t kind = 0;
    VHANDLE note = 0;
    // Passing a handle address asks for the note to be left open as well; the caller then owns it
    // and must close it. The next call passes null and gets just the kind.
    ASSERT_EQ(ZKIDesignNoteGetFlagsExt(database_, navigator, &kind, &note), ZKSUCCESS);
    EXPECT_EQ(kind, ZKIDESIGN_NAVIGATOR | ZKIDESIGN_PRIVATE);
    ASSERT_NE(note, 0);
    VSFNoteClose(note);
    ASSERT_EQ(ZKIDesignNoteGetFlagsExt(database_, form, &kind, nullptr), ZKSUCCESS);
    EXPECT_EQ(kind, ZKIDESIGN_FORM | ZKIDESIGN_DEFAULT);
    // No note has this id. The variable still holds the handle closed above, so the zero check
    // below shows that a failing call clears it and leaves nothing to close.
    EXPECT_EQ(ZKIDesignNoteGetFlagsExt(database_, 0x7777, &kind, &note),
              uint32_t{VERR_NOTE_NOT_FOUND});
    EXPECT_EQ(note, 0);
    EXPECT_EQ(ZKINoteIsPrivate(database_, navigator), 1u);
    EXPECT_EQ(ZKINoteIsPrivate(database_, form), 0u);
    // A note that cannot be found counts as not private; the function has no separate error
    // result.
    EXPECT_EQ(ZKINoteIsPrivate(database_, 0x7777), 0u);
}

TEST_F(DesignTest, NamesAreSharedOnlyBetweenSomeKinds) {
    makeNote(VNOTE_CLASS_FORM, "Memo");
    // The U flag makes this a subform although its class is the same as that of "Memo", so the
    // class alone cannot settle the form and subform rows below.
    makeNote(VNOTE_CLASS_FORM, "Sub", "U");
    makeNote(VNOTE_CLASS_VIEW, "Main");
    makeNote(VNOTE_CLASS_VIEW, "Nav", "G");
    makeNote(VNOTE_CLASS_VIEW, "Reports\\Monthly|Month");
    makeNote(VNOTE_CLASS_FILTER, "Cleanup", "f3");
    struct Case {
        uint32_t kind;
        const char *name;
        const char *menu;
        uint32_t free;
    } const cases[] = {
        {ZKIDESIGN_FORM, "Sub", nullptr, 1},  // a form may share a subform's name
        {ZKIDESIGN_SUBFORM, "Sub", nullptr, 0},
        {ZKIDESIGN_FORM, "Memo", nullptr, 0},
        {ZKIDESIGN_SUBFORM, "Memo", nullptr, 1},
        {ZKIDESIGN_FOLDER, "Main", nullptr, 0},  // views and folders share one name space
        {ZKIDESIGN_VIEW, "Main", nullptr, 0},
        {ZKIDESIGN_NAVIGATOR, "Main", nullptr, 1},  // a navigator may share a view's name
        {ZKIDESIGN_VIEW, "Nav", nullptr, 1},
        {ZKIDESIGN_NAVIGATOR, "Nav", nullptr, 0},
        {ZKIDESIGN_VIEW, "Month", nullptr, 0},  // an alias of a title with a menu name
        {ZKIDESIGN_AGENT, "Cleanup", nullptr, 0},
        {ZKIDESIGN_AGENT, "Other", nullptr, 1},
        {ZKIDESIGN_VIEW, "Nothing", nullptr, 1},
        {ZKIDESIGN_VIEW | ZKIDESIGN_PRIVATE, "Main", nullptr, 1},  // private notes are apart
    };
    SESSION *session = currentSession();
    for (const Case &c : cases) {
        // A result of 1 means the name is free for that kind, 0 that it is taken. The stored notes
        // do not change between rows, so their order does not matter.
        EXPECT_EQ(
            _ZKIDesignNoteIsVIFNameUnique(session, database_, c.kind, c.name, c.menu, nullptr),
            c.free)
            << c.kind << " " << c.name;
    }
}

TEST_F(DesignTest, CopiesAreNewNotesThatAreNeverTheDefault) {
    ASSERT_EQ(VSFDbCreate("b.vsf", 0, VFALSE), VNOERROR);
    const ZKHANDLE otherHandle = open("b.vsf");
    const DATABASE *other = record(otherHandle);
    // The title is a list of two entries, a name and an alias, and both count when a copy's name
    // is checked.
    const NOTEID form =
        makeNote(VNOTE_CLASS_FORM | VNOTE_CLASS_DEFAULT, std::vector<std::string>{"Memo", "M"});
    const NOTEID view = makeNote(VNOTE_CLASS_VIEW, "Main");
    SESSION *session = currentSession();

    // Within one database a copy needs a new name.
    NOTEID copied = 0x55;
    // A null title keeps the source's own, which collides with the source itself inside one
    // database.
    EXPECT_EQ(_ZKIDesignNoteCopy(session, ZKIDESIGN_FORM, database_, form, database_, nullptr,
                                 &copied, 0),
              ZKFAIL_DUPLICATE);
    // "M" is the second entry of the source's title, so an alias blocks a new name just as the
    // first entry does.
    EXPECT_EQ(
        _ZKIDesignNoteCopy(session, ZKIDESIGN_FORM, database_, form, database_, "M", &copied, 0),
        ZKFAIL_DUPLICATE);
    // With 0 as the last argument the title is split at the bar and stored as two list entries.
    ASSERT_EQ(_ZKIDesignNoteCopy(session, ZKIDESIGN_FORM, database_, form, database_,
                                 "Letters|Letter", &copied, 0),
              ZKSUCCESS);
    uint16_t noteClass = 0;
    ASSERT_EQ(VSFDbGetNoteInfo(db_, copied, nullptr, nullptr, &noteClass), VNOERROR);
    // The source's class is form plus default; the copy keeps the form bit and loses the default
    // one.
    EXPECT_EQ(noteClass, VNOTE_CLASS_FORM);
    EXPECT_EQ(titleOf(db_, copied), (std::vector<std::string>{"Letters", "Letter"}));
    ASSERT_EQ(VSFDbGetNoteInfo(db_, form, nullptr, nullptr, &noteClass), VNOERROR);
    EXPECT_EQ(noteClass, VNOTE_CLASS_FORM | VNOTE_CLASS_DEFAULT);  // the source stays default

    // Into another database the title may stay, once; the new title may be one text.
    ASSERT_EQ(_ZKIDesignNoteCopy(session, ZKIDESIGN_FORM, database_, form, other, "", &copied, 0),
              ZKSUCCESS);
    EXPECT_EQ(titleOf(other->vantraHandle, copied), (std::vector<std::string>{"Memo", "M"}));
    // The copy made just above already took "Memo" in the target, so keeping the title fails this
    // time.
    EXPECT_EQ(
        _ZKIDesignNoteCopy(session, ZKIDESIGN_FORM, database_, form, other, nullptr, nullptr, 0),
        ZKFAIL_DUPLICATE);
    // With 1 as the last argument the bar is not a separator: "A|B" is stored whole as one text.
    // titleOf puts "(text)" in front of the entries for that item type, which is how the check
    // tells it from a list.
    ASSERT_EQ(
        _ZKIDesignNoteCopy(session, ZKIDESIGN_VIEW, database_, view, other, "A|B", &copied, 1),
        ZKSUCCESS);
    EXPECT_EQ(titleOf(other->vantraHandle, copied), (std::vector<std::string>{"(text)", "A|B"}));

    // The wrong kind, a missing note and a refused title store nothing.
    EXPECT_EQ(
        _ZKIDesignNoteCopy(session, ZKIDESIGN_SUBFORM, database_, form, other, "X", nullptr, 0),
        ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(
        _ZKIDesignNoteCopy(session, ZKIDESIGN_VIEW, database_, 0x7777, other, "X", nullptr, 0),
        ZKFAIL_NOT_FOUND);
    // 130 bytes is over the limit for a title stored as one text, and the copy is refused rather
    // than cut.
    const std::string tooLong(130, 'v');
    EXPECT_EQ(_ZKIDesignNoteCopy(session, ZKIDESIGN_VIEW, database_, view, other, tooLong.c_str(),
                                 nullptr, 1),
              ZKFAIL_OVERFLOW);
    NOTEID found = 0;
    // Looks in the target database for the titles of the two refused view copies, since an error
    // code alone would not show that no note was left behind.
    EXPECT_EQ(VIFFindDesignNote(other->vantraHandle, "X", VNOTE_CLASS_VIEW, &found),
              VERR_NOT_FOUND);
    EXPECT_EQ(VIFFindDesignNote(other->vantraHandle, tooLong.c_str(), VNOTE_CLASS_VIEW, &found),
              VERR_NOT_FOUND);
    // TearDown closes just the fixture's own handle, so the second database is closed here.
    ZKDatabaseClose(otherHandle, 0);
}

// Works on an open note that is never updated to the database; the items are read back from the
// handle.
TEST_F(DesignTest, OwnershipNamesTheUser) {
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
    ASSERT_EQ(ZKIDesignNoteSetOwnership(note, "CN=Jo/O=Org"), ZKSUCCESS);
    for (const char *name : {"$Authors", "$Readers", "$UpdatedBy"}) {
        char text[64] = {};
        // The call returns the text's length, and "CN=Jo/O=Org" has 11 bytes.
        EXPECT_EQ(VSFItemGetText(note, name, text, sizeof text), 11) << name;
        EXPECT_STREQ(text, "CN=Jo/O=Org");
    }
    uint16_t flags = 0;
    VBLOCKID item{};
    // Finds the item by name, 8 being the length of "$Readers", to get the block id that the query
    // below needs to return the flags.
    ASSERT_EQ(VSFItemInfo(note, "$Readers", 8, &item, nullptr, nullptr, nullptr), VNOERROR);
    ASSERT_EQ(VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr),
              VNOERROR);
    // Compares the whole flag word, so an extra flag fails the test as surely as a missing one.
    EXPECT_EQ(flags, ZKITEMF_READERS | ZKITEMF_SUMMARY | ZKITEMF_SIGN);
    VSFNoteClose(note);
}

}  // namespace
