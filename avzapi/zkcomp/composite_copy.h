// Copies of rich text that share no memory with their source: whole composites, runs of their
// records, and merging one composite's records into another. The cores work on COMPOSITE records
// and documents' composite views, so that the hotspot inserts and the document conversion use
// them without a nested call frame; each reports its failure.
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"

extern "C" {

// A new segment owning a heap copy of `bytes` bytes of records at `records`, holding `count`
// records (ZKI_COMP_UNCOUNTED: not counted). Null without memory.
COMPSEGMENT *ZKICompHeapSegment(const unsigned char *records, uint32_t bytes, uint32_t count);

// Heap copies of every segment of the composite, in order (empty segments make none). *head is
// null when there is nothing to copy. Returns 0 or a status (nothing is left allocated).
uint32_t ZKICompCopySegments(COMPOSITE *source, COMPSEGMENT **head);

// A new composite of `target` holding a copy of the source's records: all of them (`subset`
// false), or `count` records from record `first` on. Bound to `itemName` (null or empty:
// unbound), it replaces what the document held under that name. Gives its handle in *out.
uint32_t ZKICompositeCopyCore(SESSION *session, COMPOSITE *source, bool subset, uint32_t first,
                              uint32_t count, ZKICOMPDOC *target, const char *itemName,
                              ZKHANDLE *out);

// Merges a copy of the source's records into the target before its record `position` (0: after
// the last), moving the merged paragraph ids above the target's own. The source is not changed.
// ZKFAIL_DUPLICATE when both are the same composite.
uint32_t ZKICompositeMergeCore(SESSION *session, COMPOSITE *target, uint32_t position,
                               COMPOSITE *source);

}  // extern "C"
