// The process's pool of per-session proxy caches.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "zkprox/proxy.h"

namespace {

std::once_flag g_guardOnce;
// ZKIProxyPoolCloseCache and ZKIProxyPoolGetCurrentCache test this before they touch the guard,
// since either can be called before any cache was ever made.
std::atomic<bool> g_guardReady{false};

// The guard is set up with the first cache and then kept: a lookup racing with the close of
// the last cache must never wait on a guard that is being torn down.
void ensureGuard() {
    std::call_once(g_guardOnce, [] {
        ZKIRWGuardInit(&gProxyPool.guard);
        // Set only after the initialisation, so a thread that reads true finds a guard it can wait
        // on.
        g_guardReady = true;
    });
}

// Frees a table with its copies, writing nothing back to their sources. The loop runs over the
// whole capacity because free entries may lie between used ones; std::free accepts a null copy.
void freeTable(ZKIPROXYTABLE *table) {
    if (table == nullptr) return;
    for (uint32_t i = 0; i < table->capacity; ++i) std::free(table->entries[i].copy);
    std::free(table->entries);
    std::free(table);
}

// Makes room for `slot`, growing the slot array by 8 at a time (16 at first).
bool fitSlot(uint32_t slot) {
    // With 16 slots and steps of 8, slot 40 takes the capacity through 24, 32 and 40 to 48, as the
    // slot must lie below the capacity.
    uint32_t capacity = gProxyPool.capacity == 0 ? ZKI_PROXY_POOL_INITIAL : gProxyPool.capacity;
    while (slot >= capacity) capacity += ZKI_PROXY_POOL_GROWTH;
    if (capacity == gProxyPool.capacity) return true;
    auto *grown = static_cast<PROXYCACHE **>(
        std::realloc(gProxyPool.caches, capacity * sizeof(PROXYCACHE *)));
    // A failed realloc leaves the old array valid, and the pool still points to it with its old
    // capacity.
    if (grown == nullptr) return false;
    // realloc leaves the added part undefined, while the callers take a null pointer to mean a
    // free slot.
    std::memset(grown + gProxyPool.capacity, 0,
                (capacity - gProxyPool.capacity) * sizeof(PROXYCACHE *));
    gProxyPool.caches = grown;
    gProxyPool.capacity = capacity;
    return true;
}

}  // namespace

extern "C" {

ZKIPROXYPOOL gProxyPool = {};

// Gives the session an empty cache in the slot of its session number. An occupied slot is refused
// and its cache kept; on any failure the count stays as it was.
uint32_t ZKIProxyPoolInitCache(SESSION *session) {
    if (session == nullptr) return ZKFAIL_NULL_PARAMETER;
    ensureGuard();
    ZKIRWGuardWaitToWrite(&gProxyPool.guard, ZKI_WAIT_FOREVER);
    uint32_t status = ZKSUCCESS;
    const uint32_t slot = session->sessionNumber;
    if (!fitSlot(slot)) {
        status = ZKFAIL_OUT_OF_MEMORY;
    } else if (gProxyPool.caches[slot] != nullptr) {
        status = ZKFAIL_PROGRAM;
    } else {
        auto *cache = static_cast<PROXYCACHE *>(std::calloc(1, sizeof(PROXYCACHE)));
        if (cache == nullptr) {
            status = ZKFAIL_OUT_OF_MEMORY;
        } else {
            cache->ownerThread = session->owningThread;
            gProxyPool.caches[slot] = cache;
            ++gProxyPool.count;
        }
    }
    ZKIRWGuardDoneWriting(&gProxyPool.guard);
    return status;
}

uint32_t ZKIProxyPoolCloseCache(SESSION *session) {
    if (session == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (!g_guardReady) return ZKFAIL_PROGRAM;
    ZKIRWGuardWaitToWrite(&gProxyPool.guard, ZKI_WAIT_FOREVER);
    const uint32_t slot = session->sessionNumber;
    PROXYCACHE *cache = gProxyPool.caches != nullptr && slot < gProxyPool.capacity
                            ? gProxyPool.caches[slot]
                            : nullptr;
    uint32_t status = ZKSUCCESS;
    // The slot number alone is not enough: the session must also name the thread recorded when the
    // cache was made.
    if (cache == nullptr || cache->ownerThread != session->owningThread) {
        status = ZKFAIL_PROGRAM;
    } else {
        gProxyPool.caches[slot] = nullptr;
        --gProxyPool.count;
        // Copies are normally collected at ZKTerm; whatever is left must not leak.
        freeTable(cache->canonToHost);
        freeTable(cache->hostToCanon);
        std::free(cache);
        // Null array and zero capacity go together, so the next fitSlot starts again from the
        // initial size.
        if (gProxyPool.count == 0) {
            std::free(gProxyPool.caches);
            gProxyPool.caches = nullptr;
            gProxyPool.capacity = 0;
        }
    }
    ZKIRWGuardDoneWriting(&gProxyPool.guard);
    return status;
}

// Finds the cache by the calling thread's id, not by slot. The pointer outlives the read lock;
// growing the pool moves only the array of pointers, never a cache.
PROXYCACHE *ZKIProxyPoolGetCurrentCache(void) {
    if (!g_guardReady) return nullptr;
    const uint32_t thread = ZKIThreadGetID();
    ZKIRWGuardWaitToRead(&gProxyPool.guard, ZKI_WAIT_FOREVER);
    PROXYCACHE *found = nullptr;
    uint32_t seen = 0;
    // `seen` ends a miss early: with caches in slots 0 and 40 of 48, the search stops after slot
    // 40.
    for (uint32_t slot = 0; slot < gProxyPool.capacity && seen < gProxyPool.count; ++slot) {
        PROXYCACHE *cache = gProxyPool.caches[slot];
        if (cache == nullptr) continue;
        ++seen;
        if (cache->ownerThread == thread) {
            found = cache;
            break;
        }
    }
    ZKIRWGuardDoneReading(&gProxyPool.guard);
    return found;
}

}  // extern "C"
