// The run-information object of an agent: a header, its entries, then the data of the last run,
// which each run overwrites (the object grows to hold it the first time).
#pragma once

#include <optional>

#include "vantra/vagent.h"

namespace vantra::agents {

// The data of the previous run; nothing when the object holds none yet. VERR_AGENT_DAMAGED when
// the object is shorter than its header says.
VSTATUS readRunData(VHANDLE db, uint32_t objectId, std::optional<VAGENTRUNDATA> &out);

// Writes `data` after the header and entries, growing the object when needed.
VSTATUS writeRunData(VHANDLE db, uint32_t objectId, const VAGENTRUNDATA &data);

}  // namespace vantra::agents
