/*
 * Tests the constant list from three sides: its rows against the lookup, chosen names against
 * literal values, and whole families of names against the numbering rules they follow. The family
 * tests pick rows by name prefix, so a row added to the table is checked without any change here,
 * as long as its name follows the pattern. Some checks compare the header's macros directly and
 * not the table. The tests share no state and can run in any order.
 */
#include "constant_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zkconst.h"

namespace {

std::vector<ZKICONSTANT> AllRows() {
    size_t count = 0;
    const ZKICONSTANT *rows = ZKIConstantTable(&count);
    return {rows, rows + count};
}

// The family of a name: everything up to and including its first '_'.
std::string FamilyOf(std::string_view name) {
    // The underscore is kept: "ZKFAIL_END_OF_DATA" gives "ZKFAIL_". A name without one, such as
    // "ZKFORMATDEFAULT", gives an empty string and so belongs to no family.
    size_t underscore = name.find('_');
    return std::string(name.substr(0, underscore == std::string_view::npos ? 0 : underscore + 1));
}

TEST(ConstantTable, NamesAreUniqueAndPublic) {
    std::set<std::string> seen;
    for (const ZKICONSTANT &row : AllRows()) {
        EXPECT_TRUE(std::string_view(row.name).starts_with("ZK")) << row.name;
        // insert reports false for a name already present. A repeated name would make the lookup
        // ambiguous, since it can return just one value.
        EXPECT_TRUE(seen.insert(row.name).second) << "duplicate " << row.name;
    }
}

TEST(ConstantTable, EveryNumericRowIsFoundWithItsValue) {
    for (const ZKICONSTANT &row : AllRows()) {
        // Starts at -1 so that a lookup which stores nothing cannot pass for one that stored 0.
        long value = -1;
        int outcome = ZKIConstantLookup(row.name, &value);
        if (row.numeric) {
            EXPECT_EQ(outcome, 0) << row.name;
            // The cast compares the low 32 bits, which agree for either size of long: 2147483911
            // arrives as -2147483385 where long has 32 bits, and both give the same unsigned
            // value.
            EXPECT_EQ(static_cast<std::uint32_t>(value), row.value) << row.name;
        } else {
            EXPECT_EQ(outcome, ENOENT) << row.name;
            EXPECT_EQ(value, 0) << row.name;
        }
    }
}

TEST(ConstantTable, SpotValues) {
    // The bits of each value: where long has 32 bits, values above LONG_MAX arrive negative.
    struct Case {
        const char *name;
        std::uint32_t value;
    };
    // The values are written as literals and not as header macros, so a change made to header and
    // table alike still shows. Names that differ only in their family, such as the two ending in
    // FETCH_DESIGN_FORMULA, guard against mixing up rows: one is 8, the other 4.
    const Case cases[] = {
        {"ZKDBLISTF_RECURSIVE", 8192},
        {"ZKFAIL_END_OF_DATA", 2147483911U},
        {"ZKINDEXDOCID_CATEGORY", 4294967295U},
        {"ZKCOMPTEXT_KEEP_TABS", 4294967295U},
        {"ZKSUCCESS", 0},
        {"ZKNULLHANDLE", 0},
        {"ZKCOLOR_BLACK", 0},
        {"ZKSESSION_FETCH_DESIGN_FORMULA", 8},
        {"ZKDATABASE_FETCH_DESIGN_FORMULA", 4},
        {"ZKFORMOPENF_CONTEXT_PARENT", 6},
        {"ZKMAXLEN_ITEM_DATA", 65500},
        {"ZKVERSION_KV_R4", 119},
        {"ZK_ONEINCH", 1440},
    };
    for (const Case &c : cases) {
        long value = -1;
        EXPECT_EQ(ZKIConstantLookup(c.name, &value), 0) << c.name;
        EXPECT_EQ(static_cast<std::uint32_t>(value), c.value) << c.name;
        if (sizeof(long) > 4) {
            EXPECT_GE(value, 0) << c.name;  // never sign-extended
        }
    }
}

TEST(ConstantTable, NamesWithoutANumberAreKnownButNotNumeric) {
    for (const char *name :
         {"ZKFORMATDEFAULT", "ZKFONTSTYLEDEFAULT", "ZKFUNC_INCL", "ZKVANTRA_INCL"}) {
        long value = -1;
        // ENOENT sets these names apart from unknown ones, which give EINVAL; the stored 0 alone
        // would not tell them from a constant whose value is 0.
        EXPECT_EQ(ZKIConstantLookup(name, &value), ENOENT) << name;
        EXPECT_EQ(value, 0) << name;
    }
}

TEST(ConstantTable, UnknownNamesFail) {
    // Near misses of real names, and public constants that are not on the
    // installer's list (the list is exactly what the scripts were written for).
    const char *names[] = {"zkfail_end_of_data",
                           "",
                           "ZKSUCCESS ",
                           "ZKFAIL_",
                           "ZKFAIL",
                           "AKSUCCESS",
                           "ZKTYPE_TEXT",
                           "ZKSESSION_STRICT_BIND",
                           "ZKLIST_NEXT"};
    for (const char *name : names) {
        long value = -1;
        EXPECT_EQ(ZKIConstantLookup(name, &value), EINVAL) << '"' << name << '"';
        EXPECT_EQ(value, 0) << '"' << name << '"';
    }
    // A null value pointer is allowed on both the failing and the successful path, so a caller may
    // ask only whether a name is known.
    EXPECT_EQ(ZKIConstantLookup(nullptr, nullptr), EINVAL);
    EXPECT_EQ(ZKIConstantLookup("ZKSUCCESS", nullptr), 0);
}

// A status code is its category's base plus a number from 1; the bases are
// the library bit plus the category number times 0x100, numbered from 1.
TEST(ConstantTable, StatusCodesSitInTheirCategories) {
    // A set, because the walk below needs the bases in ascending order whatever the order of the
    // table.
    std::set<std::uint32_t> bases;
    std::vector<ZKICONSTANT> codes;
    for (const ZKICONSTANT &row : AllRows()) {
        std::string family = FamilyOf(row.name);
        if (family == "ZKPKG_") bases.insert(row.value);
        if (family == "ZKFAIL_") codes.push_back(row);
    }
    std::uint32_t expected = ZKAPI_ERROR;
    // Each step adds 0x100 before comparing, so the first base must be ZKAPI_ERROR + 0x100. A gap
    // makes the base after it fail as well, since the expected value then lags behind.
    for (std::uint32_t base : bases) EXPECT_EQ(base, expected += 0x100) << std::hex << base;
    for (const ZKICONSTANT &code : codes) {
        // Clearing the low byte gives the base: 2147483911 is 0x80000107, so its base is
        // 0x80000100 and its number 7. A low byte of 0 would be the base itself, not a code.
        EXPECT_TRUE(bases.contains(code.value & ~0xFFu)) << code.name;
        EXPECT_NE(code.value & 0xFFu, 0u) << code.name;
    }
}

// Flag words: every member of a flag family is a bit of its own, except the
// members that name a combination of other members' bits.
TEST(ConstantTable, FlagFamiliesHoldDistinctBits) {
    const std::set<std::string> combinations = {
        "ZKACLUPDATEF_ALL",           "ZKSEPALLOWF_DEFAULT",        "ZKSEPALLOWF_ALL",
        "ZKREPLF_ALL_FILES",          "ZKDBCREATEF_ENCRYPT_STRONG", "ZKDBCOPYF_ENCRYPT_STRONG",
        "ZKFORMOPENF_CONTEXT_PARENT",
    };
    std::map<std::string, std::uint32_t> bitsOfFamily;
    for (const ZKICONSTANT &row : AllRows()) {
        std::string family = FamilyOf(row.name);
        // A flag family has 'F' just before its underscore, as in "ZKDBLISTF_". The length test
        // comes first because names without an underscore have an empty family, which must not be
        // indexed.
        if (!row.numeric || family.size() < 3 || family[family.size() - 2] != 'F') continue;
        // Subtracting 1 and masking clears the lowest set bit: 8192 & 8191 is 0, a single bit,
        // while 6 & 5 is 4, a combination. Zero needs its own test, as it would pass the mask.
        bool singleBit = row.value != 0 && (row.value & (row.value - 1)) == 0;
        if (combinations.contains(row.name)) {
            EXPECT_FALSE(singleBit) << row.name;
            // Combinations are left out of the collected bits; adding them would make the members
            // they are built from look like reused bits.
            continue;
        }
        EXPECT_TRUE(singleBit) << row.name;
        EXPECT_EQ(bitsOfFamily[family] & row.value, 0u) << row.name << " reuses a bit";
        bitsOfFamily[family] |= row.value;
    }
    // Each exempted name must exist in the table with a number, so a misspelt or outdated entry in
    // the list above is noticed.
    for (const std::string &name : combinations) {
        long value = 0;
        ASSERT_EQ(ZKIConstantLookup(name.c_str(), &value), 0) << name;
    }
    EXPECT_EQ(ZKREPLF_ALL_FILES, ZKREPLF_ALL_DATABASES | ZKREPLF_ALL_TEMPLATES);
    EXPECT_EQ(ZKACLUPDATEF_ALL,
              ZKACLUPDATEF_NAME | ZKACLUPDATEF_LEVEL | ZKACLUPDATEF_ROLES | ZKACLUPDATEF_FLAGS);
    EXPECT_EQ(ZKSEPALLOWF_ALL, ZKSEPALLOWF_DEFAULT | ZKSEPALLOWF_SPACE | ZKSEPALLOWF_BLANKLINE);
    EXPECT_EQ(ZKDBCREATEF_ENCRYPT_STRONG, ZKDBCREATEF_ENCRYPT_SIMPLE | ZKDBCREATEF_ENCRYPT_MEDIUM);
    EXPECT_EQ(ZKDBCOPYF_ENCRYPT_STRONG, ZKDBCOPYF_ENCRYPT_SIMPLE | ZKDBCOPYF_ENCRYPT_MEDIUM);
}

// The font-style initialiser is the font defaults packed into one word.
TEST(ConstantTable, FontStyleInitialiserPacksTheFontDefaults) {
    // One byte each, from the top: face, flags, colour, size. The fields stay apart only while
    // each default fits in 8 bits.
    const std::uint32_t packed = (std::uint32_t{ZKFONTFACE_DEFAULT} << 24) |
                                 (std::uint32_t{ZKFONTFLAGS_DEFAULT} << 16) |
                                 (std::uint32_t{ZKFONTCOLOR_DEFAULT} << 8) | ZKFONTSIZE_DEFAULT;
    EXPECT_EQ(ZKFONTSTYLEDEFAULT, packed);
    // The macro is a braced list, so it can initialise an array but has no single number to look
    // up. A tenth value would not compile; a shorter list would leave zeros at the end.
    const int format[9] = ZKFORMATDEFAULT;
    EXPECT_EQ(format[0], 2);
    EXPECT_EQ(format[8], ZKSEPALLOWF_DEFAULT);
}

}  // namespace
