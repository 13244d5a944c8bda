// A document rendered as rich text through its form (ZKCompositeConvertDocument).
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"
#include "zksess/session.h"

extern "C" {

// ZKCompositeConvertDocument on a source document and a target's composite view.
uint32_t ZKICompositeConvertDocumentCore(SESSION *session, DOCUMENT *source, ZKICOMPDOC *target,
                                         const char *itemName, ZKHANDLE *out);

}  // extern "C"
