// vtool design delete, add and remove: delete a view or folder; put documents into a folder and
// take them out.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "design_actions.h"
#include "tool_common.h"

namespace vtool {

namespace {

// A note that cannot be opened, or that has no "$Flags" text, counts as not being a folder.
// designDelete then goes on to VSFNoteDelete, whose status is the one reported.
bool isFolder(VHANDLE db, NOTEID id) {
    NoteHandle note;
    char flags[32] = "";
    return VSFNoteOpen(db, id, 0, &note.handle) == VNOERROR &&
           VSFItemGetText(note.handle, "$Flags", flags, sizeof flags) > 0 &&
           std::strchr(flags, 'F') != nullptr;
}

// Adds (or removes) the notes named by args[2...] to the folder args[1].
int changeFolder(const Args &args, bool add) {
    DbHandle db;
    NOTEID folder = 0;
    if (int rc = openDesign(args, db, folder)) return rc;
    VSTATUS st = VNOERROR;
    MemHandle table;
    if ((st = IDCreateTable(sizeof(NOTEID), &table.handle)) != VNOERROR)
        return reportFailure("design", "making the list of documents", st);
    // Every name is resolved before the folder is touched: the first one that fails returns from
    // here, so a list with one bad name changes nothing. With no names after args[1] the loop does
    // not run and the folder call gets an empty table.
    for (std::size_t i = 2; i < args.size(); ++i) {
        NOTEID id = 0;
        if (int rc = resolveNote("design", db.handle, args[i], id)) return rc;
        if ((st = IDInsert(table.handle, id, nullptr)) != VNOERROR)
            return reportFailure("design", args[i], st);
    }
    st = add ? FolderDocAdd(db.handle, VNULLHANDLE, folder, table.handle, 0)
             : FolderDocRemove(db.handle, VNULLHANDLE, folder, table.handle, 0);
    if (st != VNOERROR) return reportFailure("design", args[1], st);
    // Asked for after the change, so the number printed is the new total, such as "1 document" or
    // "0 documents".
    uint32_t count = 0;
    FolderDocCount(db.handle, VNULLHANDLE, folder, 0, &count);
    std::printf("%s holds %" PRIu32 " document%s\n", args[1], count, count == 1 ? "" : "s");
    return 0;
}

}  // namespace

int designDelete(const Args &args) {
    DbHandle db;
    NOTEID id = 0;
    if (int rc = openDesign(args, db, id)) return rc;
    VSTATUS st = VNOERROR;
    // The two kinds are deleted through different calls, so the note's flags have to be read while
    // it still exists.
    st = isFolder(db.handle, id) ? FolderDelete(db.handle, VNULLHANDLE, id, 0)
                                 : VSFNoteDelete(db.handle, id, 0);
    if (st != VNOERROR) return reportFailure("design", args[1], st);
    std::printf("deleted %s\n", args[1]);
    return 0;
}

int designFolderAdd(const Args &args) {
    return changeFolder(args, true);
}

int designFolderRemove(const Args &args) {
    return changeFolder(args, false);
}

}  // namespace vtool
