// The log of passes over a view's stored rows: what a collection behind some passes takes from
// it, and how much of it is kept.
#include "views/index/view_log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "views/index/index_tables.h"

namespace vantra::views {
namespace {

class ViewLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        connection.adopt(db);
        ASSERT_EQ(ensureIndexTables(connection), VNOERROR);
    }

    IndexEntry entry(NOTEID id, const std::string &key, double amount) {
        IndexEntry e;
        e.key = key + static_cast<char>(id);
        e.noteId = id;
        e.noteClass = 1;
        std::vector<unsigned char> value(10, 0);
        value[0] = 0x00;
        value[1] = 0x03;
        std::memcpy(value.data() + 2, &amount, sizeof amount);
        e.values = RowValues{Value(value.begin(), value.end())};
        return e;
    }

    // One pass from `from` to `to`: the notes' rows are logged and replaced by `rows`.
    int64_t pass(int64_t from, int64_t to, const std::vector<NOTEID> &notes,
                 const std::vector<IndexEntry> &rows, int64_t keep = kLeastRowsLogged) {
        int64_t number = 0, logged = 0;
        EXPECT_EQ(beginLoggedPass(connection, kView, from, to, number), VNOERROR);
        for (NOTEID id : notes) {
            EXPECT_EQ(logNoteBefore(connection, kView, number, id, logged), VNOERROR);
            EXPECT_EQ(deleteStoredNote(connection, kView, id), VNOERROR);
        }
        for (const IndexEntry &e : rows)
            EXPECT_EQ(insertStoredEntry(connection, kView, e), VNOERROR);
        EXPECT_EQ(endLoggedPass(connection, kView, number, logged, keep), VNOERROR);
        return number;
    }

    // "id:key,key;id:..." of what the log gives since `since`; "-" when it does not lead there.
    std::string changedSince(int64_t since, int64_t sinceStamp, int64_t now, int64_t nowStamp) {
        bool whole = false;
        std::vector<NoteBefore> notes;
        EXPECT_EQ(notesChangedSince(connection, kView, since, sinceStamp, now, nowStamp, whole,
                                    notes),
                  VNOERROR);
        if (!whole) return "-";
        std::string out;
        for (const NoteBefore &note : notes) {
            out += std::to_string(note.id) + ":";
            for (const IndexEntry &e : note.entries) out += e.key.substr(0, e.key.size() - 1) + ",";
            out += ";";
        }
        return out;
    }

    static constexpr int64_t kView = 1;
    store::Connection connection;
};

TEST_F(ViewLogTest, ANoteIsTakenAsTheFirstPassAfterTheSnapshotFoundIt) {
    const int64_t built = pass(-1, 10, {}, {entry(1, "a", 1), entry(2, "b", 2)});
    const int64_t p1 = pass(10, 11, {1}, {entry(1, "c", 1)});      // moved
    const int64_t p2 = pass(11, 12, {3}, {entry(3, "d", 3)});      // new
    const int64_t p3 = pass(12, 13, {1, 3}, {entry(3, "e", 4)});   // both changed again
    const int64_t p4 = pass(13, 13, {}, {});                       // the stamp alone
    // Notes in the order their first pass met them, their rows as that pass found them.
    EXPECT_EQ(changedSince(built, 10, p4, 13), "1:a,;3:;");
    EXPECT_EQ(changedSince(p1, 11, p4, 13), "3:;1:c,;");
    EXPECT_EQ(changedSince(p2, 12, p4, 13), "1:c,;3:d,;");
    EXPECT_EQ(changedSince(p3, 13, p4, 13), "");
    // Passes that do not lead from the snapshot's state to the rows' now.
    EXPECT_EQ(changedSince(p1, 10, p4, 13), "-");  // another stamp than the pass left
    EXPECT_EQ(changedSince(p1, 11, p4, 14), "-");  // the rows moved on without a pass
    EXPECT_EQ(changedSince(p1, 11, p3, 13), "-");  // a pass the snapshot does not know of
    EXPECT_EQ(changedSince(0, 10, p4, 13), "-");   // a snapshot from before the log
    const int64_t rebuilt = pass(-1, 14, {}, {});
    EXPECT_EQ(changedSince(p4, 13, rebuilt, 14), "-");  // a build follows no state
}

TEST_F(ViewLogTest, OnlyTheLatestPassesAreKept) {
    // Each pass logs one row and counts itself: with 4 kept, the log is cut once it holds more
    // than 8, back to the passes of the latest 4.
    int64_t stamp = 1;
    pass(-1, stamp, {}, {entry(1, "a", 0)});
    std::vector<int64_t> passes;
    for (int i = 0; i < 4; ++i, ++stamp)
        passes.push_back(pass(stamp, stamp + 1, {1}, {entry(1, "a", i)}, 4));
    const int64_t first = passes.front();
    int64_t last = passes.back();
    EXPECT_EQ(changedSince(first, 2, last, stamp), "1:a,;");
    for (int i = 0; i < 5; ++i, ++stamp) last = pass(stamp, stamp + 1, {1}, {entry(1, "a", i)}, 4);
    EXPECT_EQ(changedSince(first, 2, last, stamp), "-");
    EXPECT_EQ(changedSince(last - 1, stamp - 1, last, stamp), "1:a,;");
    sqlite3_stmt *q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection.handle(),
                                 "SELECT count(*) FROM view_rows_before WHERE view_id = 1", -1, &q,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_LE(sqlite3_column_int(q, 0), 8);
    sqlite3_finalize(q);
}

}  // namespace
}  // namespace vantra::views
