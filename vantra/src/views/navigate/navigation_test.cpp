// Navigation over a hand-built snapshot: every navigator from entries and from positions that
// name no entry, skip counts, return counts, continuing past the end of a level, and full-text
// hits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vantra/vstatus.h"
#include "views/navigate/navigate_test_rows.h"
#include "views/navigate/read_entries.h"

namespace vantra::views::navigate {
namespace {

using test::positionFrom;
using test::sampleView;

struct Got {
    VSTATUS status = VNOERROR;
    std::vector<NOTEID> ids;
    std::vector<uint16_t> indents;
    std::string position;  // after the read
    uint16_t signal = 0;
    bool hasBuffer = false;
};

Got read(const NavSource &source, VCOLLECTIONPOSITION &position, ReadRequest request) {
    Got got;
    request.readMask = VREAD_NOTEID | VREAD_INDENT;
    ReadResult result;
    got.status = readEntries(source, position, request, result);
    for (std::size_t at = request.readMask & VREAD_STATISTICS ? 8 : 0;
         at + 6 <= result.bytes.size(); at += 6) {
        NOTEID id;
        uint16_t indent;
        std::memcpy(&id, &result.bytes[at], 4);
        std::memcpy(&indent, &result.bytes[at + 4], 2);
        got.ids.push_back(id);
        got.indents.push_back(indent);
    }
    EXPECT_EQ(got.ids.size(), result.returned);
    got.position = position.level == VCOLLECTION_LAST_ENTRY_LEVEL ? "last" : positionText(position);
    got.signal = result.signal;
    got.hasBuffer = result.hasBuffer;
    return got;
}

NavSource viewSource(const std::shared_ptr<const RowSet> &rows) {
    NavSource source;
    source.rows = rows;
    return source;
}

struct MoveCase {
    const char *start;  // position text, or "last" for level 128
    uint16_t navigator;
    uint32_t skip;
    NOTEID expected;       // 0: no entry
    uint16_t indent;       // of the entry returned
    const char *position;  // afterwards
};

constexpr NOTEID kAlpha = VROW_CATEGORY | 1;
constexpr NOTEID kNorth = VROW_CATEGORY | (1u << 24) | 2;
constexpr NOTEID kSouth = VROW_CATEGORY | (1u << 24) | 3;
constexpr NOTEID kAlphaTotal = VROW_TOTAL | 4;
constexpr NOTEID kBeta = VROW_CATEGORY | 5;
constexpr NOTEID kEast = VROW_CATEGORY | (1u << 24) | 6;
constexpr NOTEID kGrandTotal = VROW_TOTAL | 7;

const MoveCase kMoves[] = {
    // Next and previous through every level; from before the first entry.
    {"0", VNAV_NEXT, 1, kAlpha, 0, "1"},
    {"1", VNAV_NEXT, 1, kNorth, 1, "1.1"},
    {"1", VNAV_NEXT, 2, 0x104, 0, "1.1.1"},
    {"1.1.1.1.1", VNAV_NEXT, 1, 0x110, 0, "1.1.2"},
    {"1.1.2", VNAV_PREV, 1, 0x10C, 2, "1.1.1.1.1"},
    {"2", VNAV_PREV, 1, kAlphaTotal, 0, "1.3"},
    {"1", VNAV_PREV, 1, 0, 0, "1"},
    {"3", VNAV_NEXT, 1, 0, 0, "3"},
    // The entry at the position; positions that name no entry.
    {"1.2.1", VNAV_CURRENT, 0, 0x114, 0, "1.2.1"},
    {"last", VNAV_NEXT, 0, kGrandTotal, 0, "3"},
    {"0", VNAV_NEXT, 0, 0, 0, "0"},
    {"1.4", VNAV_NEXT, 0, 0, 0, "1.4"},
    {"1.4", VNAV_NEXT, 1, kBeta, 0, "2"},
    {"1.4", VNAV_PREV, 1, kAlphaTotal, 0, "1.3"},
    {"1.1.9", VNAV_PREV, 1, 0x110, 0, "1.1.2"},
    {"2.0", VNAV_NEXT, 1, kEast, 1, "2.1"},
    {"4", VNAV_PREV, 1, kGrandTotal, 0, "3"},
    // Children and peers.
    {"1", VNAV_CHILD, 1, kNorth, 1, "1.1"},
    {"1.1.2", VNAV_CHILD, 1, 0, 0, "1.1.2"},
    {"1.1", VNAV_NEXT_PEER, 1, kSouth, 1, "1.2"},
    {"1", VNAV_NEXT_PEER, 1, kBeta, 0, "2"},
    {"1", VNAV_NEXT_PEER, 2, kGrandTotal, 0, "3"},
    {"1.3", VNAV_NEXT_PEER, 1, 0, 0, "1.3"},
    {"1.2", VNAV_PREV_PEER, 1, kNorth, 1, "1.1"},
    {"2.1", VNAV_PREV_PEER, 1, 0, 0, "2.1"},
    // Continuing past the end of a level.
    {"1.3", VNAV_NEXT_PEER | VNAV_CONTINUE, 1, kEast, 1, "2.1"},
    {"2.1", VNAV_PREV_PEER | VNAV_CONTINUE, 1, kAlphaTotal, 0, "1.3"},
    {"1.1.2", VNAV_NEXT_PEER | VNAV_CONTINUE, 1, 0x114, 0, "1.2.1"},
    {"1.1.2", VNAV_NEXT_PEER | VNAV_CONTINUE, 2, 0x118, 0, "2.1.1"},
    {"2", VNAV_NEXT | VNAV_CONTINUE, 0xFFFF, kGrandTotal, 0, "3"},
    {"3", VNAV_NEXT | VNAV_CONTINUE, 0xFFFF, kGrandTotal, 0, "3"},
    // A skip that meets the end: nothing, on the last entry reached.
    {"2.1.1", VNAV_NEXT, 5, 0, 0, "3"},
    // Main documents skip categories, totals and responses.
    {"0", VNAV_NEXT_MAIN, 1, 0x104, 0, "1.1.1"},
    {"1.1.1", VNAV_NEXT_MAIN, 1, 0x110, 0, "1.1.2"},
    {"1.1.2", VNAV_NEXT_MAIN, 1, 0x114, 0, "1.2.1"},
    {"2.1.1", VNAV_NEXT_MAIN, 1, 0, 0, "2.1.1"},
    {"1.2.1", VNAV_PREV_MAIN, 1, 0x110, 0, "1.1.2"},
    // The next entry at the parent's level.
    {"1.1.1.1", VNAV_NEXT_PARENT, 1, 0x110, 0, "1.1.2"},
    {"1.1.2", VNAV_NEXT_PARENT, 1, kSouth, 1, "1.2"},
    {"2.1.1", VNAV_NEXT_PARENT, 1, 0, 0, "2.1.1"},
    {"1.1.1.1.1", VNAV_NEXT_PARENT | VNAV_CONTINUE, 1, 0, 0, "1.1.1.1.1"},
    {"1", VNAV_NEXT_PARENT, 1, 0, 0, "1"},
    // The catalog walk steps over categories and totals.
    {"1", VNAV_CATALOG_NEXT, 1, 0x104, 0, "1.1.1"},
    {"1.2.1", VNAV_CATALOG_NEXT, 1, 0x118, 0, "2.1.1"},
    {"2", VNAV_CATALOG_PREV, 1, 0x114, 0, "1.2.1"},
};

TEST(ViewNavigation, EveryNavigatorFromEntriesAndGaps) {
    const NavSource source = viewSource(sampleView());
    for (const MoveCase &c : kMoves) {
        SCOPED_TRACE(std::string(c.start) + " navigator " + std::to_string(c.navigator) + " skip " +
                     std::to_string(c.skip));
        VCOLLECTIONPOSITION position{};
        if (std::string(c.start) == "last")
            position.level = VCOLLECTION_LAST_ENTRY_LEVEL;
        else
            position = positionFrom(c.start);
        const Got got = read(source, position, {c.navigator, c.skip, VNAV_NEXT, 1});
        ASSERT_EQ(got.status, VNOERROR);
        if (c.expected == 0) {
            EXPECT_TRUE(got.ids.empty());
            EXPECT_FALSE(got.hasBuffer);
        } else {
            ASSERT_EQ(got.ids.size(), 1u);
            EXPECT_EQ(got.ids[0], c.expected);
            EXPECT_EQ(got.indents[0], c.indent);
        }
        EXPECT_EQ(got.position, c.position);
    }
}

TEST(ViewNavigation, WalksTheWholeViewFromBeforeTheFirstEntry) {
    const NavSource source = viewSource(sampleView());
    VCOLLECTIONPOSITION position{};
    Got all = read(source, position, {VNAV_NEXT, 1, VNAV_NEXT, kAllEntries});
    EXPECT_EQ(all.ids.size(), 13u);
    EXPECT_EQ(all.position, "3");
    EXPECT_EQ(all.signal, 0);
    // Backwards from the last entry gives the same rows in reverse.
    VCOLLECTIONPOSITION last{};
    last.level = VCOLLECTION_LAST_ENTRY_LEVEL;
    Got back = read(source, last, {VNAV_CURRENT, 0, VNAV_PREV, kAllEntries});
    ASSERT_EQ(back.ids.size(), 13u);
    EXPECT_EQ(back.ids.front(), kGrandTotal);
    EXPECT_EQ(back.ids.back(), kAlpha);
    EXPECT_EQ(back.position, "1");
    // Return count 0 only moves.
    VCOLLECTIONPOSITION moved = positionFrom("1");
    Got move = read(source, moved, {VNAV_NEXT, 3, VNAV_NEXT, 0});
    EXPECT_FALSE(move.hasBuffer);
    EXPECT_EQ(move.position, "1.1.1.1");
    // An empty view has nothing anywhere.
    const NavSource empty = viewSource(std::make_shared<RowSet>());
    VCOLLECTIONPOSITION none{};
    EXPECT_TRUE(read(empty, none, {VNAV_NEXT, 1, VNAV_NEXT, kAllEntries}).ids.empty());
    none.level = VCOLLECTION_LAST_ENTRY_LEVEL;
    EXPECT_TRUE(read(empty, none, {VNAV_CURRENT, 0, VNAV_NEXT, 1}).ids.empty());
}

TEST(ViewNavigation, RefusesBadLevelsAndNavigatorsWithoutMoving) {
    const NavSource source = viewSource(sampleView());
    VCOLLECTIONPOSITION position = positionFrom("1.1");
    EXPECT_EQ(read(source, position, {7, 1, VNAV_NEXT, 1}).status, VERR_VIEW_NAVIGATOR);
    EXPECT_EQ(read(source, position, {VNAV_NEXT, 1, 2, 1}).status, VERR_VIEW_NAVIGATOR);
    EXPECT_EQ(positionText(position), "1.1");
    position.level = 40;
    EXPECT_EQ(read(source, position, {VNAV_NEXT, 1, VNAV_NEXT, 1}).status, VERR_VIEW_POSITION);
    EXPECT_EQ(position.level, 40);
}

// The caller's loop: read all that follow, and while the more-signal is set read on from the
// returned position with skip count 1. Every entry comes exactly once.
TEST(ViewNavigation, MoreSignalLoopReadsEveryEntryOnce) {
    const NavSource source = viewSource(sampleView());
    for (uint32_t cap : {6u, 13u, 40u}) {
        SCOPED_TRACE(cap);
        VCOLLECTIONPOSITION position{};
        std::vector<NOTEID> seen;
        Got got;
        int reads = 0;
        do {
            ReadRequest request{VNAV_NEXT, 1, VNAV_NEXT, kAllEntries};
            request.byteCap = cap;
            got = read(source, position, request);
            ASSERT_EQ(got.status, VNOERROR);
            seen.insert(seen.end(), got.ids.begin(), got.ids.end());
            EXPECT_LE(got.ids.size(), std::max<std::size_t>(1, cap / 6));
            ASSERT_LT(++reads, 20);
        } while (got.signal & VSIGNAL_MORE);
        ASSERT_EQ(seen.size(), 13u);
        EXPECT_EQ(seen.front(), kAlpha);
        EXPECT_EQ(seen.back(), kGrandTotal);
        // The read after the last one finds the end: no buffer.
        EXPECT_FALSE(read(source, position, {VNAV_NEXT, 1, VNAV_NEXT, kAllEntries}).hasBuffer);
    }
    // A count-limited read that fits says nothing of what follows.
    VCOLLECTIONPOSITION position{};
    EXPECT_EQ(read(source, position, {VNAV_NEXT, 1, VNAV_NEXT, 2}).signal, 0);
    // A chunk read (0xFFFF) that is cut by the cap signals more.
    ReadRequest chunk{VNAV_NEXT, 1, VNAV_NEXT, kChunkCount};
    chunk.byteCap = 12;
    VCOLLECTIONPOSITION start{};
    const Got cut = read(source, start, chunk);
    EXPECT_EQ(cut.ids.size(), 2u);
    EXPECT_EQ(cut.signal, VSIGNAL_MORE);
    EXPECT_EQ(cut.position, "1.1");
}

TEST(ViewNavigation, BlocksOfAnySizeReadTheSame) {
    const std::vector<NOTEID> hits = {0x118, 0x999, 0x104};
    struct Case {
        uint16_t navigator;
        uint32_t mask;
        uint32_t byteCap;
    };
    const uint32_t values = VREAD_NOTEID | VREAD_NOTECLASS | VREAD_INDENT | VREAD_SUMMARY_VALUES;
    const Case cases[] = {
        {VNAV_NEXT, VREAD_NOTEID | VREAD_INDENT, kBufferCap},
        {VNAV_NEXT, values, kBufferCap},
        {VNAV_NEXT, values | VREAD_POSITION | VREAD_UNID, kBufferCap},
        {VNAV_NEXT, values, 90},  // the cap stops the read inside a block
        {VNAV_NEXT_MAIN, values, kBufferCap},
        {VNAV_NEXT_HIT, values, kBufferCap},
    };
    for (const Case &c : cases) {
        NavSource source = viewSource(sampleView());
        if (c.navigator == VNAV_NEXT_HIT) source.hitIds = &hits;
        auto readAll = [&](uint32_t blockEntries, VCOLLECTIONPOSITION &position,
                           uint32_t more = 0) {
            ReadRequest request{c.navigator, 1, c.navigator, kAllEntries, c.mask | more};
            request.byteCap = c.byteCap;
            request.blockEntries = blockEntries;
            ReadResult result;
            EXPECT_EQ(readEntries(source, position, request, result), VNOERROR);
            return result;
        };
        VCOLLECTIONPOSITION whole{};
        const ReadResult expected = readAll(kBlockEntries, whole);
        ASSERT_GT(expected.returned, 2u);
        if (c.byteCap == kBufferCap) {
            // The position ends where it does when every entry's position is worked out.
            VCOLLECTIONPOSITION positioned{};
            readAll(kBlockEntries, positioned, VREAD_POSITION);
            EXPECT_EQ(positionText(whole), positionText(positioned));
        }
        for (uint32_t blockEntries : {1u, 2u, 5u}) {
            SCOPED_TRACE(testing::Message() << "navigator " << c.navigator << " mask " << c.mask
                                            << " blocks of " << blockEntries);
            VCOLLECTIONPOSITION position{};
            const ReadResult got = readAll(blockEntries, position);
            EXPECT_EQ(got.bytes, expected.bytes);
            EXPECT_EQ(got.returned, expected.returned);
            EXPECT_EQ(got.signal, expected.signal);
            EXPECT_EQ(positionText(position), positionText(whole));
        }
    }
}

TEST(ViewNavigation, FullTextHitsInHitOrder) {
    const std::vector<NOTEID> hits = {0x118, 0x999, 0x104};  // 0x999 left the view
    const std::vector<uint16_t> scores = {90, 70, 50};
    NavSource source = viewSource(sampleView());
    source.hitIds = &hits;
    source.hitScores = &scores;

    ReadResult result;
    VCOLLECTIONPOSITION position{};
    position.tumbler[0] = 0;
    ReadRequest request{VNAV_NEXT_HIT, 1, VNAV_NEXT_HIT, kAllEntries,
                        VREAD_NOTEID | VREAD_NOTECLASS | VREAD_SCORE | VREAD_POSITION};
    ASSERT_EQ(readEntries(source, position, request, result), VNOERROR);
    ASSERT_EQ(result.returned, 3u);
    // Per hit: id, class, score, then the hit's position {level 0, tumbler 0 = its number}.
    const std::size_t size = 4 + 2 + 2 + 8;
    ASSERT_EQ(result.bytes.size(), 3 * size);
    for (std::size_t i = 0; i < 3; ++i) {
        const uint8_t *e = &result.bytes[i * size];
        NOTEID id;
        uint16_t noteClass, score, level;
        uint32_t tumbler;
        std::memcpy(&id, e, 4);
        std::memcpy(&noteClass, e + 4, 2);
        std::memcpy(&score, e + 6, 2);
        std::memcpy(&level, e + 8, 2);
        std::memcpy(&tumbler, e + 12, 4);
        EXPECT_EQ(id, hits[i]);
        EXPECT_EQ(noteClass, hits[i] == 0x999 ? 0 : VNOTE_CLASS_DOCUMENT);
        EXPECT_EQ(score, scores[i]);
        EXPECT_EQ(level, 0);
        EXPECT_EQ(tumbler, i + 1);
    }
    EXPECT_EQ(positionText(position), "3");

    // The library's first read: skip navigator 1, skip 0 from {0, 1}, return navigator 29.
    VCOLLECTIONPOSITION first = positionFrom("1");
    Got got = read(source, first, {VNAV_NEXT, 0, VNAV_NEXT_HIT, 1});
    ASSERT_EQ(got.ids.size(), 1u);
    EXPECT_EQ(got.ids[0], 0x118u);
    // Next, previous and current hit; past the last hit there is nothing.
    VCOLLECTIONPOSITION second = positionFrom("2");
    EXPECT_EQ(read(source, second, {VNAV_CURRENT_HIT, 0, VNAV_CURRENT_HIT, 1}).ids,
              std::vector<NOTEID>{0x999});
    EXPECT_EQ(read(source, second, {VNAV_PREV_HIT, 1, VNAV_PREV_HIT, 1}).ids,
              std::vector<NOTEID>{0x118});
    VCOLLECTIONPOSITION third = positionFrom("3");
    EXPECT_TRUE(read(source, third, {VNAV_NEXT_HIT, 1, VNAV_NEXT_HIT, 1}).ids.empty());
    // Statistics over hits count the hits.
    ReadResult stats;
    VCOLLECTIONPOSITION at = positionFrom("1");
    ASSERT_EQ(readEntries(source, at, {VNAV_CURRENT_HIT, 0, VNAV_CURRENT_HIT, 0, VREAD_STATISTICS},
                          stats),
              VNOERROR);
    ASSERT_EQ(stats.bytes.size(), 8u);
    uint32_t count;
    std::memcpy(&count, stats.bytes.data(), 4);
    EXPECT_EQ(count, 3u);
    // In the view, a document that is a hit reads with its score.
    ReadResult scored;
    VCOLLECTIONPOSITION doc = positionFrom("2.1.1");
    ASSERT_EQ(readEntries(source, doc, {VNAV_CURRENT, 0, VNAV_CURRENT, 1, VREAD_SCORE}, scored),
              VNOERROR);
    ASSERT_EQ(scored.bytes.size(), 2u);
    uint16_t score;
    std::memcpy(&score, scored.bytes.data(), 2);
    EXPECT_EQ(score, 90);
}

TEST(ViewNavigation, PositionOrder) {
    struct {
        const char *a, *b;
        int expected;
    } const cases[] = {
        {"1", "2", -1},  {"1.2", "1.10", -1},   {"1", "1.1", -1}, {"1.1", "1", 1},
        {"2", "1.5", 1}, {"1.2.3", "1.2.3", 0}, {"0", "1", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(comparePositions(positionFrom(c.a), positionFrom(c.b)), c.expected);
    }
    // minLevel and maxLevel take no part.
    VCOLLECTIONPOSITION a = positionFrom("1.2"), b = positionFrom("1.2");
    b.maxLevel = 7;
    EXPECT_EQ(comparePositions(a, b), 0);
}

}  // namespace
}  // namespace vantra::views::navigate
