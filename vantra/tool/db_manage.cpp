// vtool db list, delete, compact and add-id.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog_fill.h"
#include "commands.h"
#include "db_actions.h"
#include "json_out.h"
#include "tool_common.h"
#include "vantra/vantra.h"
#include "vantra/vdbcrypt.h"

namespace vtool {

// Without an argument the directory is empty, which here means the data directory. The JSON array
// is built in both modes but printed only with --json.
int dbList(const Args &args) {
    const std::string directory = args.empty() ? std::string() : std::string(args[0]);
    std::vector<std::string> paths;
    if (VSTATUS st = listDatabases(directory, paths); st != VNOERROR)
        return reportFailure("db", directory.empty() ? "the data directory" : directory.c_str(),
                             st);
    Json json;
    json.array();
    if (!jsonOutput()) std::printf("%-40s  %s\n", "PATH", "TITLE");
    for (const std::string &path : paths) {
        // A database the ID in use may not open is still listed, without its title.
        std::string title;
        DbHandle db;
        char info[VDB_INFO_SIZE] = "", part[VDB_INFO_SIZE] = "";
        // Each step runs only if the one before succeeded; a failure at any of them leaves the
        // title empty and the loop goes on to the next path.
        if (VSFDbOpen(path.c_str(), &db.handle) == VNOERROR &&
            VSFDbInfoGet(db.handle, info) == VNOERROR &&
            VSFDbInfoParse(info, VDB_INFO_TITLE, part, sizeof part) == VNOERROR)
            title = shown(part);
        if (jsonOutput())
            json.object().field("path", shown(path)).field("title", title).end();
        else
            std::printf("%-40s  %s\n", shown(path).c_str(), title.c_str());
    }
    if (jsonOutput()) json.end().print();
    return 0;
}

// Needs the path in args[0]; a refusal is reported with that path, and "deleted" is printed only
// after success.
int dbDelete(const Args &args) {
    // The platform deletes only for a Manager of the database, and no database that is open.
    if (VSTATUS st = VSFDbDelete(args[0]); st != VNOERROR) return reportFailure("db", args[0], st);
    std::printf("deleted %s\n", args[0]);
    return 0;
}

int dbCompact(const Args &args) {
    // The call fills in the size before compacting first, then the size after it.
    uint32_t sizes[2] = {0, 0};
    if (VSTATUS st = VSFDbCompact(args[0], 0, sizes); st != VNOERROR)
        return reportFailure("db", args[0], st);
    std::printf("compacted %s: %" PRIu32 " bytes before, %" PRIu32 " after\n", args[0], sizes[0],
                sizes[1]);
    return 0;
}

int dbAddId(const Args &args) {
    DbHandle db;
    // A non-zero result is already the exit status, so it is returned as it is.
    if (int rc = openDb("db", args[0], db)) return rc;
    // The name is converted for the call, while messages show it as the user typed it.
    if (VSTATUS st = VSFDbEncryptionAddID(db.handle, stored(args[1]).c_str()); st != VNOERROR)
        return reportFailure("db", args[1], st);
    VDBENCRYPTIONINFO info{};
    // Asked for after the new ID was added, so that the printed count includes it.
    VSFDbEncryptionInfo(db.handle, &info);
    std::printf("%s opens for %s too (%u IDs)\n", args[0], args[1],
                static_cast<unsigned>(info.idCount));
    return 0;
}

}  // namespace vtool
