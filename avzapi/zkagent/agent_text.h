// Texts of agent specs: owned copies, and the code text handed to callers.
#pragma once

#include "zkagent/agent_spec.h"

extern "C" {

// Sets *field to a malloc'd copy of `text`, or to null for a null or empty text. False when
// memory is short (*field is null then).
bool ZKIAgentCopyText(char **field, const char *text);
// The spec's code text: its own, else (a formula agent) its compiled formula turned into text
// once and kept in the spec. Null when there is none or it cannot be made.
char *ZKIAgentCodeText(AGENTSPEC *spec);

}  // extern "C"
