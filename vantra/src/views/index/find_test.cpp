// Finding entries by key and by name: the first matching document row and the number of matches,
// with the column's and the caller's case and accent rules.
#include <gtest/gtest.h>

#include "views/index/index_test_support.h"
#include "views/views_test_fixture.h"

namespace vantra {
namespace {

using test::Key;

class FindTest : public test::OrdersViewTest {
  protected:
    // Opens a collection on the given view note; the caller closes it. The check is an EXPECT
    // because a fatal ASSERT can't be used in a function that returns a value.
    VHANDLE openView(NOTEID note) {
        VHANDLE c = VNULLHANDLE;
        EXPECT_EQ(
            VIFOpenCollection(db, db, note, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr, nullptr),
            VNOERROR);
        return c;
    }
};

// One search and its outcome. The position and match count are compared only when the status is
// VNOERROR, so failing cases leave them blank.
struct KeyCase {
    const char *name;
    std::vector<Key> keys;
    uint16_t flags;
    VSTATUS status;
    const char *position;  // of the first match
    uint32_t matches;
};

void runCases(VHANDLE c, const std::vector<KeyCase> &cases) {
    for (const KeyCase &k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<unsigned char> table = test::keyTable(k.keys);
        VCOLLECTIONPOSITION position{};
        // Starts at a value no case expects, so the zero checked after a failure proves the call
        // wrote it. findKeys clears the count before anything can fail, but a malformed table is
        // refused earlier and would leave 99, so such a table can't be a case here.
        uint32_t matches = 99;
        EXPECT_EQ(VIFFindByKey(c, table.data(), k.flags, &position, &matches), k.status);
        if (k.status != VNOERROR) {
            EXPECT_EQ(matches, 0u);
            continue;
        }
        EXPECT_EQ(test::positionText(position), k.position);
        EXPECT_EQ(matches, k.matches);
    }
}

// A match is always a document row, never the category above it, hence three-part positions.
// "North" has 3 matches starting at 3.1.1; adding "Oslo" leaves the 2 under 3.2, so the search
// skips the first subcategory.
TEST_F(FindTest, KeysOnCategorisedColumnsFindDocumentRows) {
    VHANDLE c = openView(view);
    // Region ignores case by its own column rule, while City does not, so "oslo" misses until the
    // caller passes VFIND_CASE_BLIND. That flag is looser than the City column, so the search
    // narrows by key prefix and then compares the stored values. A key of the wrong type is a
    // plain miss, but more keys than sorted columns is an error.
    runCases(c,
             {
                 {"one category", {{false, "North"}}, 0, VNOERROR, "3.1.1", 3},
                 {"case-blind column", {{false, "north"}}, 0, VNOERROR, "3.1.1", 3},
                 {"two categories", {{false, "North"}, {false, "Oslo"}}, 0, VNOERROR, "3.2.1", 2},
                 {"case-sensitive column",
                  {{false, "North"}, {false, "oslo"}},
                  0,
                  VERR_NOT_FOUND,
                  "",
                  0},
                 {"case-blind flag",
                  {{false, "North"}, {false, "oslo"}},
                  VFIND_CASE_BLIND,
                  VNOERROR,
                  "3.2.1",
                  2},
                 {"three keys",
                  {{false, "South"}, {false, "Rome"}, {false, "ALPHA"}},
                  0,
                  VNOERROR,
                  "4.2.1",
                  1},
                 {"second of two categories", {{false, "West"}}, 0, VNOERROR, "5.1.1", 1},
                 {"empty category", {{false, ""}}, 0, VNOERROR, "1.1.1", 1},
                 {"miss", {{false, "Nowhere"}}, 0, VERR_NOT_FOUND, "", 0},
                 {"number for a text column", {{true, "", 10}}, 0, VERR_NOT_FOUND, "", 0},
                 {"more keys than sorted columns",
                  {{false, "a"}, {false, "b"}, {false, "c"}, {false, "d"}},
                  0,
                  VERR_VIEW_KEY,
                  "",
                  0},
             });
    // Read as little-endian words, this declares a total of 3 bytes and 1 key. The head and one
    // descriptor alone take 4 + 4 * 1 = 8, so the table is refused before any key is read.
    const std::vector<unsigned char> bad = {3, 0, 1, 0};  // shorter than its descriptor
    EXPECT_EQ(VIFFindByKey(c, bad.data(), 0, nullptr, nullptr), VERR_VIEW_KEY);
    VIFCloseCollection(c);
}

TEST_F(FindTest, CaseAndAccentFlagsOnAFlatView) {
    // Made before the view is opened so that its row is indexed. Its subject differs from "Elan"
    // only in the accent, and from "elan" in case as well, which separates the two flags.
    const NOTEID elan = test::createDocument(
        db,
        {test::text("Form", "Order"), test::text("Subject", "\xC9lan"), test::number("Amount", 2)});
    test::TestView bySubject;
    bySubject.title = "By subject";
    bySubject.selection = "SELECT Form = \"Order\"";
    // Subject is sorted with no case or accent option, so any looseness in the cases below comes
    // from the caller's flags.
    bySubject.columns = {{"Subject", test::kColSorted}, {"Amount", 0, 0, test::kDataNumber}};
    VHANDLE c = openView(test::createViewNote(db, bySubject));
    // "alpha" alone matches position 2; ignoring case also admits the row before it, so the first
    // match moves to 1 and the count to 2. VFIND_STEM changes nothing because the search tests
    // only the case and accent flags.
    runCases(
        c, {
               {"exact", {{false, "alpha"}}, 0, VNOERROR, "2", 1},
               {"case-blind", {{false, "ALPHA"}}, VFIND_CASE_BLIND, VNOERROR, "1", 2},
               {"accents count", {{false, "Elan"}}, 0, VERR_NOT_FOUND, "", 0},
               {"accent-blind", {{false, "Elan"}}, VFIND_ACCENT_BLIND, VNOERROR, "5", 1},
               {"accent-blind keeps case",
                {{false, "elan"}},
                VFIND_ACCENT_BLIND,
                VERR_NOT_FOUND,
                "",
                0},
               {"both", {{false, "elan"}}, VFIND_ACCENT_BLIND | VFIND_CASE_BLIND, VNOERROR, "5", 1},
               {"stem flag ignored", {{false, "gamma"}}, VFIND_STEM, VNOERROR, "7", 1},
           });
    VCOLLECTIONPOSITION position{};
    uint32_t matches = 0;
    // Searching by name adds the case-blind flag itself, so flags of 0 give the same result as the
    // case-blind key above.
    ASSERT_EQ(VIFFindByName(c, "ALPHA", 0, &position, &matches), VNOERROR);
    EXPECT_EQ(test::positionText(position), "1");
    EXPECT_EQ(matches, 2u);
    EXPECT_EQ(VIFFindByName(c, "nothing", 0, &position, &matches), VERR_NOT_FOUND);
    auto set = test::snapshotOf(c);
    // Rows count from 0 and this view is flat, so row 4 is the entry found at position "5".
    EXPECT_EQ(set->rows[4].noteId, elan);
    VIFCloseCollection(c);

    test::TestView byAmount;
    byAmount.title = "By amount";
    byAmount.selection = "SELECT Form = \"Order\"";
    // Descending order changes how the key segment is written, so the search must build its prefix
    // by the same column rule to land on the row.
    byAmount.columns = {{"Amount", test::kColSorted | test::kColDescending, 0, test::kDataNumber},
                        {"Subject", 0}};
    c = openView(test::createViewNote(db, byAmount));
    // The type is part of the key: the number 7 is found at position 3, while the text "7" matches
    // nothing.
    runCases(c, {
                    {"number", {{true, "", 7}}, 0, VNOERROR, "3", 1},
                    {"number miss", {{true, "", 8}}, 0, VERR_NOT_FOUND, "", 0},
                    {"text for a number column", {{false, "7"}}, 0, VERR_NOT_FOUND, "", 0},
                });
    VIFCloseCollection(c);
}

}  // namespace
}  // namespace vantra
