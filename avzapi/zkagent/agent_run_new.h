// The run of a new-format agent, handed to the platform's agent calls, and the run data the
// platform keeps in the agent's run-information object.
#pragma once

#include <cstdint>

#include "vantra/vagent.h"
#include "zkagent/agent_spec.h"
#include "zkindex/index.h"

extern "C" {

// Runs the agent as the platform's agent manager would. The searches of a view and of selected
// documents run over the documents `index` holds (ZKFAIL_INVALID_INDEX without one). *processed
// (may be null) is set to 0 first, after a successful run to the documents the run data counts.
// The result is not reported.
uint32_t ZKIAgentRun(DATABASE *database, const AGENTSPEC *spec, INDEX *index, uint32_t *processed);

// The data of the agent's last run, in host form. ZKFAIL_INVALID_AGENT when the agent note cannot
// be opened; 0 with *runData zero when the note keeps no run data or it cannot be read.
uint32_t ZKIAgentGetR4RunInfo(DATABASE *database, NOTEID agentId, VAGENTRUNDATA *runData);

}  // extern "C"
