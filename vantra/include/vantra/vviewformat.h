/* The stored records of a view or folder note: "$ViewFormat" (VTYPE_VIEW_FORMAT) describes its
   columns, "$Collation" (VTYPE_COLLATION) its sorted columns, "$Totals" (a text list, '0' plus the
   totals kind per column) its totals. Each record below is a canonical structure type: read and
   write it with ODSReadMemory / ODSWriteMemory, never by its host layout.

   "$ViewFormat", after the item's type word:
     VVIEWTABLEFORMAT; one VVIEWCOLUMNFORMAT per column; per column its item name, title,
     compiled formula and constant value (the lengths its record gives, no terminators); then
     VVIEWTABLEFORMAT2, and when that carries VVIEW_TABLE2_SIGNATURE one VVIEWCOLUMNFORMAT2 per
     column. Older notes end after the column data.
   "$Collation", after the item's type word:
     VCOLLATION; one VCOLLATEDESCRIPTOR per sorted column in column order; then their item names,
     each at its descriptor's offset from the end of the descriptors. */
#ifndef VANTRA_VVIEWFORMAT_H
#define VANTRA_VVIEWFORMAT_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Canonical structure types (ODSReadMemory / ODSWriteMemory / ODSLength). */
#define ODS_VIEWTABLEFORMAT 29    /* VVIEWTABLEFORMAT: 10 bytes */
#define ODS_VIEWCOLUMNFORMAT 30   /* VVIEWCOLUMNFORMAT: 32 bytes */
#define ODS_VIEWTABLEFORMAT2 43   /* VVIEWTABLEFORMAT2: 38 bytes */
#define ODS_COLLATION 59          /* VCOLLATION: 6 bytes */
#define ODS_COLLATEDESCRIPTOR 60  /* VCOLLATEDESCRIPTOR: 8 bytes */
#define ODS_VIEWCOLUMNFORMAT2 428 /* VVIEWCOLUMNFORMAT2: 36 bytes */

/* The canonical bytes of VVIEWTABLEFORMAT2 up to and including extendedSetting: all a reader of
   format version 1 needs; readers accept a record cut short after it. */
#define VVIEW_TABLE2_VERSION1_LENGTH 20

/* Signatures. */
#define VVIEW_COLUMN_SIGNATURE 0x4356      /* VVIEWCOLUMNFORMAT.signature */
#define VVIEW_COLUMN2_SIGNATURE 0x4357     /* VVIEWCOLUMNFORMAT2.signature */
#define VVIEW_TABLE2_SIGNATURE 0x2BAD      /* VVIEWTABLEFORMAT2.signature: format version 2 */
#define VCOLLATION_SIGNATURE 0x44          /* VCOLLATION.signature ('D') */
#define VCOLLATE_DESCRIPTOR_SIGNATURE 0x66 /* VCOLLATEDESCRIPTOR.signature ('f') */

/* View flags (VVIEWTABLEFORMAT.flags). */
#define VVIEW_NO_HIERARCHY 0x0002 /* responses are not shown below their parents */
#define VVIEW_SHOW_CONFLICTS 0x0008

/* Column flags (VVIEWCOLUMNFORMAT.flags). */
#define VCOLUMN_SORTED 0x0001
#define VCOLUMN_CATEGORY 0x0002 /* categorised (and sorted) */
#define VCOLUMN_DESCENDING 0x0004
#define VCOLUMN_RESPONSES_ONLY 0x0010
#define VCOLUMN_CASE_BLIND 0x4000   /* sorts without regard to case */
#define VCOLUMN_ACCENT_BLIND 0x8000 /* sorts without regard to accents */

/* Second column flag word (VVIEWCOLUMNFORMAT.flags2): bits 0-1 column alignment, 2-5 totals kind,
   6-7 heading alignment. */
#define VCOLUMN_ALIGN_MASK 0x0003
#define VCOLUMN_TOTALS_SHIFT 2
#define VCOLUMN_TOTALS_MASK 0x003C
#define VCOLUMN_HEADING_ALIGN_SHIFT 6
#define VCOLUMN_HEADING_ALIGN_MASK 0x00C0
#define VCOLUMN_TOTALS_NONE 0
#define VCOLUMN_TOTALS_SUM 1
#define VCOLUMN_TOTALS_AVERAGE_PER_DOCUMENT 3

