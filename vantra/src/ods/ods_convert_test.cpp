// Conversion of a structure with every field kind against a canonical form written out by hand,
// at odd alignments and for arrays, through the registry engine and the public calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ods/ods_registry.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

// The host layout has alignment gaps that the canonical form lacks, so copying the structure whole
// could not pass.
struct Mixed {
    uint8_t flag;
    uint16_t word;
    uint32_t dword;
    int32_t delta;
    double value;
    TIMEDATE when;
    UNID id;
    char tag[3];
    uint16_t pair[2];
    VCDTEXT text;
};

// List order sets the canonical order. The three tag bytes put `pair` at canonical offset 47, so a
// multi-byte field lies at an odd position even when the record itself is aligned.
constexpr OdsField kMixedFields[] = {
    VODS_U8(Mixed, flag),
    VODS_PAD(1),
    VODS_U16(Mixed, word),
    VODS_U32(Mixed, dword),
    VODS_I32(Mixed, delta),
    VODS_F64(Mixed, value),
    VODS_TIMEDATE(Mixed, when),
    VODS_UNID(Mixed, id),
    VODS_BYTES(Mixed, tag),
    VODS_U16(Mixed, pair),
    VODS_NESTED(Mixed, text, VCDTEXT, ODS_CDTEXT),
};
// Handed straight to the engine and not looked up by its number; only the nested text record goes
// through the registry.
constexpr OdsType kMixed{9999, "test record", sizeof(Mixed), kMixedFields};

// The bytes within each multi-byte integer mostly differ, so a swapped byte or word shows up. The
// negative delta and 0xFFFE exercise the high bits.
Mixed sample() {
    Mixed m{};
    m.flag = 0xA5;
    m.word = 0x1234;
    m.dword = 0x89ABCDEF;
    m.delta = -2;
    m.value = 1.5;
    m.when = {{0x01020304, 0x05060708}};
    m.id = {{{0x11121314, 0x15161718}}, {{0x21222324, 0x25262728}}};
    std::memcpy(m.tag, "xyz", 3);
    m.pair[0] = 0x0102;
    m.pair[1] = 0xFFFE;
    m.text = {0x0A0B, 0x0010, 0x09000001};
    return m;
}

const std::vector<unsigned char> kSampleCanonical = {
    0xA5, 0x00,                                      // flag, filler
    0x34, 0x12,                                      // word
    0xEF, 0xCD, 0xAB, 0x89,                          // dword
    0xFE, 0xFF, 0xFF, 0xFF,                          // delta -2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 1.5
    0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05,  // when
    0x14, 0x13, 0x12, 0x11, 0x18, 0x17, 0x16, 0x15,  // id: file part
    0x24, 0x23, 0x22, 0x21, 0x28, 0x27, 0x26, 0x25,  //     note part
    'x',  'y',  'z',                                 // tag
    0x02, 0x01, 0xFE, 0xFF,                          // pair
    0x0B, 0x0A, 0x10, 0x00, 0x01, 0x00, 0x00, 0x09,  // text record
};

// Compared member by member because the padding inside Mixed is not converted and keeps whatever
// was there before.
void expectSample(const Mixed &m) {
    const Mixed s = sample();
    EXPECT_EQ(m.flag, s.flag);
    EXPECT_EQ(m.word, s.word);
    EXPECT_EQ(m.dword, s.dword);
    EXPECT_EQ(m.delta, s.delta);
    EXPECT_EQ(m.value, s.value);
    EXPECT_EQ(std::memcmp(&m.when, &s.when, sizeof m.when), 0);
    EXPECT_EQ(std::memcmp(&m.id, &s.id, sizeof m.id), 0);
    EXPECT_EQ(std::memcmp(m.tag, s.tag, sizeof m.tag), 0);
    EXPECT_EQ(m.pair[0], s.pair[0]);
    EXPECT_EQ(m.pair[1], s.pair[1]);
    EXPECT_EQ(m.text.signature, s.text.signature);
    EXPECT_EQ(m.text.length, s.text.length);
    EXPECT_EQ(m.text.fontId, s.text.fontId);
}

