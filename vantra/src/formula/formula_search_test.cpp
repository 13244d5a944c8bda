// Searching the notes of a database, summary buffers and special text codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formula/formula_test_support.h"
#include "formula/item_value.h"
#include "formula/summary_buffer.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::formula::test {
namespace {

// The context a search hands to collect. Results are appended, so a search that must be judged
// alone needs a fresh one.
struct Seen {
    std::vector<NOTEID> ids;
    std::vector<std::string> titles;  // "$TITLE" from the summary buffer, "-" without
    std::size_t stopAfter = 0;        // answer 0x107 after this many matches (0: never)
};

// Called by VSFSearch for each match. It copies the id and title into Seen, and its return value
// decides whether the search goes on.
VSTATUS collect(void *context, const VSEARCHMATCH *match, const void *summary) {
    auto *seen = static_cast<Seen *>(context);
    EXPECT_EQ(match->matchFlags, VSEARCH_MATCH_MATCHES);
    seen->ids.push_back(match->id);
    const void *value = nullptr;
    uint32_t length = 0;
    uint16_t type = 0;
    // Asks for "$title" while the item was saved as "$TITLE": lookup ignores case.
    if (summary != nullptr && VSFSummaryFind(summary, "$title", 6, &type, &value, &length)) {
        EXPECT_EQ(type, VTYPE_TEXT);
        // The value begins with its two-byte type word, which the length includes, so both are
        // adjusted by 2 to leave the text.
        seen->titles.emplace_back(static_cast<const char *>(value) + 2, length - 2);
    } else {
        seen->titles.emplace_back("-");
    }
    // A status other than VNOERROR stops the search; VERR_MEMORY is just an easily recognised one.
    if (seen->stopAfter != 0 && seen->ids.size() == seen->stopAfter) return VERR_MEMORY;
    return VNOERROR;
}

class FormulaSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        vantra::test::writeFile(dir_.file("VANTRA.INI"), "Directory=" + dir_.path() + "\n");
        std::string iniArg = "=" + dir_.file("VANTRA.INI");
        char *argv[] = {const_cast<char *>("test"), iniArg.data()};
        ASSERT_EQ(VantraInitExtended(2, argv), VNOERROR);
        ASSERT_EQ(VSFDbCreate("search.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(VSFDbOpen("search.vsf", &db_), VNOERROR);
    }
    // The database is closed while the platform still runs. The directory goes last, when the
    // member dir_ is destroyed.
    void TearDown() override {
        VSFDbClose(db_);
        vantra::test::stopPlatform();
    }

    // Stores a note and returns its id, which is read after the update and before the close ends
    // the handle. $TITLE is a summary item and Amount is not, so tests can tell what comes from
    // the summary buffer and what from the note.
    NOTEID save(const char *form, const char *title, double amount,
                uint16_t noteClass = VNOTE_CLASS_DOCUMENT) {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        EXPECT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass), VNOERROR);
        EXPECT_EQ(VSFItemSetText(note, "Form", form, 65535), VNOERROR);
        EXPECT_EQ(VSFItemAppend(note, VITEM_SUMMARY, "$TITLE", 6, VTYPE_TEXT, title,
                                static_cast<uint32_t>(std::strlen(title))),
                  VNOERROR);
        uint8_t number[8];
        itemvalue::writeDouble(number, amount);
        // Not a summary item: never in a summary buffer.
        EXPECT_EQ(VSFItemAppend(note, 0, "Amount", 6, VTYPE_NUMBER, number, 8), VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }

    // A null formula is passed on as a null pointer, while "" is compiled and passed as a formula.
    // The bytes are declared outside the if so that they live until the search returns.
    VSTATUS search(const char *formula, uint16_t flags, uint16_t classes, const TIMEDATE *since,
                   Seen &seen, TIMEDATE *until = nullptr) {
        std::vector<uint8_t> bytes;
        if (formula != nullptr) bytes = compiled(formula);
        return VSFSearch(db_, formula ? bytes.data() : nullptr, nullptr, flags, classes, since,
                         collect, &seen, until);
    }

    vantra::test::TempDir dir_;
    VHANDLE db_ = VNULLHANDLE;
};

