/*
 * Checks a database file on two levels within one read transaction: SQLite's own integrity check,
 * then the item table of every note not marked deleted. Findings are gathered as lines of text,
 * and the scan goes on after each.
 */
#include "store/integrity.h"

#include <vector>

#include "store/db_file.h"
#include "store/db_path.h"
#include "store/item_table.h"
#include "store/write_txn.h"
#include "vantra/vstatus.h"

namespace vantra::store {

VSTATUS checkIntegrity(const char *path, std::string &problem) {
    problem.clear();
    std::string absolute;
    VSTATUS st = resolveDatabasePath(path, absolute);
    DbFileRef file;
    if (st == VNOERROR) st = openDbFile(absolute, file);
    if (st != VNOERROR) return st;
    st = readTransaction(*file.get(), [&](Connection &connection) {
        sqlite3_stmt *raw = nullptr;
        VSTATUS s = connection.prepare("PRAGMA integrity_check", &raw);
        if (s != VNOERROR) return s;
        {
            Statement check(raw);
            int rc;
            while ((rc = check.step()) == SQLITE_ROW) {
                std::string_view line = check.columnText(0);
                // SQLite answers a sound file with the single row "ok"; other rows describe a
                // fault.
                if (line != "ok") problem += std::string(line) + "\n";
            }
            if (rc != SQLITE_DONE) return statusOf(rc);
        }
        if ((s = connection.prepare("SELECT note_id, items FROM notes WHERE deleted = 0", &raw)) !=
            VNOERROR)
            return s;
        Statement notes(raw);
        std::vector<StoredItem> items;
        int rc;
        while ((rc = notes.step()) == SQLITE_ROW)
            if (readItemTable(notes.columnBlob(1), items) != VNOERROR)
                problem += "note " + std::to_string(notes.columnInt(0)) + ": bad item table\n";
        return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
    });
    // Findings become VERR_DB_DAMAGED only if both scans ran to the end. An earlier error keeps
    // its own status, and `problem` may then hold a partial list.
    if (st == VNOERROR && !problem.empty()) st = VERR_DB_DAMAGED;
    return st;
}

}  // namespace vantra::store
