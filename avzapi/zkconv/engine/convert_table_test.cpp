/*
 * Checks the conversion table against a hand-written set of pairs, then checks that the conversion
 * calls refuse what the set leaves out. kConvertible is shared by both checks: one compares it
 * with each cell of convert_length, the other runs each pair absent from it. A newly supported
 * pair therefore needs its table cell and its set entry changed together. The remaining tests
 * cover type codes and null pointers.
 */
#include <set>
#include <utility>

#include "zkconv/engine/engine.h"
#include "zkconv/engine/engine_test_support.h"

namespace {

using zkconv_test::EngineTest;

// The pairs (target, source) that convert; every other pair of the nine types is refused.
const std::set<std::pair<int, int>> kConvertible = {
    {1, 1}, {1, 2}, {1, 4}, {1, 5},                                  // number
    {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8},  // text
    {3, 2}, {3, 3}, {3, 4}, {3, 6},                                  // date-time
    {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6},                  // text list
    {5, 1}, {5, 2}, {5, 4}, {5, 5},                                  // number list
    {6, 2}, {6, 3}, {6, 4}, {6, 6},                                  // date-time list
    {7, 2}, {7, 7},                                                  // composite
    {8, 2}, {8, 8},                                                  // formula
};

TEST(ConvertLength, AllowsExactlyTheConvertiblePairs) {
    // A cell counts as convertible when non-zero, be it a byte count or a marker such as S, C or
    // R. Pair {1, 2} is row 1, column 2, which holds 8; {1, 3} holds 0 and must be missing from
    // the set.
    for (int target = 0; target < 9; ++target)
        for (int source = 0; source < 9; ++source)
            EXPECT_EQ(convert_length[target][source] != 0,
                      kConvertible.count({target, source}) == 1)
                << "target " << target << " source " << source;
}

TEST_F(EngineTest, RefusedPairsFailBeforeTouchingTheBuffer) {
    // A source that every type can read its first bytes from.
    unsigned char source[16] = {};
    for (int target = 0; target < 9; ++target)
        for (int source_type = 0; source_type < 9; ++source_type) {
            if (kConvertible.count({target, source_type}) == 1) continue;
            unsigned char output[16];
            std::memset(output, 0xAB, sizeof output);
            // Starts non-zero so that the 0 expected below can only come from the call.
            uint32_t length = 99;
            // The source type goes first here, the reverse of the (target, source) order in the
            // set.
            EXPECT_EQ(ZKConvert(source_type, 8, source, target, sizeof output, output, &length),
                      ZKFAIL_INVALID_CONVERT)
                << "target " << target << " source " << source_type;
            EXPECT_EQ(length, 0u);
            EXPECT_EQ(output[0], 0xAB);
            // This call returns a size, not a status, so 0 signals the refusal and lastError()
            // gives the reason.
            EXPECT_EQ(ZKConvertGetLength(source_type, 8, source, target), 0u);
            EXPECT_EQ(lastError(), ZKFAIL_INVALID_CONVERT);
        }
}

TEST_F(EngineTest, TypesAreTheirLowSixteenBitsAndAboveEightAreRefused) {
    const double value = 2;
    double out = 0;
    // Different high bits on each side show that both types are masked; the null length pointer is
    // accepted.
    EXPECT_EQ(
        ZKConvert(0x10000 | ZKTYPE_NUMBER, 8, &value, 0x20000 | ZKTYPE_NUMBER, 8, &out, nullptr),
        ZKSUCCESS);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(ZKConvert(9, 8, &value, ZKTYPE_TEXT, 0, &out, nullptr), ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(ZKConvert(ZKTYPE_NUMBER, 8, &value, 9, 0, &out, nullptr), ZKFAIL_ILLEGAL_ENUM);
    // 0xFFFF lies wholly in the low sixteen bits, so masking leaves it out of range.
    EXPECT_EQ(ZKConvertGetLength(ZKTYPE_NUMBER, 8, &value, 0xFFFF), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_ILLEGAL_ENUM);
}

TEST_F(EngineTest, NullArgumentsAreReported) {
    char out[8];
    uint32_t length = 5;
    EXPECT_EQ(ZKConvert(ZKTYPE_TEXT, 1, nullptr, ZKTYPE_TEXT, 0, out, &length),
              ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ZKConvert(ZKTYPE_TEXT, 1, "a", ZKTYPE_TEXT, 0, nullptr, &length),
              ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKConvertGetLength(ZKTYPE_TEXT, 1, nullptr, ZKTYPE_TEXT), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_NULL_PARAMETER);
}

}  // namespace
