// The library's description of one agent (AGENTSPEC), the two stored formats of agent notes and
// the tables that translate the library's agent codes into the platform's and back.
//
// An agent is stored in the old format (1: "$Type", "$Scan", "$Operation", "$Period", "$Formula",
// "$Query", "$LeftToDo", run by the library itself) or the new format (2: "$AssistInfo",
// "$AssistAction", "$AssistRunInfo", run by the platform's agent run). A spec read from a note is
// kept in the database's DBINFO until the DBINFO is released; a spec made from a caller's record
// lives for one create call. None of this is exported; statuses are returned, not reported.
#pragma once

#include <cstdint>

#include "avzapi.h"
#include "vantra/vagent.h"
#include "vantra/vtypes.h"
#include "zkdbase/database.h"
#include "zksess/session.h"

// Agent formats.
inline constexpr int32_t ZKI_AGENT_FORMAT_OLD = 1;
inline constexpr int32_t ZKI_AGENT_FORMAT_NEW = 2;

// Directions of the translation tables.
inline constexpr uint32_t ZKI_AGENT_TO_LIBRARY = 1;   // platform value -> library code
inline constexpr uint32_t ZKI_AGENT_TO_PLATFORM = 2;  // library code -> platform value

// The ZKAGENTF_ bits a record gives and takes.
inline constexpr uint32_t ZKI_AGENT_FLAGS =
    ZKAGENTF_HIDDEN | ZKAGENTF_HIGHLIGHT | ZKAGENTF_SEARCH_BAR | ZKAGENTF_PERSONAL;

// The library's trigger, search, interval, code-type and formula-operation codes.
inline constexpr int32_t ZKI_AGENT_TRIGGER_NONE = 0;
inline constexpr int32_t ZKI_AGENT_TRIGGER_MANUAL = 1;
inline constexpr int32_t ZKI_AGENT_TRIGGER_SCHEDULED = 2;
inline constexpr int32_t ZKI_AGENT_TRIGGER_OLD_E = 3;       // old "$Type" "2" with E in "$Flags"
inline constexpr int32_t ZKI_AGENT_TRIGGER_OLD_SELECT = 4;  // old "$Type" "3"
inline constexpr int32_t ZKI_AGENT_TRIGGER_NO_SEARCH = 5;
inline constexpr int32_t ZKI_AGENT_TRIGGER_UNSCHEDULED = 6;
inline constexpr int32_t ZKI_AGENT_TRIGGER_NEW_MAIL = 7;

inline constexpr int32_t ZKI_AGENT_SEARCH_NONE = 0;
inline constexpr int32_t ZKI_AGENT_SEARCH_ALL = 1;
inline constexpr int32_t ZKI_AGENT_SEARCH_DATABASE = 2;
inline constexpr int32_t ZKI_AGENT_SEARCH_VIEW = 3;
inline constexpr int32_t ZKI_AGENT_SEARCH_SELECTED = 4;
inline constexpr int32_t ZKI_AGENT_SEARCH_NEW_MAIL = 5;
inline constexpr int32_t ZKI_AGENT_SEARCH_LEFT_TO_DO = 6;  // modified since the last run
inline constexpr int32_t ZKI_AGENT_SEARCH_OTHER = 7;

inline constexpr int32_t ZKI_AGENT_INTERVAL_NONE = 0;
inline constexpr int32_t ZKI_AGENT_INTERVAL_HOURLY = 1;
inline constexpr int32_t ZKI_AGENT_INTERVAL_DAILY = 2;
inline constexpr int32_t ZKI_AGENT_INTERVAL_WEEKLY = 3;
inline constexpr int32_t ZKI_AGENT_INTERVAL_OLD_PERIOD = 4;
inline constexpr int32_t ZKI_AGENT_INTERVAL_MONTHLY = 5;

inline constexpr int32_t ZKI_AGENT_CODE_NONE = 0;
inline constexpr int32_t ZKI_AGENT_CODE_FORMULA = 1;
inline constexpr int32_t ZKI_AGENT_CODE_SCRIPT = 2;
inline constexpr int32_t ZKI_AGENT_CODE_OTHER = 3;

inline constexpr int32_t ZKI_AGENT_OP_NONE = 0;
inline constexpr int32_t ZKI_AGENT_OP_MODIFY = 1;
inline constexpr int32_t ZKI_AGENT_OP_SELECT = 2;
inline constexpr int32_t ZKI_AGENT_OP_CREATE = 3;

// The latest time a schedule takes: hundredths of a second in a day.
inline constexpr uint32_t ZKI_AGENT_DAY_END = 8640000;

