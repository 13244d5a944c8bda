// How much of a database file each open connection keeps in memory: the setting
// "DatabaseCacheMB" (MiB per open file, 1-65536; default 64). SQLite's default of 2 MiB makes a
// view build or a full-text search over a large database read the same pages from the operating
// system again and again; the cache only grows as pages are used, so a small database takes
// little.
#pragma once

#include <cstdint>

#include "store/sqlite_conn.h"

namespace vantra::store {

inline constexpr int64_t kDefaultPageCacheMiB = 64;

// The size the setting asks for, in MiB (the default for a missing or invalid value).
int64_t pageCacheMiB();

// Sizes the connection's page cache from the setting.
VSTATUS sizePageCache(Connection &connection);

}  // namespace vantra::store
