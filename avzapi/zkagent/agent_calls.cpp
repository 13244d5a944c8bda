// Agents: listing, finding by name, describing, copying, deleting, creating and running them.
// Every call finds its session as the calling thread's, whatever database handle it is given.
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkagent/agent_older.h"
#include "zkagent/agent_spec.h"
#include "zkagent/agent_text.h"
#include "zkagent/agent_write.h"
#include "zkmeta/design.h"
#include "zksess/callframe.h"

namespace {

// Used by the listing alone. Finding by name and the class check before a delete pass the filter
// class without the private bit.
constexpr uint16_t kAgentClasses = VNOTE_CLASS_FILTER | VNOTE_CLASS_PRIVATE;

// True for callers whose records have an older layout. Their ZKAGENT or ZKAGENTSUMMARY pointer
// then leads to a different structure, so it must not be written through as the current type.
bool olderRecord(const SESSION *session) {
    return session->interfaceVersion < ZKI_VERSION_NEW_LAYOUTS;
}

// Runs a call's core in the calling thread's session inside the exception boundary and reports
// its status; the outputs given (each may be null) are 0 before anything else. A failed session
// lookup is returned unreported.
template <class Core, class... Outputs>
ZKSTATUS ZKIAgentCallBoundary(Core &&core, Outputs *...outputs) noexcept {
    return ZKICallBoundary([&]() -> uint32_t {
        ((outputs != nullptr ? static_cast<void>(*outputs = 0) : static_cast<void>(0)), ...);
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        // The one place where these cores' statuses are reported. A core just returns its status,
        // and the caller can fetch the same code afterwards.
        return ZKError(core(session));
    });
}

// Steps the database's agent listing by one entry and splits the note's kind bits into the entry's
// hidden and private fields.
uint32_t listAgents(SESSION *session, ZKHANDLE handle, uint32_t mode, ZKAGENTSUMMARY *entry) {
    const uint32_t version = session->interfaceVersion;
    const bool older = olderRecord(session);
    DATABASE *database = nullptr;
    // The size must match the caller's own layout. The current size would describe more bytes than
    // an older caller's entry has.
    if (const uint32_t status =
            ZKIDesignCallStart(session, handle, entry,
                               older ? ZKIOlderSummarySize(version) : sizeof *entry, &database);
        status != ZKSUCCESS)
        return status;
    // An older caller's entry is filled whole first, then converted into its layout.
    ZKAGENTSUMMARY full{};
    ZKAGENTSUMMARY *into = older ? &full : entry;
    // The three texts are written straight into the chosen entry through these pointers. The note
    // ID and kind come back in the group itself and are copied below.
    ZKIDESIGNLISTENTRY group{into->name, into->menuName, into->cascadeName, 0, 0};
    const uint32_t status =
        ZKIDesignListWalk(database, ZKI_LIST_AGENTS, kAgentClasses, ZKIDESIGN_AGENT, mode, &group);
    // Runs whatever the walk returned. The group's ID and kind start as 0, so a walk that finds
    // nothing and leaves them alone yields an entry with ID 0 and both marks 0.
    into->noteId = group.noteId;
    into->hidden = (group.kind & ZKIDESIGN_HIDDEN) != 0 ? 1 : 0;
    into->privateNote = (group.kind & ZKIDESIGN_PRIVATE) != 0 ? 1 : 0;
    if (older) BCKWAgentCopySummToOld(version, entry, &full);
    return status;
}

// The current record from a spec; its texts point into the kept spec.
void fillRecord(AGENTSPEC *spec, uint32_t fetchFormula, ZKAGENT *agent) {
    // Spec flags outside ZKI_AGENT_FLAGS are held back from the caller.
    agent->flags = spec->flags & ZKI_AGENT_FLAGS;
    agent->trigger = spec->trigger;
    // An agent without a stored schedule still has an interval type. Only that field is set then,
    // and the rest of the schedule is left as it was.
    if (spec->schedule != nullptr)
        agent->schedule = *spec->schedule;
    else
        agent->schedule.intervalType = spec->intervalType;
    agent->search = spec->search;
    agent->codeType = spec->codeType;
    agent->formulaOperation = spec->formulaOperation;
    // The code text is fetched only on request. Otherwise the field is not touched here.
    if (fetchFormula != 0) agent->codeText = ZKIAgentCodeText(spec);
    agent->comment = spec->comment;
    agent->query = spec->query;
    // The names are copied into the caller's own fields, unlike the comment and query above, which
    // are only pointers and last no longer than the kept spec.
    ZKICopyIntoField(agent->name, spec->name);
    ZKICopyIntoField(agent->menuName, spec->menu);
    ZKICopyIntoField(agent->cascadeName, spec->cascade);
}

// Describes an agent from its spec. The spec stays with the database for later calls, so nothing
// here releases it, in contrast to createAgent.
uint32_t fetchAgent(SESSION *session, ZKHANDLE handle, NOTEID noteId, ZKAGENT *agent) {
    const uint32_t version = session->interfaceVersion;
    const bool older = olderRecord(session);
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(
            session, handle, agent, older ? BCKWAgentOldSize(version) : sizeof *agent, &database);
        status != ZKSUCCESS)
        return status;
    AGENTSPEC *spec = nullptr;
    if (const uint32_t status = ZKIAgentGetSpec(database, noteId, &spec); status != ZKSUCCESS)
        return status;
    const uint32_t fetchFormula = database->options.fetchDesignFormula;
    // The conversion can fail by itself, for example for a new-format agent that no older record
    // can hold, so its status is returned instead of a plain success.
    if (older) return BCKWAgentGetOldAGENTFromSpec(version, spec, agent, fetchFormula);
    fillRecord(spec, fetchFormula, agent);
    return ZKSUCCESS;
}

