// The documents of a folder, as the view index engine reads them when it builds a folder's index.
#pragma once

#include <vector>

#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::folders {

// The note ids of the documents in a folder, in ascending order. The caller holds the database's
// connection. An empty folder, or a database where no folder ever held documents, gives none.
VSTATUS loadFolderMembers(store::Connection &connection, NOTEID folderNoteId,
                          std::vector<NOTEID> &members);

// True when the note (a view-class note) is a folder: its "$Flags" holds 'F'.
bool isFolderFlags(const char *flags, uint16_t length);

}  // namespace vantra::folders
