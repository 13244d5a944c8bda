// vtool doc delete: deletes a note, leaving a deletion stub.
#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "doc_actions.h"
#include "tool_common.h"

namespace vtool {

int docDelete(const Args &args) {
    DbHandle db;
    if (int rc = openDb("doc", args[0], db)) return rc;
    VSTATUS st = VNOERROR;
    NOTEID id = 0;
    if (int rc = resolveNote("doc", db.handle, args[1], id)) return rc;
    if ((st = VSFNoteDelete(db.handle, id, 0)) != VNOERROR)
        return reportFailure("doc", args[1], st);
    std::printf("deleted %" PRIu32 "\n", id);
    return 0;
}

}  // namespace vtool
