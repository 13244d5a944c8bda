// The document's font table, and the record groups of pop-ups, buttons and subforms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "zkcomp/comp_test_support.h"
#include "zkform/form_test_fixture.h"

namespace {

using zkcomp_test::Bytes;
using zkcomp_test::CompositeTest;
using zkcomp_test::textRun;

// A "$Fonts" value (after its type word) with entries of the given face ids, family 2 and the
// name "F<id>"; `count` overrides the stored entry count.
Bytes fontTable(const std::vector<uint8_t> &faces, int count = -1) {
    // The length in bytes 2 and 3 covers the whole value, header included, so it stays zero here
    // and is filled in once the entries are appended.
    Bytes value = {0x8B, 0xFF, 0, 0, 0, 0};
    // A negative `count` means the true number of entries. Only the low byte is stored and byte 5
    // stays 0, so counts up to 255 come out right; the fullest table here has 251.
    const uint32_t stored = count < 0 ? static_cast<uint32_t>(faces.size()) : count;
    value[4] = static_cast<unsigned char>(stored);
    for (uint8_t face : faces) {
        // An entry is 34 bytes: face id, family and a 32-byte name field, whose unused bytes are
        // zero because the entry starts zeroed.
        Bytes entry(34, 0);
        entry[0] = face;
        entry[1] = 2;
        const std::string name = "F" + std::to_string(face);
        std::memcpy(entry.data() + 2, name.data(), name.size());
        value.insert(value.end(), entry.begin(), entry.end());
    }
    // Low byte first: one entry gives 6 + 34 = 40, stored as 40, 0; 251 entries give 8540, stored
    // as 0x5C, 0x21.
    value[2] = static_cast<unsigned char>(value.size());
    value[3] = static_cast<unsigned char>(value.size() >> 8);
    return value;
}

// Fonts are asked for through the handle of a one-run composite, while the tables are put straight
// on its note. A test can therefore plant any bytes, well formed or not, and read back what the
// calls stored.
class FontsTest : public CompositeTest {
  protected:
    void SetUp() override {
        CompositeTest::SetUp();
        h = composite({textRun("x")})->link.handle;
    }
    // Appends and never replaces: a second call leaves two "$Fonts" items, so a test that wants a
    // single table deletes the old one first.
    void storeFonts(const Bytes &value) {
        ASSERT_EQ(VSFItemAppend(note, 0, "$Fonts", 6, VTYPE_COMPOSITE, value.data(),
                                static_cast<uint32_t>(value.size())),
                  VNOERROR);
    }
    uint32_t put(uint32_t family, const char *name, uint8_t *face) {
        return ZKCompositePutFont(h, family, name, face);
    }
    ZKHANDLE h = ZKNULLHANDLE;
};

TEST_F(FontsTest, StandardFacesNeedNoTable) {
    storeFonts({0x01, 0x02});  // no font table: never read for these
    // Both outputs start with stale values, to show that the call writes them: face 4 gives family
    // 4 and an empty name.
    uint32_t family = 99;
    char name[32] = "stale";
    EXPECT_EQ(ZKCompositeGetFont(h, 4, &family, name), ZKSUCCESS);
    EXPECT_EQ(family, 4u);
    EXPECT_STREQ(name, "");
    uint8_t face = 9;
    EXPECT_EQ(put(ZKFACE_HELVETICA, nullptr, &face), ZKSUCCESS);
    EXPECT_EQ(face, 1);
    // The refused call also sets the face to 0; it still held 1 from the call before.
    EXPECT_EQ(put(2, "", &face), ZKFAIL_INVALID_FONT);
    EXPECT_EQ(face, 0);
    // An entry keeps its family in one byte, so 256 is the first value that does not fit.
    EXPECT_EQ(put(256, "Big", &face), ZKFAIL_OVERFLOW);
    // The name field has 32 bytes, so 32 characters would leave no room for the terminating zero.
    EXPECT_EQ(put(2, std::string(32, 'n').c_str(), &face), ZKFAIL_OVERFLOW);
    EXPECT_EQ(put(2, nullptr, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKCompositeGetFont(h, 4, nullptr, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(doc.modified, 0u);
}

TEST_F(FontsTest, ANewTableAndAFontFoundAgainInAnyLetterCase) {
    uint8_t face = 0;
    ASSERT_EQ(put(3, "Garamond", &face), ZKSUCCESS);
    // The note had no table, so this call makes one, and its first entry gets id 5, above the
    // standard faces.
    EXPECT_EQ(face, 5);
    EXPECT_EQ(doc.modified, 1u);
    const auto stored = items("$Fonts");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].second.size(), 6u + 34u);
    // Cleared so that the second request is judged on its own.
    doc.modified = 0;
    ASSERT_EQ(put(3, "GARAMOND", &face), ZKSUCCESS);
    EXPECT_EQ(face, 5);
    EXPECT_EQ(items("$Fonts"), stored) << "nothing is written";
    EXPECT_EQ(doc.modified, 0u);
    uint32_t family = 0;
    char name[32] = {};
    ASSERT_EQ(ZKCompositeGetFont(h, 5, &family, name), ZKSUCCESS);
    EXPECT_EQ(family, 3u);
    EXPECT_STREQ(name, "Garamond");
    EXPECT_EQ(ZKCompositeGetFont(h, 6, &family, name), ZKFAIL_INVALID_FONT);
    // The buffer held "Garamond" from the successful call, so an empty string shows that a failure
    // clears it.
    EXPECT_STREQ(name, "");
}

// The table is stored least significant byte first on every host: signature, length and count,
// then per entry face id, family and the name with zeros after it.
TEST_F(FontsTest, ATableIsStoredCanonically) {
    // The table starts with face 5, named "F5", so the new font becomes entry 6 behind it and the
    // old entry must come back byte for byte.
    storeFonts(fontTable({5}));
    uint8_t face = 0;
    ASSERT_EQ(put(3, "Garamond", &face), ZKSUCCESS);
    // Two entries make 6 + 68 = 74 bytes, which fits the low length byte and leaves the high one
    // 0.
    Bytes expected = {0x8B, 0xFF, 6 + 2 * 34, 0, 2, 0};
    for (const auto &[id, family, name] :
         {std::tuple<uint8_t, uint8_t, std::string>{5, 2, "F5"}, {6, 3, "Garamond"}}) {
        Bytes entry(34, 0);
        entry[0] = id;
        entry[1] = family;
        std::memcpy(entry.data() + 2, name.data(), name.size());
        expected.insert(expected.end(), entry.begin(), entry.end());
    }
    const auto stored = items("$Fonts");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].second, expected);
}

