// The cached description of a form or subform (FORMSPEC) with one FIELDSPEC per field record of
// its body, read once per session and database from the design note's "$Info" and "$Body" and
// kept in the DBINFO; shared fields are read once into the DBINFO's shared-field list. None of
// this is exported; statuses are returned, not reported.
#pragma once

#include <cstdint>

#include "avzapi.h"
#include "vantra/vcdrecords.h"
#include "zkdbase/database.h"
#include "zksess/session.h"

struct FORMSPEC;

// One entry of a form's field table: a field, or (subform set) an inserted subform, whose own
// spec is cached beside the form's and whose other members stay zero.
struct FIELDSPEC {
    FORMSPEC *subform;
    char *name;  // NUL-terminated
    uint16_t nameLength;
    uint32_t valueType;  // ZKTYPE_ code of the stored type
    uint32_t flags;      // the record's flag word, 0x0800 for a shared field, 0x0001 for user names
    uint32_t font;       // ZKFONTSTYLE word
    ZKIVALUEFORMAT format;  // number, time, list separators and the item flags of the field
    char *description;
    uint16_t descriptionLength;
    unsigned char *keywords;  // text list (host order), or a 0 count and a compiled formula
    uint16_t keywordsLength;
    void *formulas[3];  // compiled default, translation and validation formulas, or null
    char *texts[3];     // their texts once made
    uint32_t shared;    // set when the texts and formulas belong to the shared-field cache
};

inline constexpr int ZKI_FORMULA_DEFAULT = 0;
inline constexpr int ZKI_FORMULA_TRANSLATION = 1;
inline constexpr int ZKI_FORMULA_VALIDATION = 2;

struct FORMSPEC {
    ZKIDESIGNSPEC head;  // the note id; kept in the DBINFO's form chain
    DATABASE *database;  // the record of the last request: its options steer the field calls
    DOCUMENT *document;  // the document that stores this form, else null
    uint32_t kind;       // ZKIDESIGN_FORM or ZKIDESIGN_SUBFORM
    char *name;
    char *menu;     // null when none
    char *cascade;  // null when none
    uint16_t nameLength;
    uint32_t fieldPosition;  // of ZKFieldList; 0 before the first move
    uint32_t platformFlags;  // first form flag word in bits 0-15, second in 16-31
    uint32_t libraryFlags;   // ZKFORMF_ bits from 0x10000 up, or the ZKSUBFORMF_ bits
    uint32_t conflictAction;
    uint16_t background;
    uint32_t translationStep;
    uint32_t defaultStep;
    uint32_t validationStep;
    uint32_t insertedSubforms;
    uint32_t totalFields;  // inserted subforms' fields included
    uint32_t entryCount;
    FIELDSPEC *entries;
    void *windowTitleFormula;
    char *windowTitleText;
};

// Platform field flags read beside the ZKFIELDF_ bits.
inline constexpr uint32_t ZKI_FIELD_KEYWORDS = 0x0200;
inline constexpr uint32_t ZKI_FIELD_KEYWORD_UI = 0xC000;
inline constexpr uint16_t ZKI_SIG_FIELD = VCD_SIG_FIELD;
inline constexpr uint16_t ZKI_SIG_FIELD_OLD = VCD_SIG_FIELDOLD;
inline constexpr uint16_t ZKI_SIG_HOTSPOT = VCD_SIG_HOTSPOTBEGIN;
inline constexpr uint16_t ZKI_SIG_HOTSPOT_END = VCD_SIG_HOTSPOTEND;
inline constexpr uint16_t ZKI_SIG_FORM_INFO = VCD_SIG_FORM;
inline constexpr uint16_t ZKI_HOTSPOT_SUBFORM = 14;

