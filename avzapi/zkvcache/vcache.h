// The view-entry cache: an index over a view keeps a block of consecutive view entries, read with
// one platform call, and moves inside it; a new block is read only when a move leaves the block,
// when the row count changed, or when the index is refreshed.
//
// A block may have been read forward or backward from its start entry; current indexes always
// count in view order (1 is the block's earliest entry in the view) whichever way it was read.
// Every move takes a snapshot first and rolls back to it when it fails or only peeks, so a failed
// move leaves the cache exactly as it was. Nothing here reports: statuses are returned.
#pragma once

#include <cstdint>

#include "vantra/vcollection.h"
#include "vantra/vtypes.h"

// Kinds of the current entry.
inline constexpr uint32_t ZKI_VCACHE_NONE = 0;
inline constexpr uint32_t ZKI_VCACHE_DOCUMENT = 1;
inline constexpr uint32_t ZKI_VCACHE_CATEGORY = 2;
inline constexpr uint32_t ZKI_VCACHE_TOTAL = 4;

// A move of the cache that cannot go further in its direction.
inline constexpr uint32_t ZKI_VCACHE_NO_MORE = 0x80000104u;

struct VCACHE {
    VHANDLE collection;      // 0 in a stub not yet attached to a view index
    uint32_t readMask;       // always holds note id and position
    uint32_t mainDocsLevel;  // level of the view's main documents
    uint32_t topLevelCount;  // the view's top-level entries
    VHANDLE block;           // the current block, locked while current; 0 when none
    uint16_t holdCount;      // snapshots that still refer to the block (and keep it)
    uint32_t entries;        // in the block
    uint32_t currentIndex;   // 1-based, in view order
    uint32_t direction;      // 1 when the block was read backward
    uint8_t *blockStart;     // the first entry in memory
    uint8_t *currentEntry;   // null when none
    uint32_t currentKind;    // ZKI_VCACHE_ kind of the current entry
    uint32_t refreshNeeded;  // the next move re-reads the block first
    uint32_t reachesEnd;     // the block holds the view's last entry
    uint32_t rows;           // entries per block at most
    uint32_t blockSize;      // bytes of the block's memory
    uint32_t navigations;    // moves asked for
    uint32_t blockReads;     // successful block reads
    uint32_t failedNavigations;
    // Where the parts of each entry lie under the read mask, worked out once with the mask: the
    // fixed-size parts (the position follows them), the note class and the indent level.
    uint16_t fixedSize;
    uint16_t classOffset;
    uint16_t indentOffset;
};

// What a move gives of the entry it reached, copied before a peek's roll-back can free its block.
struct ZKIVCACHEENTRY {
    NOTEID noteId;
    uint16_t noteClass;
    uint16_t indent;
    const uint8_t *summary;  // the entry's summary values in the cache's current block, or null
};

extern "C" {

// Order of two positions: -1, 0 or 1.
int ZKICollposCmp(const VCOLLECTIONPOSITION *a, const VCOLLECTIONPOSITION *b);

// Makes the cache in *field. With collection 0 a stub that only holds the rows; otherwise the
// first block is read at `start` (the cache is freed again when that read fails).
uint32_t ZKIVCacheCreate(VCACHE **field, VHANDLE collection, const VCOLLECTIONPOSITION *start,
                         uint32_t direction, uint32_t readMask, uint32_t rows);
// Attaches a stub to a view index; ZKFAIL_NO_ACTION when it is attached already.
uint32_t ZKIVCacheInitStub(VCACHE *cache, VHANDLE collection, uint32_t direction,
                           uint32_t readMask);
// Reads a block at `start` (level 128: the block ending with the view's last entry), or, with
// no start, re-reads the current block and returns to the current entry.
uint32_t ZKIVCacheRefresh(VCACHE *cache, const VCOLLECTIONPOSITION *start);
// One move (ZKNAV_ code, ZKNAVF_ flags). On success *position and *entry give the entry reached.
// A peek, or a failure, rolls the cache back to where it was; after a peek *entry describes the
// peeked entry but its summary is the (unmoved) current entry's.
uint32_t ZKIVCacheNavigate(VCACHE *cache, uint32_t code, uint32_t flags,
                           VCOLLECTIONPOSITION *position, ZKIVCACHEENTRY *entry);
// True when the current entry is one the ZKNAVF_ flags allow (a document, or a category or
// total row that they do not exclude).
bool ZKIVCacheCurrentAllowed(const VCACHE *cache, uint32_t flags);
// Makes the entry at the position current (reading another block unless `strict`, which gives
// ZKFAIL_NOT_FOUND for a position outside the block). Outputs may be null.
uint32_t ZKIVCacheGoToPos(VCACHE *cache, const VCOLLECTIONPOSITION *position, bool strict,
                          uint8_t **entry, uint32_t *index);
// Frees the block (unless a snapshot holds it): the cache has no current entry until a block is
// read again at a position.
void ZKIVCacheDropBlock(VCACHE *cache);
// New rows: read at once with `refresh`, else at the next move.
uint32_t ZKIVCacheResetMaxRows(VCACHE *cache, uint32_t rows, bool refresh);
// Frees the cache (and its block unless held) and clears the field.
uint32_t ZKIVCacheClose(VCACHE **field);
// The address of one part (a VREAD_ bit) of an entry; entry null = the current entry, or the
// block start when there is none. VREAD_STATISTICS gives the statistics ahead of the block.
uint32_t ZKIVCacheEntryGetInfoPtr(VCACHE *cache, const uint8_t *entry, uint32_t part,
                                  const uint8_t **out);
// The entry's note id, indent level and position (entry null = the current entry).
NOTEID ZKIVCacheEntryNoteId(const VCACHE *cache, const uint8_t *entry);
uint32_t ZKIVCacheEntryGetCOLLPOS(const VCACHE *cache, const uint8_t *entry,
                                  VCOLLECTIONPOSITION *position);
// Copies what a move gives of an entry.
void ZKIVCacheEntryDescribe(const VCACHE *cache, const uint8_t *entry, ZKIVCACHEENTRY *out);

}  // extern "C"