TEST_F(FontsTest, NewFacesTakeTheLowestFreeId) {
    // The order of entries does not matter and gaps are filled first: 5, 7, 6 gives 8; 5, 7 gives
    // 6; a lone 9 gives 5, not 10. A table of only a header also starts at 5.
    const struct {
        std::vector<uint8_t> faces;
        uint32_t status;
        uint8_t face;
    } cases[] = {
        {{5, 7, 6}, ZKSUCCESS, 8},
        {{5, 7}, ZKSUCCESS, 6},
        {{9}, ZKSUCCESS, 5},
        {{}, ZKSUCCESS, 5},
    };
    for (const auto &c : cases) {
        VSFItemDelete(note, "$Fonts", 6);
        storeFonts(fontTable(c.faces));
        uint8_t face = 0;
        EXPECT_EQ(put(1, "New", &face), c.status);
        EXPECT_EQ(face, c.face);
        uint32_t family = 0;
        char name[32] = {};
        ASSERT_EQ(ZKCompositeGetFont(h, c.face, &family, name), ZKSUCCESS);
        EXPECT_STREQ(name, "New");
        if (!c.faces.empty()) {
            // Old entries have family 2 and the new one family 1, so the family tells which entry
            // was found.
            ASSERT_EQ(ZKCompositeGetFont(h, c.faces[0], &family, name), ZKSUCCESS);
            EXPECT_EQ(family, 2u) << "the old entries are kept";
        }
        EXPECT_EQ(items("$Fonts").size(), 1u) << "the old table is replaced";
    }
    std::vector<uint8_t> full;
    // The counter is an int because a uint8_t could never pass 255 and the loop would not end. Ids
    // 5 to 255 are then all taken, and a one-byte id leaves nothing to hand out.
    for (int face = 5; face <= 255; ++face) full.push_back(static_cast<uint8_t>(face));
    VSFItemDelete(note, "$Fonts", 6);
    storeFonts(fontTable(full));
    uint8_t face = 0;
    EXPECT_EQ(put(1, "None left", &face), ZKFAIL_OVERFLOW);
    // An existing font is still found in a full table.
    EXPECT_EQ(put(2, "f255", &face), ZKSUCCESS);
    // The stored name is "F255": the match ignores case and needs no free id.
    EXPECT_EQ(face, 255);

    // The first table is extended with an id no table of the document uses.
    VSFItemDelete(note, "$Fonts", 6);
    storeFonts(fontTable({5}));
    storeFonts(fontTable({6, 7}));
    ASSERT_EQ(put(1, "Third", &face), ZKSUCCESS);
    // Looking at the first table alone would give 6, but the second one holds 6 and 7.
    EXPECT_EQ(face, 8);
}

