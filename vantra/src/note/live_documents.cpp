/*
 * Collects a database's live document ids by requesting every modified note since the wildcard
 * time and dropping ids that carry the deleted bit.
 */
#include "note/live_documents.h"

#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::note {

VSTATUS liveDocumentIds(VHANDLE db, std::vector<NOTEID> &ids) {
    ids.clear();
    TIMEDATE all;
    TimeConstant(2, &all);  // the wildcard: every note ever saved
    VHANDLE table = VNULLHANDLE;
    TIMEDATE until;
    const VSTATUS st = VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until);
    // Finding no notes counts as success, with the list left empty by the clear above.
    if (st == VERR_NO_MODIFIED) return VNOERROR;
    if (st != VNOERROR) return st;
    NOTEID id = 0;
    for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE)
        if ((id & VNOTEID_DELETED) == 0) ids.push_back(id);
    // The ids have been copied out by now, so the table can go.
    IDDestroyTable(table);
    return VNOERROR;
}

}  // namespace vantra::note
