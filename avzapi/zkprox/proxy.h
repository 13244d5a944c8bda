// The canonical-to-host proxy cache. Item values and design records are kept in canonical form
// (packed, least significant byte first, unaligned); a routine that needs a host view of such
// data, or must hand a host structure to the platform in canonical form, asks its thread's
// cache for a copy, and gives it back (written back when asked) when done. The same source
// address gets the same copy while it is outstanding, so several routines of one call share a
// view. The UNIX build runs the same code on little- and big-endian hosts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zkmt/zkmt.h"
#include "zksess/session.h"

// One outstanding copy: its source, the copy and the platform structure type it holds.
struct ZKIPROXYRECORD {
    void *source;
    void *copy;
    uint16_t type;
};

// The copies of one direction; an entry whose copy is null is empty.
struct ZKIPROXYTABLE {
    uint32_t capacity;  // 256 at first, growing by 256
    ZKIPROXYRECORD *entries;
};

inline constexpr uint32_t ZKI_PROXY_TABLE_GROWTH = 256;
inline constexpr uint32_t ZKI_PROXY_SCRATCH_SIZE = 64;

// One per session, allocated zero-filled.
struct PROXYCACHE {
    ZKIPROXYTABLE *canonToHost;                                 // copies made by _ZKI_CanonToHost
    ZKIPROXYTABLE *hostToCanon;                                 // copies made by _ZKI_HostToCanon
    alignas(16) unsigned char scratch[ZKI_PROXY_SCRATCH_SIZE];  // aligned view of _ZKI_DerefPtrAs
    uint32_t ownerThread;
};

// The process's caches: slot n holds the cache of the session numbered n.
struct ZKIPROXYPOOL {
    PROXYCACHE **caches;
    uint32_t capacity;  // 16 at first, growing by 8
    uint32_t count;
    RWGUARD guard;  // lookups read, making and closing caches write
};

inline constexpr uint32_t ZKI_PROXY_POOL_INITIAL = 16;
inline constexpr uint32_t ZKI_PROXY_POOL_GROWTH = 8;

extern "C" {

extern ZKIPROXYPOOL gProxyPool;

// Makes the session's cache: 0, ZKFAIL_OUT_OF_MEMORY, or ZKFAIL_PROGRAM when its slot already
// holds one.
uint32_t ZKIProxyPoolInitCache(SESSION *session);
// Closes the session's cache, releasing copies still outstanding: ZKFAIL_PROGRAM when there is
// none or it belongs to another thread's session.
uint32_t ZKIProxyPoolCloseCache(SESSION *session);
// The calling thread's cache, or null.
PROXYCACHE *ZKIProxyPoolGetCurrentCache(void);

// A host copy of the canonical structure of `type` at `canonical` (`hostSize` bytes); the copy
// made before for the same address while it is outstanding. Null without a cache, out of
// memory or for a type the platform does not know.
void *_ZKI_CanonToHost(const void *canonical, uint16_t type, std::size_t hostSize);
// Gives back a copy of _ZKI_CanonToHost, first writing it over its source when `writeBack` is
// set; returns the source, or null when `hostCopy` is no outstanding copy.
void *_ZKI_BackToCanon(void *hostCopy, uint32_t writeBack);

// A canonical copy (`canonicalSize` bytes) of the host structure of `type` at `host`; null as
// _ZKI_CanonToHost, and when `canonicalSize` is below the type's canonical length.
void *_ZKI_HostToCanon(const void *host, uint16_t type, std::size_t canonicalSize);
// Gives back a copy of _ZKI_HostToCanon, first reading it back into its source when `readBack`
// is set; returns the source, or null when `canonicalCopy` is no outstanding copy.
void *_ZKI_BackToHost(void *canonicalCopy, uint32_t readBack);

// Releases every outstanding copy of the calling thread; a non-zero flag writes each back to
// its source first.
void _ZKI_GarbageCollectODS(uint32_t writeBack);

// Turns the count and lengths of the text list at `list` (`size` bytes) from canonical into
// host order in place; the entries are bytes and stay. False, changing nothing, when the
// lengths do not fit in `size`.
bool ZKI_TextListCanonToHost(void *list, std::size_t size);

// Writes the value of library type `type` (`length` bytes in host order at `host`, any
// alignment) in the canonical order of item values at `canonical` (the same length; it may be
// `host` itself). Texts, formulas and composites are copied as they are; fields that would pass
// `length` are copied unchanged. On a little-endian host this is a copy.
void ZKIValueHostToCanon(uint16_t type, const void *host, uint32_t length, void *canonical);
// The reverse: the canonical value at `canonical` in host order at `host` (it may be
// `canonical` itself). The counts of a list are read in canonical order, so the two are not
// the same swap on a big-endian host.
void ZKIValueCanonToHost(uint16_t type, const void *canonical, uint32_t length, void *host);

// Stores `value` at `destination` (any alignment): sizes 1, 2 and 4 as an integer of that width
// (truncated toward zero, wrapping like a two's-complement cast), size 8 as the double itself.
void _ZKI_AssignAs(void *destination, double value, uint32_t size);

// Copies `size` bytes (at most 64) from `address` (any alignment) into the calling thread's
// scratch and returns it: an aligned view valid until the thread's next call. Null without a
// cache or for a larger size.
void *_ZKI_DerefPtrAs(const void *address, uint32_t size);

}  // extern "C"
