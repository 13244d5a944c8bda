/* View indexes (collections): opening a view or folder note's index over a database, reading its
   entries by position and navigator, and finding entries by key, by name and design notes by title.
   Every call is thread-safe. */
#ifndef VANTRA_VCOLLECTION_H
#define VANTRA_VCOLLECTION_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* A place in a view index (132 bytes): the entry's level (0 = top), the minimum and maximum level,
   and 32 tumblers (tumbler k = the 1-based place of the entry's ancestor at level k among its
   siblings). {level 0, tumbler 0 = 0} lies before the first entry; level 128 names the view's last
   entry. Positions order by their tumblers 0..level; an equal prefix puts the deeper one after. */
#define VCOLLECTION_MAX_LEVELS 32
#define VCOLLECTION_LAST_ENTRY_LEVEL 128
typedef struct {
    uint16_t level;
    uint8_t minLevel;
    uint8_t maxLevel;
    uint32_t tumbler[VCOLLECTION_MAX_LEVELS];
} VCOLLECTIONPOSITION;

/* The design collection of a database: every design note, ordered by title. */
#define VNOTEID_DESIGN_COLLECTION 0xFFFF0020u

/* VIFOpenCollection flags. */
#define VCOLL_OPEN_REBUILD 0x0001   /* throw the stored index away and build it afresh */
#define VCOLL_OPEN_NO_UPDATE 0x0002 /* use the stored index as it is */
#define VCOLL_OPEN_NO_CREATE 0x0004 /* fail (VERR_VIEW_NO_INDEX) rather than build a missing index */

/* Navigators of VIFReadEntries. */
#define VNAV_CURRENT 0
#define VNAV_NEXT 1
#define VNAV_CHILD 4
#define VNAV_NEXT_PEER 5
#define VNAV_PREV_PEER 6
#define VNAV_PREV 9
#define VNAV_NEXT_MAIN 12
#define VNAV_PREV_MAIN 13
#define VNAV_NEXT_PARENT 19
#define VNAV_NEXT_HIT 29
#define VNAV_PREV_HIT 30
#define VNAV_CURRENT_HIT 31
#define VNAV_CATALOG_NEXT 43
#define VNAV_CATALOG_PREV 44
#define VNAV_CONTINUE 0x8000 /* added: go on past the end of a level */

/* Read masks: the parts of each entry VIFReadEntries returns, in this order. */
#define VREAD_NOTEID 0x0001
#define VREAD_UNID 0x0002
#define VREAD_NOTECLASS 0x0004
#define VREAD_SIBLINGS 0x0008
#define VREAD_CHILDREN 0x0010
#define VREAD_DESCENDANTS 0x0020
#define VREAD_ANY_UNREAD 0x0040
#define VREAD_INDENT 0x0080
#define VREAD_STATISTICS 0x0100 /* 8 bytes ahead of the first entry: u32 top-level entries, u32 0 */
#define VREAD_SCORE 0x0200
#define VREAD_UNREAD 0x0400
#define VREAD_SUMMARY_VALUES 0x2000
#define VREAD_POSITION 0x4000
#define VREAD_SUMMARY 0x8000 /* summary items with their names (a summary buffer, vformula.h) */

/* Signal flags of VIFReadEntries. */
#define VSIGNAL_MORE 0x0020 /* more entries follow */

/* Row kinds in a note id read from an index. */
#define VROW_CATEGORY 0x80000000u /* top two bits 10; bits 24-29: the category's indent */
#define VROW_TOTAL 0xC0000000u    /* top eight bits 0xC0 */

/* VIFFindByKey flags. */
#define VFIND_STEM 0x0001
#define VFIND_CASE_BLIND 0x0002
#define VFIND_ACCENT_BLIND 0x0008

VANTRA_API VSTATUS VIFOpenCollection(VHANDLE viewDb, VHANDLE dataDb, NOTEID viewNoteId,
                                     uint16_t flags, VHANDLE unreadTable, VHANDLE *collection,
                                     VHANDLE *viewNote, UNID *viewUnid, VHANDLE *collapsedList,
                                     VHANDLE *selectedList);
VANTRA_API VSTATUS VIFCloseCollection(VHANDLE collection);
VANTRA_API VSTATUS VIFUpdateCollection(VHANDLE collection);

/* Moves from *position by the skip navigator skipCount times, then returns the entry reached and
   up to returnCount - 1 further entries by the return navigator (returnCount 0: move only;
   0xFFFFFFFF: all that follow). *position ends on the last entry reached. *buffer (a memory handle
   the caller frees) is 0 when no entry is returned. Outputs other than position may be NULL. */
VANTRA_API VSTATUS VIFReadEntries(VHANDLE collection, VCOLLECTIONPOSITION *position,
                                  uint16_t skipNavigator, uint32_t skipCount,
                                  uint16_t returnNavigator, uint32_t returnCount, uint32_t readMask,
                                  VHANDLE *buffer, uint32_t *bufferLength, uint32_t *entriesSkipped,
                                  uint32_t *entriesReturned, uint16_t *signalFlags);

/* keyTable: u16 total length, u16 key count, count x {u16 0, u16 value length + 2}, then per key a
   type word and the value. VERR_NOT_FOUND (0x404) when no entry matches. */
VANTRA_API VSTATUS VIFFindByKey(VHANDLE collection, const void *keyTable, uint16_t findFlags,
                                VCOLLECTIONPOSITION *position, uint32_t *matches);
VANTRA_API VSTATUS VIFFindByName(VHANDLE collection, const char *name, uint16_t findFlags,
                                 VCOLLECTIONPOSITION *position, uint32_t *matches);

/* A shared design note by title (the whole title or any "|" alias, case-blind, blanks trimmed);
   0x404 when none. The private variant finds notes of class | 0x1000 owned by the ID in use. */
VANTRA_API VSTATUS VIFFindDesignNote(VHANDLE db, const char *name, uint16_t noteClass,
                                     NOTEID *noteId);
VANTRA_API VSTATUS VIFFindPrivateDesignNote(VHANDLE db, const char *name, uint16_t noteClass,
                                            NOTEID *noteId);

VANTRA_API uint16_t MapExtColorToV3Color(uint16_t color);

VANTRA_EXTERN_C_END

#endif
