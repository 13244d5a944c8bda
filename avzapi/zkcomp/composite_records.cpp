#include "zkcomp/composite_records.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkdoc/items/item_deletion.h"

extern "C" {

bool ZKICompItemNotFound(uint32_t status) {
    return (status & 0x3FFFu) == VERR_ITEM_NOT_FOUND;
}

COMPOSITE *ZKICompNew(ZKICOMPDOC *document, const char *itemName) {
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
    if (handle == ZKNULLHANDLE) return ZKNULLHANDLE;
    if (composite->document != nullptr) {
        composite->nextInDocument = composite->document->composites;
        composite->document->composites = composite;
    }
    return handle;
}

void ZKICompFreeSegments(COMPSEGMENT *head) {
    while (head != nullptr) {
        COMPSEGMENT *next = head->next;
        ZKICompFreeSegment(head);
        head = next;
    }
}

uint32_t _CompFree(SESSION *session, COMPOSITE *composite) {
    std::free(composite->textListing);
    ZKICompFreeSegments(composite->segments);
    std::free(composite->itemName);
    if (composite->link.handle != ZKNULLHANDLE) session->composites.remove(&composite->link);
    std::free(composite);
    return ZKSUCCESS;
}

void ZKICompUnlinkFromDocument(COMPOSITE *composite) {
    if (composite->document == nullptr) return;
    for (COMPOSITE **at = &composite->document->composites; *at != nullptr;
         at = &(*at)->nextInDocument)
        if (*at == composite) {
            *at = composite->nextInDocument;
            break;
        }
    composite->nextInDocument = nullptr;
}

uint32_t _CompDeleteItem(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                         ZKHANDLE keep) {
    for (COMPOSITE *composite = document->composites; composite != nullptr;
         composite = composite->nextInDocument)
        if (composite->itemName != nullptr && strcasecmp(composite->itemName, itemName) == 0 &&
            composite->link.handle != keep) {
            ZKICompUnlinkFromDocument(composite);
            _CompFree(session, composite);
            break;
        }
    const auto nameLength = static_cast<uint16_t>(std::strlen(itemName));
    const uint32_t status = _DeleteItemPrep(session, document->note, itemName, nameLength);
    if (status != ZKSUCCESS) return status;
    return _DeleteItem(session, document->note, nullptr, 0);
}

uint32_t ZKICompSegmentsFromItems(VHANDLE note, const char *itemName, COMPSEGMENT **head) {
    *head = nullptr;
    COMPSEGMENT **tail = head;
    bool memory = true;
    uint32_t status = ZKICompEachItem(note, itemName, [&](const ZKICOMPITEM &item) {
        // Items of other types and empty values make no segment.
        if (item.type != VTYPE_COMPOSITE || item.length <= 2) return true;
        COMPSEGMENT *segment = ZKICompNewSegment();
        if (segment == nullptr) return memory = false;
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
