// The counted list against a plain vector doing the same random changes: the same elements, the
// same row counts and partition points, and every older copy left as it was.
#include "views/tree/counted_list.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vantra::views::tree {
namespace {

// rowCount lets one element cover several rows, so an element's index and its row number differ
// and can't be confused unnoticed.
struct Item : Shared {
    Item(int v, uint64_t r) : value(v), rowCount(r) {}
    int value;
    uint64_t rowCount;
    uint64_t rows() const { return rowCount; }
};
using List = CountedList<Item>;

// Two parallel vectors: entry k of each belongs to element k, so every change must be made to
// both.
struct Model {
    std::vector<int> values;
    std::vector<uint64_t> rows;
};

Ref<const Item> item(int value, uint64_t rows) {
    return Ref<const Item>(new Item(value, rows));
}

// Adds up the model's rows on the way, so the list's counts meet an independent sum. With row
// counts 2 and 3, element 1 has two rows before it, and rows 2 to 4 must map to it at offsets 0 to
// 2. A failed ASSERT leaves only this helper; the calling test goes on.
void expectSame(const List &list, const Model &model) {
    ASSERT_TRUE(list.consistent());
    ASSERT_EQ(list.size(), model.values.size());
    uint64_t rows = 0;
    for (std::size_t k = 0; k < model.values.size(); ++k) {
        ASSERT_EQ(list.at(k).value, model.values[k]) << k;
        ASSERT_EQ(list.rowsBefore(k), rows) << k;
        // Each row of the element maps back to it.
        for (uint64_t r = 0; r < model.rows[k]; ++r) {
            const List::RowHit hit = list.findRow(rows + r);
            ASSERT_EQ(hit.index, k);
            ASSERT_EQ(hit.offset, r);
        }
        const List::LeafRun run = list.leafAt(k);
        // The indexes are unsigned, so run.first must not exceed k or the subtraction below would
        // wrap.
        ASSERT_LE(run.first, k);
        ASSERT_LT(k - run.first, run.count);
        ASSERT_EQ(run.items[k - run.first]->value, model.values[k]);
        rows += model.rows[k];
    }
    EXPECT_EQ(list.rows(), rows);
}

TEST(CountedListTest, RandomChangesMatchAVector) {
    std::mt19937 random(7);
    List list;
    Model model;
    std::vector<std::pair<List, Model>> kept;  // older copies, checked at the end
    // Mostly inserts until the tree is three levels high, then mostly erases.
    for (int step = 0; step < 12000; ++step) {
        const std::size_t n = model.values.size();
        const int what = static_cast<int>(random() % 10);
        // An empty list must take an insert, because the other branches draw from random() % n.
        // Before step 7000 about 80% insert and 10% erase, some 4900 elements net; after that 20%
        // insert and 60% erase, leaving about 2900.
        if (n == 0 || what < (step < 7000 ? 8 : 2)) {
            const std::size_t k = random() % (n + 1);
            const uint64_t rows = 1 + random() % 4;
            list.insert(k, item(step, rows));
            model.values.insert(model.values.begin() + static_cast<std::ptrdiff_t>(k), step);
            model.rows.insert(model.rows.begin() + static_cast<std::ptrdiff_t>(k), rows);
        } else if (what < (step < 7000 ? 9 : 8)) {
            const std::size_t k = random() % n;
            list.erase(k);
            model.values.erase(model.values.begin() + static_cast<std::ptrdiff_t>(k));
            model.rows.erase(model.rows.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            const std::size_t k = random() % n;
            const uint64_t rows = 1 + random() % 9;
            // Inserted values are 0 or more and replacements are negative, since step 0 always
            // inserts, so a replaced element can't pass for an inserted one.
            list.replace(k, item(-step, rows));
            model.values[k] = -step;
            model.rows[k] = rows;
        }
        if (step % 1000 == 0) kept.emplace_back(list, model);
        if (step % 397 == 0) expectSame(list, model);
    }
    expectSame(list, model);
    // Checked after all the changes, so one that wrote into a node still shared with a copy shows
    // up here.
    for (const auto &[old, oldModel] : kept) expectSame(old, oldModel);
    // Erasing everything gives the empty list back.
    while (!list.empty()) list.erase(random() % list.size());
    EXPECT_TRUE(list.consistent());
    EXPECT_EQ(list.rows(), 0u);
}

TEST(CountedListTest, BuildAndPartitionPoint) {
    for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 4096u, 10001u}) {
        std::vector<Ref<const Item>> items;
        Model model;
        for (std::size_t i = 0; i < n; ++i) {
            items.push_back(item(static_cast<int>(2 * i), 1 + i % 3));
            model.values.push_back(static_cast<int>(2 * i));
            model.rows.push_back(1 + i % 3);
        }
        const List list = List::build(std::move(items));
        expectSame(list, model);
        // The values are 0, 2, 4 and so on, so odd probes fall between elements: 127 gives 64 when
        // n is at least 64. The last probe, 2n, is above every value and gives n.
        for (int probe : {-1, 0, 1, 2, 127, 128, static_cast<int>(2 * n)}) {
            const std::size_t expected = static_cast<std::size_t>(
                std::lower_bound(model.values.begin(), model.values.end(), probe) -
                model.values.begin());
            EXPECT_EQ(list.partitionPoint([&](const Item &i) { return i.value < probe; }), expected)
                << n << " " << probe;
        }
    }
}

TEST(CountedListTest, ElementsLiveAsLongAsAnyListHoldsThem) {
    struct Counted : Shared {
        explicit Counted(int &live) : live_(live) { ++live_; }
        ~Counted() { --live_; }
        uint64_t rows() const { return 1; }
        int &live_;
    };
    int live = 0;
    {
        CountedList<Counted> a;
        for (int i = 0; i < 300; ++i) a.push_back(Ref<const Counted>(new Counted(live)));
        CountedList<Counted> b = a;
        for (int i = 0; i < 150; ++i) b.erase(0);
        // b has dropped its first 150 elements, but a still holds all 300.
        EXPECT_EQ(live, 300);
        a = CountedList<Counted>();
        // Only the 150 elements left in b remain.
        EXPECT_EQ(live, 150);
    }
    EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace vantra::views::tree
