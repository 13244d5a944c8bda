// The agent calls of vagent.h.
#include <memory>
#include <string>

#include "acl/note_access.h"
#include "agents/agent_objects.h"
#include "agents/agent_run.h"
#include "note/note.h"
#include "runtime/call_boundary.h"
#include "store/handles.h"
#include "vantra/vagent.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

using vantra::agents::Agent;
using vantra::agents::AgentDefinition;
using vantra::agents::RunContext;
using vantra::store::findHandleAs;

namespace {

// A private agent runs only for its owner: a run acts with the rights of the ID in use, so
// another ID's code would act with rights its owner does not have. The server acting as itself,
// which reads every note, is no exception.
VSTATUS checkAgentOwner(VHANDLE note) {
    std::shared_ptr<vantra::note::Note> opened;
    VSTATUS status = vantra::note::findNote(note, opened);
    if (status != VNOERROR) return status;
    // Only private designs are tied to an owner; shared agents pass here without a look at the ID
    // in use.
    if (!vantra::acl::isPrivateDesign(opened->noteClass)) return VNOERROR;
    vantra::acl::NoteFacts facts;
    facts.noteClass = opened->noteClass;
    // Deleted items are left out, so an owner is taken only from items the note still has.
    for (const vantra::note::Item &item : opened->items())
        if (!item.deleted) facts.addItem(item.flags, item.bytes());
    std::string me;
    if ((status = vantra::acl::identityName(me)) != VNOERROR) return status;
    const std::string owner = vantra::acl::privateOwner(facts);
    // Both names must be known: an agent without a recorded owner, or an ID without a name, is
    // refused instead of two empty names counting as equal.
    if (owner.empty() || me.empty() || !vantra::acl::sameName(owner, vantra::acl::matchKey(me)))
        return VERR_AGENT_NOT_OWNER;
    return VNOERROR;
}

// Reads the agent note through the caller's handle and keeps a handle of the agent's own.
VSTATUS openAgent(VHANDLE db, NOTEID noteId, std::shared_ptr<Agent> &out) {
    VHANDLE note = VNULLHANDLE;
    VSTATUS status = VSFNoteOpen(db, noteId, 0, &note);
    if (status != VNOERROR) return status;
    AgentDefinition definition;
    // The note is read as an agent before its owner is checked, so a note of another kind answers
    // VERR_AGENT_NOT_AGENT and damaged code VERR_AGENT_DAMAGED, whoever asks.
    status = vantra::agents::readAgentNote(note, definition);
    if (status == VNOERROR) status = checkAgentOwner(note);
    // One close serves success and failure alike. The definition is a copy, so nothing needs the
    // note handle afterwards.
    VSFNoteClose(note);
    if (status != VNOERROR) return status;
    VHANDLE own = VNULLHANDLE;
    // Reopened last, once every check has passed, so no earlier error path has a second database
    // handle to close. The agent therefore still works when the caller closes `db` first.
    status = VSFDbReopen(db, &own);
    if (status != VNOERROR) return status;
    out = std::make_shared<Agent>(own, std::move(definition));
    return VNOERROR;
}

}  // namespace

extern "C" VSTATUS AgentOpen(VHANDLE db, NOTEID noteId, VHANDLE *agent) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (agent == nullptr) return VERR_BAD_PARAM;
        *agent = VNULLHANDLE;
        std::shared_ptr<Agent> opened;
        // The handle is added only after a complete open; on failure the caller's variable keeps
        // the null handle set above.
        const VSTATUS status = openAgent(db, noteId, opened);
        if (status != VNOERROR) return status;
        return vantra::store::addHandle(std::move(opened), *agent);
    });
}

extern "C" VSTATUS AgentClose(VHANDLE agent) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // The typed lookup refuses a live handle of another kind, such as a database, before
        // removeHandle could take it away.
        if (!findHandleAs<Agent>(agent)) return VERR_INVALID_HANDLE;
        // The database handle closes when the last run holding the agent ends.
        vantra::store::removeHandle(agent);
        return VNOERROR;
    });
}

