// Design titles: splitting stored titles, building them from their parts, and writing them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zkmeta/design_test_fixture.h"

namespace {

// Holds the parts as owned strings, so that one comparison covers all four fields and a failed one
// prints the whole title through the operator below.
struct Parsed {
    std::string name, menu, cascade;
    uint32_t hidden;
    bool operator==(const Parsed &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Parsed &p) {
    return out << "{" << p.name << "," << p.menu << "," << p.cascade << "," << p.hidden << "}";
}

// The parts carry no terminator, so each string is built from pointer and length.
Parsed parsed(const ZKITITLE &t) {
    return {std::string(t.name.text, t.name.length), std::string(t.menu.text, t.menu.length),
            std::string(t.cascade.text, t.cascade.length), t.hidden};
}

// A canonical text list of the entries.
std::string textList(const std::vector<std::string> &entries) {
    // Only the low byte of each word is set, so the count and the entry sizes must stay below 256.
    // The header has its final size from the start, which keeps its offsets right while texts are
    // appended: {"Memo", "M"} gives 6 header bytes and 5 of text.
    std::string list(2 + 2 * entries.size(), '\0');
    list[0] = static_cast<char>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        list[2 + 2 * i] = static_cast<char>(entries[i].size());
        list += entries[i];
    }
    return list;
}

// Sets text and list forms side by side: "Memo|M" and {"Memo", "M"} must parse alike, while a
// backslash splits a text without a bar but not a list of one entry.
TEST(DesignTitle, SplitsTextsAndLists) {
    struct Case {
        uint16_t type;
        std::string value;
        Parsed expected;
    } const cases[] = {
        {VTYPE_TEXT, "Memo|M", {"M", "Memo", "", 0}},
        {VTYPE_TEXT_LIST, textList({"Memo", "M"}), {"M", "Memo", "", 0}},
        {VTYPE_TEXT, "Memo", {"Memo", "Memo", "", 0}},
        {VTYPE_TEXT, "(Hidden)", {"(Hidden)", "Hidden", "", 1}},
        {VTYPE_TEXT, "Reports\\Monthly|M", {"M", "Reports", "Monthly", 0}},
        {VTYPE_TEXT, "(Reports\\Monthly)|M", {"M", "Reports", "Monthly", 1}},
        {VTYPE_TEXT, "Reports\\Monthly", {"Reports\\Monthly", "Reports", "Monthly", 0}},
        {VTYPE_TEXT_LIST, textList({"A\\B"}), {"A\\B", "A\\B", "", 0}},
        {VTYPE_TEXT_LIST, textList({"Top\\Sub", "x", "Name"}), {"Name", "Top", "Sub", 0}},
        {VTYPE_TEXT, " Memo | M ", {"M", "Memo", "", 0}},
        {VTYPE_TEXT, "a|b|c", {"c", "a", "", 0}},
        {VTYPE_TEXT, "", {"", "", "", 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ZKITITLE title{};
        ASSERT_EQ(ParseTitle(c.value.data(), static_cast<uint32_t>(c.value.size()), c.type, &title),
                  ZKSUCCESS);
        EXPECT_EQ(parsed(title), c.expected);
    }
    // A list whose lengths run past its value, and a value of another type, are refused.
    const std::string damaged = textList({"Memo", "M"}).substr(0, 9);
    ZKITITLE title{};
    EXPECT_EQ(
        ParseTitle(damaged.data(), static_cast<uint32_t>(damaged.size()), VTYPE_TEXT_LIST, &title),
        ZKFAIL_BAD_FORMAT);
    // A count of 65535 asks for a header of 131072 bytes in a value of 2.
    const std::string tooMany("\xFF\xFF", 2);
    EXPECT_EQ(ParseTitle(tooMany.data(), 2, VTYPE_TEXT_LIST, &title), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(ParseTitle("12345678", 8, 0x0300, &title), ZKFAIL_BAD_FORMAT);
}

TEST(DesignTitle, BuildsTitlesWithinTheirLimits) {
    // These strings sit on both sides of the limits: 64 bytes is the longest menu or cascade, 129
    // the longest title. They are declared before the table because it keeps pointers into them,
    // which must stay valid through the loop.
    const std::string menu64(64, 'm');
    const std::string name129(129, 'n');
    const std::string menu65(65, 'm');
    const std::string name130(130, 'n');
    const std::string huge(5000, 'h');
    struct Case {
        // Plain pointers let a row tell null from "", and the two must be treated alike: both are
        // refused as a name.
        const char *name;
        const char *menu;
        const char *cascade;
        uint32_t status;
        std::string title;
    } const cases[] = {
        {"M", "Reports", "Monthly", ZKSUCCESS, "Reports\\Monthly|M"},
        {"(M)", "Menu", nullptr, ZKSUCCESS, "(Menu)|(M)"},
        {"Memo", "Memo", "", ZKSUCCESS, "Memo"},
        {"   ", "Memo", nullptr, ZKSUCCESS, "Memo"},
        {"  M", "Memo", nullptr, ZKSUCCESS, "Memo|M"},
        {"X|Y", nullptr, nullptr, ZKSUCCESS, "X|Y"},
        {"A\\B", "", "", ZKSUCCESS, "A\\B"},
        {"M", menu64.c_str(), "c", ZKSUCCESS, menu64 + "\\c|M"},
        {"M", menu64.c_str(), menu64.c_str(), ZKFAIL_OVERFLOW, ""},  // 131 bytes
        {name129.c_str(), nullptr, nullptr, ZKSUCCESS, name129},
        {nullptr, "Menu", nullptr, ZKFAIL_BAD_FORMAT, ""},
        {"", "Menu", nullptr, ZKFAIL_BAD_FORMAT, ""},
        {"M", nullptr, "Monthly", ZKFAIL_BAD_FORMAT, ""},
        {"M", "Me|nu", nullptr, ZKFAIL_BAD_FORMAT, ""},
        {"M", "Menu", "(x", ZKFAIL_BAD_FORMAT, ""},
        {"(M", "Menu", nullptr, ZKFAIL_BAD_FORMAT, ""},
        {"A\\B", "Menu", nullptr, ZKFAIL_BAD_FORMAT, ""},
        {"M", menu65.c_str(), nullptr, ZKFAIL_OVERFLOW, ""},
        {name130.c_str(), nullptr, nullptr, ZKFAIL_OVERFLOW, ""},
        {huge.c_str(), "Menu", nullptr, ZKFAIL_OVERFLOW, ""},
        {huge.c_str(), nullptr, nullptr, ZKFAIL_OVERFLOW, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(null)").substr(0, 20));
        char out[ZKMAXLEN_FULL_DESIGN_NAME];
        // The fill shows that a refused call really empties the buffer: without it, a zero byte
        // already there could pass for an empty title.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(ZKIDesignNoteMakeName(c.name, c.menu, c.cascade, out), c.status);
        EXPECT_EQ(std::string(out), c.title);
    }
}

// Runs each set through ZKIDesignNoteMakeName and ParseTitle. "(M)" with menu "Menu" becomes
// "(Menu)|(M)" and reads back as hidden, the menu bare and the name still in parentheses. In the
// last set name and menu are equal, so one part is built and read back as both.
TEST(DesignTitle, BuiltTitlesParseBackIntoTheirParts) {
    for (const Parsed &parts : {Parsed{"M", "Reports", "Monthly", 0}, Parsed{"(M)", "Menu", "", 1},
                                Parsed{"Name", "Name", "", 0}}) {
        char out[ZKMAXLEN_FULL_DESIGN_NAME];
        ASSERT_EQ(ZKIDesignNoteMakeName(parts.name.c_str(), parts.menu.c_str(),
                                        parts.cascade.c_str(), out),
                  ZKSUCCESS);
        ZKITITLE title{};
        ASSERT_EQ(ParseTitle(out, static_cast<uint32_t>(std::strlen(out)), VTYPE_TEXT, &title),
                  ZKSUCCESS);
        EXPECT_EQ(parsed(title), parts) << out;
    }
}

using zkapi_test::DesignTest;

TEST_F(DesignTest, WritesTitlesAsListsOrOneText) {
    const NOTEID id = makeNote(VNOTE_CLASS_FORM, "Old");
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
    SESSION *session = currentSession();
    ASSERT_EQ(_ZKIDesignNoteSetTitle(session, note, "M", "Memo", nullptr, 0), ZKSUCCESS);
    // titleOf is given the database and the note's id, not the open handle, so each title is
    // stored with VSFNoteUpdate before it is looked at.
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    EXPECT_EQ(titleOf(db_, id), (std::vector<std::string>{"Memo", "M"}));
    ASSERT_EQ(_ZKIDesignNoteSetTitle(session, note, "M", "Memo", nullptr, 1), ZKSUCCESS);
    // A list is allowed here, but a title without a bar is still stored as one text, and it
    // replaces the "Memo|M" set just before.
    ASSERT_EQ(_ZKIDesignNoteSetTitle(session, note, "Plain", nullptr, nullptr, 0), ZKSUCCESS);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    EXPECT_EQ(titleOf(db_, id), (std::vector<std::string>{"(text)", "Plain"}));
    ASSERT_EQ(_ZKIDesignNoteSetTitle(session, note, "M", "Memo", nullptr, 1), ZKSUCCESS);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    EXPECT_EQ(titleOf(db_, id), (std::vector<std::string>{"(text)", "Memo|M"}));

    // A refused title leaves the note's title alone; no note only checks.
    EXPECT_EQ(_ZKIDesignNoteSetTitle(session, note, "M", nullptr, "x", 0), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(_ZKIDesignNoteSetTitle(session, 0, "M", "Memo", nullptr, 0), ZKSUCCESS);

    char *name = nullptr;
    char *menu = nullptr;
    char *cascade = nullptr;
    // A start value that is neither 0 nor 1 proves that the call writes the mark.
    uint32_t hidden = 7;
    ASSERT_EQ(ZKIDesignNoteGetNames(note, &name, &menu, &cascade, &hidden), ZKSUCCESS);
    EXPECT_STREQ(name, "M");
    EXPECT_STREQ(menu, "Memo");
    EXPECT_EQ(cascade, nullptr);
    EXPECT_EQ(hidden, 0u);
    // The names are malloc copies that belong to the caller; cascade came back null, so there is
    // nothing more to free.
    free(name);
    free(menu);
    char first[ZKMAXLEN_FULL_DESIGN_NAME];
    uint32_t length = 0;
    ASSERT_EQ(ZKIDesignNoteGetVIFName(note, first, &length), ZKSUCCESS);
    EXPECT_STREQ(first, "Memo|M");
    EXPECT_EQ(length, 6u);
    VSFNoteClose(note);

    const NOTEID listed = makeNote(VNOTE_CLASS_VIEW, std::vector<std::string>{"Top\\Sub", "V"});
    ASSERT_EQ(VSFNoteOpen(db_, listed, 0, &note), VNOERROR);
    ASSERT_EQ(ZKIDesignNoteGetVIFName(note, first, nullptr), ZKSUCCESS);
    // Only the first entry of a list comes back, without the "V" after it, whereas the text title
    // above came back whole.
    EXPECT_STREQ(first, "Top\\Sub");
    ASSERT_EQ(VSFItemDelete(note, "$TITLE", 6), VNOERROR);
    EXPECT_EQ(ZKIDesignNoteGetVIFName(note, first, nullptr), ZKFAIL_NOT_FOUND);
    // The same missing item gives the platform's status here and ZKFAIL_NOT_FOUND from
    // ZKIDesignNoteGetVIFName above.
    EXPECT_EQ(ZKIDesignNoteGetNames(note, &name, &menu, &cascade, nullptr),
              uint32_t{VERR_ITEM_NOT_FOUND});
    VSFNoteClose(note);
}

}  // namespace
