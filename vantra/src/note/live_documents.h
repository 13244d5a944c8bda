// The documents of a database that are not deleted, for code that walks them all (the address
// book's readers, the mail router).
#pragma once

#include <vector>

#include "vantra/vtypes.h"

namespace vantra::note {

// The note ids of the database's live documents in ascending order (the order they were first
// saved); none for a database without documents.
VSTATUS liveDocumentIds(VHANDLE db, std::vector<NOTEID> &ids);

}  // namespace vantra::note