TEST(OdsConvert, EveryFieldKindMatchesTheHandWrittenCanonicalFormAtAnyAlignment) {
    // 1+1+2+4+4+8+8+16+3+4+8 = 59 bytes. It is an ASSERT because the buffer arithmetic below
    // depends on both sizes agreeing.
    ASSERT_EQ(odsCanonicalSize(kMixed), kSampleCanonical.size());
    const Mixed hosts[2] = {sample(), sample()};
    // As 59 is odd, the second record always starts at the opposite parity to the first.
    for (std::size_t offset = 0; offset < 8; ++offset) {
        // Two records back to back, starting at every alignment.
        std::vector<unsigned char> buffer(offset + 2 * kSampleCanonical.size() + 1, 0xEE);
        // The buffer was filled with 0xEE, so the filler byte matches only if odsWrite really
        // stores a zero. The one spare byte at the end detects an overrun.
        odsWrite(kMixed, buffer.data() + offset, hosts, 2);
        for (int n = 0; n < 2; ++n)
            EXPECT_TRUE(std::equal(kSampleCanonical.begin(), kSampleCanonical.end(),
                                   buffer.begin() + offset + n * kSampleCanonical.size()))
                << "offset " << offset << " record " << n;
        EXPECT_EQ(buffer.back(), 0xEE) << "written past the records";

        Mixed read[2];
        // A nonzero fill makes a member that odsRead fails to set differ from the sample.
        std::memset(read, 0x5A, sizeof read);
        odsRead(kMixed, buffer.data() + offset, read, 2);
        expectSample(read[0]);
        expectSample(read[1]);
    }
}

TEST(OdsConvert, PublicCallsConvertArraysAndAdvanceThePointer) {
    // Three words at an odd address, then a text record.
    const unsigned char canonical[] = {0xFF, 0x01, 0x05, 0x02, 0x05, 0x03, 0x05, 0x0B,
                                       0x0A, 0x10, 0x00, 0x01, 0x00, 0x00, 0x09};
    const void *cursor = canonical + 1;
    uint16_t words[3] = {};
    ASSERT_EQ(ODSReadMemory(&cursor, ODS_WORD, words, 3), VNOERROR);
    // Started at 1 and moved 3 * 2 bytes, hence 7; the 8-byte text record then ends at 15, the
    // array's size.
    EXPECT_EQ(cursor, canonical + 7);
    // Bytes 01 05, least significant first, make 0x0501.
    EXPECT_EQ(words[0], 0x0501);
    EXPECT_EQ(words[2], 0x0503);
    VCDTEXT text{};
    ASSERT_EQ(ODSReadMemory(&cursor, ODS_CDTEXT, &text, 1), VNOERROR);
    EXPECT_EQ(cursor, canonical + sizeof canonical);
    EXPECT_EQ(text.fontId, 0x09000001u);

    // The leading 0xFF equals the source's first byte, so comparing the whole array also shows
    // that nothing was written before the cursor.
    unsigned char out[sizeof canonical] = {0xFF};
    void *writeCursor = out + 1;
    ASSERT_EQ(ODSWriteMemory(&writeCursor, ODS_WORD, words, 3), VNOERROR);
    ASSERT_EQ(ODSWriteMemory(&writeCursor, ODS_CDTEXT, &text, 1), VNOERROR);
    EXPECT_EQ(writeCursor, out + sizeof out);
    EXPECT_EQ(std::memcmp(out, canonical, sizeof out), 0);
}

// Both cursors point at the same four bytes, so the checks at the end cover a moved pointer, a
// changed host value and an overwritten first canonical byte.
TEST(OdsConvert, RefusedCallsLeaveEverythingAlone) {
    unsigned char canonical[4] = {1, 2, 3, 4};
    const void *cursor = canonical;
    void *writeCursor = canonical;
    uint32_t host = 7;
    // All pointers are valid here, so the type number alone causes the refusal.
    EXPECT_EQ(ODSReadMemory(&cursor, 12345, &host, 1), VERR_ODS_TYPE);
    EXPECT_EQ(ODSWriteMemory(&writeCursor, 12345, &host, 1), VERR_ODS_TYPE);
    // The type is a registered one in these calls, which leaves the null pointer as the reason for
    // refusal.
    EXPECT_EQ(ODSReadMemory(&cursor, ODS_DWORD, nullptr, 1), VERR_BAD_PARAM);
    EXPECT_EQ(ODSReadMemory(nullptr, ODS_DWORD, &host, 1), VERR_BAD_PARAM);
    EXPECT_EQ(ODSWriteMemory(&writeCursor, ODS_DWORD, nullptr, 1), VERR_BAD_PARAM);
    EXPECT_EQ(cursor, canonical);
    EXPECT_EQ(writeCursor, canonical);
    EXPECT_EQ(host, 7u);
    EXPECT_EQ(canonical[0], 1);
}

}  // namespace
}  // namespace vantra