/* Data types of a column (VVIEWCOLUMNFORMAT.dataType). */
#define VCOLUMN_DATA_NUMBER 0
#define VCOLUMN_DATA_TIME 1
#define VCOLUMN_DATA_TEXT 2

/* VCOLLATEDESCRIPTOR.flags and keyType. */
#define VCOLLATE_DESCENDING 0x01
#define VCOLLATE_KEY_CATEGORY 7

/* The head of "$ViewFormat". */
typedef struct {
    uint8_t version; /* 1 */
    uint8_t type;    /* 0 */
    uint16_t columns;
    uint16_t reserved1;
    uint16_t flags; /* VVIEW_ flags */
    uint16_t reserved2;
} VVIEWTABLEFORMAT;

/* One column. */
typedef struct {
    uint16_t signature; /* VVIEW_COLUMN_SIGNATURE */
    uint16_t flags;     /* VCOLUMN_ flags */
    uint16_t itemNameLength;
    uint16_t titleLength;
    uint16_t formulaLength; /* the compiled formula's bytes; 0 without a formula */
    uint16_t constantLength;
    uint16_t displayWidth;
    uint32_t fontId;
    uint16_t flags2; /* alignments and the totals kind */
    uint8_t numberFormat[4];
    uint8_t timeFormat[4];
    uint16_t dataType; /* VCOLUMN_DATA_ value */
    uint16_t listSeparator;
} VVIEWCOLUMNFORMAT;

/* After the column data: colours, fonts and lines of the whole view. */
typedef struct {
    uint16_t length; /* ODSLength(ODS_VIEWTABLEFORMAT2) */
    uint16_t backgroundColor;
    uint16_t reserved1;
    uint32_t fonts[3];
    uint16_t extendedSetting;
    /* Format version 2 (signature VVIEW_TABLE2_SIGNATURE); 0 in version 1. */
    uint16_t alternateBackgroundColor;
    uint16_t signature;
    uint8_t rowLines;
    uint8_t spacing; /* spacing - 1 */
    uint16_t backgroundColor2;
    uint8_t headingLines;
    uint8_t reserved2[9];
} VVIEWTABLEFORMAT2;

/* Format version 2: more of one column. */
typedef struct {
    uint16_t signature; /* VVIEW_COLUMN2_SIGNATURE */
    uint16_t reserved1;
    uint32_t headingFontId;
    UNID targetView;
    uint16_t secondarySortColumn; /* 0-based */
    uint8_t reserved2[10];
} VVIEWCOLUMNFORMAT2;

/* The head of "$Collation". */
typedef struct {
    uint16_t bufferSize; /* the whole value after the type word */
    uint16_t items;      /* descriptors */
    uint8_t flags;       /* 0 */
    uint8_t signature;   /* VCOLLATION_SIGNATURE */
} VCOLLATION;

/* One sorted column of "$Collation". */
typedef struct {
    uint8_t flags;     /* VCOLLATE_DESCENDING */
    uint8_t signature; /* VCOLLATE_DESCRIPTOR_SIGNATURE */
    uint8_t keyType;   /* VCOLLATE_KEY_CATEGORY for a categorised column, else 0 */
    uint8_t reserved;
    uint16_t nameOffset; /* from the end of the descriptors */
    uint16_t nameLength;
} VCOLLATEDESCRIPTOR;

VANTRA_CHECK_SIZE(VVIEWTABLEFORMAT, 10);
VANTRA_CHECK_SIZE(VVIEWCOLUMNFORMAT, 36);
VANTRA_CHECK_SIZE(VVIEWTABLEFORMAT2, 40);
VANTRA_CHECK_SIZE(VVIEWCOLUMNFORMAT2, 36);
VANTRA_CHECK_SIZE(VCOLLATION, 6);
VANTRA_CHECK_SIZE(VCOLLATEDESCRIPTOR, 8);

VANTRA_EXTERN_C_END

#endif
