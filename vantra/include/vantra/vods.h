/* Canonical structures ("ODS"): the packed, least-significant-byte-first form in which item
   values and compound-document records are stored, and its conversion to and from the aligned,
   native-order host structures. Each structure type has a number; the registry of types and how
   to add one are described in docs/platform.md ("Canonical structures"). Every call is
   thread-safe and works on canonical data at any alignment. */
#ifndef VANTRA_VODS_H
#define VANTRA_VODS_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Structure type numbers of the platform's basic values. Numbers 1-20 are kept for basic
   values; the numbers of named records (21, 27, 29, 30, 43, 59, 60, 72, 97, 109-113, 118-120,
   ...) are reserved for those records. */
#define ODS_WORD 1     /* one 16-bit word (item type words, size words); host uint16_t */
#define ODS_DWORD 2    /* one 32-bit word; host uint32_t */
#define ODS_TIMEDATE 3 /* TIMEDATE: word 0 then word 1; 8 bytes */
#define ODS_UNID 4     /* UNID: file part then note part; 16 bytes */
#define ODS_CDTEXT 113 /* fixed part of a text record (VCDTEXT); 8 bytes */

/* Fixed part of a text record (structure type ODS_CDTEXT): 8 bytes in both forms. The text
   follows the fixed part in the record. */
typedef struct {
    uint16_t signature; /* record signature */
    uint16_t length;    /* record length in bytes, fixed part included */
    uint32_t fontId;    /* font of the text */
} VCDTEXT;

/* Reads `count` consecutive canonical structures of `type` at *canonical into the host array
   `host` and advances *canonical past them. VERR_ODS_TYPE for an unknown type and VERR_BAD_PARAM
   for a NULL argument (nothing read, pointer unchanged). */
VANTRA_API VSTATUS ODSReadMemory(const void **canonical, uint16_t type, void *host, uint16_t count);

/* Writes `count` host structures of `type` from `host` in canonical form at *canonical and
   advances *canonical past them. Errors as ODSReadMemory. */
VANTRA_API VSTATUS ODSWriteMemory(void **canonical, uint16_t type, const void *host,
                                  uint16_t count);

/* The canonical size in bytes of one structure of `type`; 0 for an unknown type. */
VANTRA_API uint16_t ODSLength(uint16_t type);

VANTRA_EXTERN_C_END

#endif
