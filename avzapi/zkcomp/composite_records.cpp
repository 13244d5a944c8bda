/*
 * Makes, registers and frees composites, and builds their segments from a note's items. A
 * composite starts unregistered; registration gives it a handle and puts it at the head of its
 * document's list, so that list runs from newest to oldest. Freeing leaves the document's list
 * alone, so a registered composite must be unlinked from it first, as ZKICompDiscard does.
 * Segments built from items refer to the item values in place, while the composite owns the
 * segment records and its copy of the name.
 */
#include "zkcomp/composite_records.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkcomp/document_seam.h"
#include "zkconv/engine/item_deletion.h"
#include "zksess/callframe.h"

extern "C" {

// Comparing the low 14 bits accepts both a raw platform status and one that was already masked.
bool ZKICompItemNotFound(uint32_t status) {
    return (status & 0x3FFFu) == VERR_ITEM_NOT_FOUND;
}

COMPOSITE *ZKICompNew(ZKICOMPDOC *document, const char *itemName) {
    // The zeroed handle marks the composite as unregistered, which _CompFree relies on to skip the
    // session's list.
    auto *composite = static_cast<COMPOSITE *>(std::calloc(1, sizeof(COMPOSITE)));
    if (composite == nullptr) return nullptr;
    composite->document = document;
    if (itemName != nullptr && itemName[0] != '\0') {
        composite->itemName = strdup(itemName);
        if (composite->itemName == nullptr) {
            std::free(composite);
            return nullptr;
        }
    }
    return composite;
}

ZKHANDLE _AddComposite(SESSION *session, COMPOSITE *composite) {
    const ZKHANDLE handle = ZKISessionAddObject(session, session->composites, &composite->link);
    // The document's list is touched after this check, so a composite without a handle can be
    // freed without unlinking it.
    if (handle == ZKNULLHANDLE) return ZKNULLHANDLE;
    if (composite->document != nullptr) {
        composite->nextInDocument = composite->document->composites;
        composite->document->composites = composite;
    }
    return handle;
}

uint32_t ZKICompAddNew(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                       COMPSEGMENT *segments, COMPOSITE **made) {
    *made = nullptr;
    COMPOSITE *composite = ZKICompNew(document, itemName);
    if (composite == nullptr) {
        // No composite exists to own the segments yet; they are freed here because the caller gave
        // them up with the call.
        ZKICompFreeSegments(segments);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    composite->segments = segments;
    composite->modified = 1;
    if (_AddComposite(session, composite) == ZKNULLHANDLE) {
        // The composite owns the segments by now, so this frees them too.
        _CompFree(session, composite);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    if (document != nullptr) document->modified = 1;
    *made = composite;
    return ZKSUCCESS;
}

void ZKICompDiscard(SESSION *session, COMPOSITE *composite) {
    // Must come first: the list would otherwise keep a pointer to freed memory.
    ZKICompUnlinkFromDocument(composite);
    _CompFree(session, composite);
}

void ZKICompFreeSegments(COMPSEGMENT *head) {
    while (head != nullptr) {
        COMPSEGMENT *next = head->next;
        ZKICompFreeSegment(head);
        head = next;
    }
}

uint32_t _CompFree(SESSION *session, COMPOSITE *composite) {
    ZKICompFreeTextListing(composite);
    ZKICompFreeSegments(composite->segments);
    std::free(composite->itemName);
    // The link is part of the composite, so it has to leave the session before the memory is
    // freed.
    if (composite->link.handle != ZKNULLHANDLE) session->composites.remove(&composite->link);
    std::free(composite);
    return ZKSUCCESS;
}

ZKICOMPDOC *ZKIFindCompDoc(SESSION *session, ZKHANDLE handle) {
    DOCUMENT *document = ZKIFindDocument(session, handle);
    return document != nullptr ? ZKIDocumentCompDoc(document) : nullptr;
}

void ZKICompUnlinkFromDocument(COMPOSITE *composite) {
    if (composite->document == nullptr) return;
    // Walking the address of each link lets the head and later entries be removed the same way. A
    // composite that is not in the list changes nothing in it.
    for (COMPOSITE **at = &composite->document->composites; *at != nullptr;
         at = &(*at)->nextInDocument)
        if (*at == composite) {
            *at = composite->nextInDocument;
            break;
        }
    composite->nextInDocument = nullptr;
}

void ZKICompDropBound(SESSION *session, ZKICOMPDOC *document, const char *itemName, ZKHANDLE keep) {
    for (COMPOSITE *composite = document->composites; composite != nullptr;
         composite = composite->nextInDocument)
        if (composite->itemName != nullptr && strcasecmp(composite->itemName, itemName) == 0 &&
            composite->link.handle != keep) {
            ZKICompDiscard(session, composite);
            // Stopping here is required as well as sufficient, since the loop step would read the
            // composite just freed.
            break;
        }
}

uint32_t _CompDeleteItem(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                         ZKHANDLE keep) {
    // The open composite is gone even when preparing or deleting the items fails afterwards.
    ZKICompDropBound(session, document, itemName, keep);
    const auto nameLength = static_cast<uint16_t>(std::strlen(itemName));
    const uint32_t status = _DeleteItemPrep(session, document->note, itemName, nameLength);
    if (status != ZKSUCCESS) return status;
    return _DeleteItem(session, document->note, nullptr, 0);
}

uint32_t ZKICompItemCount(VHANDLE note, const char *itemName) {
    uint32_t count = 0;
    ZKICompEachItem(note, itemName, [&](const ZKICOMPITEM &) { return ++count != 0; });
    return count;
}

void ZKICompRemoveAppended(VHANDLE note, const char *itemName, uint32_t keep) {
    uint32_t seen = 0;
    ZKICompEachItem(note, itemName, [&](const ZKICOMPITEM &item) {
        // With `keep` 2 and four items, those seen as 0 and 1 stay and 2 and 3 are deleted.
        if (seen++ >= keep) VSFItemDeleteByBLOCKID(note, item.item);
        return true;
    });
}

uint32_t ZKICompSegmentsFromItems(VHANDLE note, const char *itemName, COMPSEGMENT **head) {
    *head = nullptr;
    COMPSEGMENT **tail = head;
    bool memory = true;
    uint32_t status = ZKICompEachItem(note, itemName, [&](const ZKICOMPITEM &item) {
        // Items of other types and empty values make no segment.
        if (item.type != VTYPE_COMPOSITE || item.length <= 2) return true;
        COMPSEGMENT *segment = ZKICompNewSegment();
        // A visit that returns false ends the walk with success, so the flag has to carry the
        // failure out.
        if (segment == nullptr) return memory = false;
        // Points at the item's value without copying it. An item of 12 bytes gives 10 bytes of
        // records from offset 2, after the type word.
        segment->block = item.value;
        segment->firstOffset = 2;
        segment->bytesUsed = item.length - 2;
        *tail = segment;
        tail = &segment->next;
        return true;
    });
    if (!memory) status = ZKFAIL_OUT_OF_MEMORY;
    if (status != ZKSUCCESS) {
        ZKICompFreeSegments(*head);
        *head = nullptr;
    }
    return status;
}

}  // extern "C"
