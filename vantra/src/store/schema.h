// The layout of a database file (one SQLite file per database). The schema text lives in
// schema.cpp with a comment per table; docs/platform.md describes it for people.
#pragma once

#include <cstdint>
#include <string>

#include "store/sqlite_conn.h"
#include "vantra/vdb.h"

namespace vantra::store {

// Marks a SQLite file as a database of this platform ("VSF1").
inline constexpr int32_t kApplicationId = 0x56534631;
// The layout version written by this build; files of a later layout are refused.
inline constexpr int32_t kSchemaVersion = 2;

struct NewDatabase {
    uint16_t dbClass = VDB_CLASS_DATABASE;
    uint16_t maxSizeGB = 0;  // 0 = no limit
    TIMEDATE dbId{};
    TIMEDATE replicaId{};
};

// Creates the tables and the header row of a new, empty file and switches it to WAL.
VSTATUS createSchema(Connection &connection, const NewDatabase &init);

// Checks that an open file is a database of this platform with a layout this build reads.
VSTATUS checkSchema(Connection &connection);

// Brings a file of an earlier layout to this build's, in one write transaction. A file opened
// read-only is not upgraded: this build reads every earlier layout as it is.
VSTATUS upgradeSchema(Connection &connection);

}  // namespace vantra::store
