// VSFDbCopyNote: one note into another database, built on the note calls, so that both
// databases' access decisions apply as to any open and save.
#include "runtime/call_boundary.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"

namespace {

class CopiedNote {
public:
    ~CopiedNote() {
        if (handle != VNULLHANDLE) VSFNoteClose(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

}  // namespace

extern "C" VSTATUS VSFDbCopyNote(VHANDLE source, const TIMEDATE *, const TIMEDATE *, NOTEID noteId,
                                 VHANDLE destination, const TIMEDATE *, const TIMEDATE *,
                                 NOTEID *newNoteId, uint16_t *noteClass) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (newNoteId != nullptr) *newNoteId = 0;
        if (noteClass != nullptr) *noteClass = 0;
        CopiedNote note;
        VSTATUS st = VSFNoteOpen(source, noteId, 0, &note.handle);
        if (st != VNOERROR) return st;
        uint16_t kind = 0;
        if ((st = VSFNoteGetInfo(note.handle, VNOTE_INFO_CLASS, &kind)) != VNOERROR ||
            (st = VSFNoteSetInfo(note.handle, VNOTE_INFO_DB, &destination)) != VNOERROR)
            return st;
        // A note moved to another database is new there; its universal id makes its save replace
        // the destination's note of that id.
        if ((st = VSFNoteUpdate(note.handle, VNOTE_UPDATE_FORCE)) != VNOERROR) return st;
        NOTEID stored = 0;
        if ((st = VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &stored)) != VNOERROR) return st;
        if (newNoteId != nullptr) *newNoteId = stored;
        if (noteClass != nullptr) *noteClass = kind;
        return VNOERROR;
    });
}
