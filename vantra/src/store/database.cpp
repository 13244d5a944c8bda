#include "store/database.h"

#include "vantra/vstatus.h"

namespace vantra::store {

VSTATUS findDatabase(VHANDLE handle, std::shared_ptr<Database> &out) {
    out = findHandleAs<Database>(handle);
    return out ? VNOERROR : VERR_INVALID_HANDLE;
}

VSTATUS findDatabaseFile(VHANDLE handle, DbFileRef &out) {
    // Only the file is taken: the handle is pinned while its reference is copied.
    HandlePin pin(handle);
    const Database *db = pin.objectAs<Database>();
    if (db == nullptr) return VERR_INVALID_HANDLE;
    if (db->isDirectory()) return VERR_DB_IS_DIRECTORY;
    out = db->file;
    return VNOERROR;
}

}  // namespace vantra::store