// Items of agent notes.
inline constexpr char ZKI_ITEM_LEFT_TO_DO[] = "$LeftToDo";
inline constexpr char ZKI_ITEM_ASSIST_RUN_INFO[] = "$AssistRunInfo";
inline constexpr char ZKI_ITEM_ASSIST_INFO[] = "$AssistInfo";
inline constexpr char ZKI_ITEM_ASSIST_ACTION[] = "$AssistAction";

// Object types of the objects agent notes refer to (VOBJECTDESCRIPTOR.objectType).
inline constexpr uint16_t ZKI_OBJECT_LEFT_TO_DO = 3;
inline constexpr uint16_t ZKI_OBJECT_RUN_INFO = 8;

// One agent. Owned texts are malloc'd and null when empty.
struct AGENTSPEC {
    ZKIDESIGNSPEC head;  // the note id (0 for a spec made from a record); the DBINFO's chain
    int32_t format;      // ZKI_AGENT_FORMAT_OLD or ZKI_AGENT_FORMAT_NEW
    uint32_t flags;      // ZKAGENTF_ bits
    char *name;
    char *menu;
    char *cascade;
    int32_t trigger;
    int32_t search;
    int32_t intervalType;
    ZKAGENTSCHEDULE *schedule;  // owned, with an owned run server; null when none
    int32_t formulaOperation;
    int32_t codeType;
    char *comment;
    void *formula;           // owned copy of the compiled formula, or null
    uint32_t formulaLength;  // its bytes
    char *codeText;          // formula source, or the script of a script agent
    char *query;
};

extern "C" {

// ---- Specs ----

// A new zeroed spec whose release is ClearAgent; null when memory is short.
AGENTSPEC *ZKIAgentAllocSpec();
// Frees a spec with everything it owns (null: nothing).
void ClearAgent(AGENTSPEC *spec);
// The kept spec of the agent note, read from the note when not kept yet (the note is opened only
// then). The spec belongs to the DBINFO. ZKFAIL_INVALID_AGENT (no agent, a deleted one, or a note
// that cannot be read as one), ZKFAIL_BAD_FORMAT, ZKFAIL_OUT_OF_MEMORY, a platform status.
uint32_t ZKIAgentGetSpec(DATABASE *database, NOTEID noteId, AGENTSPEC **spec);

// ---- Records ----

// The format a record asks for. Always succeeds.
uint32_t ZKIAgentEvalFormat(const ZKAGENT *agent, int32_t *format);
// A new spec (note id 0) from a current record, checked by the rules of its format. *spec is
// null after a failure.
uint32_t _ZKIAgentCreateSpec(SESSION *session, DATABASE *database, const ZKAGENT *agent,
                             AGENTSPEC **spec);
// The checks of a new-format record, in their order.
uint32_t _ZKIAgentValidateZKAGENT(SESSION *session, DATABASE *database, const ZKAGENT *agent);
uint32_t ZKIAgentValidateZKAGENTSchedule(const ZKAGENT *agent);

// ---- Code tables ----
// Direction ZKI_AGENT_TO_LIBRARY reads *platform and writes *code; ZKI_AGENT_TO_PLATFORM the
// reverse; any other direction does nothing and succeeds. To the library, an unknown trigger,
// search or interval gives ZKFAIL_BAD_FORMAT; to the platform, a code without a value gives
// ZKFAIL_ILLEGAL_ENUM (ZKFAIL_NOT_SUPPORTED for code type 3).
uint32_t ZKIAgentTranslateTrigger(uint32_t direction, int32_t *code, uint16_t *platform);
uint32_t ZKIAgentTranslateSearch(uint32_t direction, int32_t *code, uint16_t *platform);
uint32_t ZKIAgentTranslateInterval(uint32_t direction, int32_t *code, uint16_t *platform);
uint32_t ZKIAgentTranslateCodeType(uint32_t direction, int32_t *code, double *platform);
uint32_t ZKIAgentTranslateFormulaOp(uint32_t direction, int32_t *code, uint32_t *platform);

// ---- The agent information record ("$AssistInfo", host form) ----

// A new schedule (malloc'd, run server null) from the record. ZKFAIL_OUT_OF_MEMORY.
uint32_t ZKIAgentConvertKVScheduleToZK(const VAGENTINFO *info, ZKAGENTSCHEDULE **schedule);
// The record that describes the spec.
void ZKIAgentComputeAssistInfo(const AGENTSPEC *spec, VAGENTINFO *info);

// ---- Running ----

// Runs the agent of `spec` over documents of the database (the index, or null, supplies them and
// receives the selected ones): the library's own run for the old format, the platform's for the
// new one. *processed and *changed (each may be null) are set to 0 first. Returns the first
// failure, not reported; ZKFAIL_INVALID_AGENT for a spec of neither format.
uint32_t _ZKIAgentExecuteSpec(SESSION *session, DATABASE *database, AGENTSPEC *spec, INDEX *index,
                              uint32_t *processed, uint32_t *changed);

}  // extern "C"
