// ID tables to and from other forms, for units of the platform layer: tables read back from a
// database object, tables built from many ids at once, and the ids of a table.
#pragma once

#include <cstddef>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra {

// A new table handle holding a copy of the `length` bytes at `bytes`: a table (its ids ascending
// without duplicates) possibly followed by further bytes, which are copied too and stay behind
// the table. VERR_IDTABLE_BAD when the bytes do not start with such a table.
VSTATUS idTableFromBytes(const void *bytes, std::size_t length, VHANDLE *table);

// A new table holding `ids` (any order, duplicates allowed), built in one pass.
VSTATUS idTableFromIds(std::vector<NOTEID> ids, VHANDLE *table);

// The ids of a table in ascending order (the table stays the caller's).
VSTATUS idTableIds(VHANDLE table, std::vector<NOTEID> &ids);

}  // namespace vantra
