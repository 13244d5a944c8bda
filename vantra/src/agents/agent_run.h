// One run of an agent with a run context: its code on its documents, then its run data.
#pragma once

#include "agents/agent_objects.h"

namespace vantra::agents {

VSTATUS runAgent(Agent &agent, RunContext &context, VHANDLE selection);

}  // namespace vantra::agents
