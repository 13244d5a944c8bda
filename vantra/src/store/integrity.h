// A check of a database file's consistency (SQLite's own check of pages and indexes, and every
// note's item table).
#pragma once

#include <string>

#include "vantra/vtypes.h"

namespace vantra::store {

// VNOERROR when the database at the path is consistent; else VERR_DB_DAMAGED with what is wrong
// in `problem`.
VSTATUS checkIntegrity(const char *path, std::string &problem);

}  // namespace vantra::store
