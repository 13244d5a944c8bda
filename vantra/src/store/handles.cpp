#include "store/handles.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "mem/handle_ring.h"
#include "runtime/prefetch.h"
#include "runtime/short_lock.h"
#include "vantra/vstatus.h"

namespace vantra::store {

namespace {

// One handle's place. Registering and removing are serialised by the table's mutex; a look-up
// takes no mutex. It announces itself in `readers` before it reads `live` and reads `object` only
// while it stays announced; a removal clears `live` and waits until no reader is announced before
// it touches `object` or frees the number. Both sides use sequentially consistent order, so either
// the reader sees `live` cleared, or the removal sees the reader and waits for it: a handle removed
// on one thread while another looks it up gives that one nothing or a reference of its own, never
// an object being destroyed.
struct Slot {
    std::atomic<uint32_t> readers{0};
    std::atomic<bool> live{false};
    std::shared_ptr<HandleObject> object;  // written only while `live` is false and unread
};

struct Table {
    ShortLock mutex;
    HandleRing ring;
    std::vector<Slot> slots = std::vector<Slot>(HandleRing::kCapacity + 1);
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
    Slot &slot = t.slots[handle];
    slot.object = std::move(object);
    slot.live.store(true);
    prefetchForWrite(&t.slots[t.ring.next()]);  // ready for the next handle
    return VNOERROR;
}

std::shared_ptr<HandleObject> findHandle(VHANDLE handle) {
    if (handle == VNULLHANDLE) return nullptr;
    Slot &slot = table().slots[handle];
    slot.readers.fetch_add(1);
    std::shared_ptr<HandleObject> object;
    if (slot.live.load()) object = slot.object;
    slot.readers.fetch_sub(1);
    return object;
}

HandlePin::HandlePin(VHANDLE handle) : handle_(handle), object_(nullptr) {
    if (handle == VNULLHANDLE) return;
    Slot &slot = table().slots[handle];
    slot.readers.fetch_add(1);
    if (slot.live.load()) object_ = slot.object.get();
}

HandlePin::~HandlePin() {
    if (handle_ != VNULLHANDLE) table().slots[handle_].readers.fetch_sub(1);
}

std::shared_ptr<HandleObject> removeHandle(VHANDLE handle) {
    if (handle == VNULLHANDLE) return nullptr;
    Table &t = table();
    Slot &slot = t.slots[handle];
    {
        std::lock_guard lock(t.mutex);
        if (!slot.live.load()) return nullptr;
        slot.live.store(false);
    }
    // Readers hold the slot for one short call at most (a pin) or for copying a reference. They
    // are waited for without the table's mutex, which they may take; the number is not free for
    // reuse until they are gone.
    while (slot.readers.load() != 0) std::this_thread::yield();
    std::shared_ptr<HandleObject> object;
    {
        std::lock_guard lock(t.mutex);
        object = std::move(slot.object);
        slot.object = nullptr;
        t.ring.give(handle);
    }
    return object;
}

}  // namespace vantra::store
