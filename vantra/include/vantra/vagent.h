/* Agents: opening, running and capturing the output of a database's agents. Every call is
   thread-safe.

   An agent is a note of class VNOTE_CLASS_FILTER (with VNOTE_CLASS_PRIVATE for a personal one).
   A run is synchronous, on the calling thread: AgentOpen, AgentCreateRunContext, optionally
   AgentSetDocumentContext and AgentRedirectStdout, AgentRun, AgentQueryStdoutBuffer, then
   AgentDestroyRunContext and AgentClose.

   Formula agents run on the formula engine. A formula agent's formula acts as if it began with
   "SELECT @All": every document it runs on is selected unless one of its own SELECT statements
   says otherwise. With a document context the formula runs once on that note, which it changes
   in memory only (the caller decides whether to store it); nothing is stored or deleted. Without
   one it runs on each document of its search (restricted to AgentRun's selection table when one
   is given) and, on each document it selects, as its action flags say: modify (store the
   document when the formula changed it; delete it when the formula called @DeleteDocument),
   select (remember the document: AgentQuerySelectedDocuments), or create (store the changed
   document as a new document, leaving the original as it was).

   This platform has no script engine. Agents without a formula (script agents, agents without
   code) run through a native routine registered under one of the agent's names
   (AgentRegisterNative); an agent with neither gives VERR_AGENT_NO_CODE.

   What an agent prints goes to its run context's output: native routines print through the
   writer they are handed, formulas with @Print (each entry of its text and a line feed). The
   platform adds nothing to the output, so a
   caller's convention (such as "the output starts with 0 on success") is the agent's own.

   After each run the run data (VAGENTRUNDATA, third 32-bit field = documents processed) is
   written into the agent's run-information object, found through the agent note's item
   "$AssistRunInfo", at the offset header + 8 x entry count. The agent note itself is never
   changed by a run (it stays as signed): an agent without that item keeps no run data, and
   "$AssistLastRun" and "$AssistDocCount" keep the values they were created with. */
#ifndef VANTRA_VAGENT_H
#define VANTRA_VAGENT_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* ---- Agent note records ---- */

/* Canonical structure types (ODSReadMemory / ODSWriteMemory / ODSLength). */
#define ODS_AGENTQUERYHEADER 314   /* VAGENTQUERYHEADER: 6 bytes */
#define ODS_AGENTACTIONHEADER 316  /* VAGENTACTIONHEADER: 2 bytes */
#define ODS_AGENTINFO 318          /* VAGENTINFO: 102 bytes */
#define ODS_AGENTRUNDATA 326       /* VAGENTRUNDATA: 48 bytes */
#define ODS_AGENTFORMULAACTION 332 /* VAGENTFORMULAACTION: 12 bytes */
#define ODS_AGENTRUNINFOHEADER 374 /* VAGENTRUNINFOHEADER: 8 bytes */
#define ODS_AGENTRUNINFOENTRY 375  /* VAGENTRUNINFOENTRY: 8 bytes */

/* The first byte of the query and action headers. */
#define VAGENT_HEADER_SIGNATURE 0x81

/* Action record signatures (the first record after the action header of "$AssistAction"). */
#define VAGENT_ACTION_FORMULA 0xFF84
#define VAGENT_ACTION_SCRIPT 0xFF85

/* Formula action flags: what the formula does with the documents it selects. */
#define VAGENT_FORMULA_MODIFY 0x0000 /* store changed documents, delete on @DeleteDocument */
#define VAGENT_FORMULA_SELECT 0x0001 /* remember them as the run's selected documents */
#define VAGENT_FORMULA_CREATE 0x0002 /* store changed documents as new documents */

/* "$AssistType" (a number): the agent's code. */
#define VAGENT_TYPE_NONE (-1)
#define VAGENT_TYPE_FORMULA 65412
#define VAGENT_TYPE_SCRIPT 65413

/* Searches (VAGENTINFO.search): the documents an agent runs on. */
#define VAGENT_SEARCH_NONE 0     /* none of its own */
#define VAGENT_SEARCH_ALL 1      /* every document of the database */
#define VAGENT_SEARCH_NEW 2      /* read as VAGENT_SEARCH_MODIFIED */
#define VAGENT_SEARCH_MODIFIED 3 /* documents stored since the previous run began */
#define VAGENT_SEARCH_SELECTED 4 /* the selected documents: AgentRun's selection table */
#define VAGENT_SEARCH_VIEW 5     /* the documents of a view: AgentRun's selection table */
#define VAGENT_SEARCH_DATABASE 6 /* every document of the database */
#define VAGENT_SEARCH_OTHER 8    /* none of its own */

