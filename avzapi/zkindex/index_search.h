// The searches that fill an index, and the platform search callbacks that collect note ids.
#pragma once

#include <string>

#include "vantra/vformula.h"
#include "zkindex/index.h"

extern "C" {

// The selection text of a formula search: the formula unchanged without a form; with one, the
// form's documents ("Form" or "$TITLE" equal to its name), and the formula's own selection
// after "&" unless it selects everything.
uint32_t ZKIIndexSelectionText(const FORMSPEC *form, const char *formula, std::string *text);
// Fills the index with the note ids of its note class that the formula selects (restricted to
// the form `formId`, saved after `since` when given).
uint32_t ZKIIndexSearch(SESSION *session, INDEX *index, const char *formula, NOTEID formId,
                        const TIMEDATE *since);

// Search callbacks: append a matching note's id to the index's note-id list (context: the
// INDEX), or insert every match into an ID table (context: the address of its handle).
VSTATUS SearchNoteID(void *context, const VSEARCHMATCH *match, const void *summary);
VSTATUS SearchNoteIDTable(void *context, const VSEARCHMATCH *match, const void *summary);

}  // extern "C"
