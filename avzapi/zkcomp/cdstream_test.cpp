// Walking, counting, positioning and cutting the records of a composite, paragraph ids,
// hotspot ends, and damaged record streams.
#include <gtest/gtest.h>

#include <random>

#include "zkcomp/comp_test_support.h"

namespace {

using namespace zkcomp_test;

// A second byte of 0xFF means a 16-bit length in the next two bytes, 0 means a 32-bit length in
// the next four, and any other value is the length itself. Thus 0A 00 01 00 reads as 0x1000A. Only
// the last form leaves a one-byte signature.
TEST(CDHeader, FormIsToldBySecondByte) {
    struct Case {
        Bytes bytes;
        uint16_t signature;
        uint32_t length;
    } cases[] = {
        {{0x85, 0xFF, 0x0D, 0x00}, 0xFF85, 13},
        {{0x20, 0x00, 0x0A, 0x00, 0x01, 0x00}, 0x0020, 0x1000A},
        {{0x81, 0x02}, 0x81, 2},
        {{0xA6, 0x2C}, 0xA6, 44},
    };
    for (const Case &c : cases) {
        uint32_t length = 0;
        uint16_t signature = 0;
        ZKICDGetSigLen(c.bytes.data(), &length, &signature);
        EXPECT_EQ(signature, c.signature);
        EXPECT_EQ(length, c.length);
    }
}

// The rest is the number of bytes left, and both the header and the whole record must fit into it.
// In the long form, final bytes 00 01 make the length 0x01000006, far beyond the 6 bytes there.
TEST(CDHeader, CheckedHeaderRefusesDamage) {
    struct Case {
        Bytes bytes;
        uint32_t rest;
        bool ok;
    } cases[] = {
        {{0x81, 0x02}, 2, true},
        {{0x81, 0x01}, 2, false},              // shorter than its header
        {{0x85, 0xFF, 0x00, 0x00}, 4, false},  // length 0
        {{0x85, 0xFF, 0x08, 0x00}, 6, false},  // past the end
        {{0x85, 0xFF}, 2, false},              // header cut off
        {{0x20, 0x00, 0x06, 0x00, 0x00, 0x00}, 6, true},
        {{0x20, 0x00, 0x06, 0x00, 0x00, 0x01}, 6, false},
        {{0x81}, 1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZKICDCheckedHeader(c.bytes.data(), c.rest, nullptr, nullptr), c.ok);
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class StreamTest : public CompositeTest {};

TEST_F(StreamTest, WalkVisitsRecordsAcrossSegmentsAtEvenOffsets) {
    // Records of length 5 and 4 lie at offsets 0 and 6.
    Bytes five = longRecord(0xFFA7, 5);
    Bytes four = longRecord(0xFFA8, 4);
    // The empty segment in the middle must be passed over without ending the walk or using up a
    // record number. Offsets start again in each segment, so record 3 is at 0.
    COMPOSITE *c = composite({join({five, four}), {}, paragraph()});
    struct Step {
        uint32_t record;
        uint32_t offset;
        uint16_t signature;
    } steps[] = {{1, 0, 0xFFA7}, {2, 6, 0xFFA8}, {3, 0, 0x81}};
    for (const Step &s : steps) {
        ASSERT_EQ(CompRecords(c, nullptr), ZKSUCCESS);
        EXPECT_EQ(c->walk.recordNumber, s.record);
        EXPECT_EQ(c->walk.offset, s.offset);
        EXPECT_EQ(c->walk.signature, s.signature);
    }
    EXPECT_EQ(CompRecords(c, nullptr), ZKFAIL_END_OF_DATA);
    EXPECT_EQ(c->walk.recordNumber, 3u);  // the cursor keeps its record
    uint32_t count = 0;
    EXPECT_EQ(ZKICompCountAll(c, &count), ZKSUCCESS);
    EXPECT_EQ(count, 3u);

    COMPOSITE *empty = composite({});
    EXPECT_EQ(CompRecords(empty, nullptr), ZKFAIL_END_OF_DATA);
}

TEST_F(StreamTest, PositioningTable) {
    // Records 1 and 2 share the first segment and record 3 is alone in the second, so its index,
    // counted from 1 within the segment, is 1.
    COMPOSITE *c = composite({join({textRun("a"), paragraph()}), textRun("b")});
    struct Case {
        uint32_t number;
        uint32_t append;
        uint32_t status;
        uint32_t record;
        uint32_t index;
    } cases[] = {
        {2, 0, ZKSUCCESS, 2, 2},           {1, 0, ZKSUCCESS, 1, 1},
        {3, 0, ZKSUCCESS, 3, 1},           {4, 0, ZKFAIL_DATA_UNAVAIL, 3, 1},
        {4, 1, ZKSUCCESS, 4, 2},           {0, 1, ZKSUCCESS, 4, 2},
        {0, 0, ZKFAIL_DATA_UNAVAIL, 4, 2}, {5, 1, ZKFAIL_DATA_UNAVAIL, 4, 2},
        {2, 0, ZKSUCCESS, 2, 2},
    };
    // The rows run on one composite and build on each other: a refused call keeps the position of
    // the row before. With append set, number 4 or 0 gives the place just behind the last record,
    // while 5 is still too far.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.number);
        EXPECT_EQ(CompGetRecord(c, k.number, k.append), k.status);
        EXPECT_EQ(c->position.recordNumber, k.record);
        EXPECT_EQ(c->position.index, k.index);
    }
    // Unlike the refused numbers above, this value clears the position as well as returning an
    // error.
    EXPECT_EQ(CompGetRecord(c, 0xFFFFFFFF, 0), ZKFAIL_END_OF_DATA);
    EXPECT_EQ(c->position.segment, nullptr);

    COMPOSITE *empty = composite({});
    EXPECT_EQ(CompGetRecord(empty, 0, 1), ZKSUCCESS);
    // The pointer starts as a non-null dummy so that the null found afterwards must have been
    // written by the call.
    COMPSEGMENT *after = reinterpret_cast<COMPSEGMENT *>(1);
    EXPECT_EQ(CompSplit(empty, &after), ZKSUCCESS);
    EXPECT_EQ(after, nullptr);
}

TEST_F(StreamTest, CutLeavesHeadAndTailWithTheirOwnMemory) {
    COMPOSITE *c =
        composite({join({textRun("1"), textRun("2"), textRun("3"), textRun("4"), textRun("5")})});
    ASSERT_EQ(CompGetRecord(c, 3, 0), ZKSUCCESS);
    COMPSEGMENT *after = nullptr;
    ASSERT_EQ(CompSplit(c, &after), ZKSUCCESS);
    ASSERT_EQ(after, c->segments);
    EXPECT_EQ(after->count, 2u);
    ASSERT_NE(after->next, nullptr);
    EXPECT_EQ(after->next->count, 3u);
    // The position follows its record: the third of five becomes the first of the tail.
    EXPECT_EQ(c->position.segment, after->next);
    EXPECT_EQ(c->position.index, 1u);
    // The tail does not read the head's memory: freeing the head leaves it whole.
    EXPECT_NE(after->next->direct, after->direct + after->bytesUsed);
    EXPECT_EQ(after->next->direct[8], '3');
    // Cutting at the start of a segment gives the segment before it.
    ASSERT_EQ(CompSplit(c, &after), ZKSUCCESS);
    EXPECT_EQ(after, c->segments);
    // A cut needs a position set beforehand; on a cleared cursor it is a program error.
    c->position = COMPCURSOR{};
    EXPECT_EQ(CompSplit(c, &after), ZKFAIL_PROGRAM);
}

TEST_F(StreamTest, ParagraphIdsAreFoundAndMoved) {
    Bytes definition = longRecord(0xFF82, 70);
    definition[4] = 0x05;
    // The id sits at a different byte in each record kind: 4 in the definition, 2 in the reference
    // and 6 in the name. The reference holds 0xFFFE, the largest of the three, so a search of
    // definitions alone would miss it.
    Bytes reference = {0x83, 0x04, 0xFE, 0xFF};
    Bytes named(44, 0);
    named[0] = 0xA6;
    named[1] = 44;
    named[6] = 0x07;
    COMPOSITE *c = composite({join({textRun("x"), definition, reference}), named});
    uint32_t maximum = 0;
    EXPECT_EQ(ZKICompGetMaxPABID(c, 1, &maximum), ZKSUCCESS);
    EXPECT_EQ(maximum, 0xFFFEu);
    EXPECT_EQ(ZKICompGetMaxPABID(c, 0, &maximum), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKICompMovePABIDs(c, 1, 4, 3, &maximum), ZKSUCCESS);
    EXPECT_EQ(maximum, 0xFFFEu);                        // before the move
    // The text run before the definition takes 10 bytes: 8 fixed, one character and the pad.
    EXPECT_EQ(c->segments->direct[10 + 4], 0x08);       // 5 + 3
    EXPECT_EQ(c->segments->direct[10 + 70 + 2], 0x01);  // 0xFFFE + 3 wraps to 1
    EXPECT_EQ(c->segments->next->direct[6], 0x0A);
    // A shift of 0 is reported as nothing to do.
    EXPECT_EQ(ZKICompMovePABIDs(c, 1, 1, 0, nullptr), ZKFAIL_NO_ACTION);
}

// Mode 1 reads the kind from the flags and mode 2 writes it into them; other modes do nothing. Bit
// 0x1000 is present for both kinds, and 0x0400 beside it makes the difference between 1 and 2.
TEST(ParagraphLists, KindsTranslateBothWays) {
    uint32_t kind = 0;
    uint16_t flags = 0x1400;
    EXPECT_EQ(ZKIPABTranlateList(1, &kind, &flags), ZKSUCCESS);
    EXPECT_EQ(kind, 1u);
    flags = 0x1000;
    EXPECT_EQ(ZKIPABTranlateList(1, &kind, &flags), ZKSUCCESS);
    EXPECT_EQ(kind, 2u);
    flags = 0;
    EXPECT_EQ(ZKIPABTranlateList(2, &kind, &flags), ZKSUCCESS);
    EXPECT_EQ(flags, 0x1000);
    kind = 3;
    EXPECT_EQ(ZKIPABTranlateList(2, &kind, &flags), ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(ZKIPABTranlateList(3, &kind, &flags), ZKFAIL_NO_ACTION);
}

TEST_F(StreamTest, OnlyTheFirstEndAfterAPopupBeginIsCorrected) {
    Bytes begin = longRecord(0xFFAD, 12);
    Bytes end = {0xAA, 0x02};
    // The begin closes the first segment and its end opens the second, so the search has to carry
    // its state across the boundary. The end before the begin and the second one after it must
    // keep 0xAA.
    COMPOSITE *c = composite({join({end, begin}), join({end, end})});
    EXPECT_EQ(ZKICompSynchHotspots(c), ZKSUCCESS);
    EXPECT_EQ(c->segments->direct[0], 0xAA);
    EXPECT_EQ(c->segments->next->direct[0], 0xAE);
    EXPECT_EQ(c->segments->next->direct[2], 0xAA);
}

TEST_F(StreamTest, DamagedStreamsEndWithAnErrorNeverACrash) {
    // The fixed seed repeats the same damage in every run, so a failing round can be found again.
    std::mt19937 random(22);
    const Bytes good = join({textRun("abc"), paragraph(), longRecord(0xFF82, 70),
                             Bytes{0x83, 0x04, 1, 0}, textRun("de")});
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes = good;
        const int damage = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < damage; ++i)
            bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
        // The cut can leave anything from no bytes to the full stream, and so may fall inside a
        // header.
        bytes.resize(random() % (bytes.size() + 1));
        COMPOSITE *c = composite({bytes, textRun("z")});
        uint32_t count = 0;
        const uint32_t counted = ZKICompCountAll(c, &count);
        EXPECT_TRUE(counted == ZKSUCCESS || counted == ZKFAIL_BAD_FORMAT);
        uint32_t walked = 0;
        uint32_t status;
        while ((status = CompRecords(c, nullptr)) == ZKSUCCESS) ++walked;
        // Counting and walking must judge the same bytes alike: either both reach the end with
        // equal counts, or both report a bad format.
        if (counted == ZKSUCCESS) {
            EXPECT_EQ(status, ZKFAIL_END_OF_DATA);
            EXPECT_EQ(walked, count);
        } else {
            EXPECT_EQ(status, ZKFAIL_BAD_FORMAT);
        }
        uint32_t maximum = 0;
        // The results of these two calls are not compared, since the damage can produce any id;
        // they only have to return.
        ZKICompGetMaxPABID(c, 1, &maximum);
        ZKICompSynchHotspots(c);
        // The composite is taken out of the document before it is freed, so the document keeps no
        // link to released memory.
        ZKICompUnlinkFromDocument(c);
        _CompFree(session, c);
    }
}

}  // namespace
