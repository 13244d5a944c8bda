/* Formulas: compiling formula text, turning compiled formulas back into text, building the merged
   formulas of views, and evaluating formulas on notes. The language (grammar and every
   @function) is described in docs/formula.md; the compiled form in docs/platform.md
   ("Formulas"). Every call is thread-safe.

   A compiled formula is one self-delimiting byte block whose first 16-bit word (least
   significant byte first) is its size in bytes; it holds no pointers and no host-order data, so
   it can be stored in items (type 0x0600) and records and read back on any host. The empty
   formula is the 2-byte block holding 2. */
#ifndef VANTRA_VFORMULA_H
#define VANTRA_VFORMULA_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* OSLoadString id (module 0) of the design collection's selection formula. */
#define VSTR_DESIGN_SELECTION 7108

/* The largest compiled formula and the longest formula text, in bytes. */
#define VFORMULA_MAX_SIZE 65535

/* Compiles `textLength` bytes of formula text (KMBCS; no terminator needed). `name` (NULL or
   `nameLength` 0: none; at most 255 bytes) names the formula's result as an item: a view column
   is compiled under its item name, and VSFFormulaMerge makes it that summary item.
   On success *formula receives a new memory handle (type 0xC22E) holding the compiled formula,
   which the caller frees, and *formulaLength its size. On a syntax error the call returns the
   error (VERR_FORMULA_SYNTAX, VERR_FORMULA_UNKNOWN_FUNCTION, VERR_FORMULA_ARGUMENTS,
   VERR_FORMULA_UNTERMINATED, VERR_FORMULA_NUMBER, VERR_FORMULA_TOO_COMPLEX), stores it in
   *compileError as well and gives the bad text's place: its 1-based line and column (characters)
   and its byte offset and byte length in the text (length 0 at the end of the text); *formula is
   0 then. On success *compileError and the four places are 0. Every output except `formula` may
   be NULL. */
VANTRA_API VSTATUS VSFFormulaCompile(const char *name, uint16_t nameLength, const char *text,
                                     uint16_t textLength, VHANDLE *formula, uint16_t *formulaLength,
                                     VSTATUS *compileError, uint16_t *line, uint16_t *column,
                                     uint16_t *offset, uint16_t *length);

/* The text of a compiled formula (a bare pointer: the block sizes itself) in a new memory handle,
   followed by a NUL that *textLength does not count. Compiling that text (under the same name)
   gives the same bytes again. Summary items and merged column formulas are not part of the
   text. With `selection` set, the empty formula gives "SELECT @All" (it selects every note);
   otherwise it gives "". VERR_FORMULA_INVALID for a block that is no compiled formula,
   VERR_FORMULA_RESULT_TOO_BIG for a text longer than 65535 bytes. */
VANTRA_API VSTATUS VSFFormulaDecompile(const void *formula, VBOOL selection, VHANDLE *text,
                                       uint16_t *textLength);

/* The size of the compiled formula in the memory handle (its first word). */
VANTRA_API VSTATUS VSFFormulaGetSize(VHANDLE formula, uint16_t *size);

/* Adds a summary item to the compiled formula in the handle (which grows): a name whose value a
   view keeps for each entry. Until a column formula is merged for it, the value is the note's
   item of that name. `nameLength` 1-255. */
VANTRA_API VSTATUS VSFFormulaSummaryItem(VHANDLE formula, const char *name, uint16_t nameLength);

/* Merges the compiled formula `source` into `target` (which grows; `source` is unchanged):
   source's summary items are added to target's, and source's program, when it has one, becomes
   the column formula of a summary item: of target's last summary item when that has no column
   formula yet and its name is source's compile-time name or source has none; otherwise of a new
   summary item named by source's compile-time name. Target's own program (the selection) stays
   what it was. */
VANTRA_API VSTATUS VSFFormulaMerge(VHANDLE source, VHANDLE target);

/* What a formula evaluated through VSFComputeEvaluate may reach beyond its note (flags of
   VSFComputeStart). 0 is the caller's own formula: its variables (@Environment and
   @SetEnvironment, kept apart from the platform's settings), @MailSend and @Print. A formula a
   user did not write (read from a stored design) is started with one of these, the narrower
   winning when both are given; a function it may not use stops the evaluation with
   VERR_FORMULA_NOT_HERE. */
#define VCOMPUTE_REACH_AGENT 0x0001  /* an agent's formula: @MailSend and @Print, no variable */
#define VCOMPUTE_REACH_DESIGN 0x0002 /* a form's, view's or search's: nothing beyond its note */

/* Starts a compute context for a compiled formula (read at once; the caller may unlock and free
   it afterwards). `flags`: 0 or the VCOMPUTE_REACH_ bits above; any other bit gives
   VERR_BAD_PARAM. *compute receives a handle for VSFComputeEvaluate and VSFComputeStop.
   VERR_FORMULA_INVALID for a block that is no compiled formula. */
VANTRA_API VSTATUS VSFComputeStart(uint16_t flags, const void *formula, VHANDLE *compute);

/* Evaluates the formula on the open note `note` (0: on no note, as a formula without fields).
   Assignments to fields (FIELD, @SetField) change the note in memory at once; the caller decides
   whether to store it. Outputs (each may be NULL):
     *result, *resultLength  a new memory handle holding the result: its type word and canonical
                             value (a list of one element as the plain type); the caller frees it
     *matches                the last SELECT statement held; without SELECT a number result
                             matches when an element is not 0 and any other result matches;
                             false for a result made by @Failure (a failed validation: the
                             result holds its message)
     *shouldDelete           the formula called @DeleteDocument
     *modified               the formula assigned or removed a field of the note
   VERR_FORMULA_STEPS or VERR_FORMULA_MEMORY when the evaluation was stopped for running too long
   or building too much; VERR_FORMULA_EVALUATION when the result is an error value (or one was
   assigned to a field); VERR_FORMULA_RESULT_TOO_BIG for a result over 65535 bytes. After a
   failure no result handle is given; *modified still tells whether the note was changed. */
