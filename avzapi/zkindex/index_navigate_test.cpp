/*
 * Checks that an index over a small categorised view gives the same answers however many rows its
 * cache holds. The fixture fills the database, and each run reopens the index with another row
 * count. Every move or key search becomes one line of text, so comparing two runs compares
 * statuses, entries, levels and places at once. The uncached run serves as the reference, and one
 * test also holds it against a written list.
 */
#include <gtest/gtest.h>

#include <random>

#include "zkindex/index_test_fixture.h"

namespace zkapi_test {
namespace {

class IndexNavigateTest : public IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        // The order of these calls matters: the expected walk shows the first eight as ids 2 to 9,
        // so "apples" is 2 and "dates" is 5.
        const NOTEID a = addOrder({"East", "apples", 1});
        addOrder({"East", "bread", 2});
        addOrder({"West", "cheese", 3}, 0);
        addOrder({"", "dates", 4});
        addOrder({"North", "eggs", 5});
        const NOTEID reply = addOrder({"East", "re: apples", 6}, a);
        addOrder({"East", "re: re: apples", 7}, reply);
        addOrder({"West", "figs", 8});
        addOrder({"Other", "grapes", 9}, 0, "Memo");  // not selected
    }

    // A step of a script: a move, or with code kKeySearch a key search for a region that the
    // flags pick (one of them matches nothing).
    static constexpr uint32_t kKeySearch = 7;
    // The place is added even when the search fails, which also checks that a miss leaves the
    // index where it stood.
    std::string scriptStep(uint32_t code, uint32_t flags) const {
        if (code != kKeySearch) return step(code, flags);
        static const char *const regions[] = {"East", "North", "West", "Nowhere"};
        ZKINDEXKEY key{};
        key.column = 1;
        key.type = ZKTYPE_TEXT;
        key.value.text = regions[flags % 4];
        uint32_t matches = 0;
        const ZKSTATUS status = ZKIndexKeySearch(index_, 1, &key, 0, &matches);
        char place[64] = {};
        ZKIndexGetViewPosition(index_, sizeof place, place);
        return "key " + std::to_string(status) + " " + std::to_string(matches) + " " + place;
    }

    std::vector<std::string> walk(uint32_t code, uint32_t flags) {
        std::vector<std::string> lines;
        // The bound stops a move that keeps succeeding, such as re-reading the current entry. The
        // first failing line is kept, so the final status is compared too.
        for (int i = 0; i < 40; ++i) {
            const std::string line = step(code, flags);
            lines.push_back(line);
            if (line.rfind("0 ", 0) != 0) break;
        }
        return lines;
    }
};

TEST_F(IndexNavigateTest, NextWalksTheWholeViewWithAndWithoutCache) {
    openOrders(1);
    const std::vector<std::string> plain = walk(ZKNAV_NEXT, 0);
    // The empty region sorts first, so "dates" (5) stands at 1.1. The replies 7 and 8 lie under
    // "apples" (2) at levels 1 and 2. After the total row at 5, the last move fails and the place
    // stays 5.
    const std::vector<std::string> expected = {
        "0 C 0 1 #1",     "0 5 0 1.1 #1",     "0 C 0 2 #2", "0 3 0 2.1 #2",     "0 2 0 2.2 #2",
        "0 7 1 2.2.1 #2", "0 8 2 2.2.1.1 #2", "0 C 0 3 #3", "0 6 0 3.1 #3",     "0 C 0 4 #4",
        "0 9 0 4.1 #4",   "0 4 0 4.2 #4",     "0 T 0 5 #5", "80000107 0 0 5 #5"};
    EXPECT_EQ(plain, expected);
    for (const uint32_t rows : {2u, 3u, 50u}) {
        openOrders(rows);
        EXPECT_EQ(walk(ZKNAV_NEXT, 0), plain) << rows;
    }
}

// One script of moves and key searches, run without a cache and with blocks of 3 and 50 entries,
// gives the same entries, levels, statuses and places.
TEST_F(IndexNavigateTest, ScriptGivesTheSameAnswersWhateverTheCacheRows) {
    // A fixed seed makes each run use the same script, so a failure can be repeated.
    std::mt19937 random(26);
    std::vector<std::pair<uint32_t, uint32_t>> script;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t code = random() % (kKeySearch + 1);
        uint32_t flags = random() % 16;
        if (code == ZKNAV_CHILD) flags &= ~ZKNAVF_BACKWARD;
        script.emplace_back(code, flags);
    }
    std::vector<std::string> expected;
    openOrders(1);
    for (const auto &[code, flags] : script) expected.push_back(scriptStep(code, flags));
    for (const uint32_t rows : {3u, 50u}) {
        openOrders(rows);
        for (std::size_t i = 0; i < script.size(); ++i) {
            // The message starts with the reference line of the step before, which tells where the
            // index stood when the answers parted.
            ASSERT_EQ(scriptStep(script[i].first, script[i].second), expected[i])
                << (i > 0 ? expected[i - 1] : "") << " / rows " << rows << " move " << i << " code "
                << script[i].first << " flags " << script[i].second;
        }
    }
}

}  // namespace
}  // namespace zkapi_test
