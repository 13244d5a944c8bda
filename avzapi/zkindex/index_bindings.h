// What an index holds for its current entry's document and its caller's bindings: buffers bound
// to item names or to view columns, filled on load and read on store.
#pragma once

#include "zkindex/index.h"

struct FIELDSPEC;

// One binding: an item (a name) or a view cell (no name, a column). The caller's buffer, length,
// skip and changed flags must stay valid while bound.
struct BINDFIELD {
    char *name;               // owned copy; null for a view cell
    uint16_t lengthOrColumn;  // the name's length, or the 1-based column
    uint32_t itemType;
    uint32_t formBound;
    const ZKIVALUEFORMAT *format;
    FIELDSPEC *field;
    uint32_t bufferType;
    void *buffer;
    uint32_t bufferSize;
    uint32_t *length;
    uint32_t *skip;
    uint32_t *changed;
    BINDFIELD *next;
};

extern "C" {

// Opens the note into the index's current document (its form bound for a data document); returns
// the platform's status of the open, or the reported failure of the form lookup.
uint32_t _LoadCurrentDoc(SESSION *session, DATABASE *database, INDEX *index, NOTEID noteId,
                         uint32_t flags);
// Closes the note of the index's current document, when one is loaded (a modified one is stored).
void ZKIIndexCloseCurrentDocument(SESSION *session, INDEX *index);
// Frees every binding of the index.
void ZKIIndexFreeBindings(INDEX *index);
bool ZKIIndexHasBindings(const INDEX *index);
// The binding of the item name (same length and bytes), or with a null name of the view column.
BINDFIELD *GetBindfield(const INDEX *index, const char *name, uint16_t lengthOrColumn);
// Index properties 7 (the length, `text` false) and 8 (the text) of the current document's window
// title; the current entry is re-read first and must be a document.
uint32_t ZKIIndexGetTitle(SESSION *session, INDEX *index, bool text, void *value);

// The value of view column `column` of the current entry as the view shows it: its length only,
// or converted into `buffer` (`limit` bytes, 0: enough). *type (may be null; 0: text) names the
// wanted type and receives it when it was 0.
uint32_t _GetViewField(SESSION *session, INDEX *index, uint32_t column, uint32_t *type,
                       uint32_t limit, void *buffer, uint32_t *length, bool lengthOnly);

}  // extern "C"
