// vtool doc list: the notes of a database whose class is in a mask.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "doc_actions.h"
#include "json_out.h"
#include "tool_common.h"

namespace vtool {

// Options and the path may come in any order. The arguments are all checked before the database is
// opened, so a usage error does not touch it.
int docList(const Args &args) {
    const char *dbPath = nullptr;
    uint16_t classes = VNOTE_CLASS_ALL;
    bool deleted = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--deleted") == 0) {
            deleted = true;
        } else if (std::strcmp(args[i], "--class") == 0 && i + 1 < args.size()) {
            // The upper limit keeps the later cast to 16 bits from losing anything. `i` moves on
            // to the mask here, so the message below quotes the mask and not the option. A
            // "--class" with nothing after it falls through to the general usage error.
            auto mask = parseNumber(args[++i], 0x7FFF);
            if (!mask)
                return usageError("doc", docUsage(),
                                  "not a note class mask: " + std::string(args[i]));
            classes = static_cast<uint16_t>(*mask);
        } else if (dbPath == nullptr && args[i][0] != '-') {
            // The first argument without a leading '-' is the database; a second one is a usage
            // error.
            dbPath = args[i];
        } else {
            return usageError("doc", docUsage());
        }
    }
    if (dbPath == nullptr) return usageError("doc", docUsage());
    DbHandle db;
    if (int rc = openDb("doc", dbPath, db)) return rc;
    VSTATUS st = VNOERROR;
    TIMEDATE all{}, until{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    MemHandle table;
    st = VSFDbGetModifiedNoteTable(db.handle, classes, all, &table.handle, &until);
    // No matching notes is an empty list, not a failure; the scan below is skipped when the table
    // handle is null.
    if (st != VNOERROR && VERR(st) != VERR_NO_MODIFIED) return reportFailure("doc", dbPath, st);
    Json json;
    json.array();
    if (!jsonOutput())
        std::printf("%10s  %-6s  %-32s  %-8s %s\n", "NOTE", "CLASS", "UNID", "SEQUENCE",
                    "MODIFIED");
    NOTEID entry = 0;
    for (VBOOL more = table.handle != VNULLHANDLE && IDScan(table.handle, VTRUE, &entry); more;
         more = IDScan(table.handle, VFALSE, &entry)) {
        // Deleted notes come in the same table with a flag bit set in their id. The bit is masked
        // off to print the plain note id, and there is no class or sequence to look up for them.
        if ((entry & VNOTEID_DELETED) != 0) {
            if (!deleted) continue;
            const NOTEID id = entry & ~VNOTEID_DELETED;
            if (jsonOutput())
                json.object().fieldInt("noteId", id).key("deleted").boolean(true).end();
            else
                std::printf("%10" PRIu32 "  (deleted)\n", id);
            continue;
        }
        OID oid{};
        TIMEDATE modified{};
        uint16_t noteClass = 0;
        // A note whose information cannot be read is left out, and the listing goes on with the
        // next one.
        if (VSFDbGetNoteInfo(db.handle, entry, &oid, &modified, &noteClass) != VNOERROR) continue;
        // isoField adds the time to the object built in its first argument and hands it back, so
        // the final end() closes that same object.
        if (jsonOutput())
            isoField(json.object()
                         .fieldInt("noteId", entry)
                         .fieldInt("class", noteClass)
                         .field("unid", unidText(oid.unid))
                         .fieldInt("sequence", oid.sequence),
                     "modified", modified)
                .end();
        else
            std::printf("%10" PRIu32 "  0x%04X  %s  seq %-4" PRIu32 " %s\n", entry, noteClass,
                        unidText(oid.unid).c_str(), oid.sequence, stampText(modified).c_str());
    }
    if (jsonOutput()) json.end().print();
    return 0;
}

}  // namespace vtool
