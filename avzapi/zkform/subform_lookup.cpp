// The subform a rich-text insertion names, found for the composite engine (zkcomp/document_seam.h).
#include "zkcomp/document_seam.h"
#include "zkform/formspec.h"

extern "C" {

uint32_t ZKISubformLookup(SESSION *session, DATABASE *database, const char *name, NOTEID *noteId,
                          bool *hiddenR3) {
    FORMSPEC *spec = nullptr;
    const uint32_t status = _ZKISubformGetSpecByName(session, database, name, 0, &spec);
    if (status != ZKSUCCESS) return status;
    *noteId = spec->head.noteId;
    *hiddenR3 = (spec->libraryFlags & ZKSUBFORMF_HIDDEN_R3) != 0;
    return ZKSUCCESS;
}

}  // extern "C"
