/*
 * Finds notes whose stored item table cannot be parsed, and writes the server-log lines for notes
 * passed over. The scan runs the items of each live row through readItemTable inside one read
 * transaction and collects the ids that fail, logging nothing itself. For logging, the overload
 * that takes a connection works out the file's path and hands it to the one that takes a path.
 */
#include "store/damaged_notes.h"

#include <cstdio>
#include <string>

#include "acl/stored_acl.h"
#include "addin/server_log.h"
#include "runtime/path_text.h"
#include "store/db_path.h"
#include "store/item_table.h"
#include "store/write_txn.h"
#include "vantra/vstatus.h"

namespace vantra::store {

void reportDamagedNote(std::string_view databaseFile, NOTEID id, std::string_view passedOverBy) {
    // A 32-bit id needs at most 11 bytes: "0x", eight digits and the terminator.
    char note[16];
    std::snprintf(note, sizeof note, "0x%X", static_cast<unsigned>(id));
    addin::writeLog(pathForCallers(std::string(databaseFile)) + ": note " + note + " is damaged; " +
                    std::string(passedOverBy) + " passed it over");
}

void reportDamagedNote(Connection &connection, NOTEID id, std::string_view passedOverBy) {
    const char *file = sqlite3_db_filename(connection.handle(), "main");
    // SQLite names the file as the system writes paths.
    reportDamagedNote(platformPath(file != nullptr ? file : ""), id, passedOverBy);
}

VSTATUS findDamagedNotes(DbFile &file, std::vector<NOTEID> &ids) {
    ids.clear();
    return readTransaction(file, [&](Connection &connection) {
        VSTATUS st = acl::checkAnyAccess(connection);
        if (st != VNOERROR) return st;
        sqlite3_stmt *raw = nullptr;
        st = connection.prepare(
            "SELECT note_id, items FROM notes WHERE deleted = 0 ORDER BY note_id", &raw);
        if (st != VNOERROR) return st;
        Statement query(raw);
        std::vector<StoredItem> items;
        int rc;
        while ((rc = query.step()) == SQLITE_ROW)
            if (readItemTable(query.columnBlob(1), items) != VNOERROR)
                ids.push_back(static_cast<NOTEID>(query.columnInt(0)));
        // The loop also ends when a step fails; ids then holds only the notes found up to there.
        return rc == SQLITE_DONE ? VNOERROR : statusOf(rc);
    });
}

}  // namespace vantra::store