TEST_F(FormulaSearch, SelectsByFormulaClassAndTime) {
    const NOTEID a = save("Invoice", "first", 10);
    const NOTEID memo = save("Memo", "memo", 0);
    const NOTEID b = save("Invoice", "second", 2000);
    // Its Form field also says Invoice, so only the class filter keeps this note out of the
    // document searches.
    const NOTEID form = save("Invoice", "Invoice", 0, VNOTE_CLASS_FORM);

    Seen invoices;
    TIMEDATE until{};
    ASSERT_EQ(search("SELECT Form = \"Invoice\"", VSEARCH_SUMMARY, VNOTE_CLASS_DOCUMENT, nullptr,
                     invoices, &until),
              VNOERROR);
    EXPECT_EQ(invoices.ids, (std::vector<NOTEID>{a, b}));
    EXPECT_EQ(invoices.titles, (std::vector<std::string>{"first", "second"}));

    Seen big;
    // Amount is no summary item, yet the formula can read it, and 2000 > 100 leaves just b.
    // Without VSEARCH_SUMMARY the callback gets no buffer and records "-".
    ASSERT_EQ(search("Form = \"Invoice\" & Amount > 100", 0, VNOTE_CLASS_DOCUMENT, nullptr, big),
              VNOERROR);
    EXPECT_EQ(big.ids, (std::vector<NOTEID>{b}));
    EXPECT_EQ(big.titles, (std::vector<std::string>{"-"}));  // no summary asked for

    Seen all, forms, empty;
    ASSERT_EQ(search(nullptr, 0, VNOTE_CLASS_DOCUMENT, nullptr, all), VNOERROR);
    EXPECT_EQ(all.ids, (std::vector<NOTEID>{a, memo, b}));
    ASSERT_EQ(search("", 0, VNOTE_CLASS_FORM, nullptr, forms), VNOERROR);
    EXPECT_EQ(forms.ids, (std::vector<NOTEID>{form}));

    // Since the first search's until time: only what was saved later.
    ASSERT_EQ(search(nullptr, 0, VNOTE_CLASS_DOCUMENT, &until, empty), VNOERROR);
    EXPECT_TRUE(empty.ids.empty());
    // Saved after until was taken, so the same starting time that found nothing a moment ago must
    // now find this note and none of the older ones.
    const NOTEID c = save("Invoice", "third", 5);
    Seen later;
    ASSERT_EQ(search("SELECT @All", 0, VNOTE_CLASS_DOCUMENT, &until, later), VNOERROR);
    EXPECT_EQ(later.ids, (std::vector<NOTEID>{c}));
}

// The callback stops at the second of four notes. Its status comes back from the search unchanged,
// and no further match is delivered.
TEST_F(FormulaSearch, ACallbackResultEndsTheSearch) {
    for (int i = 0; i < 4; ++i) save("Invoice", "doc", i);
    Seen seen;
    seen.stopAfter = 2;
    EXPECT_EQ(search("SELECT @All", 0, VNOTE_CLASS_DOCUMENT, nullptr, seen), VERR_MEMORY);
    EXPECT_EQ(seen.ids.size(), 2u);
}

TEST_F(FormulaSearch, FormulasNeverChangeStoredNotesAndRunawaysEndTheSearch) {
    const NOTEID id = save("Invoice", "doc", 1);
    Seen seen;
    // The assignment is visible to the SELECT behind it, so the note matches by its changed value.
    // The change ends with the evaluation: the note opened below still says Invoice.
    ASSERT_EQ(search("FIELD Form := \"Changed\"; SELECT Form = \"Changed\"", 0,
                     VNOTE_CLASS_DOCUMENT, nullptr, seen),
              VNOERROR);
    EXPECT_EQ(seen.ids, (std::vector<NOTEID>{id}));
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
    char form[32];
    VSFItemGetText(note, "Form", form, sizeof form);
    EXPECT_STREQ(form, "Invoice");
    VSFNoteClose(note);

    Seen none;
    EXPECT_EQ(search("SELECT 1 / 0", 0, VNOTE_CLASS_DOCUMENT, nullptr, none), VNOERROR);
    EXPECT_TRUE(none.ids.empty());  // an error value is no match
    // Unlike the error value above, which just skips a note, hitting the step limit ends the whole
    // search with its status.
    EXPECT_EQ(search("@While(1; 0)", 0, VNOTE_CLASS_DOCUMENT, nullptr, none), VERR_FORMULA_STEPS);
}

