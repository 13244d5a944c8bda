// Running an agent's spec: the library's own run of old-format agents and the platform's run of
// new-format ones are not built yet, so every run answers that nothing was done.
#include "zkagent/agent_spec.h"

extern "C" {

uint32_t _ZKIAgentExecuteSpec(SESSION * /*session*/, DATABASE * /*database*/, AGENTSPEC *spec,
                              INDEX * /*index*/, uint32_t *processed, uint32_t *changed) {
    if (processed != nullptr) *processed = 0;
    if (changed != nullptr) *changed = 0;
    if (spec->format != ZKI_AGENT_FORMAT_OLD && spec->format != ZKI_AGENT_FORMAT_NEW)
        return ZKFAIL_INVALID_AGENT;
    return ZKFAIL_NO_ACTION;
}

}  // extern "C"
