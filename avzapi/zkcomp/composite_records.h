// Making, registering and freeing COMPOSITE records, and reading a document's rich-text items
// into segments.
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"

extern "C" {

// A new zero-filled composite of the document (may be null) bound to a copy of `itemName` (null
// or empty: unbound); null without memory. Not yet registered.
COMPOSITE *ZKICompNew(ZKICOMPDOC *document, const char *itemName);

// Gives the composite its handle, links it into the session and at the head of its document's
// list, makes it the session's cached composite and returns the handle; ZKNULLHANDLE (nothing
// linked) when the session has no handle left.
ZKHANDLE _AddComposite(SESSION *session, COMPOSITE *composite);

// Frees the composite and everything it owns and unlinks it from the session (not from its
// document's list). Returns 0.
uint32_t _CompFree(SESSION *session, COMPOSITE *composite);

// Takes the composite out of its document's list.
void ZKICompUnlinkFromDocument(COMPOSITE *composite);

// Drops the document's newest composite bound to `itemName` (case-blind) other than the handle
// `keep`, unwritten, and deletes the document's items of that name. Returns 0 or the status of
// recording or deleting the items.
uint32_t _CompDeleteItem(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                         ZKHANDLE keep);

// Segments that read the note's rich-text items of the name in place, in item order (items of
// other types and empty values are skipped). *head is null when there are none. Returns 0 or
// the platform's status (masked).
uint32_t ZKICompSegmentsFromItems(VHANDLE note, const char *itemName, COMPSEGMENT **head);

// Frees a list of segments.
void ZKICompFreeSegments(COMPSEGMENT *head);

// The platform's item-not-found status.
bool ZKICompItemNotFound(uint32_t status);

}  // extern "C"
