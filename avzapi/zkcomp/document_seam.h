// Where the composite engine meets the units above it: a DOCUMENT keeps a ZKICOMPDOC, whose
// address the engine asks for, the document's form gives the types of its fields, and a subform
// inserted into rich text is found by name. The document unit (zkdoc/document_core.cpp) and the
// form unit (zkform/subform_lookup.cpp) define these.
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"

extern "C" {

// The composite view of an open document; null for a null document.
ZKICOMPDOC *ZKIDocumentCompDoc(DOCUMENT *document);

// The type the document's form gives the field `name` when it is read as `requested`: a
// document without a form takes the requested type. ZKFAIL_INVALID_FIELD (type 0) when the form
// has no such field or its type does not convert to the requested one. Reports nothing.
uint32_t ZKIDocumentFieldType(ZKICOMPDOC *document, const char *name, uint16_t requested,
                              uint16_t *type);

}  // extern "C"

extern "C" {

// The document's window title: the one it keeps, else the one its form computes (which the
// document then keeps). Gives a text owned by the document, or "" when there is none.
const char *ZKIDocumentWindowTitle(ZKICOMPDOC *document);

}  // extern "C"

extern "C" {

// The note id of the subform of that name in the database and whether it is hidden from callers
// of the third release (ZKSUBFORMF_HIDDEN_R3). ZKFAIL_OVERFLOW for a name of
// ZKMAXLEN_DESIGN_NAME bytes or more, ZKFAIL_NOT_FOUND when no form-class note has it, else the
// form unit's status. Reports nothing.
uint32_t ZKISubformLookup(SESSION *session, DATABASE *database, const char *name, NOTEID *noteId,
                          bool *hiddenR3);

}  // extern "C"
