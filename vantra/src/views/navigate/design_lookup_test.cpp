// Design notes found by title: the whole title, aliases, menu text, text-list titles, note
// classes, private notes of the ID in use; and the title rule on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store_test_support.h"
#include "testsupport/design_notes.h"
#include "vantra/vantra.h"
#include "vantra/vcollection.h"
#include "views/navigate/design_title.h"

namespace vantra::views::navigate {
namespace {

// Builds a database with seven design notes whose titles overlap on purpose, so that each lookup
// has to choose by class, owner and strength of match. The notes are created through make, and
// their ids are kept for the tests to compare with.
class DesignLookup : public vantra::test::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("design.vsf");
        // One text with three elements: "MS" is the last of them, and the blanks around the bars
        // have to be ignored.
        monthly = make(VNOTE_CLASS_VIEW, {"Reports\\Monthly|Monthly Sales | MS"});
        hidden = make(VNOTE_CLASS_VIEW, {"(Hidden Menu)", "Lookup"});
        memo = make(VNOTE_CLASS_FORM, {"Memo|M"});
        // Carries the default bit, yet a lookup for the plain view class has to find it.
        mainView = make(VNOTE_CLASS_VIEW | VNOTE_CLASS_DEFAULT, {"Main"});
        // The ID in use is the fixture's server, "CN=Server One/O=Org".
        mine = make(VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE, {"Mine"}, "Server One/Org");
        // A private note is stored only by its owner.
        EXPECT_EQ(OSSetEnvironmentVariable("ServerName", "CN=Other/O=Org"), VNOERROR);
        // Written while the other server is the ID in use. The name is set back on the next line,
        // because the private lookups in the tests must run as Server One, who does not own this
        // note.
        theirs = make(VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE, {"Theirs"}, "CN=Other/O=Org");
        EXPECT_EQ(OSSetEnvironmentVariable("ServerName", "CN=Server One/O=Org"), VNOERROR);
        // Competes with `monthly`, which was made earlier and also answers to "MS".
        ms = make(VNOTE_CLASS_VIEW, {"MS"});
    }
    void TearDown() override {
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }

    // A design note titled by one text, or a text list of several entries; readable only by
    // `owner` when one is given.
    NOTEID make(uint16_t noteClass, const std::vector<std::string> &title,
                const std::string &owner = "") {
        archivon_test::DesignNote note;
        note.noteClass = noteClass;
        note.title = title;
        // The single item serves two checks of the lookup: its name and text tell who owns the
        // note, and its readers flag restricts who may read it. Without an owner no such item is
        // written.
        if (!owner.empty())
            note.items.push_back({"$Readers",
                                  VTYPE_TEXT,
                                  {owner.begin(), owner.end()},
                                  VITEM_SUMMARY | VITEM_READERS});
        NOTEID id = 0;
        EXPECT_EQ(archivon_test::writeDesignNote(db, note, &id), VNOERROR);
        return id;
    }

  public:
    // These are public because the test bodies are classes derived from this one, and C++ does not
    // let a derived class form &DesignLookup::monthly from a protected member.
    VHANDLE db = VNULLHANDLE;
    NOTEID monthly = 0, hidden = 0, memo = 0, mainView = 0, mine = 0, theirs = 0, ms = 0;
};

// Runs each name through the public entry points against the fixture's notes. For "MS" the scan
// meets both `monthly`, a match on the last element, and `ms`, a match on the whole title, and the
// whole title wins. "Reports" finds nothing because a backslash does not separate elements.
TEST_F(DesignLookup, FindsByTheDocumentedTitleRule) {
    struct {
        const char *name;
        uint16_t noteClass;
        bool privateNote;
        NOTEID DesignLookup::*expected;  // null: not found
    } const cases[] = {
        {"Monthly Sales", VNOTE_CLASS_VIEW, false, &DesignLookup::monthly},
        {"  monthly SALES ", VNOTE_CLASS_VIEW, false, &DesignLookup::monthly},
        {"Reports\\Monthly|Monthly Sales|MS", VNOTE_CLASS_VIEW, false, &DesignLookup::monthly},
        {"reports\\monthly | monthly sales | ms", VNOTE_CLASS_VIEW, false, &DesignLookup::monthly},
        {"Reports\\Monthly", VNOTE_CLASS_VIEW, false, &DesignLookup::monthly},
        {"Reports", VNOTE_CLASS_VIEW, false, nullptr},
        {"Monthly", VNOTE_CLASS_VIEW, false, nullptr},
        // A note titled exactly "MS" beats the note whose name part is "MS".
        {"MS", VNOTE_CLASS_VIEW, false, &DesignLookup::ms},
        {"Lookup", VNOTE_CLASS_VIEW, false, &DesignLookup::hidden},
        {"(Hidden Menu)", VNOTE_CLASS_VIEW, false, &DesignLookup::hidden},
        {"Hidden Menu", VNOTE_CLASS_VIEW, false, nullptr},
        {"(Hidden Menu)|Lookup", VNOTE_CLASS_VIEW, false, &DesignLookup::hidden},
        {"(Hidden Menu);Lookup", VNOTE_CLASS_VIEW, false, &DesignLookup::hidden},
        {"Memo", VNOTE_CLASS_VIEW, false, nullptr},
        {"M", VNOTE_CLASS_FORM, false, &DesignLookup::memo},
        {"Main", VNOTE_CLASS_VIEW, false, &DesignLookup::mainView},
        {"", VNOTE_CLASS_VIEW, false, nullptr},
        // Private notes: only those of the ID in use, only through the private lookup.
        {"Mine", VNOTE_CLASS_VIEW, false, nullptr},
        {"Mine", VNOTE_CLASS_VIEW, true, &DesignLookup::mine},
        {"mine", VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE, true, &DesignLookup::mine},
        {"Theirs", VNOTE_CLASS_VIEW, true, nullptr},
        {"Monthly Sales", VNOTE_CLASS_VIEW, true, nullptr},
    };
    for (const auto &c : cases) {
        // Names the row of the table in a failure message, since all rows share the same
        // expectations.
        SCOPED_TRACE(std::string("\"") + c.name + "\" class " + std::to_string(c.noteClass) +
                     (c.privateNote ? " private" : ""));
        // Starts at a value other than 0, so that the check for 0 after a miss proves that the
        // call cleared it.
        NOTEID found = 0x1234;
        const VSTATUS st = c.privateNote ? VIFFindPrivateDesignNote(db, c.name, c.noteClass, &found)
                                         : VIFFindDesignNote(db, c.name, c.noteClass, &found);
        if (c.expected == nullptr) {
            EXPECT_EQ(st, VERR_NOT_FOUND);
            EXPECT_EQ(found, 0u);
        } else {
            EXPECT_EQ(st, VNOERROR);
            EXPECT_EQ(found, this->*c.expected);
        }
    }
}