uint32_t deleteAgent(SESSION *session, ZKHANDLE handle, NOTEID noteId) {
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, &database);
        status != ZKSUCCESS)
        return status;
    // The delete below takes nothing but a note ID, so this check is what keeps a view or other
    // note from being removed through the agent call.
    if (const uint32_t status =
            ZKIDesignNoteCheckClass(database, noteId, VNOTE_CLASS_FILTER, ZKFAIL_INVALID_AGENT);
        status != ZKSUCCESS)
        return status;
    // A platform failure leaves before the mark is set, so an agent that could not be deleted
    // keeps its usable spec.
    if (const VSTATUS status = VSFNoteDelete(database->vantraHandle, noteId, 0); status != VNOERROR)
        return VERR(status);
    // A kept spec no longer serves: the agent can be neither described nor run.
    ZKIDbInfoMarkDeleted(database->dbInfo, ZKI_SPEC_AGENT, noteId);
    return ZKSUCCESS;
}

// Writes the checked spec in its format.
uint32_t writeAgent(SESSION *session, DATABASE *database, AGENTSPEC *spec, NOTEID *newId) {
    // A personal agent is checked and stored as private, so the kind must be settled before the
    // name test.
    const uint32_t kind =
        ZKIDESIGN_AGENT | ((spec->flags & ZKAGENTF_PERSONAL) != 0 ? ZKIDESIGN_PRIVATE : 0);
    if (_ZKIDesignNoteIsVIFNameUnique(session, database, kind, spec->name, spec->menu,
                                      spec->cascade) == 0)
        return ZKFAIL_DUPLICATE;
    // The old format is written whatever the database's build. Only the new one needs a build of
    // at least ZKVERSION_KV_R4, and any other format value is refused.
    if (spec->format == ZKI_AGENT_FORMAT_OLD)
        return _ZKIAgentCreateR3Agent(session, database, spec, newId);
    if (spec->format != ZKI_AGENT_FORMAT_NEW) return ZKFAIL_BAD_FORMAT;
    if (database->build < ZKVERSION_KV_R4) return ZKFAIL_VANTRA_VERSION;
    return _ZKIAgentCreateR4Agent(session, database, spec, newId);
}

// Turns the caller's record into a temporary spec, writes that as a note and clears it again.
uint32_t createAgent(SESSION *session, ZKHANDLE handle, ZKAGENT *agent, NOTEID *newId) {
    // Checked here because the call start below is given no record and so cannot notice a missing
    // one.
    if (agent == nullptr) return ZKFAIL_NULL_PARAMETER;
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, &database);
        status != ZKSUCCESS)
        return status;
    const uint32_t version = session->interfaceVersion;
    AGENTSPEC *spec = nullptr;
    uint32_t status = olderRecord(session)
                          ? BCKWAgentCreateSpecFromOld(session, version, database, &spec, agent)
                          : _ZKIAgentCreateSpec(session, database, agent, &spec);
    if (status == ZKSUCCESS) status = writeAgent(session, database, spec, newId);
    // Reached after a failed check or write as well as after success. This spec belongs to the
    // call and is not one of those kept with the database.
    ClearAgent(spec);
    return status;
}

