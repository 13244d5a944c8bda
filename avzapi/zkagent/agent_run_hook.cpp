// Running an agent's spec: an old-format agent by the library's own run, a new-format agent by
// the platform's agent run, which keeps no changed count.
#include "zkagent/agent_run_new.h"
#include "zkagent/agent_run_old.h"
#include "zkagent/agent_spec.h"

extern "C" {

uint32_t _ZKIAgentExecuteSpec(SESSION *session, DATABASE *database, AGENTSPEC *spec, INDEX *index,
                              uint32_t *processed, uint32_t *changed) {
    if (processed != nullptr) *processed = 0;
    if (changed != nullptr) *changed = 0;
    switch (spec->format) {
        case ZKI_AGENT_FORMAT_OLD:
            return _ZKIAgentRunR3Macro(session, database, spec, index, processed, changed);
        case ZKI_AGENT_FORMAT_NEW:
            return ZKIAgentRun(database, spec, index, processed);
        default:
            return ZKFAIL_INVALID_AGENT;
    }
}

}  // extern "C"
