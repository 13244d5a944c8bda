/* ID tables: sets of 32-bit note ids, each one contiguous self-sized block in a memory handle.

   Block layout (every field little-endian, no alignment assumed, so a table is
   position-independent and can be stored in a database object and read back anywhere):
     offset  0  u32       entry count n
     offset  4  u16       flags word (the caller's; 0 at creation)
     offset  6  u16       format tag VIDTABLE_FORMAT (4-byte entries, layout version 1)
     offset  8  TIMEDATE  the table's time (w[0] then w[1], zero at creation)
     offset 16  n x u32   the ids, ascending, no duplicates
   Its byte size is VIDTABLE_HEADER_SIZE + 4n (IDTableSize / IDTableSizeP), which may be less than
   the memory block: callers may grow the block with OSMemRealloc and write a trailer after the
   table. IDInsert and IDDelete keep any such bytes directly behind the table (they move with
   the table's end), and may move the block, so lock again after them. Every call is
   thread-safe. */
#ifndef VANTRA_VIDTABLE_H
#define VANTRA_VIDTABLE_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

#define VIDTABLE_HEADER_SIZE 16u
#define VIDTABLE_FORMAT 0x4901u

/* Creates an empty table in a new memory handle. `alignment` is the entry size: only 4 (32-bit
   note ids) is supported, anything else gives VERR_BAD_PARAM. */
VANTRA_API VSTATUS IDCreateTable(uint32_t alignment, VHANDLE *table);

/* Inserts `id`; `*inserted` (may be NULL) is VFALSE when it was already there. */
VANTRA_API VSTATUS IDInsert(VHANDLE table, NOTEID id, VBOOL *inserted);

/* Removes `id`; `*deleted` (may be NULL) is VFALSE when it was not there. */
VANTRA_API VSTATUS IDDelete(VHANDLE table, NOTEID id, VBOOL *deleted);

/* Walks the ids in ascending order: `first` VTRUE gives the smallest id, VFALSE the next id after
   the one this table's previous scan gave (ids inserted or deleted meanwhile are honoured).
   VFALSE when there is no further id, the table is invalid, or no scan was started. */
VANTRA_API VBOOL IDScan(VHANDLE table, VBOOL first, NOTEID *id);

/* Frees the table and its scan position. VERR_INVALID_HANDLE for a freed or unknown handle. */
VANTRA_API VSTATUS IDDestroyTable(VHANDLE table);

/* The number of ids; 0 for an invalid table. */
VANTRA_API uint32_t IDEntries(VHANDLE table);

/* The table's byte size from its header (not the memory block's size); 0 for an invalid table. */
VANTRA_API uint32_t IDTableSize(VHANDLE table);
VANTRA_API uint32_t IDTableSizeP(const void *table);

/* The table's own time and flags word, read and set through a locked pointer. */
VANTRA_API TIMEDATE IDTableTime(const void *table);
VANTRA_API void IDTableSetTime(void *table, TIMEDATE time);
VANTRA_API uint16_t IDTableFlags(const void *table);
VANTRA_API void IDTableSetFlags(void *table, uint16_t flags);

VANTRA_EXTERN_C_END

#endif
