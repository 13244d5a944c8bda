// Library record structures to stored records and back: the stored bytes of each type, the
// checks and their order, version gates and older layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "zkcomp/cdrecord.h"
#include "zkcomp/comp_test_support.h"

namespace {

using namespace zkcomp_test;

// Each test sends a structure through encode and, where the way back matters, reads the same
// record with decode. The two are joined only by last_, so decode needs a successful encode before
// it; after a refused encode, last_ still holds the earlier record.
class RecordTest : public CompositeTest {
  protected:
    void SetUp() override {
        CompositeTest::SetUp();
        c = composite({});
    }
    // Encodes one record into a segment of its own; the stored bytes without the pad.
    uint32_t encode(uint32_t type, void *structure, Bytes *stored = nullptr) {
        session->lastError = 0;
        COMPSEGMENT *segment = nullptr;
        const uint32_t status = _CompCreate(session, c, type, structure, &segment);
        if (status != ZKSUCCESS) {
            // A refused structure must hand back no segment, so there is nothing to free on this
            // path and last_ is left alone.
            EXPECT_EQ(segment, nullptr);
            return status;
        }
        uint32_t length = 0;
        ZKICDGetSigLen(segment->direct, &length, nullptr);
        // The header gives the length without the pad, while bytesUsed is rounded up to even: a
        // record of 13 bytes uses 14.
        EXPECT_EQ(segment->bytesUsed, length + (length & 1u));
        if (stored != nullptr) *stored = Bytes(segment->direct, segment->direct + length);
        // The earlier record is freed only once the new one exists. Copies in stored survive this,
        // but pointers into last_->direct, as pointer mode returns them, end here.
        ZKICompFreeSegment(last_);
        last_ = segment;
        return ZKSUCCESS;
    }
    // Decodes the record encoded last.
    uint32_t decode(uint32_t *type, void *structure, uint32_t *data = nullptr,
                    uint32_t pointerMode = 0) {
        // The cursor is filled by hand instead of by walking a composite. The segment holds a
        // single record, so index and record number are both 1, counted from 1, and the address is
        // the start of the segment.
        COMPCURSOR cursor{};
        cursor.segment = last_;
        cursor.address = last_->direct;
        cursor.index = 1;
        cursor.recordNumber = 1;
        ZKICDGetSigLen(cursor.address, &cursor.length, &cursor.signature);
        return _CompData(session, &doc, &cursor, pointerMode, type, data, structure);
    }
    void TearDown() override {
        // encode keeps ownership of the last segment, so it is released here; the pointer is still
        // null in a test that never encoded anything.
        ZKICompFreeSegment(last_);
        CompositeTest::TearDown();
    }
    COMPOSITE *c = nullptr;
    COMPSEGMENT *last_ = nullptr;
};

// Taking ints lets characters and numbers stand in one list; each is cut to its low byte.
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<unsigned char>(v));
    return b;
}

TEST_F(RecordTest, StoredBytesOfTheFixedTypes) {
    Bytes stored;
    ZKCDPABREF ref{7};
    ASSERT_EQ(encode(3, &ref, &stored), ZKSUCCESS);
    // The second byte is the whole length with the header counted: 2 header bytes plus the 16-bit
    // id 7, low byte first, make 4.
    EXPECT_EQ(stored, bytesOf({0x83, 4, 7, 0}));
    ASSERT_EQ(encode(4, nullptr, &stored), ZKSUCCESS);
    EXPECT_EQ(stored, bytesOf({0x81, 2}));
    ASSERT_EQ(encode(8, nullptr, &stored), ZKSUCCESS);
    // A second byte of 0xFF belongs to the signature, here 0xFFA2, and moves the length into the
    // next two bytes. The four zeros after it fill the record up to 8.
    EXPECT_EQ(stored, bytesOf({0xA2, 0xFF, 8, 0, 0, 0, 0, 0}));
    ASSERT_EQ(encode(10, nullptr, &stored), ZKSUCCESS);
    EXPECT_EQ(stored, bytesOf({0xA8, 0xFF, 8, 0, 0, 0, 0, 0}));
    ASSERT_EQ(encode(16, nullptr, &stored), ZKSUCCESS);
    EXPECT_EQ(stored, bytesOf({0xAE, 2}));
    ZKCDPAIR pair{1, 0x1234};
    ASSERT_EQ(encode(18, &pair, &stored), ZKSUCCESS);
    EXPECT_EQ(stored, bytesOf({0xBC, 6, 1, 0, 0x34, 0x12}));
    ZKCDPAIR back{};
    // The type goes in and out. With 0 decode accepts the record it finds and reports its type;
    // another value asks for that type and is refused when the record does not fit.
    uint32_t type = 0;
    ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
    EXPECT_EQ(type, 18u);
    EXPECT_EQ(back.value2, 0x1234u);

    ZKCDPABNAME name{5, "Intro"};
    ASSERT_EQ(encode(13, &name, &stored), ZKSUCCESS);
    // The record has a fixed size whatever the name's length. Comparing all 44 bytes also proves
    // that the room behind the name is zeroed.
    Bytes expected(44, 0);
    expected[0] = 0xA6;
    expected[1] = 44;
    expected[6] = 5;
    std::memcpy(expected.data() + 8, "Intro", 5);
    EXPECT_EQ(stored, expected);
    ZKCDPABNAME nameBack{};
    type = 13;
    ASSERT_EQ(decode(&type, &nameBack), ZKSUCCESS);
    EXPECT_STREQ(nameBack.name, "Intro");
}

