#include "store/handles.h"

#include <mutex>
#include <vector>

#include "mem/handle_ring.h"
#include "vantra/vstatus.h"

namespace vantra::store {

namespace {

struct Table {
    std::mutex mutex;
    HandleRing ring;
    std::vector<std::shared_ptr<HandleObject>> objects =
        std::vector<std::shared_ptr<HandleObject>>(HandleRing::kCapacity + 1);
};

Table &table() {
    static Table *instance = new Table;  // never destroyed: handles may be closed at exit
    return *instance;
}

}  // namespace

VSTATUS addHandle(std::shared_ptr<HandleObject> object, VHANDLE &handle) {
    handle = VNULLHANDLE;
    Table &t = table();
    std::lock_guard lock(t.mutex);
    if (t.ring.empty()) return VERR_HANDLES_FULL;
    handle = t.ring.take();
    t.objects[handle] = std::move(object);
    return VNOERROR;
}

std::shared_ptr<HandleObject> findHandle(VHANDLE handle) {
    if (handle == VNULLHANDLE) return nullptr;
    Table &t = table();
    std::lock_guard lock(t.mutex);
    return t.objects[handle];
}

std::shared_ptr<HandleObject> removeHandle(VHANDLE handle) {
    if (handle == VNULLHANDLE) return nullptr;
    Table &t = table();
    std::shared_ptr<HandleObject> object;
    {
        std::lock_guard lock(t.mutex);
        object = std::move(t.objects[handle]);
        t.objects[handle] = nullptr;
        if (object) t.ring.give(handle);
    }
    return object;
}

}  // namespace vantra::store
