// Recognising folder notes as they are stored, for the folder calls that work inside the store's
// transactions.
#pragma once

#include <string_view>

#include "store/db_file.h"
#include "store/note_rows.h"
#include "vantra/vtypes.h"

namespace vantra::folders {

// The database file behind `db`, with `folderDb` checked: 0 or a handle of the same file.
// VERR_BAD_PARAM when the folder database is another database.
VSTATUS folderFile(VHANDLE db, VHANDLE folderDb, store::DbFileRef &file);

// The "$Flags" text of a stored item table ("" when absent). VERR_DB_DAMAGED for a bad table.
VSTATUS storedFlags(const store::NoteRow &row, std::string &flags);

// Loads a live folder note (items included) and checks that the ID in use may read it.
// VERR_FOLDER_NOT_FOLDER for note id 0, an unknown or deleted note, or a note of another kind.
VSTATUS loadFolderNote(store::Connection &connection, NOTEID folderNoteId, store::NoteRow &row);

}  // namespace vantra::folders
