// The services every design call shares: what kind of design element a note is, its title with
// name, menu name, cascade name and hidden mark, whether a name is free, copying a design note,
// owner items, the walk over compound-document records, and the design work the programs built on
// the library ask for (a form stored in a document, the default view of a new database, a server's
// catalog, names put into formula text).
//
// A design title ("$TITLE", a text or a text list) holds up to three names: the name (the last
// '|' element, the whole title without aliases) by which the library finds the note, and the
// menu name and cascade name of the first element ("Menu\Cascade"); a menu name in parentheses
// marks a hidden note. None of this is exported; statuses are returned, not reported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantra/vformula.h"
#include "vantra/vstatus.h"
#include "vantra/vtypes.h"
#include "zkdbase/database.h"
#include "zkdbase/database_lists.h"  // the default view of a new database, the catalog

// One part of a parsed title: a pointer into the title's value and its length.
struct ZKITITLEPART {
    const char *text;
    uint16_t length;
};

struct ZKITITLE {
    ZKITITLEPART name;
    ZKITITLEPART menu;
    ZKITITLEPART cascade;
    uint32_t hidden;
};

// Where a walk over compound-document records stands: the current record and the end of the
// value it lies in, and the record's header as _CompFieldInfoODS reads it.
struct ZKICDCURSOR {
    const unsigned char *record;
    const unsigned char *end;
    uint16_t signature;
    uint32_t length;  // the whole record, header included
    uint16_t odd;     // 1 when the length is odd: a pad byte follows in the stream
};

// Limits of the title parts.
inline constexpr uint16_t ZKI_MENU_NAME_MAX = ZKMAXLEN_MENU_NAME - 1;      // 64
inline constexpr uint16_t ZKI_DESIGN_NAME_MAX = ZKMAXLEN_DESIGN_NAME - 1;  // 129

