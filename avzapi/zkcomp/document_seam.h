// Where the composite engine meets the document records: a DOCUMENT keeps a ZKICOMPDOC, whose
// address the engine asks for, and the document's form gives the types of its fields. Until the
// document records exist, no DOCUMENT can be found and every document has no form; the document
// unit replaces document_seam_pending.cpp with its own definitions.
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
