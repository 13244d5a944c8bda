// Copies between canonical and host form, found again by their source while outstanding.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vantra/vods.h"
#include "zkprox/proxy.h"

namespace {

enum class Direction { CanonToHost, HostToCanon };

// Gives a reference to the cache's own pointer, so that useTable can store a new table through it
// and discardTable can null it.
ZKIPROXYTABLE *&tableOf(PROXYCACHE *cache, Direction direction) {
    return direction == Direction::CanonToHost ? cache->canonToHost : cache->hostToCanon;
}

// The table of a direction, made on first use; null when out of memory.
ZKIPROXYTABLE *useTable(PROXYCACHE *cache, Direction direction) {
    ZKIPROXYTABLE *&table = tableOf(cache, direction);
    if (table != nullptr) return table;
    auto *made = static_cast<ZKIPROXYTABLE *>(std::calloc(1, sizeof(ZKIPROXYTABLE)));
    if (made == nullptr) return nullptr;
    made->entries =
        static_cast<ZKIPROXYRECORD *>(std::calloc(ZKI_PROXY_TABLE_GROWTH, sizeof(ZKIPROXYRECORD)));
    if (made->entries == nullptr) {
        std::free(made);
        return nullptr;
    }
    made->capacity = ZKI_PROXY_TABLE_GROWTH;
    // Stored only once the entries exist, so running out of memory leaves the cache without a
    // table and the next call tries again.
    table = made;
    return table;
}

// Grows a full table by 256 entries, keeping every entry; false when out of memory.
bool growTable(ZKIPROXYTABLE *table) {
    const uint32_t capacity = table->capacity + ZKI_PROXY_TABLE_GROWTH;
    auto *grown = static_cast<ZKIPROXYRECORD *>(
        std::realloc(table->entries, capacity * sizeof(ZKIPROXYRECORD)));
    // A failed realloc leaves the old block valid, and the table still describes it.
    if (grown == nullptr) return false;
    // realloc does not clear what it adds, and a null copy is what marks an entry as empty. The
    // first growth clears entries 256 to 511.
    std::memset(grown + table->capacity, 0, ZKI_PROXY_TABLE_GROWTH * sizeof(ZKIPROXYRECORD));
    table->entries = grown;
    table->capacity = capacity;
    return true;
}

// The outstanding copy of `source`, or a new one filled by `fill`. The whole table is searched,
// not only up to the first gap a released copy left: a second copy of one source would let one
// routine's changes be overwritten by another's write-back.
template <typename Fill>
void *makeCopy(Direction direction, const void *source, std::size_t size, uint16_t type,
               Fill fill) {
    PROXYCACHE *cache = ZKIProxyPoolGetCurrentCache();
    if (cache == nullptr || source == nullptr) return nullptr;
    ZKIPROXYTABLE *table = useTable(cache, direction);
    if (table == nullptr) return nullptr;
    ZKIPROXYRECORD *empty = nullptr;
    for (uint32_t i = 0; i < table->capacity; ++i) {
        ZKIPROXYRECORD &record = table->entries[i];
        if (record.copy == nullptr) {
            // The first gap is remembered for reuse, but the search goes on because the source may
            // lie behind it.
            if (empty == nullptr) empty = &record;
        } else if (record.source == source) {
            // The match is by address alone and no uses are counted: the first routine to give the
            // copy back releases it for all that share it.
            return record.copy;
        }
    }
    if (empty == nullptr) {
        const uint32_t first = table->capacity;
        if (!growTable(table)) return nullptr;
        // Looked up after growing, since realloc may have moved the entries. The first added entry
        // has the old capacity as its index.
        empty = &table->entries[first];
    }
    // At least one byte, because calloc may return null for size 0, which would look like running
    // out of memory.
    void *copy = std::calloc(1, std::max<std::size_t>(size, 1));
    if (copy == nullptr) return nullptr;
    // The entry is filled in only after the conversion succeeds, so a failure leaves no trace in
    // the table.
    if (!fill(copy)) {
        std::free(copy);
        return nullptr;
    }
    *empty = ZKIPROXYRECORD{const_cast<void *>(source), copy, type};
    return copy;
}

// The record of an outstanding copy, or null.
ZKIPROXYRECORD *findCopy(PROXYCACHE *cache, Direction direction, const void *copy) {
    ZKIPROXYTABLE *table = cache != nullptr ? tableOf(cache, direction) : nullptr;
    if (table == nullptr || copy == nullptr) return nullptr;
    for (uint32_t i = 0; i < table->capacity; ++i)
        if (table->entries[i].copy == copy) return &table->entries[i];
    return nullptr;
}

// The source is read before the entry is cleared. The cleared entry becomes a gap that makeCopy
// can reuse.
void *release(ZKIPROXYRECORD *record) {
    void *source = record->source;
    std::free(record->copy);
    *record = ZKIPROXYRECORD{};
    return source;
}

// Frees every copy of a direction and the table itself.
void discardTable(PROXYCACHE *cache, Direction direction) {
    ZKIPROXYTABLE *&table = tableOf(cache, direction);
    if (table == nullptr) return;
    // Empty entries hold null, which free ignores.
    for (uint32_t i = 0; i < table->capacity; ++i) std::free(table->entries[i].copy);
    std::free(table->entries);
    std::free(table);
    table = nullptr;
}

}  // namespace

