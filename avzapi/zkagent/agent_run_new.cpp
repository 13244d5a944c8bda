/*
 * Runs a saved new-format agent through the platform and reads back how many documents it
 * processed. ZKIAgentRun turns the caller's index into an id table when the agent's search works
 * on a view or a selection, then opens the agent, creates a context and runs it, and releases all
 * three in reverse order after success and failure alike. The run itself returns no count:
 * ZKIAgentGetR4RunInfo takes it afterwards from the object behind the agent note's run information
 * item.
 */
#include "zkagent/agent_run_new.h"

#include "vantra/vattach.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"
#include "zkagent/agent_object_item.h"

namespace {

// Reads `length` bytes of the object from `offset` into `host` as canonical structure `type`;
// false when the object is shorter.
bool readRecord(VHANDLE db, uint32_t objectId, uint32_t offset, uint16_t type, void *host) {
    const uint32_t length = ODSLength(type);
    VHANDLE block = 0;
    if (VSFDbReadObject(db, objectId, offset, length, &block) != VNOERROR) return false;
    // The block can be smaller than asked for, so its size is checked before anything is decoded
    // from it.
    const bool whole = OSMemGetSize(block) >= length;
    if (whole) {
        const void *cursor = OSLockObject(block);
        ODSReadMemory(&cursor, type, host, 1);
        OSUnlockObject(block);
    }
    OSMemFree(block);
    return whole;
}

}  // namespace

extern "C" {

uint32_t ZKIAgentGetR4RunInfo(DATABASE *database, NOTEID agentId, VAGENTRUNDATA *runData) {
    *runData = VAGENTRUNDATA{};
    const VHANDLE db = database->vantraHandle;
    VHANDLE note = 0;
    if (VSFNoteOpen(db, agentId, VNOTE_OPEN_NOVERIFYDEFAULT, &note) != VNOERROR)
        return ZKFAIL_INVALID_AGENT;
    VOBJECTDESCRIPTOR object{};
    bool isObject = false;
    const uint32_t found =
        ZKIAgentReadObjectItem(note, ZKI_ITEM_ASSIST_RUN_INFO, &object, &isObject);
    VSFNoteClose(note);
    // Without the object there is no run data: that counts as success, with the output left zero.
    if (found != ZKSUCCESS || !isObject) return ZKSUCCESS;
    // The run data follows the header and its entries.
    VAGENTRUNINFOHEADER header{};
    if (!readRecord(db, object.objectId, 0, ODS_AGENTRUNINFOHEADER, &header)) return ZKSUCCESS;
    // With three entries the run data starts at the header's length plus three entry lengths.
    const uint32_t offset = uint32_t{ODSLength(ODS_AGENTRUNINFOHEADER)} +
                            uint32_t{ODSLength(ODS_AGENTRUNINFOENTRY)} * header.entries;
    VAGENTRUNDATA data{};
    if (readRecord(db, object.objectId, offset, ODS_AGENTRUNDATA, &data)) *runData = data;
    return ZKSUCCESS;
}

uint32_t ZKIAgentRun(DATABASE *database, const AGENTSPEC *spec, INDEX *index, uint32_t *processed) {
    if (processed != nullptr) *processed = 0;
    VHANDLE selection = 0;
    // Only these two searches need the caller's index; the others run with a zero selection.
    if (spec->search == ZKI_AGENT_SEARCH_VIEW || spec->search == ZKI_AGENT_SEARCH_SELECTED) {
        if (index == nullptr) return ZKFAIL_INVALID_INDEX;
        if (const uint32_t status = ZKIIndexGetIDTable(index, &selection); status != ZKSUCCESS)
            return status;
    }
    VHANDLE agent = 0;
    VHANDLE context = 0;
    VSTATUS status = AgentOpen(database->vantraHandle, spec->head.noteId, &agent);
    if (status == VNOERROR) status = AgentCreateRunContext(agent, nullptr, 0, &context);
    if (status == VNOERROR) status = AgentRun(agent, context, selection, 0);
    if (context != 0) AgentDestroyRunContext(context);
    if (agent != 0) AgentClose(agent);
    if (selection != 0) IDDestroyTable(selection);
    if (status != VNOERROR) return VERR(status);
    if (processed != nullptr) {
        VAGENTRUNDATA data{};
        if (ZKIAgentGetR4RunInfo(database, spec->head.noteId, &data) == ZKSUCCESS)
            *processed = data.documentsProcessed;
    }
    return ZKSUCCESS;
}

}  // extern "C"
