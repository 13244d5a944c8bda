/* The fixed parts of compound-document records: the records of rich-text items ("$Body" of forms
   and subforms, document bodies, "$Fonts") and the form record of "$Info". Each structure below
   is a canonical structure type: read and write it with ODSReadMemory / ODSWriteMemory, never by
   its host layout; ODSLength gives its stored size. The variable part of a record (texts,
   compiled formulas, data) follows its fixed part as the record's lengths say. The text record
   (VCDTEXT, ODS_CDTEXT) is declared in vods.h.

   Record headers: a record whose first stored word has the high byte 0xFF carries a 16-bit
   signature and a 16-bit length (structures with uint16_t signature and length); a record whose
   signature is below 0x100 carries a byte signature and a byte length. The length counts the
   whole record; a record of odd length is followed by one zero byte outside its length. */
#ifndef VANTRA_VCDRECORDS_H
#define VANTRA_VCDRECORDS_H

#include "vantra/vods.h"
#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Canonical structure types (ODSReadMemory / ODSWriteMemory / ODSLength). */
#define ODS_CDDOCLINKOLD 72     /* VCDDOCLINKOLD: 6 bytes */
#define ODS_CDDOCLINK 97        /* VCDDOCLINK: 44 bytes */
#define ODS_CDPARAGRAPH 109     /* VCDPARAGRAPH: 2 bytes */
#define ODS_CDPABDEFINITION 110 /* VCDPABDEFINITION: 70 bytes */
#define ODS_CDPABREFERENCE 111  /* VCDPABREFERENCE: 4 bytes */
#define ODS_CDFIELDOLD 112      /* VCDFIELDOLD: 34 bytes */
#define ODS_CDFIELD 118         /* VCDFIELD: 36 bytes */
#define ODS_CDFONTTABLE 119     /* VCDFONTTABLE: 6 bytes */
#define ODS_CDFONTENTRY 120     /* VCDFONTENTRY: 34 bytes */
#define ODS_CDFORM 121          /* VCDFORM: 10 bytes */
#define ODS_CDOBJECT 174        /* VCDOBJECT: 288 bytes */
#define ODS_CDOBJECTEND 175     /* VCDOBJECTEND: 8 bytes */
#define ODS_CDPABNAME 188       /* VCDPABNAME: 44 bytes */
#define ODS_CDDATA 218          /* VCDDATA: 18 bytes */
#define ODS_CDDATAEND 219       /* VCDDATAEND: 8 bytes */
#define ODS_CDHOTSPOTBEGIN 230  /* VCDHOTSPOTBEGIN: 12 bytes */
#define ODS_CDHOTSPOTEND 231    /* VCDHOTSPOTEND: 2 bytes */
#define ODS_CDBUTTON 237        /* VCDBUTTON: 16 bytes */
#define ODS_CDACTIONSTYLE 308   /* VCDACTIONSTYLE: 12 bytes */
#define ODS_CDFORMULA 358       /* VCDFORMULA: 14 bytes */
#define ODS_CDPAIR 359          /* VCDPAIR: 6 bytes */

/* Signatures. */
#define VCD_SIG_PARAGRAPH 0x81
#define VCD_SIG_PABREFERENCE 0x83
#define VCD_SIG_FORM 0x86
#define VCD_SIG_PABNAME 0xA6
#define VCD_SIG_HOTSPOTEND_OLD 0xAA /* read as a hotspot end */
#define VCD_SIG_HOTSPOTEND 0xAE
#define VCD_SIG_PAIR 0xBC
#define VCD_SIG_PABDEFINITION 0xFF82
#define VCD_SIG_FIELDOLD 0xFF84
#define VCD_SIG_TEXT 0xFF85
#define VCD_SIG_FIELD 0xFF8A
#define VCD_SIG_FONTTABLE 0xFF8B
#define VCD_SIG_DOCLINKOLD 0xFF91
#define VCD_SIG_DOCLINK 0xFF92
#define VCD_SIG_OBJECT 0xFFA1
#define VCD_SIG_OBJECTEND 0xFFA2
#define VCD_SIG_DATA 0xFFA7
#define VCD_SIG_DATAEND 0xFFA8
#define VCD_SIG_HOTSPOTBEGIN_OLD 0xFFA9
#define VCD_SIG_BUTTON 0xFFAB
#define VCD_SIG_ACTIONSTYLE 0xFFAC
#define VCD_SIG_HOTSPOTBEGIN 0xFFAD
#define VCD_SIG_FORMULA 0xFFBB

