/* Memory handles: blocks of memory named by a 16-bit handle (0 = none). Data the platform hands
   out in a handle is reached with OSLockObject, released with OSUnlockObject and freed with
   OSMemFree; whoever receives a handle unlocks and frees it on every path. Every call is
   thread-safe. */
#ifndef VANTRA_VMEM_H
#define VANTRA_VMEM_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Memory type of a compiled formula. The type given to OSMemAlloc is kept with the block; it does
   not change how the block behaves. */
#define VMEMTYPE_COMPILED_FORMULA 0xC22E

/* Allocates a zero-filled block of `size` bytes (0 allowed) and gives its handle.
   VERR_HANDLES_FULL when every handle is in use, VERR_MEMORY (0x107) when the memory cannot be
   had, VERR_BAD_PARAM for a null `handle`; `*handle` is 0 after a failure. */
VANTRA_API VSTATUS OSMemAlloc(uint16_t type, uint32_t size, VHANDLE *handle);

/* Grows or shrinks a block, keeping its first min(old, new) bytes; grown bytes are zero. The
   block may MOVE: addresses from earlier locks are invalid afterwards (lock counts are kept).
   VERR_INVALID_HANDLE for a freed or unknown handle, VERR_MEMORY (0x107) when the memory cannot
   be had (the block is then unchanged). */
VANTRA_API VSTATUS OSMemRealloc(VHANDLE handle, uint32_t size);

/* The block's size in bytes; 0 for a freed or unknown handle. */
VANTRA_API uint32_t OSMemGetSize(VHANDLE handle);

/* Frees the block, locked or not. VERR_INVALID_HANDLE for a freed or unknown handle. */
VANTRA_API VSTATUS OSMemFree(VHANDLE handle);

/* Locks the block (locks nest) and gives its address; NULL for a freed or unknown handle. Every
   lock of one block gives the same address, and the address stays valid, locked or not, until
   the block is reallocated or freed. */
VANTRA_API void *OSLockObject(VHANDLE handle);

/* Releases one lock. VTRUE when a lock was released; VFALSE for a freed or unknown handle or a
   block that is not locked. */
VANTRA_API VBOOL OSUnlockObject(VHANDLE handle);

/* The number of live memory handles (for tests that prove every path frees what it receives). */
VANTRA_API uint32_t OSMemLiveHandles(void);

VANTRA_EXTERN_C_END

#endif
