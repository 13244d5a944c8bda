// Inside the view-entry cache: the layout of the entries of a block and the walks over them.
#pragma once

#include <cstdint>

#include "zkvcache/vcache.h"

namespace zkvcache {

// The size of the entry at `entry` by the cache's read mask; 0 when it would run past `end`.
uint32_t entrySize(const VCACHE *cache, const uint8_t *entry, const uint8_t *end);
// The address of one part of an entry (which must be in the read mask).
const uint8_t *entryPart(uint32_t readMask, const uint8_t *entry, uint32_t part);
// The summary values of an entry (the read mask holds them).
const uint8_t *entrySummary(const VCACHE *cache, const uint8_t *entry);
// Works out where the parts of an entry lie under the cache's read mask.
void setLayout(VCACHE *cache);

// The end of the block's memory.
const uint8_t *blockEnd(const VCACHE *cache);
// The entry after `entry` in memory, or null past the last.
uint8_t *nextInMemory(const VCACHE *cache, uint8_t *entry);
// The entry at a 1-based current index; null outside 1 to the entries.
uint8_t *entryAtIndex(const VCACHE *cache, uint32_t index);
// The 0-based place in memory of a current index, and back.
uint32_t memoryPlace(const VCACHE *cache, uint32_t index);

// The row kind of a note id read from the view.
uint32_t kindOf(NOTEID noteId);
void loadCurrentKind(VCACHE *cache);

// The collection position of the entry.
void positionOf(const VCACHE *cache, const uint8_t *entry, VCOLLECTIONPOSITION *position);

// Frees the block unless a snapshot holds it; clears the entry addresses in any case.
void freeBuffer(VCACHE *cache);

}  // namespace zkvcache