extern "C" {

// ---- Kinds ----

// The kind of a design note (ZKIDESIGN_ kind bit with the default and private marks); with
// `note` the note is left open there for the caller (0 after a failure). Returns 0 or the
// platform's status of the open.
uint32_t ZKIDesignNoteGetFlagsExt(const DATABASE *database, NOTEID noteId, uint32_t *kind,
                                  VHANDLE *note);
// The kind from a note class and its "$Flags" text (`length` bytes). Returns 0.
uint32_t ZKIDesignFlagsTranslateToZK(uint16_t noteClass, const char *flags, uint32_t length,
                                     uint32_t *kind);
// 1 when the note's class has the private bit, else 0 (also when it cannot be read).
uint32_t ZKINoteIsPrivate(const DATABASE *database, NOTEID noteId);
// Appends "$Authors", "$Readers" and "$UpdatedBy" naming the user. Returns 0 or the platform's
// status.
uint32_t ZKIDesignNoteSetOwnership(VHANDLE note, const char *userName);

// True for a status that says memory ran out (the library's or the platform's): such a failure
// says nothing about the note or name a call was looking at, so it is passed on as it is rather
// than taken for a refusal.
inline bool ZKIRanOutOfMemory(uint32_t status) {
    return status == ZKFAIL_OUT_OF_MEMORY || status == VERR_MEMORY;
}

// ZKSUCCESS when the note (not 0) is a design note of that kind (a ZKIDESIGN_ kind bit); running
// out of memory while reading it passes on; otherwise `refusal`.
uint32_t ZKIDesignNoteCheckKind(const DATABASE *database, NOTEID noteId, uint32_t kind,
                                uint32_t refusal);
// ZKSUCCESS when the note (not 0) exists and its class has a bit of `noteClass`; `refusal` for
// note id 0, no such note or another class, else the platform's error number.
uint32_t ZKIDesignNoteCheckClass(const DATABASE *database, NOTEID noteId, uint16_t noteClass,
                                 uint32_t refusal);
// The start every design call on one database handle shares after its call frame: the caller's
// record (`size` bytes; with a size of 0 there is none) checked and cleared, and the handle's
// database record. ZKFAIL_NULL_PARAMETER or ZKFAIL_INVALID_DATABASE (not reported).
uint32_t ZKIDesignCallStart(SESSION *session, ZKHANDLE handle, void *record, std::size_t size,
                            DATABASE **database);
// The design note of that name among the notes of `noteClass` in the database, shared before
// (with `privateToo`) the user's private one, which must be of `kind`. `refusal` when there is
// none or the name is another kind's, else the platform's status; *noteId is 0 after a failure.
uint32_t ZKIDesignNoteFind(const DATABASE *database, const char *name, uint16_t noteClass,
                           uint32_t kind, uint32_t privateToo, uint32_t refusal, NOTEID *noteId);
// The locate calls: ZKIDesignNoteFind on the handle's record. ZKFAIL_NULL_PARAMETER,
// ZKFAIL_INVALID_DATABASE or what the search gives.
uint32_t ZKIDesignNoteLocate(SESSION *session, ZKHANDLE handle, const char *name,
                             uint16_t noteClass, uint32_t kind, uint32_t privateToo,
                             uint32_t refusal, NOTEID *noteId);

// ---- Titles ----

// Splits a title value (after its type word; `type` VTYPE_TEXT or VTYPE_TEXT_LIST) into its
// parts, pointing into the value. 0, or ZKFAIL_BAD_FORMAT for another type or a damaged list.
uint32_t ParseTitle(const void *value, uint32_t length, uint16_t type, ZKITITLE *title);
// The note's name, menu name (empty when none) and cascade name (null when none) as malloc'd
// copies the caller frees; `hidden` may be null. Returns 0, the platform's status when there is
// no "$TITLE", ZKFAIL_BAD_FORMAT, ZKFAIL_OUT_OF_MEMORY.
uint32_t ZKIDesignNoteGetNames(VHANDLE note, char **name, char **menu, char **cascade,
                               uint32_t *hidden);
// The stored title built from the three parts (each may be null or empty) into `out`
// (ZKMAXLEN_FULL_DESIGN_NAME bytes; "" after a failure). ZKFAIL_BAD_FORMAT for a missing name, a
// cascade name without a menu name, a menu or cascade name holding '(', ')', '\' or '|', a name
// in unclosed parentheses, or a name holding '\' beside a menu name; ZKFAIL_OVERFLOW for a menu
// or cascade name over 64 bytes or a title of ZKMAXLEN_DESIGN_NAME bytes or more. Nothing is
// written past the limit.
uint32_t ZKIDesignNoteMakeName(const char *name, const char *menu, const char *cascade, char *out);
// Writes the built title as "$TITLE" of the note (0: only checks it): as one text with
// `oneText`, else as a text list of its '|' parts (one text when it has none). Returns 0, the
// status of ZKIDesignNoteMakeName or the platform's status.
uint32_t _ZKIDesignNoteSetTitle(SESSION *session, VHANDLE note, const char *name, const char *menu,
                                const char *cascade, uint32_t oneText);
// The title's first element (a text's whole text) into `out` (ZKMAXLEN_FULL_DESIGN_NAME bytes);
// `length` may be null. ZKFAIL_NOT_FOUND without "$TITLE", ZKFAIL_BAD_FORMAT for another type.
uint32_t ZKIDesignNoteGetVIFName(VHANDLE note, char *out, uint32_t *length);

// ---- Names and copies ----

// 1 when no design note of the database takes the name for that kind, else 0. Forms share names
// with subforms and views with navigators; views and folders share none.
uint32_t _ZKIDesignNoteIsVIFNameUnique(SESSION *session, const DATABASE *database, uint32_t kind,
                                       const char *name, const char *menu, const char *cascade);
// Copies a design note of the kind into the target database as a new note that is not the
// default, under `newName` (null or empty: the source's title, refused within one database).
// `newId` may be null. 0, ZKFAIL_NOT_FOUND (no such note or no title), ZKFAIL_BAD_FORMAT
// (another kind), ZKFAIL_DUPLICATE (name taken), a title failure or the platform's status.
uint32_t _ZKIDesignNoteCopy(SESSION *session, uint32_t kind, const DATABASE *source, NOTEID noteId,
                            const DATABASE *target, const char *newName, NOTEID *newId,
                            uint32_t oneText);

// The copy calls of every kind: both records looked up in the session, `newName` checked, the
// copy made (`oneText`: the new title as one text), and any failure but ZKFAIL_DUPLICATE and a
// memory failure given as `refusal`. `newId` (may be null) is 0 after a failure. Returns the status
// to report: ZKFAIL_INVALID_DATABASE, ZKFAIL_OVERFLOW (a name over 129 bytes), ZKFAIL_DUPLICATE,
// `refusal`.
uint32_t ZKIDesignCopyCall(SESSION *session, ZKHANDLE source, NOTEID noteId, ZKHANDLE target,
                           const char *newName, NOTEID *newId, uint32_t kind, uint32_t oneText,
                           uint32_t refusal);

// ---- Compound-document records ----

// Reads the header of the cursor's record (signature, length, odd mark) without moving it.
void _CompFieldInfoODS(ZKICDCURSOR *cursor);
// True when the cursor's record lies whole before the end (its header read first): a record
// shorter than its header or reaching past the end is damaged.
bool ZKICDRecordFits(ZKICDCURSOR *cursor);
// A canonical 4-byte font id in host order, in place.
void _ZKI_ODSaFONTID(void *fontId);
// Counts the records of that signature in the composite items of that name. 0 (no item: a count
// of 0), ZKFAIL_BAD_FORMAT for a damaged record, or the platform's status.
uint32_t ZKICompositeItemCountKVCD(VHANDLE note, const char *itemName, uint16_t signature,
                                   uint32_t *count);
// Field records of the current (0xFF8A) and the older (0xFF84) layout together.
uint32_t ZKICompositeItemCountFields(VHANDLE note, const char *itemName, uint32_t *count);

// ---- Design work for the data-access calls ----

// Copies the form's design items (and its attached files) into a document's note and removes
// its "Form" item. ZKFAIL_FORM_UNAVAIL when there is no such form, else 0 or the platform's
// status.
uint32_t EmbedForm(const DATABASE *database, VHANDLE document, const char *formName);
// Compiles a formula text (under an item name when given) into a new memory handle. A syntax
// error is reported with the text from its place and gives ZKFAIL_INVALID_FORMULA; a text too
// long for a formula gives ZKFAIL_OVERFLOW; otherwise the platform's status. *formula is 0 after
// a failure.
uint32_t ZKIDesignCompileFormula(SESSION *session, const char *name, uint16_t nameLength,
                                 const char *text, VHANDLE *formula);
// Copies `text` (`length` bytes, 0: up to its NUL) into `out` as the inside of a formula's
// string literal: every '\' and '"' written twice as '\\' and '\"'. `out` holds 2 x length + 1
// bytes.
void ZKIDesignGetFormulaFormat(char *out, const char *text, uint32_t length);

// ---- Design-name listings ----

// The VSFSearch callback that fills a design-name listing (the ZKIDESIGNLIST is the context):
// four entries per note of the kinds listed: name, menu name, cascade name, and the 8-byte note
// id and kind bits. Returns 0, or VERR_MEMORY to end the search.
VSTATUS SearchTitle(void *context, const VSEARCHMATCH *match, const void *summary);
// Fills the listing anew: kind (ZKI_LIST_ number) over the note classes of `classMask`.
uint32_t ZKIDesignListBuild(DATABASE *database, uint32_t list, uint16_t classMask);
// Where a walk over a design-name listing puts one note's group: the name, menu name and
// cascade name buffers (ZKMAXLEN_DESIGN_NAME, ZKMAXLEN_MENU_NAME bytes; the cascade may be null
// to pass it over), the note id and its kind bits.
struct ZKIDESIGNLISTENTRY {
    char *name;
    char *menu;
    char *cascade;
    uint32_t noteId;
    uint32_t kind;
};
// Steps the record's listing by `mode` (ZKLIST_), building it first when none is held or the mode
// is ZKLIST_FIRST (ZKFAIL_DATA_UNAVAIL for ZKLIST_CURRENT without one). Returns the step's status,
// or ZKFAIL_PROGRAM for a group that cannot be read whole.
uint32_t ZKIDesignListWalk(DATABASE *database, uint32_t list, uint16_t classMask, uint32_t kinds,
                           uint32_t mode, ZKIDESIGNLISTENTRY *entry);
// The same listing of the kinds given (ZKIDESIGN_ kind bits) instead of the listing's own.
uint32_t ZKIDesignListBuildKinds(DATABASE *database, uint32_t list, uint16_t classMask,
                                 uint32_t kinds);
// The text of a compiled formula as a malloc'd copy, also stored through `text`; null when it
// cannot be turned into text.
char *FetchDesignFormula(const void *formula, char **text, uint32_t selection);

}  // extern "C"
