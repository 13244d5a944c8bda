// The replica id of an open note's database. No public call leads from a note to its database,
// so this asks the note store directly.
#include <mutex>

#include "formula/note_document.h"
#include "note/note.h"
#include "store/header.h"

namespace vantra::formula {

TIMEDATE replicaIdOfNote(VHANDLE handle) {
    std::shared_ptr<note::Note> n;
    if (note::findNote(handle, n) != VNOERROR || !n) return TIMEDATE{};
    store::DbFileRef file;
    {
        std::lock_guard lock(n->mutex);
        file = n->file;
    }
    if (!file) return TIMEDATE{};
    store::Header header;
    const VSTATUS s = file->withConnection(
        [&](store::Connection &connection) { return store::readHeader(connection, header); });
    return s == VNOERROR ? header.replica.id : TIMEDATE{};
}

}  // namespace vantra::formula