extern "C" VSTATUS AgentCreateRunContext(VHANDLE agent, void *reserved, uint32_t flags,
                                         VHANDLE *context) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (context == nullptr) return VERR_BAD_PARAM;
        *context = VNULLHANDLE;
        // Both parameters must be zero, and the output handle has been cleared by then, so a
        // refused call never leaves an old value in it.
        if (reserved != nullptr || flags != 0) return VERR_BAD_PARAM;
        std::shared_ptr<Agent> opened = findHandleAs<Agent>(agent);
        if (!opened) return VERR_INVALID_HANDLE;
        // The context shares ownership of the agent, so closing the agent's handle while a context
        // exists does not destroy the agent under it.
        return vantra::store::addHandle(std::make_shared<RunContext>(std::move(opened)), *context);
    });
}

extern "C" VSTATUS AgentDestroyRunContext(VHANDLE context) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (!findHandleAs<RunContext>(context)) return VERR_INVALID_HANDLE;
        vantra::store::removeHandle(context);
        return VNOERROR;
    });
}

extern "C" VSTATUS AgentSetDocumentContext(VHANDLE context, VHANDLE note) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<RunContext> run = findHandleAs<RunContext>(context);
        if (!run) return VERR_INVALID_HANDLE;
        // A null handle is allowed and clears the document context. For any other handle the class
        // is fetched merely to see whether it names an open note; the class itself is not used,
        // and every failure is reported as VERR_INVALID_HANDLE.
        if (note != VNULLHANDLE) {
            uint16_t noteClass = 0;
            if (VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &noteClass) != VNOERROR)
                return VERR_INVALID_HANDLE;
        }
        run->setDocumentContext(note);
        return VNOERROR;
    });
}

extern "C" VSTATUS AgentRedirectStdout(VHANDLE context, uint16_t redirection) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<RunContext> run = findHandleAs<RunContext>(context);
        if (!run) return VERR_INVALID_HANDLE;
        // Checked before the context changes, so an unknown value leaves the earlier redirection
        // in force.
        if (redirection != VAGENT_REDIRECT_NONE && redirection != VAGENT_REDIRECT_MEMORY)
            return VERR_BAD_PARAM;
        run->setRedirection(redirection);
        return VNOERROR;
    });
}

extern "C" VSTATUS AgentQueryStdoutBuffer(VHANDLE context, VHANDLE *buffer, uint32_t *length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (buffer == nullptr) return VERR_BAD_PARAM;
        *buffer = VNULLHANDLE;
        // The length is optional for the caller. It is zeroed before the lookup, so a bad context
        // handle still gives a defined length.
        if (length != nullptr) *length = 0;
        std::shared_ptr<RunContext> run = findHandleAs<RunContext>(context);
        if (!run) return VERR_INVALID_HANDLE;
        uint32_t size = 0;
        const VSTATUS status = run->queryOutput(*buffer, size);
        // Set before the status is returned, on failure as well as success.
        if (length != nullptr) *length = size;
        return status;
    });
}

extern "C" VSTATUS AgentQuerySelectedDocuments(VHANDLE context, VHANDLE *table) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (table == nullptr) return VERR_BAD_PARAM;
        *table = VNULLHANDLE;
        std::shared_ptr<RunContext> run = findHandleAs<RunContext>(context);
        if (!run) return VERR_INVALID_HANDLE;
        return run->querySelected(*table);
    });
}

extern "C" VSTATUS AgentRun(VHANDLE agent, VHANDLE context, VHANDLE selection, uint32_t flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (flags != 0) return VERR_BAD_PARAM;
        std::shared_ptr<Agent> opened = findHandleAs<Agent>(agent);
        std::shared_ptr<RunContext> run = findHandleAs<RunContext>(context);
        // These shared pointers keep agent and context alive until the run returns, even when code
        // inside the run closes their handles.
        if (!opened || !run) return VERR_INVALID_HANDLE;
        // The objects are compared, not the note IDs: opening one agent note twice makes two
        // agents, and a context of the first is refused with the second.
        if (run->agent() != opened) return VERR_BAD_PARAM;  // a context made for another agent
        return vantra::agents::runAgent(*opened, *run, selection);
    });
}
