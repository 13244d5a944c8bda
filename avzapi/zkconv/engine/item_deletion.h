// Replacing the items of a name: the items there before a write are recorded first, and deleted
// only once the new item is in the note, so that a failed write leaves the old items as they
// were.
//
// The record is the session's item-deletion list: the item block ids, the first 32 in the session
// record itself (itemDeletionArea), the rest in an allocated continuation that grows by 32
// entries and that itemDeletionList points at (it points at itemDeletionArea while there is
// none); each part ends at a zero id (a full session part needs none). A recording is consumed by
// _DeleteItem or dropped by _DeleteItemForget within the same call; between calls the list is
// empty.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"
#include "zksess/session.h"

// Ids held in the session record itself.
inline constexpr uint32_t ZKI_ITEM_DELETION_INLINE = 32;
// Entries the continuation grows by.
inline constexpr uint32_t ZKI_ITEM_DELETION_GROWTH = 32;

extern "C" {

// Records the block ids of the note's items of that name, in the note's order, replacing any
// recording left over. ZKFAIL_OUT_OF_MEMORY when the list cannot grow, or the platform's status
// (masked) when the note's items cannot be walked; after a failure the list is empty.
uint32_t _DeleteItemPrep(SESSION *session, VHANDLE note, const char *name, uint16_t nameLength);

// Deletes the recorded items and empties the list. With a name, only the note's items of that
// name whose block ids were recorded are deleted, so that items appended since stay; without
// one (null), every recorded item that is still in the note. Returns 0, or the first platform
// status (masked) of a deletion that failed; the list is empty either way.
uint32_t _DeleteItem(SESSION *session, VHANDLE note, const char *name, uint16_t nameLength);

// Empties the list without deleting anything (a write that failed keeps the old items).
void _DeleteItemForget(SESSION *session);

}  // extern "C"
