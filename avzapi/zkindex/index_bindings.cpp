// The index's bindings and its current document. The index loads no document of its own yet, so
// there is nothing to close, and a current document has no window title.
#include "zkindex/index_bindings.h"

#include <cstdlib>
#include <cstring>

#include "zkprox/proxy.h"

extern "C" {

void ZKIIndexCloseCurrentDocument(SESSION * /*session*/, INDEX * /*index*/) {}

void ZKIIndexFreeBindings(INDEX *index) {
    while (BINDFIELD *binding = index->bindings) {
        index->bindings = binding->next;
        std::free(binding->name);
        std::free(binding);
    }
}

bool ZKIIndexHasBindings(const INDEX *index) {
    return index->bindings != nullptr;
}

BINDFIELD *GetBindfield(const INDEX *index, const char *name, uint16_t lengthOrColumn) {
    for (BINDFIELD *binding = index->bindings; binding != nullptr; binding = binding->next) {
        if ((name == nullptr) != (binding->name == nullptr)) continue;
        if (binding->lengthOrColumn != lengthOrColumn) continue;
        if (name == nullptr || std::memcmp(binding->name, name, lengthOrColumn) == 0)
            return binding;
    }
    return nullptr;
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