/* The form record, the value of a form's "$Info" item. */
typedef struct {
    uint8_t signature; /* VCD_SIG_FORM */
    uint8_t length;    /* 10 */
    uint16_t paperColor;
    uint16_t flags; /* first form flag word */
    uint16_t reserved;
    uint16_t flags2; /* second form flag word */
} VCDFORM;

/* A field of a form: then the compiled default, translation and validation formulas, the name,
   the description and the keyword values, each as long as its length says. */
typedef struct {
    uint16_t signature; /* VCD_SIG_FIELD */
    uint16_t length;
    uint16_t flags;
    uint16_t dataType; /* the item type of its values */
    uint16_t listSeparator;
    uint8_t numberFormat[4];
    uint8_t timeFormat[4];
    uint32_t fontId;
    uint16_t defaultLength;
    uint16_t translationLength;
    uint16_t tabOrder;
    uint16_t validationLength;
    uint16_t nameLength;
    uint16_t descriptionLength;
    uint16_t keywordsLength;
} VCDFIELD;

/* The older layout of a field (read only): VCDFIELD without the keyword values. */
typedef struct {
    uint16_t signature; /* VCD_SIG_FIELDOLD */
    uint16_t length;
    uint16_t flags;
    uint16_t dataType;
    uint16_t listSeparator;
    uint8_t numberFormat[4];
    uint8_t timeFormat[4];
    uint32_t fontId;
    uint16_t defaultLength;
    uint16_t translationLength;
    uint16_t tabOrder;
    uint16_t validationLength;
    uint16_t nameLength;
    uint16_t descriptionLength;
} VCDFIELDOLD;

/* The font table of "$Fonts": then `fonts` VCDFONTENTRY. */
typedef struct {
    uint16_t signature; /* VCD_SIG_FONTTABLE */
    uint16_t length;    /* 6 + 34 per entry */
    uint16_t fonts;
} VCDFONTTABLE;

typedef struct {
    uint8_t face;
    uint8_t family;
    char name[32]; /* NUL-terminated */
} VCDFONTENTRY;

/* A new paragraph. */
typedef struct {
    uint8_t signature; /* VCD_SIG_PARAGRAPH */
    uint8_t length;    /* 2 */
} VCDPARAGRAPH;

/* A paragraph definition; distances in twips. */
typedef struct {
    uint16_t signature; /* VCD_SIG_PABDEFINITION */
    uint16_t length;    /* 70 */
    uint16_t pabId;
    uint16_t justification;
    uint16_t layout[6]; /* line spacing, spacing above, below, left, right and first-line margin */
    uint16_t tabCount;
    uint16_t tabs[20]; /* signed positions */
    uint16_t flags;
    uint16_t reserved[3];
} VCDPABDEFINITION;

/* The paragraph definition the following paragraphs use. */
typedef struct {
    uint8_t signature; /* VCD_SIG_PABREFERENCE */
    uint8_t length;    /* 4 */
    uint16_t pabId;
} VCDPABREFERENCE;

/* A named paragraph definition. */
typedef struct {
    uint8_t signature; /* VCD_SIG_PABNAME */
    uint8_t length;    /* 44 */
    uint8_t reserved[4];
    uint16_t pabId;
    char name[36]; /* NUL-terminated */
} VCDPABNAME;

/* A link to a database, view or document; then the comment. */
typedef struct {
    uint16_t signature; /* VCD_SIG_DOCLINK */
    uint16_t length;
    uint32_t replicaId[2];
    uint32_t viewUnid[4];
    uint32_t noteUnid[4];
} VCDDOCLINK;

/* The older link (read only): an index into the note's "$Links"; then the comment. */
typedef struct {
    uint16_t signature; /* VCD_SIG_DOCLINKOLD */
    uint16_t length;
    uint16_t linkIndex;
} VCDDOCLINKOLD;

/* An embedded object; then an optional NUL-terminated text. */
typedef struct {
    uint16_t signature; /* VCD_SIG_OBJECT */
    uint16_t length;
    char name[32];
    char text1[100];
    char text2[64];
    uint32_t storage;
    uint8_t reserved[80];
    uint16_t value1;
    uint16_t value2;
} VCDOBJECT;

