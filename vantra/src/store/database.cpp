#include "store/database.h"

#include "vantra/vstatus.h"

namespace vantra::store {

VSTATUS findDatabase(VHANDLE handle, std::shared_ptr<Database> &out) {
    out = findHandleAs<Database>(handle);
    return out ? VNOERROR : VERR_INVALID_HANDLE;
}

VSTATUS findDatabaseFile(VHANDLE handle, DbFileRef &out) {
    std::shared_ptr<Database> db;
    VSTATUS st = findDatabase(handle, db);
    if (st != VNOERROR) return st;
    if (db->isDirectory()) return VERR_DB_IS_DIRECTORY;
    out = db->file;
    return VNOERROR;
}

}  // namespace vantra::store
