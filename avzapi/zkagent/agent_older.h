// The older ZKAGENT and listing layouts of callers built before ZKI_VERSION_NEW_LAYOUTS, and the
// older record through which every old-format agent is made, current callers' included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zkagent/agent_spec.h"
#include "zkmeta/older_records.h"

#if defined(_WIN32)
#pragma pack(push, 1)
#endif
// The older agent record: flags (only 0x1000, the highlight), trigger, formula operation, search,
// interval type, comment, code text, query, run server and the names.
template <std::size_t Name, std::size_t Menu>
struct ZKIOLDAGENT {
    uint32_t flags;
    int32_t trigger;
    int32_t formulaOperation;
    int32_t search;
    int32_t intervalType;
    char *comment;
    char *codeText;
    char *query;
    char *runServer;
    char name[Name];
    char menuName[Menu];
    char cascadeName[Menu];
};
#if defined(_WIN32)
#pragma pack(pop)
#endif

using ZKIOLDERAGENT = ZKIOLDAGENT<ZKMAXLEN_DESIGN_NAME, ZKMAXLEN_MENU_NAME>;

static_assert(sizeof(void *) != 4 ||
              (sizeof(ZKIOLDERAGENT) == 296 &&
               sizeof(ZKIOLDAGENT<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU>) == 168));

// The highlight flag of the older record.
inline constexpr uint32_t ZKI_OLD_AGENT_HIGHLIGHT = 0x1000;

extern "C" {

// The size of the caller's older agent record.
std::size_t BCKWAgentOldSize(uint32_t version);
// The older listing entry of the version (the caller's, cleared) from a current entry.
void BCKWAgentCopySummToOld(uint32_t version, void *old, const ZKAGENTSUMMARY *current);
// Fills the caller's older record (cleared here) from an old-format spec; the code text only with
// `fetchFormula`. ZKFAIL_INVALID_AGENT for a new-format spec, ZKFAIL_OUT_OF_MEMORY.
uint32_t BCKWAgentGetOldAGENTFromSpec(uint32_t version, AGENTSPEC *spec, void *old,
                                      uint32_t fetchFormula);
// A current record made into an old-format spec through the older record.
uint32_t BCKWAgentCreateSpec(SESSION *session, uint32_t version, DATABASE *database,
                             AGENTSPEC **spec, const ZKAGENT *current);
// An old-format spec (note id 0) from the caller's older record, checked first. *spec is null
// after a failure.
uint32_t BCKWAgentCreateSpecFromOld(SESSION *session, uint32_t version, DATABASE *database,
                                    AGENTSPEC **spec, const void *old);
// The checks of an older record, in their order: ZKFAIL_BAD_FORMAT, ZKFAIL_DUPLICATE,
// ZKFAIL_ILLEGAL_ENUM.
uint32_t BCKWAgentValidateOld(SESSION *session, uint32_t version, DATABASE *database,
                              const void *old);

}  // extern "C"
