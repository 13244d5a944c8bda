// What both agent writers share: the new note with its class and title, text and object items,
// the compiled formula, and the stamp and store at the end.
#include <cstring>
#include <string>

#include "vantra/vattach.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"
#include "zkagent/agent_write.h"
#include "zkmeta/design.h"

extern "C" {

// Builds and stores a new agent note for both writers. ZKIAgentWriteNote is the frame: startNote
// makes the note with its class and title, the writer's callback adds its items, and the version
// stamp, optional signature and store follow. Each step runs only if the one before succeeded, so
// a note with a failed item is not stored. The append and compile functions are helpers for such
// callbacks and return platform failures as error numbers.
uint32_t ZKIAgentAppendText(VHANDLE note, uint16_t flags, const char *name, const char *text,
                            uint32_t length) {
    const VSTATUS status = VSFItemAppend(
        note, flags, name, static_cast<uint16_t>(std::strlen(name)), VTYPE_TEXT, text, length);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t ZKIAgentAppendObject(VHANDLE db, VHANDLE note, uint16_t flags, const char *name,
                              uint16_t objectType, uint32_t objectId) {
    // The item value: the type word, then the canonical object descriptor.
    const uint32_t length = 2u + ODSLength(ODS_OBJECTDESCRIPTOR);
    VHANDLE block = VNULLHANDLE;
    VSTATUS status = OSMemAlloc(0, length, &block);
    if (status == VNOERROR) {
        // The pointer is passed by address so that the second write continues where the first
        // ended.
        void *to = OSLockObject(block);
        const uint16_t type = VTYPE_OBJECT;
        const VOBJECTDESCRIPTOR descriptor{objectType, objectId};
        ODSWriteMemory(&to, ODS_WORD, &type, 1);
        ODSWriteMemory(&to, ODS_OBJECTDESCRIPTOR, &descriptor, 1);
        OSUnlockObject(block);
        status = VSFItemAppendObject(note, flags, name, static_cast<uint16_t>(std::strlen(name)),
                                     VBLOCKID{block, 0}, length, nullptr);
        // On success the note owns the block.
        if (status != VNOERROR) OSMemFree(block);
    }
    // This covers a failed allocation as well as a failed append. Without an item naming it the
    // object would be left unreferenced, so the caller must not free it again after a failure.
    if (status != VNOERROR) VSFDbFreeObject(db, objectId);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t ZKIAgentCompile(SESSION *session, const char *text, VHANDLE *formula, uint16_t *length) {
    *length = 0;
    if (const uint32_t status = ZKIDesignCompileFormula(session, nullptr, 0, text, formula);
        status != ZKSUCCESS)
        return status;
    // The compiled formula already exists at this point, so a failure here has to free it; the
    // caller gets a handle to free only on success.
    if (const VSTATUS status = VSFFormulaGetSize(*formula, length); status != VNOERROR) {
        OSMemFree(*formula);
        *formula = VNULLHANDLE;
        return VERR(status);
    }
    return ZKSUCCESS;
}

}  // extern "C"

namespace {

// Creates the note of an agent with its class and title.
uint32_t startNote(SESSION *session, const DATABASE *database, const AGENTSPEC *spec,
                   VHANDLE *note) {
    *note = VNULLHANDLE;
    // A hidden agent's name is written in parentheses.
    std::string hiddenName;
    const char *name = spec->name;
    // "Cleanup" becomes "(Cleanup)", while a name that already starts with a parenthesis is kept,
    // so it is not wrapped twice. The string is declared outside this block because name points
    // into it until the title is set.
    if ((spec->flags & ZKAGENTF_HIDDEN) != 0 && name != nullptr && name[0] != '(') {
        hiddenName = std::string("(") + name + ")";
        name = hiddenName.c_str();
    }
    // The title is checked before anything is made.
    if (const uint32_t status =
            _ZKIDesignNoteSetTitle(session, VNULLHANDLE, name, spec->menu, spec->cascade, 1);
        status != ZKSUCCESS)
        return status;
    if (const VSTATUS status = VSFNoteCreate(database->vantraHandle, note); status != VNOERROR)
        return VERR(status);
    uint16_t noteClass = VNOTE_CLASS_FILTER;
    if ((spec->flags & ZKAGENTF_PERSONAL) != 0) noteClass |= VNOTE_CLASS_PRIVATE;
    // The chain of checks relies on VERR giving ZKSUCCESS for VNOERROR.
    uint32_t status = VERR(VSFNoteSetInfo(*note, VNOTE_INFO_CLASS, &noteClass));
    if (status == ZKSUCCESS)
        status = _ZKIDesignNoteSetTitle(session, *note, name, spec->menu, spec->cascade, 1);
    // ZKIAgentWriteNote returns at once when startNote fails, so the half-made note must be closed
    // here.
    if (status != ZKSUCCESS) {
        VSFNoteClose(*note);
        *note = VNULLHANDLE;
    }
    return status;
}

}  // namespace

extern "C" {

uint32_t ZKIAgentSetVersionStamp(VHANDLE note) {
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    // The value alone is stored, without a leading type word as in ZKIAgentAppendObject, because
    // the type is a separate argument of the append call.
    unsigned char canonical[8];
    void *to = canonical;
    ODSWriteMemory(&to, ODS_TIMEDATE, &now, 1);
    return VERR(VSFItemAppend(note, VITEM_SUMMARY, "$AssistVersion", 14, VTYPE_TIME, canonical,
                              sizeof canonical));
}

uint32_t ZKIAgentWriteNote(SESSION *session, const DATABASE *database, const AGENTSPEC *spec,
                           NOTEID *newId, ZKIAGENTITEMS items, bool sign) {
    VHANDLE note = VNULLHANDLE;
    if (const uint32_t status = startNote(session, database, spec, &note); status != ZKSUCCESS)
        return status;
    uint32_t status = items(session, database, note, spec);
    if (status == ZKSUCCESS) status = ZKIAgentSetVersionStamp(note);
    // The stamp is already in the note, so the signature covers it, and the store comes afterwards
    // so that the signature is saved too.
    if (status == ZKSUCCESS && sign) status = VERR(VSFNoteSign(note));
    if (status == ZKSUCCESS) status = VERR(VSFNoteUpdate(note, 0));
    // Read only after a successful store; on failure the caller's id is left untouched.
    if (status == ZKSUCCESS && newId != nullptr) VSFNoteGetInfo(note, VNOTE_INFO_ID, newId);
    VSFNoteClose(note);
    return status;
}

}  // extern "C"
