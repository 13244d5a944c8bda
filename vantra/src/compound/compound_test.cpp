// Compound text: text into rich-text records, and rich-text items built by the CompoundText calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compound/cd_writer.h"
#include "store/store_test_support.h"
#include "vantra/vcompound.h"

namespace vantra {
namespace {

using Bytes = std::vector<unsigned char>;

// The bytes of a memory block, freed afterwards.
Bytes takeBlock(VHANDLE block, uint32_t length) {
    const auto *at = static_cast<const unsigned char *>(OSLockObject(block));
    Bytes bytes(at, at + length);
    OSUnlockObject(block);
    OSMemFree(block);
    return bytes;
}

// Hands ConvertItemToComposite a text item built by hand, a two-byte type word and then the text,
// and returns the rich text with its own type word. gtest's ASSERT macros cannot stand in a
// function that returns a value, so a null result becomes an empty vector instead of being locked.
Bytes convert(const std::string &text, const char *delimiter = "\r\n") {
    VHANDLE block = VNULLHANDLE;
    EXPECT_EQ(OSMemAlloc(0, static_cast<uint32_t>(text.size() + 3), &block), VNOERROR);
    auto *at = static_cast<unsigned char *>(OSLockObject(block));
    at[0] = 0x00;
    at[1] = 0x05;
    std::memcpy(at + 2, text.data(), text.size());
    OSUnlockObject(block);
    VHANDLE result = VNULLHANDLE;
    uint32_t length = 0;
    EXPECT_EQ(ConvertItemToComposite(block, static_cast<uint32_t>(text.size() + 2), 0x0A000001,
                                     delimiter, 4, &result, &length),
              VNOERROR);
    OSMemFree(block);
    return result == VNULLHANDLE ? Bytes{} : takeBlock(result, length);
}

TEST(CompoundConvert, ParagraphsBecomeTextRunsSeparatedByParagraphStarts) {
    // A text run's length counts its 8-byte header and the text but not the pad byte that keeps
    // the next record on an even offset: "abc" gives 8 + 3 = 11 (0x0B) and fills 12 bytes, "d"
    // gives 9 and fills 10. Lengths are stored low byte first.
    const Bytes expected = {0x01, 0x00,                                      // rich text
                            0x85, 0xFF, 0x0B, 0x00, 0x0A, 0x00, 0x00, 0x01,  // text run, 11 bytes
                            'a',  'b',  'c',  0x00,                          // text and pad
                            0x81, 0x02,                                      // paragraph
                            0x85, 0xFF, 0x09, 0x00, 0x0A, 0x00, 0x00, 0x01, 'd', 0x00};
    EXPECT_EQ(convert("abc\r\nd"), expected);
    EXPECT_EQ(convert(""), (Bytes{0x01, 0x00}));
    // Two breaks in a row make an empty paragraph; no delimiter keeps the text whole.
    EXPECT_EQ(convert("a\r\n\r\n").size(), 2u + 10u + 2u + 2u);
    // With an empty delimiter the CR and LF stay in the run as text: 8 + 4 = 12 bytes, already
    // even, so no pad.
    EXPECT_EQ(convert("a\r\nb", "").size(), 2u + 12u);
}

TEST(CompoundConvert, LongParagraphIsCutIntoRunsOnCharacterBoundaries) {
    // 31999 letters then a two-byte character: the first run may not end inside it.
    std::string text(31999, 'x');
    text += "\x01\x41";
    text += std::string(100, 'y');
    const Bytes rich = convert(text);
    const uint32_t first = rich[4] | (rich[5] << 8u);
    EXPECT_EQ(first, 8u + 31999u);
    // The first run is 8 + 31999 = 32007 bytes, which is odd, so a pad byte follows and the second
    // run starts at 2 + 32007 + 1 = 32010. Its text begins 8 bytes further on and must open with
    // 0x01, the first byte of the character kept whole.
    const std::size_t second = 2 + first + 1;
    EXPECT_EQ(rich[second + 8], 0x01);
}

TEST(CompoundConvert, WholeRecordsWithinLimit) {
    Bytes records;
    // Appends a record whose length counts its 4 header bytes but not the pad, so an odd length
    // takes one byte more in the buffer.
    auto add = [&](uint32_t length) {
        records.push_back(0x85);
        records.push_back(0xFF);
        records.push_back(static_cast<unsigned char>(length));
        records.push_back(static_cast<unsigned char>(length >> 8));
        records.resize(records.size() + length - 4 + (length & 1u), 0);
    };
    add(30000);
    add(29999);
    add(100);
    // 29999 is padded to 30000, so the first two records end exactly at 60000, which still fits;
    // the third is left out whole.
    EXPECT_EQ(compound::wholeRecordsWithin(records, 60000), 60000u);
    Bytes big;
    big = {0x85, 0xFF, 0x62, 0xEA};  // 60002
    big.resize(60002, 0);
    // A single record longer than the limit gives 0 rather than a cut inside it; so does a length
    // of 0, which is less than the record's own header.
    EXPECT_EQ(compound::wholeRecordsWithin(big, 60000), 0u);
    EXPECT_EQ(compound::wholeRecordsWithin(Bytes{0x85, 0xFF, 0x00, 0x00}, 60000), 0u);
}

// Gives each test a new database with one open note in it, and reads back what the CompoundText
// calls stored in that note.
class CompoundTextTest : public test::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("compound.vsf");
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    }
    void TearDown() override {
        VSFNoteClose(note);
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }
    // The values of every item of the name, after their type words.
    std::vector<Bytes> items(const char *name) {
        std::vector<Bytes> values;
        VBLOCKID item{};
        VBLOCKID value{};
        uint32_t length = 0;
        uint16_t type = 0;
        VSTATUS st = VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), &item, &type,
                                 &value, &length);
        // A name with no items fails the first lookup and gives an empty vector, which the discard
        // test relies on.
        while (st == VNOERROR) {
            EXPECT_EQ(type, VTYPE_COMPOSITE);
            const auto *at =
                static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
            values.emplace_back(at + 2, at + length);
            OSUnlockObject(value.pool);
            st = VSFItemInfoNext(note, item, name, static_cast<uint16_t>(std::strlen(name)), &item,
                                 &type, &value, &length);
        }
        return values;
    }
    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
};

