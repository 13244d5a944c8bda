// Checks every registered type's description, so a wrong row added later fails here rather than
// corrupting stored records.
#include <gtest/gtest.h>

#include <vector>

#include "ods/ods_registry.h"
#include "vantra/vods.h"

namespace vantra {
namespace {

TEST(OdsTypes, EveryDescriptionIsConsistent) {
    for (const OdsType &type : odsRegisteredTypes()) {
        SCOPED_TRACE(type.name);
        EXPECT_EQ(odsFindType(type.number), &type) << "duplicate number " << type.number;
        EXPECT_NE(odsCanonicalSize(type), 0u) << "unknown nested type, cycle or too large";
        struct Extent {
            std::size_t begin, end;
        };
        std::vector<Extent> used;
        for (const OdsField &field : type.fields) {
            EXPECT_GT(field.count, 0);
            if (field.kind == OdsKind::Pad) continue;
            if (field.kind == OdsKind::Nested) {
                const OdsType *nested = odsFindType(field.nestedType);
                ASSERT_NE(nested, nullptr);
                EXPECT_EQ(field.hostStride, nested->hostSize) << "host element size";
            }
            const Extent e{field.hostOffset,
                           field.hostOffset + std::size_t{field.count} * field.hostStride};
            EXPECT_LE(e.end, type.hostSize) << "field outside the host structure";
            for (const Extent &other : used)
                EXPECT_TRUE(e.end <= other.begin || other.end <= e.begin) << "fields overlap";
            used.push_back(e);
        }
    }
}

TEST(OdsTypes, CanonicalSizes) {
    const struct {
        uint16_t type, size;
    } cases[] = {{ODS_WORD, 2},   {ODS_DWORD, 4}, {ODS_TIMEDATE, 8}, {ODS_UNID, 16},
                 {ODS_CDTEXT, 8}, {0, 0},         {12345, 0}};
    for (const auto &c : cases) EXPECT_EQ(ODSLength(c.type), c.size) << c.type;
}

}  // namespace
}  // namespace vantra