TEST(SummaryBuffer, EntriesAreWalkedInOrderAndDamagedBuffersEndTheWalk) {
    SummaryWriter writer;
    const uint8_t title[] = {0x00, 0x05, 'T', 'i'};
    // A type word with no characters behind it is an empty text, still two bytes long.
    const uint8_t flags[] = {0x00, 0x05};
    writer.add("$TITLE", VITEM_SUMMARY, title, sizeof title);
    writer.add("$Flags", VITEM_SUMMARY, flags, sizeof flags);
    // Copied into a vector so that a byte can be damaged further down.
    std::vector<uint8_t> buffer(static_cast<const uint8_t *>(writer.data()),
                                static_cast<const uint8_t *>(writer.data()) + writer.size());
    const char *name = nullptr;
    uint16_t nameLength = 0, type = 0;
    const void *value = nullptr;
    uint32_t length = 0;
    // Entries are numbered from 0, so 1 is the second one added and 2 is past the end.
    ASSERT_TRUE(VSFSummaryEntry(buffer.data(), 1, &name, &nameLength, &type, &value, &length));
    EXPECT_EQ(std::string(name, nameLength), "$Flags");
    EXPECT_EQ(type, VTYPE_TEXT);
    EXPECT_EQ(length, 2u);
    EXPECT_FALSE(VSFSummaryEntry(buffer.data(), 2, &name, &nameLength, &type, &value, &length));
    EXPECT_TRUE(VSFSummaryFind(buffer.data(), "$FLAGS", 6, nullptr, nullptr, nullptr));
    EXPECT_FALSE(VSFSummaryFind(buffer.data(), "$Type", 5, nullptr, nullptr, nullptr));

    // A value length running past the buffer's end stops the walk there.
    buffer[8 + 4] = 0xFF;
    // The same name was found before the damage; now the walk ends without reaching it. A null
    // buffer likewise finds nothing.
    EXPECT_FALSE(VSFSummaryFind(buffer.data(), "$Flags", 6, nullptr, nullptr, nullptr));
    EXPECT_FALSE(VSFSummaryFind(nullptr, "$Flags", 6, nullptr, nullptr, nullptr));
}

TEST(TranslateSpecial, CodesAreFilledInForTheEntry) {
    VHANDLE unread = 0;
    ASSERT_EQ(IDCreateTable(4, &unread), VNOERROR);
    // The entry translated below has this note id, which is why its unread code gives "*".
    ASSERT_EQ(IDInsert(unread, 0x20, nullptr), VNOERROR);
    // Laid out to the 132 bytes checked below: 2 + 1 + 1 + 32 * 4. The level counts from 0, so
    // level 1 uses two tumblers and the entry's number reads 2.3.
    struct {
        uint16_t level;
        uint8_t minLevel, maxLevel;
        uint32_t tumblers[32];
    } position{1, 0, 0, {2, 3}};
    static_assert(sizeof position == 132);

    // What a view column "@DocNumber" stores, shown for its entry.
    MemoryDocument doc;
    // Evaluating leaves a code in the text for @DocNumber, to be filled in per entry. The count,
    // however, is taken now: @DocChildren gives one text, so @Elements is 1 whatever number of
    // children the entry has.
    std::string column;
    ASSERT_EQ(
        evaluate("@DocNumber + \" of \" + @Text(@Elements(@DocChildren))", doc, &column).status,
        VNOERROR);
    column = column.substr(1, column.size() - 2);  // without the quotes of the rendered text

    struct Case {
        std::string text;
        uint16_t room;
        const char *expected;
    };
    // Literals are split where a C, D, E or b follows a code byte, because the compiler would read
    // it as one more hex digit. Room includes the terminator: 4 leaves three bytes, so "abcdef"
    // becomes "abc". In the last row the two-byte character would need a fourth byte and is
    // dropped whole.
    const Case cases[] = {
        {column, 100, "2.3 of 1"},
        {"\x7FN\xFF|\x7FS\xFF|\x7F"
         "C\xFF|\x7F"
         "D\xFF|\x7FU\xFF|\x7F"
         "E\xFF",
         100, "NT00000020|4|5|6|*|"},
        {"\x7FT\xFF / \x7FV\xFF", 100, "Sales / By date"},
        {"cut \x7FP", 100, "cut 2.3"},  // a code without its end runs to the text's end
        {"a\x7F?\xFF"
         "b",
         100, "ab"},           // unknown codes give nothing
        {"abcdef", 4, "abc"},  // never past the room
        {"ab\x05Z", 4, "ab"},  // and never inside a character
    };
    for (const Case &c : cases) {
        char out[128];
        // The fill shows overruns: the byte at index room must still be '#' after the call. That
        // index stays inside the 128 bytes because no row asks for more than 100.
        std::memset(out, '#', sizeof out);
        uint16_t length = 99;
        // The counts 4, 5 and 6 are what the codes S, C and D print, in that order; T and V print
        // the two titles.
        ASSERT_EQ(VSFTranslateSpecial(c.text.data(), static_cast<uint16_t>(c.text.size()), out,
                                      c.room, 0x20, &position, 4, 5, 6, unread, VNULLHANDLE,
                                      "Sales", "By date", &length),
                  VNOERROR);
        EXPECT_EQ(std::string(out, length), c.expected);
        // The reported length leaves out the terminator, which must follow directly behind the
        // text.
        EXPECT_EQ(out[length], '\0');
        EXPECT_EQ(out[c.room], '#');
    }
    IDDestroyTable(unread);
}

}  // namespace
}  // namespace vantra::formula::test
