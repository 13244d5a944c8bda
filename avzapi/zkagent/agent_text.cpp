// Texts of agent specs.
#include <cstdlib>
#include <cstring>

#include "zkagent/agent_text.h"
#include "zkmeta/design.h"

extern "C" {

// Makes the owned texts of a spec, with null standing for empty, and turns a formula agent's
// compiled formula into text when that text is first asked for.
bool ZKIAgentCopyText(char **field, const char *text) {
    *field = nullptr;
    if (text == nullptr || text[0] == '\0') return true;
    const std::size_t length = std::strlen(text);
    *field = static_cast<char *>(std::malloc(length + 1));
    if (*field == nullptr) return false;
    std::memcpy(*field, text, length + 1);
    return true;
}

char *ZKIAgentCodeText(AGENTSPEC *spec) {
    // The text is kept in the spec, so ClearAgent frees it.
    if (spec->codeText == nullptr && spec->codeType == ZKI_AGENT_CODE_FORMULA &&
        spec->formula != nullptr)
        FetchDesignFormula(spec->formula, &spec->codeText, 0);
    return spec->codeText;
}

}  // extern "C"
