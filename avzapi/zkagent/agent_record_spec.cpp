// A caller's ZKAGENT made into a spec: the format it asks for, the checks of that format in their
// order, and the spec built from it.
#include <cstdlib>
#include <cstring>

#include "vantra/vtime.h"
#include "zkagent/agent_older.h"
#include "zkagent/agent_text.h"
#include "zkmeta/design.h"

namespace {

bool isEmptyText(const char *text) {
    return text == nullptr || text[0] == '\0';
}

// A date of a schedule converts to local time.
bool convertsToLocal(const ZKDATETIME &date) {
    // Only the GMT member is filled, the rest stays zero, and the conversion itself is the test;
    // its result is thrown away.
    VTIME local{};
    std::memcpy(&local.gm, &date, sizeof local.gm);
    return TimeGMToLocal(&local) == VNOERROR;
}

// The checks of the new format's trigger against its search and schedule.
uint32_t checkTrigger(const ZKAGENT *agent) {
    const int32_t search = agent->search;
    // Each trigger admits its own searches, and the two with a schedule go on to
    // ZKIAgentValidateZKAGENTSchedule only after the search has passed.
    switch (agent->trigger) {
        case ZKI_AGENT_TRIGGER_MANUAL:
            return search != ZKI_AGENT_SEARCH_NONE ? ZKSUCCESS : ZKFAIL_BAD_FORMAT;
        case ZKI_AGENT_TRIGGER_SCHEDULED:
            if (search != ZKI_AGENT_SEARCH_ALL && search != ZKI_AGENT_SEARCH_LEFT_TO_DO)
                return ZKFAIL_BAD_FORMAT;
            return ZKIAgentValidateZKAGENTSchedule(agent);
        case ZKI_AGENT_TRIGGER_NO_SEARCH:
            return search == ZKI_AGENT_SEARCH_NONE ? ZKSUCCESS : ZKFAIL_BAD_FORMAT;
        case ZKI_AGENT_TRIGGER_UNSCHEDULED:
            if (search != ZKI_AGENT_SEARCH_NONE) return ZKFAIL_BAD_FORMAT;
            return ZKIAgentValidateZKAGENTSchedule(agent);
        case ZKI_AGENT_TRIGGER_NEW_MAIL:
            return search == ZKI_AGENT_SEARCH_NEW_MAIL ? ZKSUCCESS : ZKFAIL_BAD_FORMAT;
        // The caller has refused codes above ZKI_AGENT_TRIGGER_NEW_MAIL, so zero, negatives and
        // the old triggers arrive here. Trigger 0 is no code at all and gives ZKFAIL_ILLEGAL_ENUM,
        // while trigger 3 is a known code in the wrong format and gives ZKFAIL_BAD_FORMAT.
        default:
            // Triggers 3 and 4 belong to the old format.
            return agent->trigger <= 0 ? ZKFAIL_ILLEGAL_ENUM : ZKFAIL_BAD_FORMAT;
    }
}

// Copies each text, so the spec does not depend on the caller's record. A failure leaves the spec
// half filled, and the caller has to release it with ClearAgent.
uint32_t buildNewSpec(const ZKAGENT *agent, AGENTSPEC *spec) {
    if (!ZKIAgentCopyText(&spec->name, agent->name) ||
        !ZKIAgentCopyText(&spec->menu, agent->menuName) ||
        !ZKIAgentCopyText(&spec->cascade, agent->cascadeName) ||
        !ZKIAgentCopyText(&spec->comment, agent->comment) ||
        !ZKIAgentCopyText(&spec->codeText, agent->codeText) ||
        !ZKIAgentCopyText(&spec->query, agent->query))
        return ZKFAIL_OUT_OF_MEMORY;
    spec->format = ZKI_AGENT_FORMAT_NEW;
    spec->flags = agent->flags & ZKI_AGENT_FLAGS;
    spec->trigger = agent->trigger;
    spec->search = agent->search;
    spec->formulaOperation = agent->formulaOperation;
    spec->codeType = agent->codeType;
    if (agent->trigger == ZKI_AGENT_TRIGGER_SCHEDULED ||
        agent->trigger == ZKI_AGENT_TRIGGER_UNSCHEDULED) {
        spec->schedule = static_cast<ZKAGENTSCHEDULE *>(std::malloc(sizeof(ZKAGENTSCHEDULE)));
        if (spec->schedule == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        *spec->schedule = agent->schedule;
        // The assignment above also copied the caller's pointer. It is cleared before the text is
        // copied so that a failed copy does not leave the spec, which then goes to ClearAgent,
        // holding memory it does not own.
        spec->schedule->runServer = nullptr;
        if (!ZKIAgentCopyText(&spec->schedule->runServer, agent->schedule.runServer))
            return ZKFAIL_OUT_OF_MEMORY;
        spec->intervalType = agent->schedule.intervalType;
    }
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t ZKIAgentEvalFormat(const ZKAGENT *agent, int32_t *format) {
    // One of these properties is enough for the new format: a weekly schedule without flags stays
    // old, the same schedule with ZKAGTSCHEDF_NO_WEEKENDS becomes new. Unknown triggers fall on
    // either side, 0 with the old format and 8 with the new, and are refused there.
    const bool old = (agent->flags & (ZKAGENTF_PERSONAL | ZKAGENTF_SEARCH_BAR)) == 0 &&
                     agent->trigger < ZKI_AGENT_TRIGGER_NO_SEARCH &&
                     agent->schedule.intervalType != ZKI_AGENT_INTERVAL_MONTHLY &&
                     agent->schedule.flags == 0 && agent->search != ZKI_AGENT_SEARCH_OTHER;
    *format = old ? ZKI_AGENT_FORMAT_OLD : ZKI_AGENT_FORMAT_NEW;
    return ZKSUCCESS;
}

uint32_t ZKIAgentValidateZKAGENTSchedule(const ZKAGENT *agent) {
    const ZKAGENTSCHEDULE &schedule = agent->schedule;
    if (agent->trigger == ZKI_AGENT_TRIGGER_SCHEDULED) {
        if (schedule.intervalType == ZKI_AGENT_INTERVAL_NONE ||
            schedule.firstTime > ZKI_AGENT_DAY_END)
            return ZKFAIL_BAD_FORMAT;
        // What the second time means depends on the interval type: a time of day for hourly, a day
        // from 1 to 7 for weekly, a day from 1 to 31 for monthly. With other types it is not
        // checked.
        const uint32_t second = schedule.secondTime;
        switch (schedule.intervalType) {
            case ZKI_AGENT_INTERVAL_HOURLY:
                if (second > ZKI_AGENT_DAY_END) return ZKFAIL_BAD_FORMAT;
                break;
            case ZKI_AGENT_INTERVAL_WEEKLY:
                if (second < 1 || second > 7) return ZKFAIL_BAD_FORMAT;
                break;
            case ZKI_AGENT_INTERVAL_MONTHLY:
                if (second < 1 || second > 31) return ZKFAIL_BAD_FORMAT;
                break;
            default:
                break;
        }
    } else if (agent->trigger == ZKI_AGENT_TRIGGER_UNSCHEDULED) {
        // This trigger has a schedule but no interval, so a leftover interval type or time is
        // refused instead of ignored.
        if (schedule.intervalType != 0 || schedule.firstTime != 0 || schedule.secondTime != 0)
            return ZKFAIL_BAD_FORMAT;
    } else {
        return ZKFAIL_BAD_FORMAT;
    }
    if (!convertsToLocal(schedule.start) || !convertsToLocal(schedule.end))
        return ZKFAIL_INVALID_DATETIME;
    return ZKSUCCESS;
}

uint32_t _ZKIAgentValidateZKAGENT(SESSION *session, DATABASE *database, const ZKAGENT *agent) {
    if (agent->codeType != ZKI_AGENT_CODE_FORMULA) return ZKFAIL_NOT_SUPPORTED;
    if (isEmptyText(agent->codeText) && isEmptyText(agent->query)) return ZKFAIL_BAD_FORMAT;
    // The made name is not used; only the status matters, and session->scratch is overwritten on
    // the way.
    if (ZKIDesignNoteMakeName(agent->name, agent->menuName, agent->cascadeName, session->scratch) !=
        ZKSUCCESS)
        return ZKFAIL_BAD_FORMAT;
    // The private bit is part of the lookup, so a personal agent may bear the name of a shared one
    // but not that of another private one.
    const uint32_t kind =
        ZKIDESIGN_AGENT | ((agent->flags & ZKAGENTF_PERSONAL) != 0 ? ZKIDESIGN_PRIVATE : 0);
    if (_ZKIDesignNoteIsVIFNameUnique(session, database, kind, agent->name, agent->menuName,
                                      agent->cascadeName) == 0)
        return ZKFAIL_DUPLICATE;
    // Negative codes have no meaning in either direction and are refused with the others.
    if (agent->trigger > ZKI_AGENT_TRIGGER_NEW_MAIL || agent->search > ZKI_AGENT_SEARCH_OTHER ||
        agent->codeType > ZKI_AGENT_CODE_OTHER || agent->formulaOperation > ZKI_AGENT_OP_CREATE ||
        agent->search < 0 || agent->formulaOperation < 0)
        return ZKFAIL_ILLEGAL_ENUM;
    return checkTrigger(agent);
}

uint32_t _ZKIAgentCreateSpec(SESSION *session, DATABASE *database, const ZKAGENT *agent,
                             AGENTSPEC **spec) {
    *spec = nullptr;
    int32_t format = 0;
    ZKIAgentEvalFormat(agent, &format);
    // Old-format records leave here before any of the new format's checks, so the older path has
    // to do its own.
    if (format == ZKI_AGENT_FORMAT_OLD)
        return BCKWAgentCreateSpec(session, session->interfaceVersion, database, spec, agent);
    if (const uint32_t status = _ZKIAgentValidateZKAGENT(session, database, agent);
        status != ZKSUCCESS)
        return status;
    AGENTSPEC *built = ZKIAgentAllocSpec();
    if (built == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    if (const uint32_t status = buildNewSpec(agent, built); status != ZKSUCCESS) {
        ClearAgent(built);
        return status;
    }
    *spec = built;
    return ZKSUCCESS;
}

}  // extern "C"
