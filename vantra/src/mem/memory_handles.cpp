// The memory handle table: 16-bit handles naming heap blocks, shared by every thread.
//
// A block's address never changes while it exists, except when OSMemRealloc has to give it more
// room than it holds: blocks keep spare capacity (grown by half each time) so that appending to a
// list or an ID table rarely moves it, and shrinking never moves it.
//
// A lock serialises the calls that make, change or free blocks. Locking and unlocking a block,
// which readers of values do once per value, take no lock: they read the block's address and
// change its lock count atomically. A handle freed by another thread meanwhile gives null or the
// address it had, as it would have a moment earlier under the lock; the table's own state is
// never torn.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "mem/handle_ring.h"
#include "mem/mem_internal.h"
#include "runtime/call_boundary.h"
#include "runtime/prefetch.h"
#include "runtime/short_lock.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

// Only `data` and `locks` are read without the table's lock; everything else is read and
// written under it, and so are their stores.
struct Block {
    std::atomic<unsigned char *> data{nullptr};  // null: the handle is free
    std::size_t capacity = 0;
    uint32_t size = 0;
    uint16_t type = 0;
    std::atomic<uint32_t> locks{0};
    uint64_t serial = 0;

    unsigned char *address() const { return data.load(std::memory_order_acquire); }
};

struct Table {
    ShortLock mutex;
    Block blocks[HandleRing::kCapacity + 1];  // indexed by handle; [0] unused
    HandleRing free;
    uint32_t live = 0;
    uint64_t nextSerial = 1;

    Block *find(VHANDLE handle) {
        Block &block = blocks[handle];
        return handle != VNULLHANDLE && block.address() != nullptr ? &block : nullptr;
    }
};

// Never destroyed: blocks may still be freed by other units' static destructors at exit.
Table &table() {
    static Table *instance = new Table;
    return *instance;
}

// Room for `size` bytes: at least one byte, so that every block has its own address.
std::size_t roomFor(uint32_t size) {
    return std::max<std::size_t>(size, 1);
}

}  // namespace

uint64_t memSerial(VHANDLE handle) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    const Block *block = t.find(handle);
    return block ? block->serial : 0;
}

uint16_t memType(VHANDLE handle) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    const Block *block = t.find(handle);
    return block ? block->type : 0;
}

VSTATUS memAllocAt(uint16_t type, uint32_t size, VHANDLE &handle, unsigned char *&address) {
    handle = VNULLHANDLE;
    address = nullptr;
    Table &t = table();
    std::size_t capacity = roomFor(size);
    // Zeroed memory is taken before the table is locked; it is given back when no handle is free.
    auto *data = static_cast<unsigned char *>(std::calloc(capacity, 1));
    if (data == nullptr) return VERR_MEMORY;

    std::lock_guard lock(t.mutex);
    if (t.free.empty()) {
        std::free(data);
        return VERR_HANDLES_FULL;
    }
    VHANDLE number = t.free.take();
    Block &block = t.blocks[number];
    block.capacity = capacity;
    block.size = size;
    block.type = type;
    block.serial = t.nextSerial++;
    block.locks.store(0, std::memory_order_relaxed);
    block.data.store(data, std::memory_order_release);  // published last: the block is complete
    ++t.live;
    prefetchForWrite(&t.blocks[t.free.next()]);  // ready for the next block
    handle = number;
    address = data;
    return VNOERROR;
}

}  // namespace vantra

using vantra::Block;
using vantra::table;

extern "C" {

VSTATUS OSMemAlloc(uint16_t type, uint32_t size, VHANDLE *handle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (handle == nullptr) return VERR_BAD_PARAM;
        unsigned char *address = nullptr;
        return vantra::memAllocAt(type, size, *handle, address);
    });
}

VSTATUS OSMemRealloc(VHANDLE handle, uint32_t size) {
    return vantra::callBoundary([&]() -> VSTATUS {
        auto &t = table();
        std::lock_guard lock(t.mutex);
        Block *block = t.find(handle);
        if (block == nullptr) return VERR_INVALID_HANDLE;

        if (size <= block->capacity) {
            if (size > block->size)
                std::memset(block->address() + block->size, 0, size - block->size);
            block->size = size;
            return VNOERROR;
        }
        std::size_t grown = block->capacity + block->capacity / 2;
        std::size_t capacity = std::clamp<std::size_t>(grown, size, UINT32_MAX);
        auto *data = static_cast<unsigned char *>(std::calloc(capacity, 1));
        if (data == nullptr) return VERR_MEMORY;
        unsigned char *old = block->address();
        std::memcpy(data, old, block->size);
        block->data.store(data, std::memory_order_release);
        std::free(old);
        block->capacity = capacity;
        block->size = size;
        return VNOERROR;
    });
}

uint32_t OSMemGetSize(VHANDLE handle) {
    return vantra::valueBoundary([&]() -> uint32_t {
        auto &t = table();
        std::lock_guard lock(t.mutex);
        const Block *block = t.find(handle);
        return block ? block->size : 0;
    });
}

VSTATUS OSMemFree(VHANDLE handle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        auto &t = table();
        unsigned char *data = nullptr;
        {
            std::lock_guard lock(t.mutex);
            Block *block = t.find(handle);
            if (block == nullptr) return VERR_INVALID_HANDLE;
            data = block->address();
            block->data.store(nullptr, std::memory_order_release);
            block->locks.store(0, std::memory_order_relaxed);
            block->capacity = 0;
            block->size = 0;
            block->type = 0;
            block->serial = 0;
            t.free.give(handle);
            --t.live;
        }
        std::free(data);
        return VNOERROR;
    });
}

void *OSLockObject(VHANDLE handle) {
    return vantra::valueBoundary([&]() -> void * {
        Block *block = table().find(handle);
        unsigned char *data = block ? block->address() : nullptr;
        if (data == nullptr) return nullptr;
        uint32_t locks = block->locks.load(std::memory_order_relaxed);
        while (locks != UINT32_MAX &&
               !block->locks.compare_exchange_weak(locks, locks + 1, std::memory_order_relaxed)) {
        }
        return data;
    });
}

VBOOL OSUnlockObject(VHANDLE handle) {
    return vantra::valueBoundary([&]() -> VBOOL {
        Block *block = table().find(handle);
        if (block == nullptr) return VFALSE;
        uint32_t locks = block->locks.load(std::memory_order_relaxed);
        do {
            if (locks == 0) return VFALSE;
        } while (!block->locks.compare_exchange_weak(locks, locks - 1, std::memory_order_relaxed));
        return VTRUE;
    });
}

uint32_t OSMemLiveHandles(void) {
    return vantra::valueBoundary([&]() -> uint32_t {
        auto &t = table();
        std::lock_guard lock(t.mutex);
        return t.live;
    });
}

}  // extern "C"
