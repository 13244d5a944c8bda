// The rows a snapshot keeps from before this process changed them: the first state of each, and
// none at all past the most it may keep (it then reads the rows stored now).
#include <gtest/gtest.h>

#include <string>

#include "views/index/document_source.h"

namespace vantra::views {
namespace {

RowBefore storedRow(const std::string &packed) {
    RowBefore row;
    row.stored = true;
    row.packed = packed;
    return row;
}

TEST(RowsBefore, KeepTheFirstStateOfEachRowUpToTheMost) {
    RowsBefore rows;
    RowBefore found;
    EXPECT_FALSE(rows.find("a", found));
    rows.keep("a", storedRow("first"));
    rows.keep("a", storedRow("second"));  // a later change keeps what the snapshot saw
    rows.keep("b", RowBefore{});          // no row was stored under it
    ASSERT_TRUE(rows.find("a", found));
    EXPECT_EQ(found.packed, "first");
    ASSERT_TRUE(rows.find("b", found));
    EXPECT_FALSE(found.stored);

    for (std::size_t i = 0; i < RowsBefore::kMostRows; ++i)
        rows.keep("key" + std::to_string(i), storedRow("x"));
    // Past the most rows the snapshot lets every kept row go.
    EXPECT_FALSE(rows.find("a", found));
    EXPECT_FALSE(rows.find("key1", found));
    rows.keep("c", storedRow("later"));
    EXPECT_FALSE(rows.find("c", found));
}

}  // namespace
}  // namespace vantra::views
