// The table that keeps which documents a folder holds, in the database file itself. Rows are keyed
// by note ids, which a database never gives twice, so a row can only ever name the note it was
// written for. Deleted documents drop out when read (the join with live notes); deleting a folder
// removes its rows.
#pragma once

#include <vector>

#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::folders {

// True when the folder table exists in the file (a database where no folder ever held a document
// has none; readers treat that as empty).
VSTATUS folderTableExists(store::Connection &connection, bool &exists);

// Creates the table when missing; inside the caller's write transaction.
VSTATUS ensureFolderTable(store::Connection &connection);

// Inside the caller's write transaction (the table exists).
VSTATUS addFolderMember(store::Connection &connection, NOTEID folder, NOTEID document);
VSTATUS removeFolderMember(store::Connection &connection, NOTEID folder, NOTEID document);
VSTATUS removeAllFolderMembers(store::Connection &connection, NOTEID folder);

// Copies the membership of one folder to another folder of the same file.
VSTATUS copyFolderMembers(store::Connection &connection, NOTEID from, NOTEID to);

}  // namespace vantra::folders