TEST_F(CompoundTextTest, StylesTextAndParagraphsAreWrittenAsOneItem) {
    VHANDLE compound = VNULLHANDLE;
    ASSERT_EQ(CompoundTextCreate(note, "ActivityLog", &compound), VNOERROR);
    VCOMPOUNDSTYLE style;
    CompoundTextInitStyle(&style);
    uint32_t id = 0;
    ASSERT_EQ(CompoundTextDefineStyle(compound, "Normal", &style, &id), VNOERROR);
    EXPECT_EQ(id, 1u);
    // The delimiter splits the text into "one", a paragraph record and "two"; the empty
    // AddParagraph below then adds only a paragraph record.
    ASSERT_EQ(CompoundTextAddText(compound, id, 0x09000001, "one\r\ntwo", 8, "\r\n", 2, nullptr),
              VNOERROR);
    ASSERT_EQ(CompoundTextAddParagraph(compound, id, 0x0A000001, "", 0, nullptr), VNOERROR);
    ASSERT_EQ(CompoundTextClose(compound, nullptr, nullptr, nullptr, 0), VNOERROR);
    EXPECT_EQ(CompoundTextAddText(compound, id, 0, "x", 1, nullptr, 0, nullptr),
              VERR_INVALID_HANDLE);
    const std::vector<Bytes> values = items("ActivityLog");
    ASSERT_EQ(values.size(), 1u);
    // definition (70), reference (4), "one" (12), paragraph (2), "two" (12), paragraph (2)
    ASSERT_EQ(values[0].size(), 70u + 4u + 12u + 2u + 12u + 2u);
    EXPECT_EQ(values[0][0], 0x82);
    EXPECT_EQ(values[0][70], 0x83);
    // The style records take 70 + 4 bytes and the "one" run 8 + 3 + 1 = 12, so the paragraph
    // record is at 86.
    EXPECT_EQ(values[0][74 + 12], 0x81);
    EXPECT_EQ(values[0].back(), 0x02);
}

TEST_F(CompoundTextTest, LargeTextIsSplitIntoItemsBetweenRecords) {
    VHANDLE compound = VNULLHANDLE;
    ASSERT_EQ(CompoundTextCreate(note, "Body", &compound), VNOERROR);
    const std::string line(1000, 'z');
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(CompoundTextAddParagraph(compound, 0, 0x0A000001, line.c_str(), 1000, nullptr),
                  VNOERROR);
    ASSERT_EQ(CompoundTextClose(compound, nullptr, nullptr, nullptr, 0), VNOERROR);
    const std::vector<Bytes> values = items("Body");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_LE(values[0].size(), 60000u);
    // Each line is a run of 8 + 1000 bytes and a paragraph record precedes all but the first, so
    // 100800 + 198 = 100998 bytes must come back in total, none lost or doubled at the split.
    EXPECT_EQ(values[0].size() + values[1].size(), 100u * 1008u + 99u * 2u);
}

TEST_F(CompoundTextTest, DiscardWritesNothingAndBadArgumentsAreRefused) {
    VHANDLE compound = VNULLHANDLE;
    EXPECT_EQ(CompoundTextCreate(note, "", &compound), VERR_BAD_PARAM);
    ASSERT_EQ(CompoundTextCreate(note, "Body", &compound), VNOERROR);
    VCOMPOUNDSTYLE style;
    CompoundTextInitStyle(&style);
    style.tabCount = 21;
    uint32_t id = 0;
    EXPECT_EQ(CompoundTextDefineStyle(compound, "Wide", &style, &id), VERR_BAD_PARAM);
    // Style 3 was never defined and is refused, while 0 passes in the next call with no style
    // defined at all. That call also shows that the handle outlives the refusals, and it gives
    // Discard something to drop.
    EXPECT_EQ(CompoundTextAddText(compound, 3, 0, "x", 1, nullptr, 0, nullptr), VERR_BAD_PARAM);
    ASSERT_EQ(CompoundTextAddText(compound, 0, 0, "x", 1, nullptr, 0, nullptr), VNOERROR);
    ASSERT_EQ(CompoundTextDiscard(compound), VNOERROR);
    EXPECT_TRUE(items("Body").empty());
}

}  // namespace
}  // namespace vantra
