// The library's own run of an old-format agent: it collects the documents the agent's search
// names, narrows them by its full-text query, evaluates its formula on each and deletes, saves or
// selects the document as the formula and the agent's operation say.
#pragma once

#include <cstdint>

#include "zkagent/agent_spec.h"
#include "zkindex/index.h"

extern "C" {

// Runs the agent over the documents of `database`; `index` (may be null) supplies the documents
// of the view and selected searches and receives the documents a select agent selects. The
// counts (may be null) are set to 0 first: documents looked at, and documents deleted, saved or
// selected. The result is the run's first failure (not reported); what was done before it stays.
uint32_t _ZKIAgentRunR3Macro(SESSION *session, DATABASE *database, const AGENTSPEC *spec,
                             INDEX *index, uint32_t *processed, uint32_t *changed);

}  // extern "C"
