// Making, registering and freeing COMPOSITE records, and reading a document's rich-text items
// into segments.
#pragma once

#include <cstdint>
#include <cstring>

#include "vantra/vnote.h"
#include "zkcomp/composite.h"
#include "zksess/object_call.h"

extern "C" {

// A new zero-filled composite of the document (may be null) bound to a copy of `itemName` (null
// or empty: unbound); null without memory. Not yet registered.
COMPOSITE *ZKICompNew(ZKICOMPDOC *document, const char *itemName);

// A new modified composite of the document bound to `itemName` (null or empty: unbound) holding
// `segments` (taken over, also after a failure), registered in the session; the document is
// marked modified. ZKFAIL_OUT_OF_MEMORY (not reported) when it cannot be made.
uint32_t ZKICompAddNew(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                       COMPSEGMENT *segments, COMPOSITE **made);

// Unlinks the composite from its document and frees it, unwritten.
void ZKICompDiscard(SESSION *session, COMPOSITE *composite);

// Gives the composite its handle, links it into the session and at the head of its document's
// list, makes it the session's cached composite and returns the handle; ZKNULLHANDLE (nothing
// linked) when the session has no handle left.
ZKHANDLE _AddComposite(SESSION *session, COMPOSITE *composite);

// Frees the composite and everything it owns and unlinks it from the session (not from its
// document's list). Returns 0.
uint32_t _CompFree(SESSION *session, COMPOSITE *composite);

// The composite view of the open document behind a handle of the session; null when there is
// none.
ZKICOMPDOC *ZKIFindCompDoc(SESSION *session, ZKHANDLE handle);

// Takes the composite out of its document's list.
void ZKICompUnlinkFromDocument(COMPOSITE *composite);

// Drops the document's newest composite bound to `itemName` (case-blind) other than the handle
// `keep`, unwritten.
void ZKICompDropBound(SESSION *session, ZKICOMPDOC *document, const char *itemName, ZKHANDLE keep);

// Drops the document's newest composite bound to `itemName` (case-blind) other than the handle
// `keep`, unwritten, and deletes the document's items of that name. Returns 0 or the status of
// recording or deleting the items.
uint32_t _CompDeleteItem(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                         ZKHANDLE keep);

// The number of the note's items of the name.
uint32_t ZKICompItemCount(VHANDLE note, const char *itemName);

// Deletes the note's items of the name after the first `keep` (the ones a failed write appended).
void ZKICompRemoveAppended(VHANDLE note, const char *itemName, uint32_t keep);

// Segments that read the note's rich-text items of the name in place, in item order (items of
// other types and empty values are skipped). *head is null when there are none. Returns 0 or
// the platform's status (masked).
uint32_t ZKICompSegmentsFromItems(VHANDLE note, const char *itemName, COMPSEGMENT **head);

// Frees a list of segments.
void ZKICompFreeSegments(COMPSEGMENT *head);

// The platform's item-not-found status.
bool ZKICompItemNotFound(uint32_t status);

}  // extern "C"

// One item of a note met by ZKICompEachItem: the item, its type word, and its value (type word
// first) with the value's length.
struct ZKICOMPITEM {
    VBLOCKID item;
    uint16_t type;
    VBLOCKID value;
    uint32_t length;
};

// Calls visit(const ZKICOMPITEM &) for each item of the name in item order while it returns true.
// The next item is found before the visit, so a visit may delete the item it is given. Returns 0,
// or the platform's status (masked) when the items cannot be walked.
template <class Visit>
uint32_t ZKICompEachItem(VHANDLE note, const char *itemName, Visit &&visit) {
    const auto nameLength = static_cast<uint16_t>(std::strlen(itemName));
    ZKICOMPITEM current{};
    VSTATUS st = VSFItemInfo(note, itemName, nameLength, &current.item, &current.type,
                             &current.value, &current.length);
    while (st == VNOERROR) {
        ZKICOMPITEM next{};
        st = VSFItemInfoNext(note, current.item, itemName, nameLength, &next.item, &next.type,
                             &next.value, &next.length);
        if (!visit(static_cast<const ZKICOMPITEM &>(current))) return ZKSUCCESS;
        current = next;
    }
    return ZKICompItemNotFound(st) ? ZKSUCCESS : (st & 0x3FFFu);
}

// The start of a composite call on a document handle: the document as the composites see it, or
// ZKFAIL_INVALID_DOCUMENT recorded.
using ZKICompDocCall = ZKIObjectCall<ZKICOMPDOC, ZKIFindCompDoc, ZKFAIL_INVALID_DOCUMENT>;
