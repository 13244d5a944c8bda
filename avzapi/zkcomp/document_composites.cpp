// What a document does with its composites when it is saved or closed.
#include "zkcomp/document_composites.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/composite_records.h"

extern "C" {

uint32_t ZKICompositesSave(SESSION *session, ZKICOMPDOC *document) {
    uint32_t result = ZKSUCCESS;
    for (COMPOSITE *c = document->composites; c != nullptr; c = c->nextInDocument) {
        if (c->modified == 0 || c->itemName == nullptr) continue;
        // A failed write does not end the loop: the remaining composites still get their turn, and
        // the first failure is the one returned.
        const uint32_t status = ZKICompWriteBack(session, c);
        if (result == ZKSUCCESS) result = status;
    }
    return result;
}

uint32_t ZKICompositesClose(SESSION *session, ZKICOMPDOC *document, uint32_t discard) {
    const uint32_t result = discard != 0 ? ZKSUCCESS : ZKICompositesSave(session, document);
    while (document->composites != nullptr) {
        COMPOSITE *c = document->composites;
        // The list head moves on before the composite is freed, because its link cannot be read
        // afterwards. A failed save does not stop the freeing.
        document->composites = c->nextInDocument;
        _CompFree(session, c);
    }
    return result;
}

}  // extern "C"