VANTRA_API VSTATUS VSFComputeEvaluate(VHANDLE compute, VHANDLE note, VHANDLE *result,
                                      uint16_t *resultLength, VBOOL *matches, VBOOL *shouldDelete,
                                      VBOOL *modified);

/* Ends a compute context. */
VANTRA_API VSTATUS VSFComputeStop(VHANDLE compute);

/* ---- Searching the notes of a database ---- */

/* What a search hands its callback for each matching note: 56 bytes, host order. */
typedef struct {
    NOTEID id;           /* the note id */
    uint16_t noteClass;  /* its class, the default bit included */
    uint16_t matchFlags; /* VSEARCH_MATCH_ bits */
    UNID unid;           /* its universal id */
    uint32_t sequence;   /* its originator id's sequence number */
    TIMEDATE sequenceTime;
    TIMEDATE modified;    /* its last save in this database */
    uint32_t summarySize; /* bytes of the summary buffer handed with it (0 without one) */
    uint32_t reserved[2]; /* 0 */
} VSEARCHMATCH;

VANTRA_CHECK_SIZE(VSEARCHMATCH, 56);

#define VSEARCH_MATCH_MATCHES 0x0001 /* the note matches the formula */

/* VSFSearch flags. */
#define VSEARCH_NOTES 0x0000   /* search the notes of a database */
#define VSEARCH_SUMMARY 0x0002 /* hand each match the summary buffer of its summary items */
#define VSEARCH_FILES 0x0004   /* search the files of a directory handle (see vdb.h) */

/* Called once per match; `summary` is NULL without VSEARCH_SUMMARY. The match and the summary are
   valid during the call only. A non-zero result ends the search and is VSFSearch's result. */
typedef VSTATUS (*VSEARCHPROC)(void *context, const VSEARCHMATCH *match, const void *summary);

/* Calls `callback` for every note of `db` whose class is in `noteClassMask`, which was saved
   after `since` (NULL or the wildcard: every note) and which matches the compiled `formula`
   (NULL or the empty formula: every note). A formula that gives an error value on a note does
   not match it; a formula stopped for running too long or building too much ends the search
   with VERR_FORMULA_STEPS or VERR_FORMULA_MEMORY. The formula's field assignments change only
   the note in memory, never the stored note. `viewTitle` is reserved (NULL). *until (may be
   NULL) receives the stamp to pass as `since` next time: nothing saved later is missed.
   VSEARCH_FILES on a directory handle searches files instead (the storage engine's search;
   VERR_BAD_PARAM while none is there). */
VANTRA_API VSTATUS VSFSearch(VHANDLE db, const void *formula, const char *viewTitle,
                             uint16_t searchFlags, uint16_t noteClassMask, const TIMEDATE *since,
                             VSEARCHPROC callback, void *context, TIMEDATE *until);

/* A summary buffer, host order, nothing aligned:
     u32 size of the whole buffer; u16 item count n; u16 0;
     n x { u16 name length; u16 item flags; u32 value length (type word included);
           the name's bytes; the value: its type word and canonical data }
   The two readers below give a value as a pointer to its type word and its length with it. */

/* The first item of that name (ASCII case-blind). VFALSE when there is none. Outputs may be
   NULL. */
VANTRA_API VBOOL VSFSummaryFind(const void *summary, const char *name, uint16_t nameLength,
                                uint16_t *type, const void **value, uint32_t *valueLength);

/* Item `index` (0-based) in buffer order. VFALSE past the last one. Outputs may be NULL; the
   name is not terminated. */
VANTRA_API VBOOL VSFSummaryEntry(const void *summary, uint16_t index, const char **name,
                                 uint16_t *nameLength, uint16_t *type, const void **value,
                                 uint32_t *valueLength);

/* ---- Special text codes ---- */

/* Column and window-title values may hold special codes that are filled in where the value is
   shown: a byte 0x7F, one code letter, a byte 0xFF. Formulas make them (@DocNumber,
   @DocChildren and @DocDescendants evaluated without a view entry). Codes:
     'P' the entry's position ("1.2.3")   'N' the note id ("NT" and 8 hex digits)
     'S' siblings  'C' children  'D' descendants (decimal)
     'U' "*" when the note id is in the unread table   'E' "+" when it is in the collapsed table
     'T' the database title   'V' the view title
   Other codes expand to nothing. */
#define VSPECIAL_START 0x7F
#define VSPECIAL_END 0xFF

/* Expands the special codes of `length` bytes of text into `output` (at most outputSize - 1
   bytes, cut on a character boundary, and a NUL); *outLength (may be NULL) receives the length.
   `position` is the entry's collection position (u16 level, u8, u8, then 32 u32 tumblers, host
   order; NULL: none), `unread` and `collapsed` ID tables (0: none), the titles NUL-terminated or
   NULL. VERR_BAD_PARAM for a NULL text or output or an output size of 0 (then *outLength is 0). */
VANTRA_API VSTATUS VSFTranslateSpecial(const char *text, uint16_t length, char *output,
                                       uint16_t outputSize, NOTEID noteId, const void *position,
                                       uint32_t siblings, uint32_t children, uint32_t descendants,
                                       VHANDLE unread, VHANDLE collapsed, const char *dbTitle,
                                       const char *viewTitle, uint16_t *outLength);

VANTRA_EXTERN_C_END

#endif
