// The document side of the composite engine while the document records are not built: no
// DOCUMENT exists, and the composites' documents (made by their own callers) have no form.
#include "zkcomp/document_seam.h"

extern "C" {

ZKICOMPDOC *ZKIDocumentCompDoc(DOCUMENT * /*document*/) {
    return nullptr;
}

uint32_t ZKIDocumentFieldType(ZKICOMPDOC * /*document*/, const char * /*name*/, uint16_t requested,
                              uint16_t *type) {
    *type = requested;
    return ZKSUCCESS;
}

}  // extern "C"

extern "C" {

const char *ZKIDocumentWindowTitle(ZKICOMPDOC * /*document*/) {
    return "";
}

}  // extern "C"