/* The end of an object. */
typedef struct {
    uint16_t signature; /* VCD_SIG_OBJECTEND */
    uint16_t length;    /* 8 */
    uint32_t reserved;
} VCDOBJECTEND;

/* A data block; then its three parts. */
typedef struct {
    uint16_t signature; /* VCD_SIG_DATA */
    uint16_t length;
    uint16_t value;
    uint32_t flags;
    uint16_t kind;
    uint16_t partLength[3];
} VCDDATA;

/* The end of a data block. */
typedef struct {
    uint16_t signature; /* VCD_SIG_DATAEND */
    uint16_t length;    /* 8 */
    uint32_t reserved;
} VCDDATAEND;

/* The start of a hotspot (VCD_SIG_HOTSPOTBEGIN or VCD_SIG_HOTSPOTBEGIN_OLD); then its data. */
typedef struct {
    uint16_t signature;
    uint16_t length;
    uint16_t type; /* 14: an inserted subform */
    uint32_t flags;
    uint16_t dataLength;
} VCDHOTSPOTBEGIN;

/* The end of a hotspot. */
typedef struct {
    uint8_t signature; /* VCD_SIG_HOTSPOTEND */
    uint8_t length;    /* 2 */
} VCDHOTSPOTEND;

/* A button; then its label. */
typedef struct {
    uint16_t signature; /* VCD_SIG_BUTTON */
    uint16_t length;
    uint16_t reserved1;
    uint16_t width;
    uint16_t reserved2;
    uint16_t flags;
    uint32_t fontId;
} VCDBUTTON;

/* An action's style; then, when its flags have VCD_ACTION_HAS_VALUE, a 16-bit value; then its
   label or compiled formula. */
#define VCD_ACTION_HAS_VALUE 0x04000000
typedef struct {
    uint16_t signature; /* VCD_SIG_ACTIONSTYLE */
    uint16_t length;
    uint32_t flags;
    uint32_t fontId;
} VCDACTIONSTYLE;

/* A formula; then the compiled formula. */
typedef struct {
    uint16_t signature; /* VCD_SIG_FORMULA */
    uint16_t length;
    uint16_t value;
    uint8_t reserved[8];
} VCDFORMULA;

/* Two 16-bit values. */
typedef struct {
    uint8_t signature; /* VCD_SIG_PAIR */
    uint8_t length;    /* 6 */
    uint16_t value1;
    uint16_t value2;
} VCDPAIR;

VANTRA_CHECK_SIZE(VCDFORM, 10);
VANTRA_CHECK_SIZE(VCDFIELD, 40);
VANTRA_CHECK_SIZE(VCDFIELDOLD, 36);
VANTRA_CHECK_SIZE(VCDFONTTABLE, 6);
VANTRA_CHECK_SIZE(VCDFONTENTRY, 34);
VANTRA_CHECK_SIZE(VCDPARAGRAPH, 2);
VANTRA_CHECK_SIZE(VCDPABDEFINITION, 70);
VANTRA_CHECK_SIZE(VCDPABREFERENCE, 4);
VANTRA_CHECK_SIZE(VCDPABNAME, 44);
VANTRA_CHECK_SIZE(VCDDOCLINK, 44);
VANTRA_CHECK_SIZE(VCDDOCLINKOLD, 6);
VANTRA_CHECK_SIZE(VCDOBJECT, 288);
VANTRA_CHECK_SIZE(VCDOBJECTEND, 8);
VANTRA_CHECK_SIZE(VCDDATA, 20);
VANTRA_CHECK_SIZE(VCDDATAEND, 8);
VANTRA_CHECK_SIZE(VCDHOTSPOTBEGIN, 16);
VANTRA_CHECK_SIZE(VCDHOTSPOTEND, 2);
VANTRA_CHECK_SIZE(VCDBUTTON, 16);
VANTRA_CHECK_SIZE(VCDACTIONSTYLE, 12);
VANTRA_CHECK_SIZE(VCDFORMULA, 14);
VANTRA_CHECK_SIZE(VCDPAIR, 6);

VANTRA_EXTERN_C_END

#endif
