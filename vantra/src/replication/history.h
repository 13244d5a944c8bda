// How far replication has taken each source's changes into a database. The destination keeps, per
// source (its database id and the absolute path it was reached by), the source's stamp up to
// which every change was taken; the next replication asks the source only for later changes. The
// record lives in the destination's own file (table "replication_history", created when first
// needed), so it is written in the same transactions as the notes it describes and travels with
// backups of the destination.
#pragma once

#include <cstdint>
#include <string>

#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::replication {

struct SourceKey {
    TIMEDATE dbId{};
    std::string path;
};

// The stamp key up to which the source's changes were taken; 0 when never.
VSTATUS readHistory(store::Connection &destination, const SourceKey &source, int64_t &untilKey);

// Records a new high-water mark, inside the caller's write transaction on the destination.
VSTATUS writeHistory(store::Connection &destination, const SourceKey &source, int64_t untilKey);

}  // namespace vantra::replication
