// vtool catalog: keeps the catalog of this server's databases up to date.
#include <cstdio>
#include <string>

#include "catalog_fill.h"
#include "commands.h"
#include "prologue.h"
#include "tool_common.h"

namespace vtool {

namespace {

// Brings the catalog up to date through fillCatalog and reports the outcome. update passes on the
// directory, prints the databases that were skipped, and then prints either the failure or the
// counts of documents added, updated and removed.
const char kUsage[] =
    "usage: vtool catalog update [DIRECTORY]\n"
    "Keeps CATALOG.VSF at the top of the data directory: one document per database and\n"
    "template below DIRECTORY (relative to the data directory; default: all of it) with its\n"
    "title, path, this server (the settings variable ServerName, when set), the names with\n"
    "Manager access and its replica id. Documents of databases that are gone below DIRECTORY\n"
    "are removed; databases whose replica settings keep them out of the catalog are left out.\n"
    "The catalog and its default view \"Databases\" (sorted by title) are made when missing.\n"
    "Databases that cannot be opened are named on stderr and keep their documents.\n";

int update(const Args &args) {
    // An empty directory stands for the whole data directory.
    const std::string directory = args.empty() ? std::string() : stored(args[0]);
    CatalogCounts counts;
    std::string skipped, where;
    const VSTATUS st = fillCatalog(directory, counts, skipped, where);
    // Printed before the status is looked at, so the skipped databases are named even when the
    // update fails later. They do not change the exit status.
    if (!skipped.empty())
        std::fprintf(stderr, "vtool catalog: could not read, left as listed:\n%s",
                     shown(skipped).c_str());
    // where is filled in by fillCatalog and tells which step or database the status belongs to.
    if (st != VNOERROR) return reportFailure("catalog", where.c_str(), st);
    std::printf("%u added, %u updated, %u removed\n", counts.added, counts.updated, counts.removed);
    return 0;
}

const Action kActions[] = {{"update", 0, 1, update}};

}  // namespace

int cmdCatalog(int argc, char **argv) {
    return runActions("catalog", kUsage, kActions, argc, argv);
}

}  // namespace vtool
