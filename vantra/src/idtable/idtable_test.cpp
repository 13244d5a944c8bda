/*
 * Exercises ID tables held in memory handles: inserting, deleting, scanning, the header's time and
 * flags, bytes kept behind the table, and rebuilding a table from raw bytes or a list of ids. The
 * fixture compares the number of live handles before and after a test, so a test must release each
 * handle it makes. Most checks build a table, change it by handle and read it back through a scan,
 * which moves the table's one scan position. Code that needs the raw block locks the handle, and
 * unlocks it before any call that may move the block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "idtable/id_build.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace {

using Ids = std::vector<NOTEID>;

class IdTables : public ::testing::Test {
  protected:
    // The count is compared with its value at the start, not with zero, so handles that were
    // already live do not fail the test.
    void SetUp() override { start_ = OSMemLiveHandles(); }
    void TearDown() override { EXPECT_EQ(OSMemLiveHandles(), start_) << "a handle was not freed"; }

    // Inserts in the order given, so callers may pass ids unsorted. The checks are EXPECT because
    // gtest's fatal ASSERT needs a function that returns void.
    static VHANDLE create(const Ids &ids) {
        VHANDLE h = 0;
        EXPECT_EQ(IDCreateTable(4, &h), VNOERROR);
        for (NOTEID id : ids) EXPECT_EQ(IDInsert(h, id, nullptr), VNOERROR);
        return h;
    }

    // VTRUE restarts the scan and VFALSE continues it, so calling this discards the position an
    // earlier scan of the same table had reached. An empty table ends the loop at once and gives
    // an empty list.
    static Ids scan(VHANDLE h) {
        Ids seen;
        NOTEID id = 0;
        for (VBOOL more = IDScan(h, VTRUE, &id); more; more = IDScan(h, VFALSE, &id))
            seen.push_back(id);
        return seen;
    }

    uint32_t start_ = 0;
};

// A trailer as the agent run writes it: a time stamp and a database id behind the table.
const unsigned char kTrailer[16] = {'M', 'O', 'D', 'T', 'I', 'M', 'E', '!',
                                    'D', 'B', 'I', 'D', 0,   1,   2,   3};
// The two words differ and neither is zero, so a dropped or swapped word shows up in the
// comparisons.
const TIMEDATE kTime = {{0x01020304u, 0xA0B0C0D0u}};

TEST_F(IdTables, InsertDeleteAndScanOrder) {
    struct Case {
        const char *name;
        Ids insert;
        Ids remove;
        Ids expect;
    };
    // Ids compare as unsigned numbers, so 0x80000002 sorts after 30, and both 0 and UINT32_MAX are
    // ordinary ids. In the second case seven inserts leave five ids, since 4 and 30 come twice.
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"out of order with duplicates",
         {30, 4, 0x80000002u, 4, 0, 30, 7},
         {},
         {0, 4, 7, 30, 0x80000002u}},
        {"extremes", {UINT32_MAX, 0, 1}, {}, {0, 1, UINT32_MAX}},
        {"delete first, middle, last, absent", {1, 2, 3, 4, 5}, {1, 3, 5, 99}, {2, 4}},
        {"delete everything", {8, 9}, {9, 8}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VHANDLE h = 0;
        ASSERT_EQ(IDCreateTable(4, &h), VNOERROR);
        // The set is the reference: whether it changed tells what each call must report. Inserting
        // a duplicate or deleting an absent id therefore succeeds, but reports VFALSE.
        std::set<NOTEID> model;
        for (NOTEID id : c.insert) {
            // Starts at a value the call should not report, so a result left unwritten fails the
            // comparison.
            VBOOL inserted = -1;
            ASSERT_EQ(IDInsert(h, id, &inserted), VNOERROR);
            EXPECT_EQ(inserted, model.insert(id).second ? VTRUE : VFALSE) << id;
        }
        for (NOTEID id : c.remove) {
            VBOOL deleted = -1;
            ASSERT_EQ(IDDelete(h, id, &deleted), VNOERROR);
            EXPECT_EQ(deleted, model.erase(id) ? VTRUE : VFALSE) << id;
        }
        EXPECT_EQ(scan(h), c.expect);
        EXPECT_EQ(IDEntries(h), c.expect.size());
        // With two ids left this is 16 + 4 * 2 = 24 bytes. The next check requires the block to
        // have exactly that size, so deletes must shrink it too.
        EXPECT_EQ(IDTableSize(h), VIDTABLE_HEADER_SIZE + 4 * c.expect.size());
        EXPECT_EQ(OSMemGetSize(h), IDTableSize(h));
        EXPECT_EQ(IDDestroyTable(h), VNOERROR);
    }
}

TEST_F(IdTables, ScanFollowsChangesAndKeepsOnePositionPerTable) {
    VHANDLE a = create({10, 20, 30});
    VHANDLE b = create({1, 2});
    NOTEID id = 0;
    EXPECT_FALSE(IDScan(a, VFALSE, &id));  // no scan started yet

    ASSERT_TRUE(IDScan(a, VTRUE, &id));
    EXPECT_EQ(id, 10u);
    // Starting a scan of b must not disturb the position in a; b itself is continued only after a
    // has been changed and read to its end.
    ASSERT_TRUE(IDScan(b, VTRUE, &id));
    EXPECT_EQ(id, 1u);
    // Deleting the id just given and inserting one ahead are both honoured.
    ASSERT_EQ(IDDelete(a, 10, nullptr), VNOERROR);
    ASSERT_EQ(IDInsert(a, 25, nullptr), VNOERROR);
    // The delete moves 20 down to index 0, so a scan that merely remembered "index 1 comes next"
    // would skip it and go on with 25.
    Ids rest;
    while (IDScan(a, VFALSE, &id)) rest.push_back(id);
    EXPECT_EQ(rest, (Ids{20, 25, 30}));
    ASSERT_TRUE(IDScan(b, VFALSE, &id));
    EXPECT_EQ(id, 2u);

    EXPECT_EQ(IDDestroyTable(a), VNOERROR);
    // No handle is created after the destroy, so the value in a cannot have been given to a new
    // table when these two calls use it.
    EXPECT_FALSE(IDScan(a, VFALSE, &id));
    EXPECT_EQ(IDDestroyTable(a), VERR_INVALID_HANDLE);
    EXPECT_EQ(IDDestroyTable(b), VNOERROR);
}

TEST_F(IdTables, TimeAndFlagsLiveInTheBlock) {
    VHANDLE h = create({5});
    void *p = OSLockObject(h);
    TIMEDATE zero = IDTableTime(p);
    EXPECT_EQ(zero.w[0], 0u);
    EXPECT_EQ(zero.w[1], 0u);
    EXPECT_EQ(IDTableFlags(p), 0);
    IDTableSetTime(p, kTime);
    IDTableSetFlags(p, IDTableFlags(p) | 0x1);
    // The lock ends before the insert, and p is fetched again afterwards, because the old pointer
    // may no longer point at the table.
    OSUnlockObject(h);
    ASSERT_EQ(IDInsert(h, 6, nullptr), VNOERROR);  // may move the block
    p = OSLockObject(h);
    EXPECT_EQ(IDTableTime(p).w[0], kTime.w[0]);
    EXPECT_EQ(IDTableTime(p).w[1], kTime.w[1]);
    EXPECT_EQ(IDTableFlags(p), 0x1);
    OSUnlockObject(h);
    EXPECT_EQ(IDDestroyTable(h), VNOERROR);
}

// The left-to-do cycle: grow the table's block, write a trailer after the table, keep changing
// the table, store the bytes and read them back elsewhere.
TEST_F(IdTables, TrailerStaysBehindTheTableAndTravelsWithIt) {
    VHANDLE h = create({100, 200});
    // Two ids take 16 + 4 * 2 = 24 bytes, so the block grows to 40 and the trailer starts at
    // offset 24.
    ASSERT_EQ(OSMemRealloc(h, IDTableSize(h) + sizeof kTrailer), VNOERROR);
    auto *p = static_cast<unsigned char *>(OSLockObject(h));
    IDTableSetTime(p, kTime);
    std::memcpy(p + IDTableSizeP(p), kTrailer, sizeof kTrailer);
    OSUnlockObject(h);

    // Three inserts and one delete turn two ids into four: the table ends at byte 32 and the block
    // at 48. The table calls must shift the trailer each time, as the test does not write it
    // again.
    for (NOTEID id : {150u, 50u, 300u}) ASSERT_EQ(IDInsert(h, id, nullptr), VNOERROR);
    ASSERT_EQ(IDDelete(h, 200, nullptr), VNOERROR);
    const Ids expect = {50, 100, 150, 300};
    EXPECT_EQ(scan(h), expect);

    uint32_t tableSize = IDTableSize(h);
    EXPECT_EQ(tableSize, VIDTABLE_HEADER_SIZE + 4 * expect.size());
    EXPECT_EQ(OSMemGetSize(h), tableSize + sizeof kTrailer);
    p = static_cast<unsigned char *>(OSLockObject(h));
    EXPECT_EQ(IDTableSizeP(p), tableSize);
    EXPECT_EQ(std::memcmp(p + tableSize, kTrailer, sizeof kTrailer), 0);

    // The stored bytes at an odd address, as a reader might hold them: still a table.
    std::vector<unsigned char> stored(1 + tableSize + sizeof kTrailer);
    std::memcpy(stored.data() + 1, p, tableSize + sizeof kTrailer);
    OSUnlockObject(h);
    const unsigned char *odd = stored.data() + 1;
    EXPECT_EQ(IDTableSizeP(odd), tableSize);
    EXPECT_EQ(IDTableTime(odd).w[1], kTime.w[1]);

    // Copied into a fresh handle, the table works and its trailer stays behind it.
    VHANDLE copy = 0;
    // The length passed covers the trailer as well, so bytes beyond the table's own end are
    // accepted and carried along.
    ASSERT_EQ(vantra::idTableFromBytes(odd, stored.size() - 1, &copy), VNOERROR);
    EXPECT_EQ(scan(copy), expect);
    ASSERT_EQ(IDInsert(copy, 400, nullptr), VNOERROR);
    Ids ids;
    ASSERT_EQ(vantra::idTableIds(copy, ids), VNOERROR);
    EXPECT_EQ(ids, (Ids{50, 100, 150, 300, 400}));
    p = static_cast<unsigned char *>(OSLockObject(copy));
    // Five ids make the copy's table 36 bytes long, so the trailer must have moved from offset 32
    // to 36.
    EXPECT_EQ(std::memcmp(p + IDTableSizeP(p), kTrailer, sizeof kTrailer), 0);
    OSUnlockObject(copy);

    EXPECT_EQ(IDDestroyTable(copy), VNOERROR);
    EXPECT_EQ(IDDestroyTable(h), VNOERROR);
}

TEST_F(IdTables, DamagedOrForeignBlocksAreRefused) {
    VHANDLE h = create({1, 2, 3});
    auto *p = static_cast<unsigned char *>(OSLockObject(h));
    uint32_t size = IDTableSizeP(p);
    std::vector<unsigned char> good(p, p + size);
    OSUnlockObject(h);
    EXPECT_EQ(IDDestroyTable(h), VNOERROR);

    struct Case {
        const char *name;
        std::size_t cut;   // bytes removed from the end
        std::size_t poke;  // offset of a byte to change (SIZE_MAX: none)
        unsigned char value;
    };
    // The good table has 16 + 4 * 3 = 28 bytes. Removing size - 8 leaves 8, less than a full
    // header; a count of 4 would need 32 bytes; and 9 in the low byte of the first id gives 9, 2,
    // 3, which does not ascend.
    const Case cases[] = {
        {"cut short", 1, SIZE_MAX, 0},
        {"header only", size - 8, SIZE_MAX, 0},
        {"wrong format", 0, 6, 0x00},
        {"count too large", 0, 0, 4},
        {"ids out of order", 0, VIDTABLE_HEADER_SIZE, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes(good.begin(), good.end() - static_cast<long>(c.cut));
        if (c.poke != SIZE_MAX) bytes[c.poke] = c.value;
        // Starts nonzero to show that a refused call sets the output handle to 0.
        VHANDLE copy = 0xBEEF;
        EXPECT_EQ(vantra::idTableFromBytes(bytes.data(), bytes.size(), &copy), VERR_IDTABLE_BAD);
        EXPECT_EQ(copy, 0);
    }

    // A block that is no table: the table calls refuse it and leave it alone.
    VHANDLE plain = 0;
    ASSERT_EQ(OSMemAlloc(0, 32, &plain), VNOERROR);
    EXPECT_EQ(IDInsert(plain, 1, nullptr), VERR_IDTABLE_BAD);
    EXPECT_EQ(IDDelete(plain, 1, nullptr), VERR_IDTABLE_BAD);
    NOTEID id = 0;
    EXPECT_FALSE(IDScan(plain, VTRUE, &id));
    // These two calls return a number and no status, so a refused block reads as 0.
    EXPECT_EQ(IDTableSize(plain), 0u);
    EXPECT_EQ(IDEntries(plain), 0u);
    EXPECT_EQ(OSMemGetSize(plain), 32u);
    EXPECT_EQ(OSMemFree(plain), VNOERROR);

    // The block is freed by now, so the error concerns the handle and no longer the contents.
    EXPECT_EQ(IDInsert(plain, 1, nullptr), VERR_INVALID_HANDLE);
    EXPECT_EQ(IDCreateTable(8, &plain), VERR_BAD_PARAM);
    EXPECT_EQ(IDCreateTable(4, nullptr), VERR_BAD_PARAM);
}

TEST_F(IdTables, BuiltFromManyIdsAtOnce) {
    Ids ids;
    // 7919 and 5000 share no factor, so the remainders take each value from 0 to 4999 once, and
    // the ids are 1 to 5000 in scrambled order. The largest product, 4999 * 7919 = 39587081, fits
    // in 32 bits.
    for (NOTEID i = 0; i < 5000; ++i) ids.push_back((i * 7919u) % 5000u + 1);
    ids.push_back(17);  // a duplicate
    VHANDLE h = 0;
    ASSERT_EQ(vantra::idTableFromIds(ids, &h), VNOERROR);
    EXPECT_EQ(IDEntries(h), 5000u);
    Ids back = scan(h);
    // Fatal, because the loop below indexes the result up to 4999.
    ASSERT_EQ(back.size(), 5000u);
    for (NOTEID i = 0; i < 5000; ++i) ASSERT_EQ(back[i], i + 1);
    EXPECT_EQ(IDDestroyTable(h), VNOERROR);
}

}  // namespace