/* "$AssistQuery" value after the type word (VTYPE_QUERY). */
typedef struct {
    uint8_t signature; /* VAGENT_HEADER_SIGNATURE */
    uint8_t length;    /* record length in bytes (canonical) */
    uint32_t reserved; /* 0 */
} VAGENTQUERYHEADER;

/* "$AssistAction" value after the type word (VTYPE_ACTION) starts with this header. */
typedef struct {
    uint8_t signature; /* VAGENT_HEADER_SIGNATURE */
    uint8_t length;    /* 2 */
} VAGENTACTIONHEADER;

/* A formula action record; the compiled formula (formulaLength bytes, even, padded with a zero
   byte) follows it. length = ODSLength(ODS_AGENTFORMULAACTION) + formulaLength. */
typedef struct {
    uint16_t signature; /* VAGENT_ACTION_FORMULA */
    uint16_t length;
    uint32_t flags; /* VAGENT_FORMULA_ value */
    uint16_t formulaLength;
    uint16_t reserved; /* 0 */
} VAGENTFORMULAACTION;

/* A script action record (12 canonical bytes: u16, u16, u32, u32); the script text follows. */
typedef struct {
    uint16_t signature; /* VAGENT_ACTION_SCRIPT */
    uint16_t length;
    uint32_t flags;
    uint32_t scriptLength;
} VAGENTSCRIPTACTION;

/* "$AssistInfo" value after the type word (VTYPE_ASSISTANT_INFO): 102 bytes canonical. */
typedef struct {
    uint16_t version; /* 0 */
    uint16_t trigger;
    uint16_t search; /* VAGENT_SEARCH_ value */
    uint16_t intervalType;
    uint16_t interval;
    uint32_t firstTime;  /* hundredths of a second since midnight */
    uint32_t secondTime; /* a time, a day of the week or a day of the month */
    TIMEDATE start;
    TIMEDATE end;
    uint32_t flags; /* VAGENTINFO_ bits */
    uint32_t spare[16];
} VAGENTINFO;

#define VAGENTINFO_HIDDEN 0x0001
#define VAGENTINFO_NO_WEEKENDS 0x0002
#define VAGENTINFO_HIGHLIGHT 0x0004
#define VAGENTINFO_CHOOSE_SERVER 0x0010

/* The run-information object: this header, `entries` entries, then the run data of the last
   run. */
typedef struct {
    uint32_t reserved;  /* 0 */
    uint16_t entries;   /* entries after the header (1 as created) */
    uint16_t reserved2; /* 0 */
} VAGENTRUNINFOHEADER;

typedef struct {
    uint32_t reserved[2]; /* 0 */
} VAGENTRUNINFOENTRY;

/* The data of the last run (48 bytes in both forms). */
typedef struct {
    TIMEDATE started;            /* when the run began */
    uint32_t documentsProcessed; /* documents the agent ran on */
    uint32_t documentsModified;  /* documents stored, created, deleted or selected */
    uint32_t status;             /* the run's status (0 success) */
    uint32_t reserved;           /* 0 */
    TIMEDATE since;              /* where the next VAGENT_SEARCH_MODIFIED run starts */
    uint32_t spare[4];           /* 0 */
} VAGENTRUNDATA;

VANTRA_CHECK_SIZE(VAGENTRUNDATA, 48);

/* ---- Running agents ---- */

/* AgentRedirectStdout kinds. */
#define VAGENT_REDIRECT_NONE 0   /* the output is dropped (the default) */
#define VAGENT_REDIRECT_MEMORY 2 /* the output is kept for AgentQueryStdoutBuffer */

/* The most output a run context keeps (bytes); a writer past it gets VERR_AGENT_OUTPUT_FULL. */
#define VAGENT_OUTPUT_MAX (16u * 1024u * 1024u)

/* Opens agent note `noteId` of `db` for running. The agent keeps its own handle on the database,
   so `db` may be closed before the agent. VERR_NOTE_NOT_FOUND for an unknown note,
   VERR_AGENT_NOT_AGENT for a note of another class, VERR_AGENT_DAMAGED for an action item that
   cannot be read. */
