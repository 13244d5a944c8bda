// Writing a new agent note from a checked spec, in either format, and the single items of a
// new-format agent. Statuses are returned (a platform failure as its error number), not
// reported; a note is stored only when every item was written.
#pragma once

#include <cstdint>

#include "zkagent/agent_spec.h"

extern "C" {

// The two writers; `newId` (may be null) receives the new note's id.
uint32_t _ZKIAgentCreateR3Agent(SESSION *session, DATABASE *database, AGENTSPEC *spec,
                                NOTEID *newId);
uint32_t _ZKIAgentCreateR4Agent(SESSION *session, DATABASE *database, AGENTSPEC *spec,
                                NOTEID *newId);

// "$AssistVersion": the time now.
uint32_t ZKIAgentSetVersionStamp(VHANDLE note);
// "$Flags" of a new-format agent: "f3" and V (personal), L (script), S (scheduled), I (trigger 5).
uint32_t ZKIAgentSetR4Flags(VHANDLE note, const AGENTSPEC *spec);
// "$MachineName": the "MailServer" for a new-mail agent, else the schedule's run server in
// canonical form or the name of the ID in use.
uint32_t ZKIAgentSetExecMachine(VHANDLE note, const AGENTSPEC *spec);
// "$AssistFlags": H (hidden), P (personal), E (enabled).
uint32_t ZKIAgentSetAssistFlags(VHANDLE note, const AGENTSPEC *spec);
// "$AssistAction": the action header and the compiled formula's action record.
uint32_t _ZKIAgentSetCodeObject(SESSION *session, VHANDLE note, const AGENTSPEC *spec);
// "$AssistRunInfo": a new run-information object of the database (one empty entry).
uint32_t ZKIAgentSetR4RunInfo(VHANDLE db, VHANDLE note, const AGENTSPEC *spec);

// Shared by both writers: a text item of `length` bytes (no terminator).
uint32_t ZKIAgentAppendText(VHANDLE note, uint16_t flags, const char *name, const char *text,
                            uint32_t length);
// An object item naming the database's object `objectId` of `objectType`. On failure the
// object is freed.
uint32_t ZKIAgentAppendObject(VHANDLE db, VHANDLE note, uint16_t flags, const char *name,
                              uint16_t objectType, uint32_t objectId);
// The formula compiled from `text` (ZKFAIL_INVALID_FORMULA with the message quoting it) in a new
// memory handle the caller frees, and its length.
uint32_t ZKIAgentCompile(SESSION *session, const char *text, VHANDLE *formula, uint16_t *length);
// The items a writer adds to the open note after its title.
using ZKIAGENTITEMS = uint32_t (*)(SESSION *session, const DATABASE *database, VHANDLE note,
                                   const AGENTSPEC *spec);
// Both writers' frame: the note made with its class and title, `items` written, the note stamped,
// signed with the ID in use when `sign` is set (last, so that the signature covers every item),
// stored (`newId`, may be null, receives its id) and closed on every path.
uint32_t ZKIAgentWriteNote(SESSION *session, const DATABASE *database, const AGENTSPEC *spec,
                           NOTEID *newId, ZKIAGENTITEMS items, bool sign);

}  // extern "C"
