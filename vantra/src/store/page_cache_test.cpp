// The page cache of every open database follows the setting "DatabaseCacheMB".
#include <gtest/gtest.h>

#include "store/database.h"
#include "store/db_file.h"
#include "store/page_cache.h"
#include "store/store_test_support.h"

namespace vantra::test {
namespace {

// Checks the parsing of the setting alone first, then opens one database and asks SQLite itself
// which size its connection got.
TEST_F(DatabaseTest, ThePageCacheFollowsTheSettingAndAnInvalidValueGivesTheDefault) {
    struct Case {
        const char *value;  // nullptr: not set
        int64_t mib;
    };
    // The unset case has to stay first: the loop sets the variable for each later case and never
    // clears it. "12MB" gives the default because the number must take up the whole text.
    const Case cases[] = {{nullptr, store::kDefaultPageCacheMiB},
                          {"16", 16},
                          {"1", 1},
                          {"65536", 65536},
                          {"0", store::kDefaultPageCacheMiB},
                          {"65537", store::kDefaultPageCacheMiB},
                          {"-5", store::kDefaultPageCacheMiB},
                          {"12MB", store::kDefaultPageCacheMiB},
                          {"", store::kDefaultPageCacheMiB}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(not set)");
        if (c.value != nullptr) {
            ASSERT_EQ(OSSetEnvironmentVariable("DatabaseCacheMB", c.value), VNOERROR);
        }
        EXPECT_EQ(store::pageCacheMiB(), c.mib);
    }
    // Replaces the value the loop left behind, and does so before the database is opened.
    ASSERT_EQ(OSSetEnvironmentVariable("DatabaseCacheMB", "16"), VNOERROR);
    VHANDLE db = createOpen("cached.vsf");
    store::DbFileRef file;
    ASSERT_EQ(store::findDatabaseFile(db, file), VNOERROR);
    int64_t pages = 0;
    // A failed ASSERT in here leaves only the lambda, so `pages` stays 0 and the check below fails
    // too.
    file->withConnection([&](store::Connection &connection) {
        sqlite3_stmt *raw = nullptr;
        ASSERT_EQ(connection.prepare("PRAGMA cache_size", &raw), VNOERROR);
        store::Statement query(raw);
        ASSERT_EQ(query.step(), SQLITE_ROW);
        pages = query.columnInt(0);
    });
    // 16 MiB is 16 * 1024 = 16384 KiB, so SQLite reports -16384.
    EXPECT_EQ(pages, -16 * 1024);  // negative: KiB
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra::test
