// Who may read and change database objects. An object takes the access of the note that owns
// it: reading it needs the right to read the note (a note its Readers items hide hides its
// objects too), changing it the right to change the note. An object of the database (owned by no
// note) takes the access of a note of its class: reading needs Read; allocating, changing and
// freeing need Create of that class. Each check runs inside the caller's transaction.
#pragma once

#include "objects/object_table.h"
#include "store/sqlite_conn.h"

namespace vantra::objects {

// VNOERROR when the ID in use may read (or, with `write`, change) the object; VERR_OBJECT_NOT_FOUND
// when its owner is hidden from the ID or gone; else the refusal.
VSTATUS checkObjectAccess(store::Connection &connection, const ObjectInfo &info, bool write);

}  // namespace vantra::objects
