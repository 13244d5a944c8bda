// The header row of a database file.
#pragma once

#include <string>

#include "store/sqlite_conn.h"
#include "vantra/vdb.h"

namespace vantra::store {

// A document's save leaves the header alone: its stamp is kept only as its row's modified_key. So
// the newest stamp of the file is the larger of the header's last_stamp_key and the modification
// index's last key (readLastStamp), and a document stored after the header's stamp is the last
// change of data: this subquery gives its modified time (none when there is none). Inside a
// statement on the header row.
#define NEWER_DOCUMENT_CHANGE                                                 \
    "(SELECT modified FROM notes WHERE modified_key > header.last_stamp_key " \
    "ORDER BY modified_key DESC LIMIT 1)"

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
