// Creating form and subform design notes: a caller's record checked and turned into a temporary
// spec, and the note written from that spec with the body of a composite. None of this is
// exported; statuses are returned, not reported (only a formula error is reported where it is
// found, with its text).
#pragma once

#include <cstdint>

#include "zkform/formspec.h"

// Callers from this interface version on are told a repeated field name by its own status.
inline constexpr uint32_t ZKI_VERSION_DUPLICATE_FIELD_NAME = 0x20325;

extern "C" {

// Checks a record: its title (ZKFAIL_BAD_FORMAT, ZKFAIL_OVERFLOW), that no form or subform
// takes its name (ZKFAIL_DUPLICATE), and its enumerations (ZKFAIL_ILLEGAL_ENUM).
uint32_t _ZKIFormValidateFORM(SESSION *session, DATABASE *database, const ZKFORM *form);
uint32_t _ZKISubformValidateSUBFORM(SESSION *session, DATABASE *database, const ZKSUBFORM *subform);
// A temporary spec (free it with ClearForm) from a checked record; the validation's status or
// ZKFAIL_OUT_OF_MEMORY. *spec is null after a failure.
uint32_t _ZKIFormCreateSpec(SESSION *session, DATABASE *database, const ZKFORM *form,
                            FORMSPEC **spec);
uint32_t _ZKISubformCreateSpec(SESSION *session, DATABASE *database, const ZKSUBFORM *subform,
                               FORMSPEC **spec);

// Writes a new form (subform) note from the spec with the records of the composite `body` as its
// "$Body"; `newId` (may be null) receives its note id. Nothing is stored after a failure:
// ZKFAIL_INVALID_COMPOSITE, ZKFAIL_INVALID_FORMULA, ZKFAIL_NOT_FOUND (an empty body),
// ZKFAIL_NESTED_SUBFORM (a subform's body inserts a subform), ZKFAIL_DUPLICATE_FIELD_NAME or
// ZKFAIL_INVALID_FIELD (by the caller's version), a title failure or the platform's status.
uint32_t _ZKIFormCreateFromSpec(SESSION *session, DATABASE *database, const FORMSPEC *spec,
                                ZKHANDLE body, NOTEID *newId);
uint32_t _ZKISubformCreateFromSpec(SESSION *session, DATABASE *database, const FORMSPEC *spec,
                                   ZKHANDLE body, NOTEID *newId);

// The design letters ("$Flags") and the conflict action ("$ConflictAction", only when merging)
// of a new note. Return 0 or the platform's status.
uint32_t ZKIFormSetDesignFlags(VHANDLE note, const FORMSPEC *spec);
uint32_t ZKISubformSetDesignFlags(VHANDLE note, const FORMSPEC *spec);
uint32_t ZKIFormSetConflictAction(VHANDLE note, const FORMSPEC *spec);

// Enters the name of every field record of the note's "$Body" in "$Fields" (in body order,
// repeats kept) and gives each name a placeholder item. ZKFAIL_NOT_FOUND without "$Body",
// ZKFAIL_BAD_FORMAT for a damaged record, the caller's duplicate status for a name that is
// repeated or names an item the note has, or the platform's status.
uint32_t _ZKIFormNoteAppendFieldNameTables(SESSION *session, VHANDLE note);

// The form record ("$Info") of a new form: paper colour and the two flag words.
uint32_t ZKIFormAppendInfo(VHANDLE note, uint16_t paperColour, uint16_t firstFlags,
                           uint16_t secondFlags);
}  // extern "C"

// One field of a form made for an index's bindings: the item name (`nameLength` bytes) and the
// ZKTYPE_ of its value.
struct ZKINEWFORMFIELD {
    const char *name;
    uint16_t nameLength;
    uint16_t valueType;
};

extern "C" {

// Creates the form `formName` that an index was told to bind its new documents to: one labelled
// field ("Name:" and a tab before it) per entry of `fields`, in the order given (an index passes
// its bindings newest first; an entry without a name is passed over), each an editable field of
// its value's type in the default font. `spec` receives the new form's spec, read as any form's
// is. Nothing is stored after a failure: a title failure or the platform's status.
uint32_t _CreateForm(SESSION *session, DATABASE *database, const char *formName,
                     const ZKINEWFORMFIELD *fields, uint32_t count, FORMSPEC **spec);

}  // extern "C"