TEST_F(FontsTest, DamagedTablesAreNeitherOverReadNorExtended) {
    storeFonts(fontTable({6}, 200));  // claims 200 entries, holds one
    uint32_t family = 0;
    char name[32] = {};
    // The search covers only the entries present, so face 6 is found, and face 7 fails instead of
    // being looked for beyond the value's 40 bytes.
    EXPECT_EQ(ZKCompositeGetFont(h, 6, &family, name), ZKSUCCESS);
    EXPECT_EQ(ZKCompositeGetFont(h, 7, &family, name), ZKFAIL_INVALID_FONT);
    // Extending it would drop what it lost for good.
    uint8_t face = 0;
    EXPECT_EQ(put(1, "Any", &face), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(items("$Fonts").size(), 1u);
    // The refused request leaves the stored bytes as they were, wrong count included.
    EXPECT_EQ(items("$Fonts")[0].second, fontTable({6}, 200));
    VSFItemDelete(note, "$Fonts", 6);
    storeFonts(textRun("not a font table"));
    EXPECT_EQ(put(1, "Any", &face), ZKFAIL_BAD_FORMAT);
}

class HotspotTest : public CompositeTest {};

TEST_F(HotspotTest, PopupAndButtonGroupsGoToThreeConsecutivePlaces) {
    const ZKHANDLE h = runs({3});
    char word[] = "word";
    ZKCDTEXT text{ZKFONTSTYLEDEFAULT, 4, word};
    // A pop-up needs the border or the formula flag. 0x8 is neither, so it counts as no flags at
    // all.
    EXPECT_EQ(ZKCompositeInsertPopup(h, 2, &text, "help", 0), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKCompositeInsertPopup(h, 2, &text, "help", 0x8), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKCompositeInsertPopup(h, 2, nullptr, "help", 4), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(texts(h), "1,2,3");
    // The unknown bit 0x100 does not make the call fail. Begin, text and end become records 2, 3
    // and 4, and the old record 2 moves behind them.
    ASSERT_EQ(ZKCompositeInsertPopup(h, 2, &text, "help", ZKPOPUPF_BORDER | 0x100), ZKSUCCESS);
    EXPECT_EQ(texts(h), "1,#14,word,#16,2,3");
    char buffer[16] = {};
    ZKCDHOTSPOT begin{0, 0, 0, buffer};
    uint32_t type = 14;
    ASSERT_EQ(ZKCDRecordFetch(h, 2, &type, &begin), ZKSUCCESS);
    EXPECT_EQ(begin.kind, 1u);
    EXPECT_EQ(begin.flags & (ZKPOPUPF_BORDER | ZKPOPUPF_FORMULA),
              static_cast<uint32_t>(ZKPOPUPF_BORDER));
    EXPECT_STREQ(buffer, "help");

    ZKCDBUTTON button = ZKCDBUTTON_DEFAULT;
    button.font = 0x0140000A;
    char empty[] = "";
    button.text = empty;
    // Position 0 appends each record of the group in turn.
    ASSERT_EQ(ZKCompositeInsertButton(h, 0, &button, "@Success"), ZKSUCCESS);
    EXPECT_EQ(texts(h), "1,#14,word,#16,2,3,#14,#15,#16");
    ZKCDBUTTON stored{};
    char label[8] = "stale";
    stored.text = label;
    type = 15;
    // Six records stood before the button group, so its begin is record 7 and the button itself
    // record 8.
    ASSERT_EQ(ZKCDRecordFetch(h, 8, &type, &stored), ZKSUCCESS);
    EXPECT_EQ(stored.font, 0x0100000Au) << "the attribute bit 0x40 is cleared";
    EXPECT_EQ(stored.text_length, 0u);
    EXPECT_EQ(ZKCompositeInsertButton(h, 0, &button, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKCompositeInsertButton(0x3FFFFF, 0, &button, "1"), ZKFAIL_INVALID_COMPOSITE);
}

TEST_F(HotspotTest, AComputedSubformIsABeginAndAnEnd) {
    const ZKHANDLE h = runs({2});
    // With the formula flag the text is kept in the hotspot begin and no subform is looked up, so
    // no design note is needed here.
    ASSERT_EQ(ZKCompositeInsertSubform(h, 2, ZKHSSUBFORMF_FORMULA | 0x4, "\"Address\""), ZKSUCCESS);
    EXPECT_EQ(texts(h), "1,#14,#16,2");
    ZKCDHOTSPOT begin{};
    uint32_t type = 14;
    ASSERT_EQ(ZKCDRecordGetPointer(h, 2, &type, &begin), ZKSUCCESS);
    // This 14 is the hotspot's kind, a different field from the record signature 14 asked for
    // above.
    EXPECT_EQ(begin.kind, 14u);
    EXPECT_NE(begin.flags & ZKHSSUBFORMF_FORMULA, 0u);
    EXPECT_EQ(ZKCompositeInsertSubform(h, 0, 0, nullptr), ZKFAIL_NULL_PARAMETER);
}

// Named subforms: their bodies come from the design notes of the composite's database.
class SubformInsertTest : public zkapi_test::FormTest {
  protected:
    // The base class opens the database first, as the note is created in it. `doc_` must carry
    // that database, because named subforms are looked up through the composite's document.
    void SetUp() override {
        FormTest::SetUp();
        ASSERT_EQ(VSFNoteCreate(db_, &note_), VNOERROR);
        doc_.note = note_;
        doc_.database = database_;
        session_ = currentSession();
    }
    void TearDown() override {
        // The composites go first, while their note and session still exist.
        zkcomp_test::freeComposites(session_, doc_);
        VSFNoteClose(note_);
        FormTest::TearDown();
    }
    ZKHANDLE composite(const Bytes &records) {
        COMPOSITE *c = ZKICompNew(&doc_, nullptr);
        c->segments = zkcomp_test::heapSegment(records);
        return _AddComposite(session_, c);
    }
    // Signatures of the composite's records, and their paragraph ids where they carry one.
    std::vector<std::string> records(ZKHANDLE h) {
        std::vector<std::string> all;
        const uint32_t count = ZKCDRecordGetCount(h);
        for (uint32_t n = 1; n <= count; ++n) {
            uint32_t type = 0;
            EXPECT_EQ(ZKCDRecordGetInfo(h, n, &type, nullptr), ZKSUCCESS);
            std::string text = "#" + std::to_string(type);
            ZKCDPABREF ref{};
            uint32_t wanted = 3;
            // The fetch succeeds only where the record is of the wanted type 3, so other records
            // get no "=id".
            if (ZKCDRecordFetch(h, n, &wanted, &ref) == ZKSUCCESS)
                text += "=" + std::to_string(ref.pab_id);
            all.push_back(text);
        }
        return all;
    }
    static Bytes pabRef(uint16_t id) {
        // The id is stored low byte first: 7 gives 83 04 07 00.
        return {0x83, 0x04, static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8)};
    }

    VHANDLE note_ = VNULLHANDLE;
    ZKICOMPDOC doc_{};
    SESSION *session_ = nullptr;
};

TEST_F(SubformInsertTest, ANamedSubformsBodyGoesBetweenBeginAndEnd) {
    makeSubform("Address", {pabRef(1), zkapi_test::fieldRecord({"Street"}), zkapi_test::paragraph(),
                            pabRef(2)});
    makeDesign({"Hidden"}, "Ux", {zkapi_test::join({pabRef(1)})}, false);
    // The text run is record 3, so inserting at 3 puts the whole group between the references and
    // the text.
    const ZKHANDLE h = composite(zkapi_test::join({pabRef(7), pabRef(4), textRun("t")}));
    // Kept for comparison: inserting a subform must leave both database options as they were.
    const uint32_t options[2] = {database_->options.strictBind, database_->options.docOpenDesign};

    ASSERT_EQ(ZKCompositeInsertSubform(h, 3, 0, "Address"), ZKSUCCESS);
    // The body's references 1 and 2 come out as 5 and 6, renumbered to ids that neither 7 nor 4
    // uses.
    EXPECT_EQ(records(h), (std::vector<std::string>{"#3=7", "#3=4", "#14", "#3=5", "#12", "#4",
                                                    "#3=6", "#16", "#5"}));
    EXPECT_EQ(database_->options.strictBind, options[0]);
    EXPECT_EQ(database_->options.docOpenDesign, options[1]);

    const ZKHANDLE hidden = composite(textRun("t"));
    // "hidden" finds "Hidden" in spite of the case. The lookup marks this design, so its body is
    // left out and the group holds only begin and end.
    ASSERT_EQ(ZKCompositeInsertSubform(hidden, 0, 0, "hidden"), ZKSUCCESS);
    EXPECT_EQ(records(hidden), (std::vector<std::string>{"#5", "#14", "#16"}));

    // An unknown subform leaves its hotspot begin, as any failed group does.
    const ZKHANDLE missing = composite(textRun("t"));
    EXPECT_EQ(ZKCompositeInsertSubform(missing, 0, 0, "Nowhere"), ZKFAIL_INVALID_SUBFORM);
    EXPECT_EQ(records(missing), (std::vector<std::string>{"#5", "#14"}));
}

}  // namespace
