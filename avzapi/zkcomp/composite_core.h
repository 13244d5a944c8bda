// The work of the exported composite calls on a document's composite view, so that the
// document unit and tests reach it without a DOCUMENT handle. Each reports its failure.
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"

extern "C" {

// Checks that the document's form lets `itemName` (null or empty: nothing to check) be read as
// rich text; reports ZKFAIL_INVALID_FIELD.
uint32_t ZKICompCheckField(ZKICOMPDOC *document, const char *itemName);

// Registers a new modified composite of the document holding `segments` (taken over, also after
// a failure) and bound to `itemName` (null or empty: unbound), which replaces the document's items
// and open composite of that name. Gives its handle in *out.
uint32_t ZKICompAddReplacing(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                             COMPSEGMENT *segments, ZKHANDLE *out);

uint32_t ZKICompositeCreateCore(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                                ZKHANDLE *composite);
uint32_t ZKICompositeOpenCore(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                              ZKHANDLE *composite);

}  // extern "C"
