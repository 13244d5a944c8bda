// The older agent records: filled from an old-format spec, checked by the older rules and made
// into a spec.
#include <cstdlib>
#include <cstring>

#include "zkagent/agent_older.h"
#include "zkagent/agent_text.h"
#include "zkmeta/design.h"

namespace {

bool empty(const char *text) {
    return text == nullptr || text[0] == '\0';
}

// Checks one record of whichever older layout the caller's version selects. Single fields are
// checked before combinations of them, and the first rule broken decides the result:
// ZKFAIL_ILLEGAL_ENUM for a code out of range, ZKFAIL_BAD_FORMAT for codes that do not go
// together.
template <class Old>
uint32_t validate(SESSION *session, uint32_t version, DATABASE *database, const Old &agent) {
    if (empty(agent.codeText) && empty(agent.query)) return ZKFAIL_BAD_FORMAT;
    if (const uint32_t status = ZKIOlderTitleCheck(session, database, ZKIDESIGN_AGENT, agent);
        status != ZKSUCCESS)
        return status;
    if (agent.trigger > ZKI_AGENT_TRIGGER_OLD_SELECT ||
        agent.formulaOperation > ZKI_AGENT_OP_CREATE ||
        agent.search > ZKI_AGENT_SEARCH_LEFT_TO_DO || agent.trigger < 0 ||
        agent.formulaOperation < 0 || agent.search < 0)
        return ZKFAIL_ILLEGAL_ENUM;
    const int32_t trigger = agent.trigger;
    if (trigger == ZKI_AGENT_TRIGGER_SCHEDULED &&
        agent.intervalType > ZKI_AGENT_INTERVAL_OLD_PERIOD)
        return ZKFAIL_BAD_FORMAT;
    // Both of these triggers go with a left-to-do search alone: a scheduled agent with
    // ZKI_AGENT_SEARCH_ALL, for example, gets ZKFAIL_BAD_FORMAT.
    const bool scheduled =
        trigger == ZKI_AGENT_TRIGGER_SCHEDULED || trigger == ZKI_AGENT_TRIGGER_OLD_E;
    if (scheduled && agent.search != ZKI_AGENT_SEARCH_LEFT_TO_DO) return ZKFAIL_BAD_FORMAT;
    // The search expected depends on the caller's version. From ZKI_VERSION_NEW_LAYOUTS on it is
    // ZKI_AGENT_SEARCH_SELECTED and ZKI_AGENT_SEARCH_VIEW is refused; before that it is the other
    // way round.
    if (trigger == ZKI_AGENT_TRIGGER_OLD_SELECT) {
        // Callers before the new layouts named the view's documents here.
        const int32_t search =
            version >= ZKI_VERSION_NEW_LAYOUTS ? ZKI_AGENT_SEARCH_SELECTED : ZKI_AGENT_SEARCH_VIEW;
        if (agent.formulaOperation != ZKI_AGENT_OP_MODIFY || agent.search != search)
            return ZKFAIL_BAD_FORMAT;
    }
    // Since an agent needs code text or a query, refusing the query here means that agents with
    // these two triggers must have code text.
    if (!empty(agent.query) &&
        (trigger == ZKI_AGENT_TRIGGER_OLD_E || trigger == ZKI_AGENT_TRIGGER_OLD_SELECT))
        return ZKFAIL_BAD_FORMAT;
    if (agent.formulaOperation == ZKI_AGENT_OP_SELECT && scheduled) return ZKFAIL_BAD_FORMAT;
    return ZKSUCCESS;
}

// Moves a record that has passed validate into a spec. It can stop halfway when memory runs out,
// so the caller must clear the spec on any failure.
template <class Old>
uint32_t buildSpec(const Old &agent, AGENTSPEC *spec) {
    if (!ZKIAgentCopyText(&spec->name, agent.name) ||
        !ZKIAgentCopyText(&spec->menu, agent.menuName) ||
        !ZKIAgentCopyText(&spec->cascade, agent.cascadeName) ||
        !ZKIAgentCopyText(&spec->comment, agent.comment) ||
        !ZKIAgentCopyText(&spec->codeText, agent.codeText) ||
        !ZKIAgentCopyText(&spec->query, agent.query))
        return ZKFAIL_OUT_OF_MEMORY;
    // Makes the schedule on first need and reuses it after that, so a record with both a server
    // and an interval fills one schedule. With neither, none is made here. The zeroed memory
    // leaves the other schedule fields at 0.
    const auto needSchedule = [&]() {
        if (spec->schedule == nullptr)
            spec->schedule =
                static_cast<ZKAGENTSCHEDULE *>(std::calloc(1, sizeof(ZKAGENTSCHEDULE)));
        return spec->schedule != nullptr;
    };
    if (!empty(agent.runServer) &&
        (!needSchedule() || !ZKIAgentCopyText(&spec->schedule->runServer, agent.runServer)))
        return ZKFAIL_OUT_OF_MEMORY;
    spec->format = ZKI_AGENT_FORMAT_OLD;
    spec->flags = (agent.flags & ZKI_OLD_AGENT_HIGHLIGHT) != 0 ? ZKAGENTF_HIGHLIGHT : 0;
    spec->trigger = agent.trigger;
    spec->search = agent.search;
    spec->intervalType = agent.intervalType;
    // The interval type is held twice, in the spec and in its schedule, and the two must agree.
    if (agent.intervalType != 0) {
        if (!needSchedule()) return ZKFAIL_OUT_OF_MEMORY;
        spec->schedule->intervalType = agent.intervalType;
    }
    spec->formulaOperation = agent.formulaOperation;
    spec->codeType = ZKI_AGENT_CODE_FORMULA;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// The size must match the layout that ZKIWithOlderLayout picks for the same version, because
// BCKWAgentGetOldAGENTFromSpec clears this many bytes of the caller's buffer.
std::size_t BCKWAgentOldSize(uint32_t version) {
    return version < ZKI_VERSION_LONG_NAMES ? sizeof(ZKIOLDAGENT<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU>)
                                            : sizeof(ZKIOLDERAGENT);
}

void BCKWAgentCopySummToOld(uint32_t version, void *old, const ZKAGENTSUMMARY *current) {
    ZKICopySummaryToOld(version, old, current);
}

// Fills the caller's older record from an old-format spec. The names are copied into the record's
// own fields, but comment, query and server are the spec's pointers, so they are good only while
// the spec lives. A new-format spec is refused before the buffer is touched.
uint32_t BCKWAgentGetOldAGENTFromSpec(uint32_t version, AGENTSPEC *spec, void *old,
                                      uint32_t fetchFormula) {
    if (spec->format != ZKI_AGENT_FORMAT_OLD) return ZKFAIL_INVALID_AGENT;
    // Clearing first gives the fields skipped below their meaning: interval 0 and no server for an
    // agent that is not scheduled, and null code text when fetchFormula is 0.
    std::memset(old, 0, BCKWAgentOldSize(version));
    return ZKIWithOlderLayout<ZKIOLDAGENT>(version, old, [&](auto &agent) -> uint32_t {
        if ((spec->flags & ZKAGENTF_HIGHLIGHT) != 0) agent.flags = ZKI_OLD_AGENT_HIGHLIGHT;
        agent.trigger = spec->trigger;
        agent.formulaOperation = spec->formulaOperation;
        agent.search = spec->search;
        if (spec->trigger == ZKI_AGENT_TRIGGER_SCHEDULED) {
            agent.intervalType = spec->intervalType;
            if (spec->schedule != nullptr) agent.runServer = spec->schedule->runServer;
        }
        agent.comment = spec->comment;
        agent.query = spec->query;
        ZKICopyIntoField(agent.name, spec->name);
        ZKICopyIntoField(agent.menuName, spec->menu);
        ZKICopyIntoField(agent.cascadeName, spec->cascade);
        if (fetchFormula != 0) agent.codeText = ZKIAgentCodeText(spec);
        return ZKSUCCESS;
    });
}

// Rewrites a current record as an older one, so that both kinds of caller go through the same
// rules and the same build. The local record borrows the caller's text pointers. Of the flags just
// the highlight one is carried over, and of the schedule just the interval type and the server.
uint32_t BCKWAgentCreateSpec(SESSION *session, uint32_t version, DATABASE *database,
                             AGENTSPEC **spec, const ZKAGENT *current) {
    ZKIOLDERAGENT old{};
    if ((current->flags & ZKAGENTF_HIGHLIGHT) != 0) old.flags = ZKI_OLD_AGENT_HIGHLIGHT;
    old.trigger = current->trigger;
    old.formulaOperation = current->formulaOperation;
    old.search = current->search;
    old.intervalType = current->schedule.intervalType;
    old.comment = current->comment;
    old.codeText = current->codeText;
    old.query = current->query;
    old.runServer = current->schedule.runServer;
    ZKICopyIntoField(old.name, current->name);
    ZKICopyIntoField(old.menuName, current->menuName);
    ZKICopyIntoField(old.cascadeName, current->cascadeName);
    // A current caller's version always selects the long names of this record.
    return BCKWAgentCreateSpecFromOld(session, version, database, spec, &old);
}

uint32_t BCKWAgentValidateOld(SESSION *session, uint32_t version, DATABASE *database,
                              const void *old) {
    return ZKIWithOlderLayout<ZKIOLDAGENT>(version, const_cast<void *>(old), [&](auto &agent) {
        return validate(session, version, database, agent);
    });
}

// Validates before allocating, so a refused record leaves nothing to release. *spec stays null
// unless the whole build succeeds. Both steps must be given the same version, or they would read
// the record's fields at different offsets.
uint32_t BCKWAgentCreateSpecFromOld(SESSION *session, uint32_t version, DATABASE *database,
                                    AGENTSPEC **spec, const void *old) {
    *spec = nullptr;
    if (const uint32_t status = BCKWAgentValidateOld(session, version, database, old);
        status != ZKSUCCESS)
        return status;
    AGENTSPEC *built = ZKIAgentAllocSpec();
    if (built == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    const uint32_t status = ZKIWithOlderLayout<ZKIOLDAGENT>(
        version, const_cast<void *>(old), [&](auto &agent) { return buildSpec(agent, built); });
    // The half-built spec has not reached the caller yet, so it is released here with whatever
    // texts it already holds.
    if (status != ZKSUCCESS) {
        ClearAgent(built);
        return status;
    }
    *spec = built;
    return ZKSUCCESS;
}

}  // extern "C"
