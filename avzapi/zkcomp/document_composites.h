// The composite duties of a document: the document unit calls these when a document is saved and
// when it is closed (by its own close, its database's close or the end of its session).
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"

extern "C" {

// Writes back every modified composite of the document that is bound to an item name (without
// the hotspot correction of a composite's own close); the composites stay open. Returns 0 or
// the first failure.
uint32_t ZKICompositesSave(SESSION *session, ZKICOMPDOC *document);

// Unless `discard`, saves the composites as ZKICompositesSave does; then frees every composite of
// the document, written or not. Returns 0 or the first failure of the save.
uint32_t ZKICompositesClose(SESSION *session, ZKICOMPDOC *document, uint32_t discard);

}  // extern "C"
