// Checks every registered type's description, so a wrong row added later fails here rather than
// corrupting stored records.
#include <gtest/gtest.h>

#include <vector>

#include "ods/ods_registry.h"
#include "vantra/vcdrecords.h"
#include "vantra/vods.h"
#include "vantra/vviewformat.h"

namespace vantra {
namespace {

// Checks the type table in two ways: by rules that every row must satisfy, and by fixed sizes and
// bytes written out by hand. The first test walks the registered rows and compares each field with
// its host structure, which finds misplaced or overlapping members but not a wrong stored order.
// The byte tests cover that for two records by writing them, comparing the result and reading it
// back. The tests share no state and can run in any order.
TEST(OdsTypes, EveryDescriptionIsConsistent) {
    for (const OdsType &type : odsRegisteredTypes()) {
        SCOPED_TRACE(type.name);
        // Compares addresses, not contents: of two rows with the same number the search returns
        // the first, so the second one fails here.
        EXPECT_EQ(odsFindType(type.number), &type) << "duplicate number " << type.number;
        // A size of 0 is how a description that cannot be used is reported, since a usable record
        // takes at least one byte.
        EXPECT_NE(odsCanonicalSize(type), 0u) << "unknown nested type, cycle or too large";
        // A half-open range of host bytes: end is the first byte after the field.
        struct Extent {
            std::size_t begin, end;
        };
        std::vector<Extent> used;
        for (const OdsField &field : type.fields) {
            EXPECT_GT(field.count, 0);
            // Padding has no member in the host structure, so it takes no part in the range checks
            // below.
            if (field.kind == OdsKind::Pad) continue;
            if (field.kind == OdsKind::Nested) {
                const OdsType *nested = odsFindType(field.nestedType);
                // Stops the test here, because the next line reads through the pointer.
                ASSERT_NE(nested, nullptr);
                EXPECT_EQ(field.hostStride, nested->hostSize) << "host element size";
            }
            // Covers all elements of an array member: three elements of 4 bytes at offset 8 give
            // the range 8 to 20.
            const Extent e{field.hostOffset,
                           field.hostOffset + std::size_t{field.count} * field.hostStride};
            EXPECT_LE(e.end, type.hostSize) << "field outside the host structure";
            // Ranges that only touch, such as 0 to 2 and 2 to 4, do not overlap. Gaps are not
            // reported, since host structures may contain padding.
            for (const Extent &other : used)
                EXPECT_TRUE(e.end <= other.begin || other.end <= e.begin) << "fields overlap";
            used.push_back(e);
        }
    }
}

// The sizes are written out and not derived from the table, so a missing entry or a wrong width
// shows up even when the row is consistent in itself. The last two cases are unregistered numbers,
// which must give 0.
TEST(OdsTypes, CanonicalSizes) {
    const struct {
        uint16_t type, size;
    } cases[] = {{ODS_WORD, 2},
                 {ODS_DWORD, 4},
                 {ODS_TIMEDATE, 8},
                 {ODS_UNID, 16},
                 {ODS_CDTEXT, 8},
                 {ODS_VIEWTABLEFORMAT, 10},
                 {ODS_VIEWCOLUMNFORMAT, 32},
                 {ODS_VIEWTABLEFORMAT2, 38},
                 {ODS_VIEWCOLUMNFORMAT2, 36},
                 {ODS_COLLATION, 6},
                 {ODS_COLLATEDESCRIPTOR, 8},
                 {ODS_CDDOCLINKOLD, 6},
                 {ODS_CDDOCLINK, 44},
                 {ODS_CDPARAGRAPH, 2},
                 {ODS_CDPABDEFINITION, 70},
                 {ODS_CDPABREFERENCE, 4},
                 {ODS_CDFIELDOLD, 34},
                 {ODS_CDFIELD, 36},
                 {ODS_CDFONTTABLE, 6},
                 {ODS_CDFONTENTRY, 34},
                 {ODS_CDFORM, 10},
                 {ODS_CDOBJECT, 288},
                 {ODS_CDOBJECTEND, 8},
                 {ODS_CDPABNAME, 44},
                 {ODS_CDDATA, 18},
                 {ODS_CDDATAEND, 8},
                 {ODS_CDHOTSPOTBEGIN, 12},
                 {ODS_CDHOTSPOTEND, 2},
                 {ODS_CDBUTTON, 16},
                 {ODS_CDACTIONSTYLE, 12},
                 {ODS_CDFORMULA, 14},
                 {ODS_CDPAIR, 6},
                 {0, 0},
                 {12345, 0}};
    for (const auto &c : cases) EXPECT_EQ(ODSLength(c.type), c.size) << c.type;
}

// A view column record is stored packed, least significant byte first: the font follows the
// width directly, though the host structure aligns it.
TEST(OdsTypes, ViewColumnRecordIsStoredPacked) {
    VVIEWCOLUMNFORMAT column{};
    column.signature = VVIEW_COLUMN_SIGNATURE;
    column.flags = VCOLUMN_SORTED | VCOLUMN_CASE_BLIND;
    column.itemNameLength = 5;
    // Two different bytes, so a swapped byte order would show: they are stored as 0x23, 0x01.
    column.formulaLength = 0x0123;
    column.displayWidth = 80;
    // Expected at bytes 14 to 17, lowest byte first, with no gap after the width.
    column.fontId = 0x0A0B0C0D;
    column.flags2 = VCOLUMN_TOTALS_SUM << VCOLUMN_TOTALS_SHIFT;
    column.numberFormat[0] = 2;
    column.dataType = VCOLUMN_DATA_NUMBER;
    column.listSeparator = 0x0304;
    const unsigned char expected[32] = {
        0x56, 0x43, 0x01, 0x40, 5, 0, 0, 0, 0x23, 0x01, 0, 0, 80, 0, 0x0D, 0x0C,
        0x0B, 0x0A, 0x04, 0,    2, 0, 0, 0, 0,    0,    0, 0, 0,  0, 0x04, 0x03};
    unsigned char stored[32] = {};
    void *at = stored;
    ASSERT_EQ(ODSWriteMemory(&at, ODS_VIEWCOLUMNFORMAT, &column, 1), VNOERROR);
    // The pointer moves by the stored size, not by the host size, so that records can be written
    // one after another.
    EXPECT_EQ(at, static_cast<void *>(stored + 32));
    EXPECT_EQ(std::vector<unsigned char>(stored, stored + 32),
              std::vector<unsigned char>(expected, expected + 32));
    VVIEWCOLUMNFORMAT read{};
    const void *from = stored;
    ASSERT_EQ(ODSReadMemory(&from, ODS_VIEWCOLUMNFORMAT, &read, 1), VNOERROR);
    EXPECT_EQ(read.fontId, column.fontId);
    // This is the last member, so a wrong width anywhere before it would spoil this value.
    EXPECT_EQ(read.listSeparator, column.listSeparator);
    EXPECT_EQ(read.flags2, column.flags2);
}

// A field record is stored packed: the font follows the time format directly and the lengths
// follow the font, though the host structure aligns the font.
TEST(OdsTypes, FieldRecordIsStoredPacked) {
    VCDFIELD field{};
    field.signature = VCD_SIG_FIELD;
    field.length = 0x0140;
    field.flags = 0x0082;
    field.dataType = 0x0500;
    field.listSeparator = 0x200E;
    field.numberFormat[0] = 2;
    // The last byte of the time format, stored at 17; the font must begin right after it, at 18.
    field.timeFormat[3] = 3;
    field.fontId = 0x0100000A;
    field.defaultLength = 0x0102;
    field.validationLength = 7;
    field.nameLength = 4;
    field.keywordsLength = 0x0908;
    const unsigned char expected[36] = {
        0x8A, 0xFF, 0x40, 0x01, 0x82, 0,    0, 0x05, 0x0E, 0x20, 2, 0, 0, 0, 0, 0, 0,    3,
        0x0A, 0,    0,    1,    0x02, 0x01, 0, 0,    0,    0,    7, 0, 4, 0, 0, 0, 0x08, 0x09};
    unsigned char stored[36] = {};
    void *at = stored;
    ASSERT_EQ(ODSWriteMemory(&at, ODS_CDFIELD, &field, 1), VNOERROR);
    EXPECT_EQ(at, static_cast<void *>(stored + 36));
    EXPECT_EQ(std::vector<unsigned char>(stored, stored + 36),
              std::vector<unsigned char>(expected, expected + 36));
    // The older layout is the same without the keyword length.
    VCDFIELDOLD old{};
    const void *from = stored;
    ASSERT_EQ(ODSReadMemory(&from, ODS_CDFIELDOLD, &old, 1), VNOERROR);
    // Only the 34 bytes of the older layout are consumed, which leaves the keyword length unread.
    EXPECT_EQ(from, static_cast<const void *>(stored + 34));
    EXPECT_EQ(old.fontId, field.fontId);
    EXPECT_EQ(old.defaultLength, field.defaultLength);
    // The bytes that follow are 0x08 and 0x09, so reading even one byte too far would make this
    // nonzero.
    EXPECT_EQ(old.descriptionLength, 0);
    EXPECT_EQ(old.timeFormat[3], 3);
}

}  // namespace
}  // namespace vantra
