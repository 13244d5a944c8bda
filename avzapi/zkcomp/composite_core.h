// The work of the exported composite calls on a document's composite view, so that the
// document unit and tests reach it without a DOCUMENT handle. Each reports its failure.
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"

extern "C" {

uint32_t ZKICompositeCreateCore(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                                ZKHANDLE *composite);
uint32_t ZKICompositeOpenCore(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                              ZKHANDLE *composite);

}  // extern "C"
