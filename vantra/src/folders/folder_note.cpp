/*
 * Decides whether a note id names a live folder that the ID in use may read, and whether two
 * handles stand for the same database file. loadFolderNote turns away impossible ids before
 * touching the store, then loads the row, tests its class, and passes the flag text from
 * storedFlags to isFolderFlags. Read access is checked last, so a note that is no folder is
 * reported as that, whoever asks.
 */
#include "folders/folder_note.h"

#include <vector>

#include "acl/stored_acl.h"
#include "acl/stored_note_access.h"
#include "folders/folder_members.h"
#include "note/text_list.h"
#include "store/database.h"
#include "store/item_table.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::folders {

VSTATUS folderFile(VHANDLE db, VHANDLE folderDb, store::DbFileRef &file) {
    VSTATUS st = store::findDatabaseFile(db, file);
    if (st != VNOERROR || folderDb == VNULLHANDLE) return st;
    store::DbFileRef other;
    if ((st = store::findDatabaseFile(folderDb, other)) != VNOERROR) return st;
    // The files are compared, not the handles, so two different handles can still match.
    return other == file ? VNOERROR : VSTATUS{VERR_BAD_PARAM};
}

VSTATUS storedFlags(const store::NoteRow &row, std::string &flags) {
    flags.clear();
    std::vector<store::StoredItem> items;
    VSTATUS st = store::readItemTable(row.items, items);
    if (st != VNOERROR) return st;
    for (const store::StoredItem &item : items) {
        if (!note::sameName(item.name, "$Flags")) continue;
        std::vector<std::string_view> entries;
        // Entries are joined without a separator: "V" and "FY" read as "VFY". A value that
        // textEntries refuses leaves the flags empty, as if the item were absent.
        if (note::textEntries(item.value, entries))
            for (std::string_view entry : entries) flags.append(entry);
        break;
    }
    return VNOERROR;
}

VSTATUS loadFolderNote(store::Connection &connection, NOTEID folderNoteId, store::NoteRow &row) {
    if (folderNoteId == 0 || (folderNoteId & VNOTEID_SPECIAL) == VNOTEID_SPECIAL)
        return VERR_FOLDER_NOT_FOLDER;
    VSTATUS st = store::loadNoteRow(connection, folderNoteId, row);
    // A deleted row and an unknown id get the same answer; other load errors pass through
    // unchanged.
    if (st == VERR_NOTE_NOT_FOUND || (st == VNOERROR && row.deleted)) return VERR_FOLDER_NOT_FOLDER;
    if (st != VNOERROR) return st;
    if ((row.noteClass & VNOTE_CLASS_VIEW) == 0) return VERR_FOLDER_NOT_FOLDER;
    std::string flags;
    if ((st = storedFlags(row, flags)) != VNOERROR) return st;
    if (!isFolderFlags(flags.data(), static_cast<uint16_t>(flags.size())))
        return VERR_FOLDER_NOT_FOLDER;
    acl::IdentityAccess who;
    if ((st = acl::identityAccess(connection, who)) != VNOERROR) return st;
    return acl::checkStoredNote(who, acl::NoteOperation::Read, row);
}

}  // namespace vantra::folders
