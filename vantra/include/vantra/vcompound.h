/* Compound text: building rich-text values (runs of compound-document records) from plain text.

   A rich-text value is the type word VTYPE_COMPOSITE followed by records. Each record starts with
   a header; its second byte tells the form: 0xFF a 4-byte header (16-bit signature, 16-bit
   length), 0x00 a 6-byte header (16-bit signature, 32-bit length), any other value a 2-byte
   header (signature byte, length byte). The length counts the whole record; a record of odd
   length is followed by one zero pad byte. Every value is least significant byte first.

   The records these calls write:
     0x81   paragraph start, 2 bytes, one between two paragraphs (never before the first);
     0x83   paragraph reference, 4 bytes: the paragraph style id at 2-3;
     0xFF82 paragraph definition, 70 bytes: style id 4-5, justification 6-7, six margins and
            indents in twips 8-19, tab count 20-21, twenty tab positions 22-61, flags 62-63,
            zero 64-69;
     0xFF85 text run, 8 bytes + text: the font at 4-7 as size, colour, attributes, face; the
            text (KMBCS, no terminator) from 8. A long paragraph is split into several runs,
            each cut on a character boundary.

   A font id argument holds the face in bits 0-7, the attributes in 8-15, the colour in 16-23
   and the size in points in 24-31 (0x0A000001: face 1, 10 points).

   Every call is thread-safe; one compound handle is used by one thread at a time. */
#ifndef VANTRA_VCOMPOUND_H
#define VANTRA_VCOMPOUND_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* The longest run of records that one rich-text item of a compound text holds (type word not
   counted); an item always ends between two records. */
#define VCOMPOUND_ITEM_MAX 60000

/* Converts text into rich text. `text` is a memory block holding the type word VTYPE_TEXT, the
   text and a NUL; `length` counts the type word and the text. Every occurrence of `delimiter`
   (NUL-terminated, at most 5 characters; empty: none) starts a new paragraph. `flags` is
   accepted for its callers and has no effect.
   Gives:   *result, a new memory block (type word VTYPE_COMPOSITE, then the records; the caller
            frees it), and *resultLength, its length with the type word. An empty text gives the
            type word alone.
   Fails:   VERR_BAD_PARAM (no block, a length beyond the block, a delimiter over 5 characters),
            VERR_MEMORY. */
VANTRA_API VSTATUS ConvertItemToComposite(VHANDLE text, uint32_t length, uint32_t fontId,
                                          const char *delimiter, uint32_t flags, VHANDLE *result,
                                          uint32_t *resultLength);

/* A paragraph style of a compound text. */
typedef struct {
    uint16_t justification; /* 0 left, 1 right, 2 full, 3 centre, 4 none */
    uint16_t lineSpacing;   /* the layout values, in twips or the platform's units */
    uint16_t spaceBefore;
    uint16_t spaceAfter;
    uint16_t leftMargin;
    uint16_t firstLineIndent;
    uint16_t rightMargin;
    uint16_t tabCount; /* 0 to 20 */
    int16_t tabs[20];
    uint16_t flags;
} VCOMPOUNDSTYLE;

/* Starts a compound text that CompoundTextClose writes as rich-text items `itemName` (1 to 255
   bytes) of the open note. Gives *compound; end it with CompoundTextClose or
   CompoundTextDiscard. Fails: VERR_BAD_PARAM, VERR_INVALID_HANDLE (no such note),
   VERR_HANDLES_FULL. */
VANTRA_API VSTATUS CompoundTextCreate(VHANDLE note, const char *itemName, VHANDLE *compound);

/* Fills a style with the defaults: left justified, one-inch left margin, no indent, no tabs. */
VANTRA_API void CompoundTextInitStyle(VCOMPOUNDSTYLE *style);

/* Registers a style under a name (at most 35 bytes) and gives its id (1, 2, ...). Defining a
   name again gives the id it already has. Fails: VERR_BAD_PARAM (more than 20 tabs, a
   justification above 4), VERR_INVALID_HANDLE. */
VANTRA_API VSTATUS CompoundTextDefineStyle(VHANDLE compound, const char *name,
                                           const VCOMPOUNDSTYLE *style, uint32_t *styleId);

/* Appends text in the paragraph style `styleId` (0: the default style) and the font. Each
   occurrence of `lineDelimiter` (NUL-terminated; null or empty: none) starts a new paragraph.
   `flags` and `reserved` are accepted for their callers. Fails: VERR_BAD_PARAM (an unknown
   style, a null text with a length), VERR_INVALID_HANDLE, VERR_MEMORY. */
VANTRA_API VSTATUS CompoundTextAddText(VHANDLE compound, uint32_t styleId, uint32_t fontId,
                                       const char *text, uint32_t length, const char *lineDelimiter,
                                       uint32_t flags, void *reserved);

/* Starts a new paragraph in the style and appends the text (which may be empty) to it. */
VANTRA_API VSTATUS CompoundTextAddParagraph(VHANDLE compound, uint32_t styleId, uint32_t fontId,
                                            const char *text, uint32_t length, void *reserved);

/* Ends the compound text. With every result argument null or 0 the records are appended to the
   note as rich-text items of the name (one per VCOMPOUND_ITEM_MAX bytes, each ending between two
   records); with `resultBuffer` they are given instead as a new memory block (type word first,
   *resultLength its length) and the note is not touched. `resultFile` is not supported. The
   handle is gone afterwards, also after a failure (the items written before a failed append are
   removed again). Fails: VERR_BAD_PARAM, VERR_INVALID_HANDLE, a failure of the item append. */
VANTRA_API VSTATUS CompoundTextClose(VHANDLE compound, VHANDLE *resultBuffer,
                                     uint32_t *resultLength, char *resultFile,
                                     uint16_t resultFileSize);

/* Ends the compound text without a result. */
VANTRA_API VSTATUS CompoundTextDiscard(VHANDLE compound);

VANTRA_EXTERN_C_END

#endif