// Resolves the optional index first, so with both handles bad the index error is the one reported.
// Without an index handle a null index is passed on.
uint32_t executeAgent(SESSION *session, ZKHANDLE handle, NOTEID noteId, ZKHANDLE indexHandle,
                      uint32_t *processed, uint32_t *changed) {
    INDEX *index = nullptr;
    if (indexHandle != ZKNULLHANDLE) {
        index = ZKIFindIndex(session, indexHandle);
        if (index == nullptr) return ZKFAIL_INVALID_INDEX;
    }
    // The agent comes from the database handle; the index only supplies documents.
    DATABASE *database = nullptr;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, nullptr, 0, &database);
        status != ZKSUCCESS)
        return status;
    AGENTSPEC *spec = nullptr;
    if (const uint32_t status = ZKIAgentGetSpec(database, noteId, &spec); status != ZKSUCCESS)
        return status;
    return _ZKIAgentExecuteSpec(session, database, spec, index, processed, changed);
}

}  // namespace

extern "C" {

// The entry is not handed to the boundary as an output: its size depends on the session's version,
// which is known only once the session is found.
ZKSTATUS ZKAgentList(ZKHANDLE handle, uint32_t mode, ZKAGENTSUMMARY *entry) {
    return ZKIAgentCallBoundary(
        [&](SESSION *session) { return listAgents(session, handle, mode, entry); });
}

// Returns an ID instead of a status, so it uses the value boundary and reports the error itself. A
// result of 0 means failure, and the reason has to be fetched separately.
NOTEID ZKAgentLocateByName(ZKHANDLE handle, const char *name) {
    return ZKIValueBoundary([&]() -> NOTEID {
        SESSION *session = nullptr;
        if (ZKIEnterCall(&session) != ZKSUCCESS) return 0;
        NOTEID noteId = 0;
        ZKError(ZKIDesignNoteLocate(session, handle, name, VNOTE_CLASS_FILTER, ZKIDESIGN_AGENT, 1,
                                    ZKFAIL_INVALID_AGENT, &noteId));
        return noteId;
    });
}

ZKSTATUS ZKAgentFetch(ZKHANDLE handle, NOTEID noteId, ZKAGENT *agent) {
    return ZKIAgentCallBoundary(
        [&](SESSION *session) { return fetchAgent(session, handle, noteId, agent); });
}

// Source and target may be the same database. An empty new name keeps the agent's own name, which
// then fails there as a duplicate.
ZKSTATUS ZKAgentCopy(ZKHANDLE source, NOTEID noteId, ZKHANDLE target, const char *newName,
                     NOTEID *newId) {
    return ZKIAgentCallBoundary([&](SESSION *session) {
        return ZKIDesignCopyCall(session, source, noteId, target, newName, newId, ZKIDESIGN_AGENT,
                                 1, ZKFAIL_INVALID_AGENT);
    });
}

ZKSTATUS ZKAgentDelete(ZKHANDLE handle, NOTEID noteId) {
    return ZKIAgentCallBoundary(
        [&](SESSION *session) { return deleteAgent(session, handle, noteId); });
}

// The new ID is cleared first, so after any failure it reads 0 and not a leftover value.
ZKSTATUS ZKAgentCreate(ZKHANDLE handle, ZKAGENT *agent, NOTEID *newId) {
    return ZKIAgentCallBoundary(
        [&](SESSION *session) { return createAgent(session, handle, agent, newId); }, newId);
}

// Both counters are optional and are zeroed up front, so a run refused for a bad handle or agent
// reports no documents. An index handle of 0 means no index.
ZKSTATUS ZKAgentExecute(ZKHANDLE handle, NOTEID noteId, ZKHANDLE index, uint32_t *processed,
                        uint32_t *changed) {
    return ZKIAgentCallBoundary(
        [&](SESSION *session) {
            return executeAgent(session, handle, noteId, index, processed, changed);
        },
        processed, changed);
}

}  // extern "C"
