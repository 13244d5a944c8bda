/* Text lists in memory handles. Layout, host byte order: u16 count n; n x u16 lengths; the
   entries' bytes one after another without terminators (size 2(n + 1) + the sum of the lengths;
   an empty list is 2 bytes holding 0). Entries are binary-safe. With `prefix` set, the block
   starts with a u16 type word (VLIST_PREFIX_TYPE, 0x0501) before the list. Entry numbers are
   0-based. Every call is thread-safe. */
#ifndef VANTRA_VLIST_H
#define VANTRA_VLIST_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* The type word written before a list allocated with a prefix (the text-list item type). */
#define VLIST_PREFIX_TYPE 0x0501

/* The largest list block, prefix included: 65535 bytes. */
#define VLIST_MAX_SIZE 65535u

/* Allocates an empty list (2 bytes, or 4 with the prefix) in a new memory handle. */
VANTRA_API VSTATUS ListAllocate(VBOOL prefix, VHANDLE *handle);

/* Appends one entry of `length` bytes (NULs allowed). The block may be reallocated, so addresses
   from earlier locks are invalid afterwards. A list whose block would exceed VLIST_MAX_SIZE is
   refused with VERR_LIST_TOO_BIG and left unchanged. Bytes after the list in the block are kept
   behind it. */
VANTRA_API VSTATUS ListAddEntry(VHANDLE list, VBOOL prefix, const void *entry, uint16_t length);

/* Removes entry `entryNumber`; VERR_LIST_ENTRY when there is no such entry (list unchanged). */
VANTRA_API VSTATUS ListRemoveEntry(VHANDLE list, VBOOL prefix, uint16_t entryNumber);

/* The byte size of the locked list at `list`, the prefix word included when `prefix` is set;
   0 for NULL. */
VANTRA_API uint32_t ListGetSize(const void *list, VBOOL prefix);

/* The number of entries of the locked list at `list`; 0 for NULL. */
VANTRA_API uint16_t ListGetNumEntries(const void *list, VBOOL prefix);

/* Gives the address (inside the list, not terminated) and the length of entry `entryNumber`.
   Either output may be NULL. VERR_LIST_ENTRY when there is no such entry, VERR_BAD_PARAM for a
   NULL list. */
VANTRA_API VSTATUS ListGetText(const void *list, VBOOL prefix, uint16_t entryNumber,
                               const char **text, uint16_t *length);

VANTRA_EXTERN_C_END

#endif
