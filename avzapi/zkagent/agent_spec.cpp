// Specs: making and freeing them, and the agent information record ("$AssistInfo") that a spec
// and a schedule turn into and come from.
#include <cstdlib>
#include <cstring>

#include "zkagent/agent_spec.h"

namespace {

// Allocates and frees agent specs and converts schedules to and from the platform's information
// record. ZKIAgentAllocSpec puts a release hook in the spec's head, so a holder of the head alone
// can free the whole spec through ClearAgent; the cast needs head to stay the first member of
// AGENTSPEC. ZKIAgentComputeAssistInfo fills the record from a spec through the code tables, while
// ZKIAgentConvertKVScheduleToZK reads back only the schedule part, as the interval type lives in
// the spec itself.
void releaseAgent(ZKIDESIGNSPEC *head) {
    ClearAgent(reinterpret_cast<AGENTSPEC *>(head));
}

}  // namespace

extern "C" {

AGENTSPEC *ZKIAgentAllocSpec() {
    auto *spec = static_cast<AGENTSPEC *>(std::calloc(1, sizeof(AGENTSPEC)));
    if (spec != nullptr) spec->head.release = releaseAgent;
    return spec;
}

void ClearAgent(AGENTSPEC *spec) {
    if (spec == nullptr) return;
    std::free(spec->name);
    std::free(spec->menu);
    std::free(spec->cascade);
    std::free(spec->comment);
    std::free(spec->formula);
    std::free(spec->codeText);
    std::free(spec->query);
    // The run server is reached through the schedule, so it has to be freed before the schedule
    // is.
    if (spec->schedule != nullptr) std::free(spec->schedule->runServer);
    std::free(spec->schedule);
    std::free(spec);
}

uint32_t ZKIAgentConvertKVScheduleToZK(const VAGENTINFO *info, ZKAGENTSCHEDULE **schedule) {
    *schedule = static_cast<ZKAGENTSCHEDULE *>(std::calloc(1, sizeof(ZKAGENTSCHEDULE)));
    if (*schedule == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    ZKAGENTSCHEDULE &out = **schedule;
    if ((info->flags & VAGENTINFO_NO_WEEKENDS) != 0) out.flags |= ZKAGTSCHEDF_NO_WEEKENDS;
    out.interval = info->interval;
    out.firstTime = info->firstTime;
    out.secondTime = info->secondTime;
    std::memcpy(&out.start, &info->start, sizeof out.start);
    std::memcpy(&out.end, &info->end, sizeof out.end);
    return ZKSUCCESS;
}

void ZKIAgentComputeAssistInfo(const AGENTSPEC *spec, VAGENTINFO *info) {
    // Flags are or-ed in below and untranslated codes write nothing, so both rely on this zeroing.
    std::memset(info, 0, sizeof *info);
    // Translation failures leave their field 0.
    int32_t code = spec->trigger;
    ZKIAgentTranslateTrigger(ZKI_AGENT_TO_PLATFORM, &code, &info->trigger);
    code = spec->search;
    ZKIAgentTranslateSearch(ZKI_AGENT_TO_PLATFORM, &code, &info->search);
    if (const ZKAGENTSCHEDULE *schedule = spec->schedule; schedule != nullptr) {
        code = spec->intervalType;
        uint16_t interval = 0;
        // Interval type 4 has no platform value, for example, so the record then keeps type 0.
        if (ZKIAgentTranslateInterval(ZKI_AGENT_TO_PLATFORM, &code, &interval) == ZKSUCCESS)
            info->intervalType = interval;
        info->interval = static_cast<uint16_t>(schedule->interval);
        info->firstTime = schedule->firstTime;
        // An hourly schedule without a second time runs to the day's end, 8640000. A daily one
        // leaves the field 0 even if the schedule holds a second time; other types copy it as it
        // is.
        if (spec->intervalType == ZKI_AGENT_INTERVAL_HOURLY)
            info->secondTime = schedule->secondTime != 0 ? schedule->secondTime : ZKI_AGENT_DAY_END;
        else if (spec->intervalType != ZKI_AGENT_INTERVAL_DAILY)
            info->secondTime = schedule->secondTime;
        std::memcpy(&info->start, &schedule->start, sizeof info->start);
        std::memcpy(&info->end, &schedule->end, sizeof info->end);
        if ((schedule->flags & ZKAGTSCHEDF_NO_WEEKENDS) != 0) info->flags |= VAGENTINFO_NO_WEEKENDS;
        if ((schedule->flags & ZKAGTSCHEDF_CHOOSE_SERVER) != 0)
            info->flags |= VAGENTINFO_CHOOSE_SERVER;
    }
    if ((spec->flags & ZKAGENTF_HIDDEN) != 0) info->flags |= VAGENTINFO_HIDDEN;
    if ((spec->flags & ZKAGENTF_HIGHLIGHT) != 0) info->flags |= VAGENTINFO_HIGHLIGHT;
}

}  // extern "C"
