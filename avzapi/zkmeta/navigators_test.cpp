// Navigators: listing (by kind, private and hidden ones marked, unreadable titles left out),
// finding by name, copying and deleting; and the listing of views beside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zkmeta/design_test_fixture.h"
#include "zksupp/lists/listiter.h"

namespace {

using zkapi_test::DesignTest;

class Navigators : public DesignTest {
  protected:
    // The order of the notes matters, because the tests expect the navigators to be listed in the
    // order they are made here. A note added to this set also changes the sizes the tests compare
    // with.
    void SetUp() override {
        DesignTest::SetUp();
        view_ = makeNote(VNOTE_CLASS_VIEW, "Main");
        makeNote(VNOTE_CLASS_VIEW, "Filed", "F");
        nav_ = makeNote(VNOTE_CLASS_VIEW, "Site\\Map|Nav1", "G");
        hidden_ = makeNote(VNOTE_CLASS_VIEW, "(Hidden Nav)", "G");
        private_ = makeNote(VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE, "Mine", "G");
        // "$Flags" outside the summary: the kind is read from the note itself.
        unsummarised_ = makeNote(VNOTE_CLASS_VIEW, std::vector<std::string>{"Quiet"}, "G", false);
        // At 140 bytes the title is over both the 129 listed for a name and the 64 for a menu, so
        // the listing has to cut it twice.
        longName_ = std::string(140, 'L');
        long_ = makeNote(VNOTE_CLASS_VIEW, longName_.c_str(), "G");
        // A title that is neither text nor list (the number 1) is left out.
        archivon_test::DesignNote numbered;
        numbered.flags = "G";
        numbered.items = {{"$TITLE", VTYPE_NUMBER, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}}};
        makeDesignNote(numbered);
    }

    struct Listed {
        NOTEID id;
        std::string name, menu;
    };
    // Starts with the given mode, then steps with ZKLIST_NEXT until a call fails. Any failure ends
    // the walk, not just the end of the data, so callers check the size of the result.
    std::vector<Listed> walk(uint32_t mode) const {
        std::vector<Listed> listed;
        ZKNAVIGATORSUMMARY entry;
        for (ZKSTATUS status = ZKNavigatorList(handle_, mode, &entry); status == ZKSUCCESS;
             status = ZKNavigatorList(handle_, ZKLIST_NEXT, &entry))
            listed.push_back({entry.noteId, entry.name, entry.menuName});
        return listed;
    }

    NOTEID view_ = 0, nav_ = 0, hidden_ = 0, private_ = 0, unsummarised_ = 0, long_ = 0;
    std::string longName_;
};

