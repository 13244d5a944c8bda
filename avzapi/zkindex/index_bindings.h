// What an index holds for its current entry's document and its caller's bindings.
#pragma once

#include "zkindex/index.h"

extern "C" {

// Closes the note of the index's current document, when one is loaded.
void ZKIIndexCloseCurrentDocument(SESSION *session, INDEX *index);
// Frees every binding of the index.
void ZKIIndexFreeBindings(INDEX *index);
bool ZKIIndexHasBindings(const INDEX *index);
// Index properties 7 (the length, `text` false) and 8 (the text) of the current document's window
// title; the current entry is re-read first and must be a document.
uint32_t ZKIIndexGetTitle(SESSION *session, INDEX *index, bool text, void *value);

}  // extern "C"
