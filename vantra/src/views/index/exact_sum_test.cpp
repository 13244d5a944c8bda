// Totals kept exactly: the sum does not depend on the order of the values, and taking a value
// out leaves precisely the sum of the others.
#include "views/index/exact_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantra::views {
namespace {

// Adds the values in the order given to a fresh sum and rounds once, when value() is read, so a
// difference between two orders can only come from the sum itself.
double sumOf(const std::vector<double> &values) {
    ExactSum sum;
    for (double v : values) sum.add(v);
    return sum.value();
}

TEST(ExactSumTest, TheSumIsTheRoundedExactSumWhateverTheOrder) {
    struct Case {
        std::vector<double> values;
        double expected;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    // The 1e308 case passes through 2e308, beyond the largest double (about 1.8e308), so the
    // running total needs more range than the double it returns.
    const Case cases[] = {
        {{}, 0},
        {{0.1, 0.2, 0.3}, 0.6},  // added as doubles in this order: 0.6000000000000001
        {{1e16, 1, -1e16}, 1},   // added as doubles: 0
        {{-2.5, -0.25}, -2.75},
        {{tiny, tiny, -tiny}, tiny},
        {{1e308, 1e308, -1e308}, 1e308},
        {{std::numeric_limits<double>::infinity(), 5}, std::numeric_limits<double>::infinity()},
        {{-std::numeric_limits<double>::infinity(), 5}, -std::numeric_limits<double>::infinity()},
    };
    for (const Case &c : cases) {
        std::vector<double> reversed(c.values.rbegin(), c.values.rend());
        EXPECT_EQ(sumOf(c.values), c.expected);
        EXPECT_EQ(sumOf(reversed), c.expected);
    }
    // NaN compares unequal even to itself, so these two cases can't go in the table and its
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(sumOf(
        {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})));
    EXPECT_TRUE(std::isnan(sumOf({1, std::numeric_limits<double>::quiet_NaN()})));
}

TEST(ExactSumTest, TakingValuesOutLeavesTheSumOfTheOthers) {
    ExactSum sum;
    for (int i = 0; i < 1100000; ++i) sum.add(0.1 * (i % 7) - 0.35);  // past a carry settling
    // The same expression yields bit-identical doubles, so each value added above is taken out
    // once and exactly 0 must remain, with no tolerance.
    for (int i = 0; i < 1100000; ++i) sum.add(0.1 * (i % 7) - 0.35, -1);
    EXPECT_EQ(sum.value(), 0);
    // In plain double arithmetic nothing brings a total back from NaN or infinity. Getting 0.7
    // again requires that taking such a value out undoes its effect entirely.
    sum.add(std::numeric_limits<double>::quiet_NaN());
    sum.add(std::numeric_limits<double>::infinity());
    sum.add(0.7);
    sum.add(std::numeric_limits<double>::quiet_NaN(), -1);
    sum.add(std::numeric_limits<double>::infinity(), -1);
    EXPECT_EQ(sum.value(), 0.7);
}

TEST(ExactSumTest, SumsAddUpAndTakeOutWhole) {
    // Infinity sits at index 11 and so goes to the right half. The left half stays finite: 1e16 -
    // 3.5 - 1e16 + 1e308 - 1e308 + 2.5 = -1.
    const std::vector<double> values = {
        1e16,  0.1, -3.5,   1e-300, -1e16, 0.2,
        1e308, 7,   -1e308, -0.0,   2.5,   std::numeric_limits<double>::infinity()};
    ExactSum whole, left, right;
    for (std::size_t i = 0; i < values.size(); ++i) {
        whole.add(values[i]);
        (i % 2 == 0 ? left : right).add(values[i]);
    }
    ExactSum joined = left;
    joined.add(right);
    EXPECT_EQ(joined.value(), whole.value());
    joined.add(right, -1);
    EXPECT_EQ(joined.value(), left.value());
    joined.add(left, -1);
    EXPECT_EQ(joined.value(), 0);
    // Taking a sum out of an empty one must negate it: -(-1) - 4.25 = -3.25, the same as adding
    // the negated values one by one.
    ExactSum negative;
    negative.add(left, -1);
    negative.add(-4.25);
    ExactSum expected;
    for (std::size_t i = 0; i < values.size(); i += 2) expected.add(-values[i]);
    expected.add(-4.25);
    EXPECT_EQ(negative.value(), expected.value());
}

}  // namespace
}  // namespace vantra::views