extern "C" {

// The form's spec (read on first use and cached); with a document, the form it stores (not
// cached: the document keeps it). ZKFAIL_INVALID_FORM (not a form, deleted, no "$Info" or
// title), ZKFAIL_NOT_FOUND (no "$Body"), a field's failure or a platform status.
uint32_t _ZKIFormGetSpec(SESSION *session, DATABASE *database, NOTEID noteId, DOCUMENT *document,
                         FORMSPEC **spec);
// The subform's spec; ZKFAIL_INVALID_SUBFORM for a note that is no subform or was deleted.
uint32_t ZKISubformGetSpec(DATABASE *database, NOTEID noteId, FORMSPEC **spec);
// The subform's spec by its name (`length` 0: NUL-terminated). ZKFAIL_OVERFLOW for a name of
// ZKMAXLEN_DESIGN_NAME bytes or more, ZKFAIL_NOT_FOUND when no form-class note has it.
uint32_t _ZKISubformGetSpecByName(SESSION *session, DATABASE *database, const char *name,
                                  uint32_t length, FORMSPEC **spec);
// The number of table entries the form's body needs (never fewer than the reader fills).
uint32_t ZKIFormNoteSizeofFieldTable(VHANDLE note, uint32_t *count);
// Fills `field` (zero-filled) from the canonical field record of `length` bytes and raises the
// form's step marks; a reference to a shared field is resolved through the DBINFO's list.
uint32_t ZKIFieldGetSpec(DATABASE *database, uint16_t signature, const unsigned char *record,
                         uint32_t length, FORMSPEC *form, FIELDSPEC *field);
// Frees a spec and what it owns (never an inserted subform's spec nor shared texts).
void ClearForm(FORMSPEC *spec);
void ClearField(FIELDSPEC *field);

// The n-th field (from 1) of the form, counting through inserted subforms when the spec's
// database reads subform fields; null past the end.
FIELDSPEC *ZKIFormSpecGetFieldSpec(const FORMSPEC *spec, uint32_t n);
// The number of fields the field calls see under the read-subform-fields option.
uint32_t ZKIFormSpecFieldCount(const FORMSPEC *spec);

// "$Flags" and "$ConflictAction" into the spec. Return 0.
uint32_t ZKIFormGetDesignFlags(VHANDLE note, FORMSPEC *spec);
uint32_t ZKISubformGetDesignFlags(VHANDLE note, FORMSPEC *spec);
uint32_t ZKIFormGetConflictAction(VHANDLE note, FORMSPEC *spec);

// The public records filled from a spec (the records cleared by the caller). The window-title
// formula is given only under the spec's database's fetch-design-formula option, as text kept in
// the spec. Return 0.
uint32_t ZKIFormGetFORMFromSpec(FORMSPEC *spec, ZKFORM *form);
uint32_t ZKISubformGetSUBFORMFromSpec(const FORMSPEC *spec, ZKSUBFORM *subform);
// The text of the form's window-title formula, made once from the compiled formula and kept in
// the spec; null when it has none.
const char *ZKIFormWindowTitleText(FORMSPEC *spec);

// The note id of the form (or subform) of that name: ZKFAIL_INVALID_FORM (ZKFAIL_INVALID_SUBFORM)
// when none or the name is the other kind's, else the platform's status; *noteId 0 after a
// failure. Nothing is reported.
uint32_t _ZKIFormLocateByName(const DATABASE *database, const char *name, NOTEID *noteId);
uint32_t _ZKISubformLocateByName(const DATABASE *database, const char *name, NOTEID *noteId);

// The name of a field record of either layout (`length` bytes, canonical): a pointer into the
// record and its length. False for a record too short for what it declares.
bool ZKIFieldRecordName(uint16_t signature, const unsigned char *record, uint32_t length,
                        const char **name, uint32_t *nameLength);

// Two-way translations between ZKFORM values and platform form flags: direction 1 reads
// *platform into *value, direction 2 ORs *value's bits into *platform (ZKFAIL_ILLEGAL_ENUM for a
// value without bits, nothing changed); other directions do nothing.
uint32_t ZKIFormTranslateType(uint32_t direction, uint32_t *value, uint32_t *platform);
uint32_t ZKIFormTranslateUpdate(uint32_t direction, uint32_t *value, uint32_t *platform);
uint32_t ZKIFormTranslateUpdateTrigger(uint32_t direction, uint32_t *value, uint32_t *platform);
uint32_t ZKIFormTranslateOpen(uint32_t direction, uint32_t *value, uint32_t *platform);

}  // extern "C"