VANTRA_API VSTATUS AgentOpen(VHANDLE db, NOTEID noteId, VHANDLE *agent);

/* Closes the agent; a run in progress on another thread finishes first. */
VANTRA_API VSTATUS AgentClose(VHANDLE agent);

/* A run context for `agent`. `reserved` must be NULL and `flags` 0. */
VANTRA_API VSTATUS AgentCreateRunContext(VHANDLE agent, void *reserved, uint32_t flags,
                                         VHANDLE *context);

/* Frees the context with its output buffer and selected documents. */
VANTRA_API VSTATUS AgentDestroyRunContext(VHANDLE context);

/* Makes the open note `note` (of any database, stored or never stored; 0 = none) the document
   the agent runs on instead of its search. The note must stay open until the run ends. */
VANTRA_API VSTATUS AgentSetDocumentContext(VHANDLE context, VHANDLE note);

/* Where the agent's output goes: VAGENT_REDIRECT_NONE or VAGENT_REDIRECT_MEMORY; VERR_BAD_PARAM for
   another kind. */
VANTRA_API VSTATUS AgentRedirectStdout(VHANDLE context, uint16_t redirection);

/* The output of the context's last run in a memory handle (followed by a NUL that `length` does
   not count; an empty buffer before the first run). The buffer belongs to the context: lock and
   unlock it, do not free it; it stays valid until the context's next run or its destruction.
   VERR_AGENT_NOT_REDIRECTED when the output is not redirected to memory. */
VANTRA_API VSTATUS AgentQueryStdoutBuffer(VHANDLE context, VHANDLE *buffer, uint32_t *length);

/* The documents the context's last run of a select agent selected: a new ID table, which the
   caller destroys. */
VANTRA_API VSTATUS AgentQuerySelectedDocuments(VHANDLE context, VHANDLE *table);

/* Runs the agent synchronously with `context` (created for this agent; one run at a time:
   VERR_AGENT_BUSY). `selection` (an ID table or 0) restricts the documents of the agent's search;
   agents whose search is VAGENT_SEARCH_SELECTED or VAGENT_SEARCH_VIEW need it (or a document
   context): VERR_AGENT_NO_SELECTION. `flags` must be 0. The result is the run's first failure:
   the formula's evaluation status, a store or delete status, or the native routine's result;
   documents stored before a failure stay stored. Then the run data is written. */
VANTRA_API VSTATUS AgentRun(VHANDLE agent, VHANDLE context, VHANDLE selection, uint32_t flags);

/* ---- Native routines ---- */

/* Appends `length` bytes to the run's output. VERR_AGENT_OUTPUT_FULL past VAGENT_OUTPUT_MAX
   (nothing of that text is kept). */
typedef VSTATUS (*VAGENTWRITEPROC)(void *writer, const char *text, uint32_t length);

/* What a native routine is handed. */
typedef struct {
    VHANDLE db;              /* the agent's database (the agent's own handle: do not close) */
    NOTEID agentNoteId;      /* the agent note */
    VHANDLE documentContext; /* AgentSetDocumentContext's note, or 0 */
    VHANDLE selection;       /* AgentRun's selection table, or 0 */
    VAGENTWRITEPROC write;   /* prints to the run's output: write(writer, text, length) */
    void *writer;
    uint32_t documentsProcessed; /* set by the routine for the run data (0 at the call) */
    uint32_t documentsModified;  /* likewise */
} VAGENTNATIVERUN;

/* A native routine: `context` is the one given at registration. Its result is AgentRun's. */
typedef VSTATUS (*VAGENTNATIVEPROC)(void *context, VAGENTNATIVERUN *run);

/* Registers `routine` for the agents without a formula that bear the name `name` (1-255 bytes):
   an element of the agent's "$TITLE" (the parts between '|', or the entries of a text list,
   blanks trimmed, with or without enclosing parentheses), compared without regard to ASCII case.
   Replaces an earlier routine of that name; a NULL routine removes it. The registration lasts
   for the process. */
VANTRA_API VSTATUS AgentRegisterNative(const char *name, VAGENTNATIVEPROC routine, void *context);

VANTRA_EXTERN_C_END

#endif
