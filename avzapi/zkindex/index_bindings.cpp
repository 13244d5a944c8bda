// The index's current document and bindings. The index loads no document of its own yet, and a
// caller cannot bind buffers yet, so there is nothing to close or free, and a current document
// has no window title.
#include "zkindex/index_bindings.h"

#include <cstring>

#include "zkprox/proxy.h"

extern "C" {

void ZKIIndexCloseCurrentDocument(SESSION * /*session*/, INDEX * /*index*/) {}

void ZKIIndexFreeBindings(INDEX * /*index*/) {}

bool ZKIIndexHasBindings(const INDEX * /*index*/) {
    return false;
}

uint32_t ZKIIndexGetTitle(SESSION *session, INDEX *index, bool text, void *value) {
    if (text)
        static_cast<char *>(value)[0] = '\0';
    else
        _ZKI_AssignAs(value, 0, 4);
    NOTEID noteId = 0;
    if (const uint32_t status =
            ZKIIndexNavigate(session, index, ZKNAV_CURRENT, 0, &noteId, nullptr);
        status != ZKSUCCESS)
        return status;
    if ((noteId & ZKINDEXDOCID_SPECIAL_MASK) != 0) return ZKFAIL_INVALID_DOCUMENT;
    return ZKSUCCESS;
}

}  // extern "C"
