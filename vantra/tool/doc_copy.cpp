// vtool doc copy: stores a copy of a note in another (or the same) database as a new document.
#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "doc_actions.h"
#include "tool_common.h"

namespace vtool {

int docCopy(const Args &args) {
    DbHandle source, destination;
    NoteHandle note;
    if (int rc = openNote("doc", args[0], args[1], source, note)) return rc;
    VSTATUS st = VSFDbOpen(args[2], &destination.handle);
    if (st != VNOERROR) return reportFailure("doc", args[2], st);
    // A new universal id: the copy is a document of its own, never a replica of the original.
    OID oid{};
    NOTEID id = 0;
    if ((st = VSFDbGenerateOID(destination.handle, &oid)) != VNOERROR ||
        (st = VSFNoteSetInfo(note.handle, VNOTE_INFO_DB, &destination.handle)) != VNOERROR ||
        (st = VSFNoteSetInfo(note.handle, VNOTE_INFO_OID, &oid)) != VNOERROR ||
        (st = VSFNoteSetInfo(note.handle, VNOTE_INFO_ID, &id)) != VNOERROR ||
        (st = VSFNoteUpdate(note.handle, 0)) != VNOERROR)
        return reportFailure("doc", "storing the copy", st);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
    std::printf("%" PRIu32 " %s\n", id, unidText(oid.unid).c_str());
    return 0;
}

}  // namespace vtool
