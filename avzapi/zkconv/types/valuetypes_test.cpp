/*
 * Pins the value-type tables and conversions to literal words and bytes, so that a slip in either
 * direction of the type mapping shows. Platform words are mapped to types one by one, then the
 * value types are sent to their word and back. The conversion table is checked for symmetry and a
 * few chosen pairs. The two byte-level routines run on buffers entered at offset 1, so that they
 * cannot count on alignment.
 */
#include "zkconv/types/valuetypes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "avzapi.h"

namespace {

struct TypeWordCase {
    uint16_t word;
    uint16_t type;
};

TEST(ValueTypes, PlatformTypeWords) {
    // Each class appears with its used words and with neighbours that must give none, such as
    // 0x0302; 0x06FF and 0x0701 cover the classes whose low byte is ignored.
    const TypeWordCase cases[] = {
        {0x0000, ZKTYPE_NONE},     {0x0001, ZKTYPE_COMPOSITE},     {0x0002, ZKTYPE_NONE},
        {0x0300, ZKTYPE_NUMBER},   {0x0301, ZKTYPE_NUMBER_LIST},   {0x0302, ZKTYPE_NONE},
        {0x0400, ZKTYPE_DATETIME}, {0x0401, ZKTYPE_DATETIME_LIST}, {0x04FF, ZKTYPE_NONE},
        {0x0500, ZKTYPE_TEXT},     {0x0501, ZKTYPE_TEXT_LIST},     {0x0502, ZKTYPE_NONE},
        {0x0600, ZKTYPE_FORMULA},  {0x06FF, ZKTYPE_FORMULA},       {0x0701, ZKTYPE_TEXT},
        {0x0800, ZKTYPE_NONE},     {0x0100, ZKTYPE_NONE},          {0xFF00, ZKTYPE_NONE},
    };
    for (const TypeWordCase &c : cases) EXPECT_EQ(GetZKType(c.word), c.type) << std::hex << c.word;
    // Every value type goes to its word and back.
    for (uint16_t type = ZKTYPE_NUMBER; type <= ZKTYPE_FORMULA; ++type)
        EXPECT_EQ(GetZKType(GetVantraType(type)), type) << type;
    // None stands apart because the loop starts at number.
    EXPECT_EQ(GetVantraType(ZKTYPE_NONE), 0);
}

TEST(ValueTypes, ImplicitConversionIsSymmetricAndPairsEachListWithItsValue) {
    for (uint16_t a = 0; a < ZKI_TYPE_COUNT; ++a)
        for (uint16_t b = 0; b < ZKI_TYPE_COUNT; ++b)
            EXPECT_EQ(implicit_convert[a][b], implicit_convert[b][a]) << a << "," << b;
    EXPECT_EQ(implicit_convert[ZKTYPE_NUMBER][ZKTYPE_NUMBER_LIST], 1);
    EXPECT_EQ(implicit_convert[ZKTYPE_TEXT][ZKTYPE_TEXT_LIST], 1);
    EXPECT_EQ(implicit_convert[ZKTYPE_DATETIME][ZKTYPE_DATETIME_LIST], 1);
    EXPECT_EQ(implicit_convert[ZKTYPE_TEXT][ZKTYPE_NUMBER], 0);
    EXPECT_EQ(implicit_convert[ZKTYPE_NONE][ZKTYPE_NONE], 0);
}

TEST(ValueTypes, ItemTypeWordIsReadAtAnyAlignment) {
    // 0xEE fills the bytes around the word, so a read at a wrong offset gives another value.
    unsigned char value[5] = {0xEE, 0x01, 0x05, 0xEE, 0xEE};
    // Canonical order is least significant byte first on every host.
    EXPECT_EQ(ZKI_KVDataTypeRead(value + 1, 1), 0x0501);
    const uint16_t host = 0x0401;
    std::memcpy(value + 1, &host, sizeof host);
    EXPECT_EQ(ZKI_KVDataTypeRead(value + 1, 0), 0x0401);
}

TEST(ValueTypes, CheckFontClearsOnlyTheAttributeBit) {
    unsigned char bytes[6] = {};
    const uint32_t font = 0x0A4F0B0C;
    std::memcpy(bytes + 1, &font, sizeof font);
    EXPECT_EQ(CheckFont(bytes + 1), 1u);
    uint32_t checked;
    std::memcpy(&checked, bytes + 1, sizeof checked);
    EXPECT_EQ(checked, 0x0A0F0B0Cu);
    // The bytes on both sides stay 0, which shows that just four bytes are written back.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[5], 0);
}

}  // namespace
