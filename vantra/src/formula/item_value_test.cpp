// The item-value codec: canonical layouts read and written, malformed values refused.
#include "formula/item_value.h"

#include <gtest/gtest.h>

namespace vantra::itemvalue {
namespace {

TEST(ItemValue, WritersUseTheCanonicalLayouts) {
    std::vector<uint8_t> out;
    const std::string_view one[] = {"ab"};
    ASSERT_TRUE(encodeTexts(one, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x05, 'a', 'b'}));

    out.clear();
    const std::string_view two[] = {"a", ""};
    ASSERT_TRUE(encodeTexts(two, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x05, 2, 0, 1, 0, 0, 0, 'a'}));

    out.clear();
    ASSERT_TRUE(encodeNumbers(std::vector<double>{1.0, -2.5}, out));
    ASSERT_EQ(out.size(), 2u + 4 + 16);
    EXPECT_EQ(readU16(out.data()), kNumberList);
    EXPECT_EQ(readU16(out.data() + 2), 2);  // singles
    EXPECT_EQ(readU16(out.data() + 4), 0);  // no range pairs
    EXPECT_EQ(readDouble(out.data() + 14), -2.5);
    EXPECT_EQ(out[6 + 6], 0xF0);  // 1.0 = 0x3FF0000000000000, least significant byte first
    EXPECT_EQ(out[6 + 7], 0x3F);

    out.clear();
    ASSERT_TRUE(encodeTimes(std::vector<TIMEDATE>{TIMEDATE{{0x04030201u, 0x08070605u}}}, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x04, 1, 2, 3, 4, 5, 6, 7, 8}));

    out.clear();
    const std::string big(70000, 'x');
    const std::string_view tooBig[] = {big};
    EXPECT_FALSE(encodeTexts(tooBig, out));
    EXPECT_TRUE(out.empty());
}

TEST(ItemValue, ReaderSeesRangePairsAsTwoElementsAfterTheSingles) {
    // One single value 7 and the pair (3, 5).
    std::vector<uint8_t> v(4 + 8 * 3);
    writeU16(v.data(), 1);
    writeU16(v.data() + 2, 1);
    writeDouble(v.data() + 4, 7);
    writeDouble(v.data() + 12, 3);
    writeDouble(v.data() + 20, 5);
    Reader r;
    ASSERT_TRUE(r.open(kNumberList, v.data(), v.size()));
    ASSERT_EQ(r.count(), 3u);
    EXPECT_EQ(r.number(0), 7);
    EXPECT_EQ(r.number(1), 3);
    EXPECT_EQ(r.number(2), 5);
}

TEST(ItemValue, TextListEntriesReadInAnyOrder) {
    const std::vector<uint8_t> v = {3, 0, 1, 0, 0, 0, 2, 0, 'a', 'b', 'c'};
    Reader r;
    ASSERT_TRUE(r.open(kTextList, v.data(), v.size()));
    EXPECT_EQ(r.text(2), "bc");
    EXPECT_EQ(r.text(0), "a");
    EXPECT_EQ(r.text(1), "");
    EXPECT_EQ(r.text(2), "bc");
}

TEST(ItemValue, MalformedValuesAreRefused) {
    struct Bad {
        uint16_t type;
        std::vector<uint8_t> data;
    };
    const Bad cases[] = {
        {kNumber, {1, 2, 3}},                   // short
        {kTime, std::vector<uint8_t>(9)},       // long
        {kNumberList, {1, 0, 0, 0}},            // one value announced, none there
        {kTimeList, {0, 0, 1, 0, 0, 0, 0, 0}},  // a pair announced, 4 bytes there
        {kTextList, {2, 0, 1, 0}},              // lengths cut off
        {kTextList, {1, 0, 3, 0, 'a', 'b'}},    // entry longer than the value
        {kTextList, {1, 0, 1, 0, 'a', 'b'}},    // bytes left over
        {0x0001, {}},                           // rich text is not for this codec
    };
    for (const Bad &c : cases) {
        Reader r;
        EXPECT_FALSE(r.open(c.type, c.data.data(), c.data.size())) << std::hex << c.type;
        EXPECT_EQ(r.count(), 0u);
    }
}

}  // namespace
}  // namespace vantra::itemvalue