TEST_F(RecordTest, TextRunsButtonsDataAndLinks) {
    Bytes stored;
    char hello[] = "hello";
    ZKCDTEXT text{0x0140000A, 5, hello};  // attribute bit 0x40 is cleared on the way
    ASSERT_EQ(encode(5, &text, &stored), ZKSUCCESS);
    // The length 13 is 4 header bytes, 4 font bytes and 5 characters. The odd length calls for a
    // pad byte, which is counted in bytesUsed but not in the record's own length.
    EXPECT_EQ(stored, bytesOf({0x85, 0xFF, 13, 0, 0x0A, 0, 0, 1, 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(last_->bytesUsed, 14u);
    // encode writes the corrected font back into the caller's structure, so a caller that reuses
    // it sees the changed value.
    EXPECT_EQ(text.font, 0x0100000Au);
    char buffer[16] = {};
    ZKCDTEXT textBack{0, 0, buffer};
    uint32_t type = 0;
    uint32_t data = 0;
    ASSERT_EQ(decode(&type, &textBack, &data), ZKSUCCESS);
    EXPECT_EQ(data, 5u);
    EXPECT_STREQ(buffer, "hello");
    // Pointer mode 1 needs no buffer: the structure gets the address of the text inside the
    // segment, 8 bytes in, behind header and font. Without that mode the text is copied, and a
    // missing buffer is reported as an overflow.
    ZKCDTEXT pointed{};
    ASSERT_EQ(decode(&type, &pointed, nullptr, 1), ZKSUCCESS);
    EXPECT_EQ(pointed.text, reinterpret_cast<char *>(last_->direct + 8));
    ZKCDTEXT noBuffer{};
    EXPECT_EQ(decode(&type, &noBuffer), ZKFAIL_OVERFLOW);

    char ok[] = "OK";
    ZKCDBUTTON button{1440, 1, 0x0100000A, 2, ok};
    ASSERT_EQ(encode(15, &button, &stored), ZKSUCCESS);
    // 1440 is 0x05A0 and appears as 0xA0, 5. Sixteen fixed bytes and the two characters of the
    // label make the length 18.
    EXPECT_EQ(stored,
              bytesOf({0xAB, 0xFF, 18, 0, 0, 0, 0xA0, 5, 0, 0, 1, 0, 0x0A, 0, 0, 1, 'O', 'K'}));

    char xyz[] = "xyz";
    ZKCDDATA dataBlock{7, 5, 2, {1, 2, 0}, xyz};
    ASSERT_EQ(encode(9, &dataBlock, &stored), ZKSUCCESS);
    // Eighteen fixed bytes and the three of xyz make 21. No single field passes 3 as the size of
    // the data; the numbers 1, 2 and 0 add up to it.
    EXPECT_EQ(stored, bytesOf({0xA7, 0xFF, 21, 0, 7, 0, 5, 0,   0,   0,  2,
                               0,    1,    0,  2, 0, 0, 0, 'x', 'y', 'z'}));

    char comment[] = "abc";
    // The comment length is passed as 0, yet three characters are stored, so the length comes from
    // the string itself. Header 4, replica id 8 and two ids of 16 bytes put the comment at byte
    // 44, and 44 + 3 gives 47.
    ZKCDDOCLINK link{1, {0x11111111, 0x22222222}, {1, 2, 3, 4}, {5, 6, 7, 8}, 0, comment};
    ASSERT_EQ(encode(6, &link, &stored), ZKSUCCESS);
    ASSERT_EQ(stored.size(), 47u);
    EXPECT_EQ(stored[2], 47);
    EXPECT_EQ(stored[4], 0x11);
    EXPECT_EQ(stored[12], 1);
    EXPECT_EQ(stored[28], 5);
    EXPECT_EQ(stored[44], 'a');
    // A document id without its second half and a view id with one: a view link.
    ZKCDDOCLINK viewLink{1, {1, 2}, {0, 0, 9, 0}, {3, 4, 0, 0}, 0, comment};
    ASSERT_EQ(encode(6, &viewLink), ZKSUCCESS);
    char out[8];
    ZKCDDOCLINK back{};
    back.comment = out;
    type = 6;
    ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
    // The structure went in with kind 1, but the 44 fixed bytes are filled by header and ids and
    // leave no room for a kind. decode derives it from the ids, which is why 2 comes back.
    EXPECT_EQ(back.kind, 2u);
    EXPECT_EQ(back.comment_length, 3u);
    EXPECT_STREQ(out, "abc");
}

TEST_F(RecordTest, ParagraphDefinitionFlagsAndListKind) {
    ZKCDPABDEF p = ZKCDPABDEF_DEFAULT;
    p.pab_id = 3;
    p.flags = ZKPABF_HIDE_IF | ZKPABF_PAGE_BREAK_BEFORE;
    p.justification = 1;
    p.list_kind = 1;
    p.tab_count = 2;
    p.tabs[0] = -720;
    Bytes stored;
    ASSERT_EQ(encode(2, &p, &stored), ZKSUCCESS);
    ASSERT_EQ(stored.size(), 70u);
    EXPECT_EQ(stored[4], 3);
    EXPECT_EQ(stored[14], 0xA0);  // layout value 4: 1440
    // Tabs are signed 16-bit values, low byte first: -720 is 0xFD30.
    EXPECT_EQ(stored[22], 0x30);  // -720
    EXPECT_EQ(stored[23], 0xFD);
    EXPECT_EQ(stored[62] | (stored[63] << 8), 0x0D01);
    ZKCDPABDEF back{};
    uint32_t type = 0;
    ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
    // The decoded flags are the whole stored word, including bits beyond the two flags set above,
    // and the list kind is given separately as well.
    EXPECT_EQ(back.flags, 0x0D01u);
    EXPECT_EQ(back.list_kind, 1u);
    EXPECT_EQ(back.tabs[0], -720);
    EXPECT_EQ(back.layout[5], 1440u);
    // Asked for a text run, the definition refuses and the structure stays.
    ZKCDTEXT untouched{1, 2, nullptr};
    type = 5;
    EXPECT_EQ(decode(&type, &untouched), ZKFAIL_INVALID_CONVERT);
    EXPECT_EQ(untouched.font, 1u);
    // The requested type is not replaced by the type found when the conversion fails.
    EXPECT_EQ(type, 5u);
}

TEST_F(RecordTest, ObjectRecord) {
    char trailing[] = "tail";
    ZKCDOBJECT o{};
    std::strcpy(o.name, "Sheet");
    std::strcpy(o.text2, "x");
    o.flags = ZKOLEF_EMBEDDED | ZKOLEF_AUTOMATIC;
    o.value1 = 1;
    o.value2 = 4;
    o.trailing = trailing;
    Bytes stored;
    ASSERT_EQ(encode(7, &o, &stored), ZKSUCCESS);
    // The trailing text starts at byte 288 and has four characters, so the record ends with one
    // byte more. The decoded trailing_length of 4 leaves that byte out.
    ASSERT_EQ(stored.size(), 289u + 4u);
    EXPECT_EQ(stored[4], 'S');
    EXPECT_EQ(stored[136], 'x');
    EXPECT_EQ(stored[200], 5);  // automatic 1, embedded + 4
    EXPECT_EQ(stored[284], 1);
    EXPECT_EQ(stored[286], 4);
    EXPECT_EQ(stored[288], 't');
    char out[8];
    ZKCDOBJECT back{};
    back.trailing = out;
    uint32_t type = 0;
    ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
    EXPECT_STREQ(back.name, "Sheet");
    EXPECT_EQ(back.flags, 5u);
    EXPECT_EQ(back.trailing_length, 4u);
    EXPECT_STREQ(out, "tail");
}

TEST_F(RecordTest, FieldsCarryCompiledFormulasAndKeywordKinds) {
    // One buffer holds all the texts with no separators, and only the lengths below cut it apart:
    // 3 for the default formula, 8 for the translation, 8 for the name, 7 for the description and
    // 2 for the keywords, 28 in all. A change to the string needs the matching length changed too.
    std::string texts = "\"x\"@Trim(F)FieldOneA fieldab";
    ZKCDFIELD f = ZKCDFIELD_DEFAULT;
    f.default_length = 3;
    f.translation_length = 8;
    f.name_length = 8;
    f.description_length = 7;
    f.keywords_length = 2;
    f.buffer = texts.data();
    struct Case {
        uint32_t kind;
        uint16_t bits;
    } cases[] = {{1, 0xC200}, {4, 0x8200}, {3, 0x4200}, {2, 0x0200}, {0, 0}};
    for (const Case &k : cases) {
        f.keyword_kind = k.kind;
        Bytes stored;
        ASSERT_EQ(encode(12, &f, &stored), ZKSUCCESS);
        EXPECT_EQ((stored[4] | (stored[5] << 8)) & 0xC200, k.bits) << k.kind;
        EXPECT_EQ(stored[6] | (stored[7] << 8), 0x0500);
        uint32_t type = 0;
        uint32_t data = 0;
        // With no structure decode still reports the type and the size of the texts, here 28, so a
        // caller can size its buffer before the second call.
        ASSERT_EQ(decode(&type, nullptr, &data), ZKSUCCESS);
        EXPECT_EQ(data, texts.size());
        char buffer[64] = {};
        ZKCDFIELD back{};
        back.buffer = buffer;
        ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
        EXPECT_EQ(back.keyword_kind, k.kind);
        EXPECT_EQ(back.default_length, 3u);
        // The two formulas are stored compiled and turned back into text, so this equality covers
        // both directions of the conversion.
        EXPECT_EQ(std::string(buffer, data), texts);
        ZKCDFIELD pointed{};
        ASSERT_EQ(decode(&type, &pointed, nullptr, 1), ZKSUCCESS);
        EXPECT_GT(pointed.default_length, 0u);  // the compiled size
        ZKCDFIELD noBuffer{};
        EXPECT_EQ(decode(&type, &noBuffer), ZKFAIL_OVERFLOW);
    }
}

TEST_F(RecordTest, HotspotsKeepTheirKindsAndFlags) {
    char text[] = "Help";
    ZKCDHOTSPOT popup{1, 0, 4, text};
    Bytes stored;
    ASSERT_EQ(encode(14, &popup, &stored), ZKSUCCESS);
    EXPECT_EQ(popup.flags, 8u);  // the caller's word takes the missing border
    // The flag word 9 is the missing border bit 8 together with bit 1. The text is stored with its
    // NUL, so its length is 5 and the record has 12 + 5 = 17 bytes.
    EXPECT_EQ(stored, bytesOf({0xA9, 0xFF, 17, 0, 1, 0, 9, 0, 0, 0, 5, 0, 'H', 'e', 'l', 'p', 0}));
    char out[16];
    ZKCDHOTSPOT back{0, 0, 0, out};
    uint32_t type = 0;
    ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
    // The border bit 8 is dropped on the way back, while bit 1 stays, although the caller had
    // passed 0.
    EXPECT_EQ(back.flags, 1u);
    EXPECT_EQ(back.text_length, 5u);  // the stored NUL counts

    char formula[] = "@Trim(\"a \")";
    ZKCDHOTSPOT action{3, 0, static_cast<uint32_t>(std::strlen(formula)), formula};
    ASSERT_EQ(encode(14, &action, &stored), ZKSUCCESS);
    EXPECT_EQ(stored[4], 3);
    EXPECT_EQ(stored[6], 9);
    char formulaOut[64] = {};
    ZKCDHOTSPOT actionBack{0, 0, 0, formulaOut};
    ASSERT_EQ(decode(&type, &actionBack), ZKSUCCESS);
    EXPECT_EQ(actionBack.kind, 3u);
    // The formula text is rebuilt from its compiled form and its spacing may differ from the
    // source, so the length is compared with the output and only the function name is looked for.
    EXPECT_EQ(actionBack.text_length, std::strlen(formulaOut));
    EXPECT_NE(std::strstr(formulaOut, "@Trim"), nullptr);

    ZKCDHOTSPOT link{32, 0, 4, text};
    ASSERT_EQ(encode(14, &link, &stored), ZKSUCCESS);
    EXPECT_EQ(stored[0] | (stored[1] << 8), 0xFFAD);
    // Kind 32 is stored as 11 under signature 0xFFAD, with bit 0x1000 added to the usual 9. decode
    // has to map this combination back to 32.
    EXPECT_EQ(stored[4], 11);
    EXPECT_EQ(stored[6] | (stored[7] << 8), 0x1009);
    ZKCDHOTSPOT linkBack{0, 0, 0, out};
    ASSERT_EQ(decode(&type, &linkBack), ZKSUCCESS);
    EXPECT_EQ(linkBack.kind, 32u);
    EXPECT_EQ(linkBack.flags, 0u);  // no border asked, none given back
    // An older caller reads the 0xFFAD begin as a raw record.
    session->interfaceVersion = 0x30000;
    // type still holds the result of the last decode; 0 lets the call choose, and it answers with
    // 1, the raw type.
    type = 0;
    ASSERT_EQ(decode(&type, nullptr), ZKSUCCESS);
    EXPECT_EQ(type, 1u);
}

TEST_F(RecordTest, FormulaAndActionStyleRecords) {
    char text[] = "1+2";
    ZKCDFORMULA f{9, 3, text};
    Bytes stored;
    ASSERT_EQ(encode(17, &f, &stored), ZKSUCCESS);
    EXPECT_EQ(stored[4], 9);
    char out[16] = {};
    ZKCDFORMULA back{0, 0, out};
    uint32_t type = 0;
    ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
    EXPECT_STREQ(out, "1 + 2");  // the formula's own text form
    // The length describes the rebuilt text, 5 characters here, and not the 3 that were encoded.
    EXPECT_EQ(back.text_length, std::strlen(out));

    char label[] = "Go";
    ZKCDACTIONSTYLE a{};
    a.flags = 2;
    a.value = 3;
    a.value2 = 0x12345;
    a.settings[4] = 1;  // word 7
    a.settings[0] = 2;
    a.font = 0x0100000A;
    a.text_length = 2;
    a.text = label;
    ASSERT_EQ(encode(19, &a, &stored), ZKSUCCESS);
    const uint32_t flags = stored[4] | (stored[5] << 8) | (stored[6] << 16) | (stored[7] << 24);
    // Several separate fields of the structure share this one 32-bit word, 0x34024200 in total.
    // The checks after decode show that each is taken out of it again.
    EXPECT_EQ(flags, 0x4000u | 0x30000000u | 0x20000u | 0x200u | 0x04000000u);
    // Only the low 16 bits of value2 are stored, so 0x12345 is accepted and comes back as 0x2345.
    EXPECT_EQ(stored[12] | (stored[13] << 8), 0x2345);
    ZKCDACTIONSTYLE aBack{};
    aBack.text = out;
    type = 0;
    ASSERT_EQ(decode(&type, &aBack), ZKSUCCESS);
    EXPECT_EQ(aBack.flags, 2u);
    EXPECT_EQ(aBack.value, 3u);
    EXPECT_EQ(aBack.settings[4], 1u);
    EXPECT_EQ(aBack.settings[0], 2u);
    EXPECT_EQ(aBack.value2, 0x2345u);
    EXPECT_STREQ(out, "Go");
}

// Each structure starts with more than one error where order matters, and the status tells which
// check ran first. Errors are then removed one at a time to reach the next check, so the
// statements cannot be reordered.
TEST_F(RecordTest, ChecksComeInTheirOrder) {
    ZKCDPABDEF p = ZKCDPABDEF_DEFAULT;
    p.justification = 5;
    p.tab_count = 21;
    // Both the justification and the tab count are wrong here; the enum error shows that
    // justification is checked first. With it repaired, the 21 tabs are refused as a bad format.
    EXPECT_EQ(encode(2, &p), ZKFAIL_ILLEGAL_ENUM);
    p.justification = 0;
    EXPECT_EQ(encode(2, &p), ZKFAIL_BAD_FORMAT);
    p.tab_count = 0;
    p.list_kind = 3;
    // Encoding reports list kind 3 as a bad format, whereas ZKIPABTranlateList, called directly,
    // answers with an illegal enum.
    EXPECT_EQ(encode(2, &p), ZKFAIL_BAD_FORMAT);

    ZKCDOBJECT o{};
    o.value1 = 2;
    o.value2 = 5;
    // value1 is judged before value2: 2 gives the format error, and only when it is 0 does the 5
    // in value2 show up as an illegal enum.
    EXPECT_EQ(encode(7, &o), ZKFAIL_BAD_FORMAT);
    o.value1 = 0;
    EXPECT_EQ(encode(7, &o), ZKFAIL_ILLEGAL_ENUM);
    ZKCDDATA d{0, 0, 5, {0, 0, 0}, nullptr};
    EXPECT_EQ(encode(9, &d), ZKFAIL_ILLEGAL_ENUM);

    std::string texts = "1abc";
    ZKCDFIELD f = ZKCDFIELD_DEFAULT;
    f.keyword_kind = 5;
    f.name_length = 0;
    EXPECT_EQ(encode(12, &f), ZKFAIL_ILLEGAL_ENUM);
    f.keyword_kind = 0;
    f.format.list_separator = 9;
    EXPECT_EQ(encode(12, &f), ZKFAIL_ILLEGAL_ENUM);
    f.format = ZKCDFIELD_DEFAULT.format;
    EXPECT_EQ(encode(12, &f), ZKFAIL_BAD_FORMAT);
    f.name_length = 4;
    EXPECT_EQ(encode(12, &f), ZKFAIL_BAD_FORMAT);  // no buffer
    f.buffer = texts.data();
    // The name 1abc starts with a digit. The same fault gets a different status under the older
    // interface version, checked next.
    EXPECT_EQ(encode(12, &f), ZKFAIL_INVALID_FIELD_NAME);
    session->interfaceVersion = 0x30000;
    EXPECT_EQ(encode(12, &f), ZKFAIL_INVALID_FIELD);
    session->interfaceVersion = ZKAPI_LIBRARY_VERSION;
    // The first three characters, (1+, now form an unfinished default formula, and the remaining
    // Fabc is an acceptable name, so the check gets as far as the formula.
    texts = "(1+Fabc";
    f.default_length = 3;
    EXPECT_EQ(encode(12, &f), ZKFAIL_INVALID_FORMULA);

    char text[] = "x";
    ZKCDHOTSPOT h{2, 0, 1, text};
    EXPECT_EQ(encode(14, &h), ZKFAIL_ILLEGAL_ENUM);
    h = {1, 0, 0, text};
    EXPECT_EQ(encode(14, &h), ZKFAIL_BAD_FORMAT);
    ZKCDFORMULA empty{0, 0, nullptr};
    EXPECT_EQ(encode(17, &empty), ZKFAIL_INVALID_FORMULA);
    // 11 lies between accepted type numbers and 20 follows the highest one used here; both are
    // refused as types.
    EXPECT_EQ(encode(11, &empty), ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(encode(20, &empty), ZKFAIL_ILLEGAL_ENUM);
    unsigned char raw[] = {0x85, 0xFF, 8, 0, 1, 2, 3, 4};
    // A raw record must agree with its own bytes: length 8 and signature 0xFF85 are both in the
    // header. Changing either alone is a format error.
    ZKCDRAW r{8, 0xFF85, raw};
    Bytes stored;
    ASSERT_EQ(encode(1, &r, &stored), ZKSUCCESS);
    EXPECT_EQ(stored, Bytes(raw, raw + 8));
    r.length = 6;
    EXPECT_EQ(encode(1, &r), ZKFAIL_BAD_FORMAT);
    r = {8, 0xFF86, raw};
    EXPECT_EQ(encode(1, &r), ZKFAIL_BAD_FORMAT);
    // A text whose record would pass 65535 bytes is refused.
    std::string big(65535 - 7, 'b');
    // 65528 characters behind 8 fixed bytes would make 65536, one more than a 16-bit length can
    // hold.
    ZKCDTEXT t{0, static_cast<uint32_t>(big.size()), big.data()};
    EXPECT_EQ(encode(5, &t), ZKFAIL_OVERFLOW);
}

TEST_F(RecordTest, OlderCallersUseTheOlderLayouts) {
    // The version decides which structure a type number stands for. Structures travel as void
    // pointers, so the compiler cannot notice an old layout passed under the new version or the
    // reverse.
    session->interfaceVersion = 0x30000;
    ZKICDPABDEFOLD old{};
    old.pab_id = 4;
    old.justification = 2;
    old.tab_count = 1;
    old.tabs[0] = 100;
    Bytes stored;
    ASSERT_EQ(encode(2, &old, &stored), ZKSUCCESS);
    EXPECT_EQ(stored[4], 4);
    EXPECT_EQ(stored[22], 100);
    ZKICDPABDEFOLD back{};
    uint32_t type = 0;
    ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
    EXPECT_EQ(back.justification, 2u);
    EXPECT_EQ(back.tabs[0], 100);
    char comment[] = "c";
    // The older link structure has no kind and starts with the replica id, yet the stored bytes
    // keep the newer offsets: ids from byte 4 and the comment at 44.
    ZKICDDOCLINKOLD link{{1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10}, 1, comment};
    ASSERT_EQ(encode(6, &link, &stored), ZKSUCCESS);
    EXPECT_EQ(stored[4], 1);
    EXPECT_EQ(stored[44], 'c');
    char out[4];
    ZKICDDOCLINKOLD linkBack{};
    linkBack.comment = out;
    type = 0;
    ASSERT_EQ(decode(&type, &linkBack), ZKSUCCESS);
    EXPECT_EQ(linkBack.document_unid[3], 10u);
    EXPECT_STREQ(out, "c");
    ZKCDPAIR pair{1, 2};
    // Type 18, which encodes under the current version, is unknown to this older one.
    EXPECT_EQ(encode(18, &pair), ZKFAIL_ILLEGAL_ENUM);
}

TEST_F(RecordTest, OlderLinksTakeTheirIdsFromTheLinksItem) {
    // The item is a 16-bit count followed by entries of 40 bytes. Entry 0 holds the values 0 to 39
    // and entry 1 holds 100 to 139, so a value read back tells which entry it came from.
    Bytes links = {2, 0};
    for (int entry = 0; entry < 2; ++entry)
        for (int i = 0; i < 40; ++i) links.push_back(static_cast<unsigned char>(entry * 100 + i));
    ASSERT_EQ(VSFItemAppend(note, 0, "$Links", 6, VTYPE_NOTELINK_LIST, links.data(),
                            static_cast<uint32_t>(links.size())),
              VNOERROR);
    // The older link record carries no ids, only the entry number 1 at byte 4, followed by the
    // comment: 6 + 2 = 8 bytes.
    Bytes old = {0x91, 0xFF, 8, 0, 1, 0, 'h', 'i'};
    // A signature of 0 is accepted although the bytes begin with 0xFF91, so the comparison applies
    // only when the caller names one.
    ZKCDRAW raw{8, 0, old.data()};
    ASSERT_EQ(encode(1, &raw), ZKSUCCESS);
    char out[4];
    ZKCDDOCLINK back{};
    back.comment = out;
    uint32_t type = 6;
    ASSERT_EQ(decode(&type, &back), ZKSUCCESS);
    EXPECT_EQ(back.replica_id[0], 0x67666564u);  // entry 1, bytes 100-103
    EXPECT_EQ(back.comment_length, 2u);
    EXPECT_STREQ(out, "hi");
    ZKCDDOCLINK none{};
    // Entries count from 0, so with two of them index 2 is the first one out of range.
    EXPECT_EQ(ZKIDocGetCDLINK2_NOTELINK(&doc, 2, &none), ZKFAIL_OVERFLOW);
    EXPECT_EQ(ZKIDocGetCDLINK2_NOTELINK(nullptr, 0, &none), ZKFAIL_NULL_PARAMETER);
}

}  // namespace
