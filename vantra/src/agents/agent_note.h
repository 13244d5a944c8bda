// What a run needs of an agent note, read once when the agent is opened: its names, its code
// (a compiled formula, a script, or none), the formula's action, its search and where its run
// data goes. Both the current layout ("$AssistAction", "$AssistInfo") and the older one
// ("$Formula", "$Operation", "$Scan") are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::agents {

enum class AgentCode { None, Formula, Script };

struct AgentDefinition {
    NOTEID noteId = 0;
    AgentCode code = AgentCode::None;
    std::vector<uint8_t> formula;    // the compiled formula (a formula agent)
    uint32_t actionFlags = 0;        // VAGENT_FORMULA_ value
    uint16_t search = 0;             // VAGENT_SEARCH_ value
    std::vector<std::string> names;  // the elements of "$TITLE", blanks trimmed
    uint32_t runInfoObject = 0;      // the run-information object; 0 when the note has none
};

// Reads the open note. VERR_AGENT_NOT_AGENT for a note of another class, VERR_AGENT_DAMAGED for
// an action or formula item that does not hold what its type says.
VSTATUS readAgentNote(VHANDLE note, AgentDefinition &out);

// The elements of a "$TITLE" value (after its type word): the parts of a text between '|', or the
// entries of a text list, blanks trimmed, empty ones dropped.
std::vector<std::string> titleNames(uint16_t type, const uint8_t *value, std::size_t length);

}  // namespace vantra::agents
