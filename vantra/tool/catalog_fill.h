// The catalog of this server's databases ("CATALOG.VSF" at the top of the data directory): one
// document per database and template, with "Title", "Pathname", "Server" (when the settings name
// this server), "Managers" and "ReplicaID" (the replica id as a time value), and a default view
// "Databases" sorted by title, which the catalog lookups of the programming interface walk and
// search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vantra/vtypes.h"

namespace vtool {

inline constexpr char kCatalogPath[] = "CATALOG.VSF";

struct CatalogCounts {
    uint32_t added = 0;
    uint32_t updated = 0;
    uint32_t removed = 0;
};

// Brings the catalog up to date with the databases below `directory` (relative to the data
// directory; "" for all of it), making the catalog and its view first when needed: a document
// for each database not yet listed, each listed one rewritten, and the documents of databases
// under `directory` that are gone (or now ask not to be listed) removed. A database that cannot
// be opened is left out and named in `skipped` (one per line). The first failure of the catalog
// itself ends the work; `where` then says what failed.
// The paths (relative to the data directory, '/' between parts) of the databases and templates
// below `directory` ("" for all of the data directory), in name order.
VSTATUS listDatabases(const std::string &directory, std::vector<std::string> &paths);

VSTATUS fillCatalog(const std::string &directory, CatalogCounts &counts, std::string &skipped,
                    std::string &where);

}  // namespace vtool