// Each refused call has one bad argument and is otherwise valid, so the status can be traced to
// that argument.
TEST_F(DesignLookup, RefusesBadArgumentsAndDeletedNotes) {
    NOTEID found = 0;
    EXPECT_EQ(VIFFindDesignNote(db, nullptr, VNOTE_CLASS_VIEW, &found), VERR_BAD_PARAM);
    EXPECT_EQ(VIFFindDesignNote(db, "Main", 0, &found), VERR_BAD_PARAM);
    EXPECT_EQ(VIFFindDesignNote(db, "Main", VNOTE_CLASS_VIEW, nullptr), VERR_BAD_PARAM);
    EXPECT_EQ(VIFFindDesignNote(0x7FF0, "Main", VNOTE_CLASS_VIEW, &found), VERR_INVALID_HANDLE);
    // With `ms` deleted the same name falls back to `monthly`, whose last element is "MS". This
    // shows that deleted notes are left out of the scan and that the weaker match still counts.
    ASSERT_EQ(VSFNoteDelete(db, ms, 0), VNOERROR);
    EXPECT_EQ(VIFFindDesignNote(db, "MS", VNOTE_CLASS_VIEW, &found), VNOERROR);
    EXPECT_EQ(found, monthly);
}

// Tests matchTitle without a database. The `list` flag decides the pair of "Memo;M" rows that
// differ in their entries: two list entries joined by a semicolon match as a whole, while the
// single text "Memo|M" does not match at all. A name of blanks matches nothing, even a title of
// the same blanks.
TEST(DesignTitle, Rule) {
    using M = TitleMatch;
    struct {
        const char *name;
        std::vector<std::string_view> entries;
        bool list;
        M expected;
    } const cases[] = {
        {"Memo|M", {"Memo|M"}, false, M::Whole},
        {"M", {"Memo|M"}, false, M::Name},
        {"Memo", {"Memo|M"}, false, M::Element},
        {"memo", {"Memo"}, false, M::Whole},
        {"Memo | M", {"Memo", "M"}, true, M::Whole},
        {"Memo;M", {"Memo", "M"}, true, M::Whole},
        {"Memo;M", {"Memo|M"}, false, M::None},
        {"Memo|X", {"Memo|M"}, false, M::None},
        {"(Menu\\Cascade)", {"(Menu\\Cascade)|Name"}, false, M::Element},
        {"Menu", {"(Menu\\Cascade)|Name"}, false, M::None},
        {"Cascade", {"(Menu\\Cascade)|Name"}, false, M::None},
        {"   ", {"   "}, false, M::None},
        {"x", {}, true, M::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchTitle(c.name, c.entries, c.list), c.expected);
    }
}

// Covers the 16 colours that map to themselves, samples of the cube and the gray ramp, and values
// past the scale.
TEST(ColorMap, SixteenColours) {
    for (uint16_t c = 0; c < 16; ++c) EXPECT_EQ(MapExtColorToV3Color(c), c);
    EXPECT_EQ(MapExtColorToV3Color(16), 0);    // cube black
    EXPECT_EQ(MapExtColorToV3Color(231), 1);   // cube white
    EXPECT_EQ(MapExtColorToV3Color(196), 2);   // pure red
    EXPECT_EQ(MapExtColorToV3Color(21), 4);    // pure blue
    // 88 - 16 = 72 and 72 / 36 = 2, so red is the cube step 135. Its squared distance to (128, 0,
    // 0) is 49, far less than to pure red.
    EXPECT_EQ(MapExtColorToV3Color(88), 8);    // (135, 0, 0): dark red
    EXPECT_EQ(MapExtColorToV3Color(244), 14);  // gray 128
    // 8 + 10 * (250 - 232) = 188, which is 4 away from 192 in each channel: a squared distance of
    // 48.
    EXPECT_EQ(MapExtColorToV3Color(250), 15);  // gray 188: light gray
    // The first value above the scale, then the largest one the parameter can hold.
    EXPECT_EQ(MapExtColorToV3Color(256), 1);
    EXPECT_EQ(MapExtColorToV3Color(0xFFFF), 1);
}

}  // namespace
}  // namespace vantra::views::navigate