extern "C" {

void *_ZKI_CanonToHost(const void *canonical, uint16_t type, std::size_t hostSize) {
    return makeCopy(Direction::CanonToHost, canonical, hostSize, type, [&](void *copy) {
        // ODSReadMemory moves the pointer it is given, so it gets a local one.
        const void *from = canonical;
        return ODSReadMemory(&from, type, copy, 1) == VNOERROR;
    });
}

void *_ZKI_HostToCanon(const void *host, uint16_t type, std::size_t canonicalSize) {
    // Checked first because ODSWriteMemory is not told the size of the copy and writes the type's
    // full canonical length.
    if (canonicalSize < ODSLength(type)) return nullptr;
    return makeCopy(Direction::HostToCanon, host, canonicalSize, type, [&](void *copy) {
        void *to = copy;
        return ODSWriteMemory(&to, type, host, 1) == VNOERROR;
    });
}

void *_ZKI_BackToCanon(void *hostCopy, uint32_t writeBack) {
    ZKIPROXYRECORD *record =
        findCopy(ZKIProxyPoolGetCurrentCache(), Direction::CanonToHost, hostCopy);
    if (record == nullptr) return nullptr;
    if (writeBack != 0) {
        void *to = record->source;
        // Uses the type recorded when the copy was made. The result is not checked: the copy is
        // released either way.
        ODSWriteMemory(&to, record->type, record->copy, 1);
    }
    return release(record);
}

void *_ZKI_BackToHost(void *canonicalCopy, uint32_t readBack) {
    ZKIPROXYRECORD *record =
        findCopy(ZKIProxyPoolGetCurrentCache(), Direction::HostToCanon, canonicalCopy);
    if (record == nullptr) return nullptr;
    if (readBack != 0) {
        const void *from = record->copy;
        ODSReadMemory(&from, record->type, record->source, 1);
    }
    return release(record);
}

void _ZKI_GarbageCollectODS(uint32_t writeBack) {
    PROXYCACHE *cache = ZKIProxyPoolGetCurrentCache();
    if (cache == nullptr) return;
    // Without write-back the tables go too, and useTable makes new ones on the next request.
    if (writeBack == 0) {
        discardTable(cache, Direction::HostToCanon);
        discardTable(cache, Direction::CanonToHost);
        return;
    }
    // This direction goes first because the source of a canonical copy may itself be a host copy
    // from _ZKI_CanonToHost. It has to receive its changes before the second loop writes it to its
    // own source and frees it. Giving a copy back only clears its entry, so the table stays in
    // place during the loop.
    if (ZKIPROXYTABLE *table = cache->hostToCanon; table != nullptr)
        for (uint32_t i = 0; i < table->capacity; ++i)
            if (table->entries[i].copy != nullptr) _ZKI_BackToHost(table->entries[i].copy, 1);
    if (ZKIPROXYTABLE *table = cache->canonToHost; table != nullptr)
        for (uint32_t i = 0; i < table->capacity; ++i)
            if (table->entries[i].copy != nullptr) _ZKI_BackToCanon(table->entries[i].copy, 1);
}

}  // extern "C"
