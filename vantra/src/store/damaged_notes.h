// Notes whose stored item table cannot be read (a truncated or overwritten row). The calls that
// walk many notes — searches, full-text indexing, copies, replication — pass such a note over and
// report it in the server log instead of failing for the whole database; `vtool db check` lists
// them. One who may change the note can still replace or delete it.
#pragma once

#include <string_view>
#include <vector>

#include "store/db_file.h"
#include "store/sqlite_conn.h"

namespace vantra::store {

// Writes one server-log line: the database (its file), the note and what passed it over.
void reportDamagedNote(std::string_view databaseFile, NOTEID id, std::string_view passedOverBy);
void reportDamagedNote(Connection &connection, NOTEID id, std::string_view passedOverBy);

// The live notes of the database whose item tables are damaged, in note id order (for anyone
// with access to the database: VERR_ACL_NO_ACCESS otherwise).
VSTATUS findDamagedNotes(DbFile &file, std::vector<NOTEID> &ids);

}  // namespace vantra::store
