// Writing folder notes: a new folder whose design is copied from a view or folder, and a new
// title for a folder. Works through the public note calls, so the access control list and the
// store's bookkeeping ("$UpdatedBy", sequence numbers) apply as to any other note.
#pragma once

#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::folders {

// VERR_FOLDER_NAME unless the name is 1 to VFOLDER_NAME_MAX bytes without a NUL.
VSTATUS checkFolderName(const char *name, uint16_t length);

struct NewFolder {
    VHANDLE sourceDb = VNULLHANDLE;  // where the design comes from
    NOTEID sourceId = 0;
    VHANDLE targetDb = VNULLHANDLE;  // where the folder is written
    std::string_view name;
    bool isPrivate = false;
};

// Stores the new folder note and gives its note id. VERR_FOLDER_SOURCE when the source is not a
// view or folder (or cannot be found).
VSTATUS writeNewFolder(const NewFolder &request, NOTEID &noteId);

// Replaces the "$TITLE" of a stored note (already known to be a folder).
VSTATUS writeFolderTitle(VHANDLE db, NOTEID folderNoteId, std::string_view name);

}  // namespace vantra::folders
