// The documents an agent runs on: its search over the database's documents, restricted to the
// caller's selection table when one is given.
#pragma once

#include <optional>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::agents {

struct DocumentSet {
    std::vector<NOTEID> ids;        // ascending; may name notes deleted or of another class since
    std::optional<TIMEDATE> until;  // where the next "modified since" search starts
};

// `since`: where a VAGENT_SEARCH_MODIFIED search starts (nothing: every document).
// VERR_AGENT_NO_SELECTION when the search needs a selection and none is given,
// VERR_IDTABLE_BAD for a selection that is no ID table.
VSTATUS collectDocuments(VHANDLE db, uint16_t search, VHANDLE selection,
                         const std::optional<TIMEDATE> &since, DocumentSet &out);

// The ids of an ID table, read without moving the table's scan position.
VSTATUS idsOfTable(VHANDLE table, std::vector<NOTEID> &out);

}  // namespace vantra::agents