TEST_F(Navigators, ListsNavigatorsOnly) {
    ZKNAVIGATORSUMMARY entry;
    // Nothing has been listed yet, so there is no current entry to return.
    EXPECT_EQ(ZKNavigatorList(handle_, ZKLIST_CURRENT, &entry), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(ZKNavigatorList(handle_, ZKLIST_FIRST, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKNavigatorList(handle_ + 1, ZKLIST_FIRST, &entry), ZKFAIL_INVALID_DATABASE);

    const std::vector<Listed> listed = walk(ZKLIST_FIRST);
    // Five of the eight notes remain: "Main" and "Filed" lack the 'G', and the numeric title
    // cannot be read as a name.
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[0].id, nav_);
    EXPECT_EQ(listed[0].name, "Nav1");
    EXPECT_EQ(listed[0].menu, "Site");
    EXPECT_EQ(listed[1].id, hidden_);
    EXPECT_EQ(listed[1].name, "(Hidden Nav)");
    EXPECT_EQ(listed[1].menu, "Hidden Nav");
    EXPECT_EQ(listed[2].id, private_);
    EXPECT_EQ(listed[3].id, unsummarised_);
    EXPECT_EQ(listed[4].id, long_);
    EXPECT_EQ(listed[4].name, longName_.substr(0, 129));
    EXPECT_EQ(listed[4].menu, longName_.substr(0, 64));
    EXPECT_EQ(ZKNavigatorList(handle_, ZKLIST_NEXT, &entry), ZKFAIL_END_OF_DATA);

    // The kept listing is walked both ways; a new first listing sees new navigators.
    ASSERT_EQ(ZKNavigatorList(handle_, ZKLIST_LAST, &entry), ZKSUCCESS);
    EXPECT_EQ(entry.noteId, long_);
    ASSERT_EQ(ZKNavigatorList(handle_, ZKLIST_PREVIOUS, &entry), ZKSUCCESS);
    // ZKLIST_PREVIOUS moves back one entry from long_, and ZKLIST_CURRENT below repeats that entry
    // without moving.
    EXPECT_EQ(entry.noteId, unsummarised_);
    ASSERT_EQ(ZKNavigatorList(handle_, ZKLIST_CURRENT, &entry), ZKSUCCESS);
    EXPECT_EQ(entry.noteId, unsummarised_);
    const NOTEID added = makeNote(VNOTE_CLASS_VIEW, "Added", "G");
    // ZKLIST_REWIND goes over the kept listing again and misses the sixth navigator; ZKLIST_FIRST
    // builds a new one, which has it last.
    EXPECT_EQ(walk(ZKLIST_REWIND).size(), 5u);
    EXPECT_EQ(walk(ZKLIST_FIRST).back().id, added);
}

TEST_F(Navigators, ListEntriesCarryKindAndMarks) {
    // The view listing holds views only; each note gives four entries, the last its id and kind.
    ASSERT_EQ(ZKIDesignListBuild(database_, ZKI_LIST_VIEWS, VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE),
              ZKSUCCESS);
    TEXTLISTCURSOR &views = database_->designLists[ZKI_LIST_VIEWS].names;
    // At four entries a note, a count of 4 means one note, so "Main" and "Filed" are not both in
    // the view listing.
    ASSERT_EQ(views.count, 4u);
    ASSERT_EQ(
        ZKIDesignListBuild(database_, ZKI_LIST_NAVIGATORS, VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE),
        ZKSUCCESS);
    TEXTLISTCURSOR &navigators = database_->designLists[ZKI_LIST_NAVIGATORS].names;
    std::vector<uint32_t> kinds;
    char name[130];
    // Each turn reads a note's name, then steps one entry at a time past the next two to the
    // fourth.
    for (uint32_t mode = ZKLIST_FIRST; TextListIterate(&navigators, mode, 4, name, 129) == 0;
         mode = ZKLIST_NEXT) {
        char raw[9];
        TextListIterate(&navigators, ZKLIST_NEXT, 1, nullptr, 0);
        TextListIterate(&navigators, ZKLIST_NEXT, 1, nullptr, 0);
        ASSERT_EQ(TextListIterate(&navigators, ZKLIST_NEXT, 1, raw, 8), ZKSUCCESS);
        // Copying the 8 bytes into words avoids reading a char buffer through a wider type. The
        // second word is the kind with its marks.
        uint32_t entry[2];
        memcpy(entry, raw, 8);
        kinds.push_back(entry[1]);
    }
    // The order is that of SetUp: nav_, hidden_, private_, unsummarised_, long_. The marks are
    // combined with the kind in one word.
    EXPECT_EQ(kinds,
              (std::vector<uint32_t>{ZKIDESIGN_NAVIGATOR, ZKIDESIGN_NAVIGATOR | ZKIDESIGN_HIDDEN,
                                     ZKIDESIGN_NAVIGATOR | ZKIDESIGN_PRIVATE, ZKIDESIGN_NAVIGATOR,
                                     ZKIDESIGN_NAVIGATOR}));
}

TEST_F(Navigators, LocatesSharedNavigatorsByName) {
    EXPECT_EQ(ZKNavigatorLocateByName(handle_, "Nav1"), nav_);
    // The whole title finds the navigator as well as its name does, and letter case makes no
    // difference.
    EXPECT_EQ(ZKNavigatorLocateByName(handle_, "site\\map|nav1"), nav_);
    struct Case {
        const char *name;
        ZKSTATUS error;
    } const refused[] = {
        {"Main", ZKFAIL_INVALID_NAVIGATOR},  // a view
        {"Mine", ZKFAIL_INVALID_NAVIGATOR},  // private navigators are not found
        {"None", ZKFAIL_INVALID_NAVIGATOR},
        {nullptr, ZKFAIL_NULL_PARAMETER},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(ZKNavigatorLocateByName(handle_, c.name), 0u);
        // The returned 0 is the same for each refusal, so the recorded code is what tells a null
        // name from an unknown one.
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        EXPECT_EQ(code, c.error) << (c.name != nullptr ? c.name : "(null)");
    }
}

TEST_F(Navigators, CopiesUnderANewNameAsOneText) {
    uint32_t copied = 0;
    EXPECT_EQ(ZKNavigatorCopy(handle_, nav_, handle_, nullptr, &copied), ZKFAIL_DUPLICATE);
    EXPECT_EQ(ZKNavigatorCopy(handle_, nav_, handle_, "Quiet", &copied), ZKFAIL_DUPLICATE);
    ASSERT_EQ(ZKNavigatorCopy(handle_, nav_, handle_, "A|B", &copied), ZKSUCCESS);
    EXPECT_EQ(titleOf(db_, copied), (std::vector<std::string>{"(text)", "A|B"}));
    // The new name holds a bar, and the part after it is enough to find the copy.
    EXPECT_EQ(ZKNavigatorLocateByName(handle_, "B"), copied);

    const std::string tooLong(130, 'n');
    EXPECT_EQ(ZKNavigatorCopy(handle_, nav_, handle_, tooLong.c_str(), &copied),
              ZKFAIL_INVALID_NAVIGATOR);
    // Before the refused call copied held the id of the good copy, so a 0 proves that the call
    // cleared it.
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(ZKNavigatorCopy(handle_, view_, handle_, "V2", nullptr), ZKFAIL_INVALID_NAVIGATOR);
    EXPECT_EQ(ZKNavigatorCopy(handle_, nav_, handle_ + 1, "X", nullptr), ZKFAIL_INVALID_DATABASE);
    EXPECT_EQ(walk(ZKLIST_FIRST).size(), 6u);  // only the one good copy was stored
}

TEST_F(Navigators, DeletesNavigatorsOnly) {
    // The view does exist, so its refusal comes from the check of the kind and not from a missing
    // note.
    for (const NOTEID id : {NOTEID{0}, view_, NOTEID{0x7777}})
        EXPECT_EQ(ZKNavigatorDelete(handle_, id), ZKFAIL_INVALID_NAVIGATOR) << id;
    ASSERT_EQ(ZKNavigatorDelete(handle_, nav_), ZKSUCCESS);
    EXPECT_EQ(ZKNavigatorLocateByName(handle_, "Nav1"), 0u);
    // The note is gone by now, so the check of the kind fails and no second delete is tried.
    EXPECT_EQ(ZKNavigatorDelete(handle_, nav_), ZKFAIL_INVALID_NAVIGATOR);
}

}  // namespace
