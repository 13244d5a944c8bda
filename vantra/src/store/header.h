// The header row of a database file.
#pragma once

#include <string>

#include "store/sqlite_conn.h"
#include "vantra/vdb.h"

namespace vantra::store {

struct Header {
    TIMEDATE dbId{};
    uint16_t dbClass = 0;
    uint16_t build = 0;
    std::string info;
    DBREPLICAINFO replica{};
    TIMEDATE dataModified{};
    TIMEDATE designModified{};
};

VSTATUS readHeader(Connection &connection, Header &header);

VSTATUS writeInfo(Connection &connection, const std::string &info);

VSTATUS writeReplicaInfo(Connection &connection, const DBREPLICAINFO &replica);

}  // namespace vantra::store
