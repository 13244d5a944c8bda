// What lies behind a database handle: an open database file, or a directory (mode 2).
#pragma once

#include <memory>
#include <string>

#include "store/db_file.h"
#include "store/handles.h"

namespace vantra::store {

class Database final : public HandleObject {
  public:
    DbFileRef file;         // empty for a directory handle
    std::string directory;  // the absolute directory of a directory handle
    // The data directory the handle's path was taken in (this server's, or that of the server a
    // network path named): paths given back to callers are relative to it.
    std::string root;
    bool isDirectory() const { return !file; }
};

// The database or directory behind a handle; VERR_INVALID_HANDLE when the handle is none.
VSTATUS findDatabase(VHANDLE handle, std::shared_ptr<Database> &out);

// The open database file behind a handle; VERR_DB_IS_DIRECTORY for a directory handle.
VSTATUS findDatabaseFile(VHANDLE handle, DbFileRef &out);

}  // namespace vantra::store
