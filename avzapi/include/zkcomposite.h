/*
 * Rich text in the Zelkon API: composites and their compound-document (CD) records.
 *
 * A composite is the open rich-text value of one field of an open document: its records, held in
 * memory until the composite is closed (written back into the document's items unless the
 * changes are discarded) or its document is closed. A record is read and written through a
 * library record structure of a library record type:
 *
 *   type  structure         stored record             callers from API version
 *    1    ZKCDRAW           any, as stored            any
 *    2    ZKCDPABDEF        paragraph definition      any
 *    3    ZKCDPABREF        paragraph reference       any
 *    4    (none)            paragraph start           any
 *    5    ZKCDTEXT          text run                  any
 *    6    ZKCDDOCLINK       document link (ZKCD_DOCLINK)  any
 *    7    ZKCDOBJECT        object                    any
 *    8    (none)            end of object             any
 *    9    ZKCDDATA          data block                any
 *   10    (none)            end of data block         any
 *   12    ZKCDFIELD         field                     any
 *   13    ZKCDPABNAME       named paragraph id        any
 *   14    ZKCDHOTSPOT       hotspot begin             0x20306 (some kinds later)
 *   15    ZKCDBUTTON        button                    0x20306
 *   16    (none)            hotspot end               0x20306
 *   17    ZKCDFORMULA       formula                   0x40000
 *   18    ZKCDPAIR          two 16-bit values         0x40000
 *   19    ZKCDACTIONSTYLE   action style              0x40106
 * A record whose type the caller's API version (given to _ZKInit) does not reach, or that the
 * library does not know, is read as type 1.
 *
 * Texts are a length and a pointer. Reading copies a text into the buffer the pointer names and
 * adds a NUL (the buffer holds length + 1 bytes; ZKCDRecordGetInfo gives the length), or, with
 * ZKCDRecordGetPointer, points into the stored record (valid until the composite changes or
 * closes). Font styles are ZKFONTSTYLE words: face in bits 24-31, ZKFONTF_ attributes in 16-23,
 * colour in 8-15, size in points in 0-7.
 *
 * Layouts: every field is 32 bits wide except pointers, which are pointer-sized; the sizes below
 * are those of 32-bit builds, where every pointer takes 4 bytes.
 *
 * Every call takes a handle of the calling thread, reports a failure through ZKError and returns
 * its status (ZKCDRecordGetCount returns a count, 0 after a failure). Plain C.
 */
#ifndef ZKCOMPOSITE_H
#define ZKCOMPOSITE_H

#include <stdint.h>

#include "zkbase.h"
#include "zkvalues.h" /* ZKFORMAT */

#ifdef __cplusplus
extern "C" {
#endif

#include "zkpackon.h"

/* Type 1: a record as stored (header included). Writing checks that the header's length is
 * `length` and, when `signature` is not 0, that its signature is `signature`. */
typedef struct {
    uint32_t length;
    uint32_t signature;
    void *bytes;
} ZKCDRAW;

/* Type 2: paragraph definition (124 bytes; callers before 0x40000 use the layout without
 * list_kind, 120 bytes). */
typedef struct {
    uint32_t pab_id;
    uint32_t flags;         /* ZKPABF_; reading gives the stored flags word as it is */
    uint32_t justification; /* 0 to 4 */
    uint32_t list_kind;     /* 0 none, 1, 2 */
    uint32_t layout[6];     /* six layout values in twips */
    uint32_t tab_count;     /* 0 to 20 */
    int32_t tabs[20];
} ZKCDPABDEF;

/* Type 3: paragraph reference (4 bytes). */
typedef struct {
    uint32_t pab_id;
} ZKCDPABREF;

/* Type 5: text run (12 bytes). */
typedef struct {
    uint32_t font;
    uint32_t text_length;
    char *text;
} ZKCDTEXT;

/* Type 6: document link (52 bytes; callers before 0x40000 use the layout without kind, 48
 * bytes). Writing takes the comment's length from comment_length, or up to its NUL when that
 * is 0. */
typedef struct {
    uint32_t kind; /* 1 document, 2 view, 3 database */
    uint32_t replica_id[2];
    uint32_t view_unid[4];
    uint32_t document_unid[4];
    uint32_t comment_length;
    char *comment;
} ZKCDDOCLINK;

/* Type 7: object (216 bytes). */
typedef struct {
    char name[32];            /* at most 31 characters */
    char text1[100];          /* at most 99 */
    char text2[64];           /* at most 63 */
    uint32_t flags;           /* ZKOLEF_ */
    uint32_t value1;          /* 0 or 1 */
    uint32_t value2;          /* 0 to 4 */
    uint32_t trailing_length; /* set by reading */
    char *trailing;           /* optional, NUL-terminated when written */
} ZKCDOBJECT;

/* Type 9: data block (28 bytes). */
typedef struct {
    uint32_t value; /* 16 bits */
    uint32_t flags; /* bits 1 and 4 */
    uint32_t kind;  /* 0 to 4 */
    uint32_t part_length[3];
    void *data; /* the three parts one after another */
} ZKCDDATA;

/* Type 12: field (80 bytes). */
typedef struct {
    uint32_t value_type;   /* ZKTYPE_ */
    uint32_t flags;        /* ZKFIELDF_ */
    uint32_t keyword_kind; /* ZKKEYWORDS_ */
    uint32_t font;
    ZKFORMAT format;
    uint32_t default_length; /* formula texts (compiled sizes with ZKCDRecordGetPointer) */
    uint32_t translation_length;
    uint32_t validation_length;
    uint32_t name_length; /* not 0 */
    uint32_t description_length;
    uint32_t keywords_length;
    /* the three formulas, the name, the description and the keyword texts, one after another */
    char *buffer;
} ZKCDFIELD;

/* Type 13: named paragraph id (40 bytes; 39 in the Windows build, which packs public records). */
typedef struct {
    uint32_t pab_id;
    char name[35]; /* at most 34 characters */
} ZKCDPABNAME;

/* Type 14: hotspot begin (16 bytes). Kind 1 pop-up, 3 button action (a formula), 14 subform;
 * 4, 11, 12, 13 and 32 are stored as given. */
typedef struct {
    uint32_t kind;
    uint32_t flags; /* ZKHSPOPUPF_ */
    uint32_t text_length;
    char *text; /* a formula where the kind or ZKHSPOPUPF_FORMULA says so */
} ZKCDHOTSPOT;

/* Type 15: button (20 bytes). */
typedef struct {
    uint32_t width;
    uint32_t flags;
    uint32_t font;
    uint32_t text_length;
    char *text;
} ZKCDBUTTON;

/* Type 17: formula (12 bytes). */
typedef struct {
    uint32_t value; /* 16 bits */
    uint32_t text_length;
    char *text;
} ZKCDFORMULA;

/* Type 18: two 16-bit values (8 bytes). */
typedef struct {
    uint32_t value1;
    uint32_t value2;
} ZKCDPAIR;

/* Type 19: action style (56 bytes). */
typedef struct {
    uint32_t flags;       /* 1: the text is a formula; 2, 4 */
    uint32_t value;       /* 0 to 7 */
    uint32_t value2;      /* 16 bits */
    uint32_t settings[8]; /* each 0, 1 or 2 */
    uint32_t font;
    uint32_t text_length;
    char *text;
} ZKCDACTIONSTYLE;

/* The records with a pointer field hold their byte sizes on 32-bit builds and grow with the
 * pointer on 64-bit hosts. */
ZKAPI_CHECK_SIZE(ZKCDPABDEF, 124);
#if !defined(_WIN32) /* 39 bytes packed on Windows */
ZKAPI_CHECK_SIZE(ZKCDPABNAME, 40);
#endif
ZKAPI_CHECK_SIZE(ZKCDPAIR, 8);
ZKAPI_CHECK_SIZE(ZKCDDOCLINK, 48 + sizeof(char *));
#if defined(_WIN32) /* packed: no gap before the pointer */
ZKAPI_CHECK_SIZE(ZKCDFIELD, 76 + sizeof(char *));
#else
ZKAPI_CHECK_SIZE(ZKCDFIELD, 76 + sizeof(char *) + (sizeof(char *) - 4));
#endif
ZKAPI_CHECK_SIZE(ZKCDBUTTON, 16 + sizeof(char *));

/* The defaults of the paragraph definition, field and button records. */
ZKAPI_EXPORT extern const ZKCDPABDEF ZKCDPABDEF_DEFAULT;
ZKAPI_EXPORT extern const ZKCDFIELD ZKCDFIELD_DEFAULT;
ZKAPI_EXPORT extern const ZKCDBUTTON ZKCDBUTTON_DEFAULT;

/* ---- Composites ---- */

/* A new, empty composite of the document bound to the item name (null or "": unbound); the
 * document's items of that name are deleted and an open composite bound to it is dropped, so
 * that the new one replaces them when written back.
 * Gives:   *composite, a new handle (0 after a failure); close it with ZKCompositeClose.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_FIELD. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeCreate(ZKHANDLE document, const char *itemName,
                                        ZKHANDLE *composite);

/* A composite over the document's rich-text items of the name, read where they are.
 * Gives:   *composite, a new handle (0 after a failure).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_COMPOSITE (the form
 *          declares another type), ZKFAIL_INVALID_ITEM (no such rich-text item). */
ZKAPI_EXPORT ZKSTATUS ZKCompositeOpen(ZKHANDLE document, const char *itemName, ZKHANDLE *composite);

/* Writes a changed, bound composite back into its document's items (unless flags hold
 * ZKCOMPWRITEF_DISCARD_CHANGES) and frees it. A failed write leaves it open and unchanged.
 * Fails:   ZKFAIL_INVALID_COMPOSITE, the write's status. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeClose(ZKHANDLE composite, uint32_t flags);

/* Property 1: the item name (a text of at most 64 characters and a NUL; 33 for callers before
 * 0x20306; "" when unbound); 2 the modified flag, 3 the document's handle, 4 the database's
 * handle (32-bit integers, any alignment).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_COMPOSITE, ZKFAIL_INVALID_PROPERTY. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeGetProperty(ZKHANDLE composite, uint32_t property, void *value);

/* ---- Copies and merging ---- */

/* A new composite of the document (of any open database) holding a copy of every record of the
 * source; bound to the item name (null or "": unbound), it replaces the document's items and
 * open composite of that name as ZKCompositeCreate does. The copy shares no memory with the
 * source.
 * Gives:   *composite, a new handle (0 after a failure); close it with ZKCompositeClose.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_COMPOSITE, ZKFAIL_INVALID_DOCUMENT,
 *          ZKFAIL_INVALID_FIELD (the form declares no rich-text field of the name). */
ZKAPI_EXPORT ZKSTATUS ZKCompositeCopy(ZKHANDLE source, ZKHANDLE document, const char *itemName,
                                      ZKHANDLE *composite);

/* As ZKCompositeCopy for `recordCount` records from record `firstRecord` (from 1) on; a count
 * reaching past the last record copies up to it, a count of 0 gives an empty composite.
 * Fails:   as ZKCompositeCopy, and ZKFAIL_DATA_UNAVAIL (no record `firstRecord`). */
ZKAPI_EXPORT ZKSTATUS ZKCompositeCopySubset(ZKHANDLE source, uint32_t firstRecord,
                                            uint32_t recordCount, ZKHANDLE document,
                                            const char *itemName, ZKHANDLE *composite);

/* Merges a copy of the source's records into the target before its record `position` (0: after
 * the last). Paragraph ids of the merged records are raised by the highest one the target's
 * records after its first carry; the target's current record (ZKCDRecordList) moves with its
 * record. An empty source changes nothing; the source stays open and unchanged.
 * Fails:   ZKFAIL_INVALID_COMPOSITE, ZKFAIL_DUPLICATE (source and target the same),
 *          ZKFAIL_DATA_UNAVAIL (a position beyond the count + 1). */
ZKAPI_EXPORT ZKSTATUS ZKCompositeMerge(ZKHANDLE target, uint32_t position, ZKHANDLE source);

/* The source document rendered as rich text in a new composite of the target document (which
 * may be the source): the body of the source's form with its field records filled, the n-th from
 * the form's n-th field. A rich-text field gives its own records (paragraph ids moved above the
 * body's), any other field a text run in the field's font and display format; a field the
 * document has no value for is left out. Bound to the item name (null or "": unbound), the result
 * replaces the target's items and open composite of that name. A target other than the source
 * receives the source's attachments. A failure leaves the target as it was.
 * Gives:   *composite, a new handle (0 after a failure); close it with ZKCompositeClose.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_FORM_UNAVAIL (the source has no
 *          form), ZKFAIL_INVALID_FIELD, the statuses of reading and converting the values. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeConvertDocument(ZKHANDLE source, ZKHANDLE target,
                                                 const char *itemName, ZKHANDLE *composite);

/* ---- Fonts and hotspots ---- */

/* The family and face name of a face id of the composite's document: faces below
 * ZKFACE_USERDEF_MIN are standard (the family is the face id, the name ""); the others come from
 * the document's font table ("$Fonts").
 * Gives:   *family (may be null); `faceName` (32 bytes), at most 31 characters and a NUL.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_COMPOSITE, ZKFAIL_INVALID_FONT (no such face). */
ZKAPI_EXPORT ZKSTATUS ZKCompositeGetFont(ZKHANDLE composite, uint8_t faceId, uint32_t *family,
                                         char *faceName);

/* The face id of a font in the document's font table, added (with the lowest free id from
 * ZKFACE_USERDEF_MIN up) unless an entry of the same family and name (in any letter case) is
 * there; the document is then modified, the composite is not. Without a face name (null or "")
 * the family must be a standard face (ZKFACE_ROMAN, ZKFACE_HELVETICA, ZKFACE_COURIER), which is
 * the face id.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_COMPOSITE, ZKFAIL_OVERFLOW (a family above 255, a
 *          name of 32 characters or more, no free face id), ZKFAIL_INVALID_FONT (no standard
 *          face), ZKFAIL_BAD_FORMAT (a "$Fonts" item that is no font table). */
ZKAPI_EXPORT ZKSTATUS ZKCompositePutFont(ZKHANDLE composite, uint32_t family, const char *faceName,
                                         uint8_t *faceId);

/* The three records of a pop-up over a text run: a hotspot begin (kind 1) holding the pop-up text
 * or formula, the text record, a hotspot end; inserted before records `position`, + 1 and + 2 (0:
 * appended). `flags`: ZKPOPUPF_BORDER and/or ZKPOPUPF_FORMULA (other bits are ignored). After a
 * failed insertion the records inserted before it stay.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_COMPOSITE, ZKFAIL_NO_ACTION (neither flag), the
 *          statuses of ZKCDRecordInsert. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeInsertPopup(ZKHANDLE composite, uint32_t position, ZKCDTEXT *text,
                                             const char *popup, uint32_t flags);

/* The three records of a button running a formula: a hotspot begin (kind 3) holding the formula,
 * the button record (its font's attribute bit 0x40 cleared; an empty label is none), a hotspot
 * end. Positions and failures as ZKCompositeInsertPopup. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeInsertButton(ZKHANDLE composite, uint32_t position,
                                              ZKCDBUTTON *button, const char *formula);

/* A subform hotspot: a hotspot begin (kind 14) holding the subform's name, or with
 * ZKHSSUBFORMF_FORMULA in `flags` a formula choosing it, then a hotspot end. A named subform's
 * body ("$Body", from the database of the composite's document) goes between the two, its
 * paragraph ids above the composite's own, unless the subform is hidden (ZKSUBFORMF_HIDDEN_R3).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_COMPOSITE, ZKFAIL_INVALID_SUBFORM (no subform of
 *          the name), the statuses of ZKCDRecordInsert. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeInsertSubform(ZKHANDLE composite, uint32_t position,
                                               uint32_t flags, const char *subform);

/* ---- Plain text ---- */

/* Gives the composite's plain text in pieces, call after call: each call fills `buffer` (of
 * `bufferSize` bytes) with the next piece and a NUL, and *length (may be null) with the piece's
 * length. A `restart` of 0 goes on where the last call stopped (or starts); any other value
 * starts again at the first record, with a line width of `lineWidth` bytes (0: no wrapping),
 * which a continued listing keeps. Paragraphs give the session's newline text (property 14);
 * wrapped lines end in it, without white space at their ends. `tabSpaces`: ZKCOMPTEXT_KEEP_TABS
 * keeps tabs, 0 drops them, n gives n spaces each. A piece never ends inside a multi-byte
 * character. Restart after changing the composite.
 * Fails:   ZKFAIL_NULL_PARAMETER (no buffer), ZKFAIL_NO_ACTION (size 0), ZKFAIL_INVALID_COMPOSITE,
 *          ZKFAIL_END_OF_DATA (an empty composite, or the text was given to its end),
 *          ZKFAIL_OVERFLOW (a buffer below the newline text or tabSpaces - 1 bytes, below
 *          2 x (lineWidth + 1) + the newline text when wrapping, or too small for one character,
 *          tab or line), ZKFAIL_PROGRAM (the composite changed since the last piece). */
ZKAPI_EXPORT ZKSTATUS ZKCompositeListText(ZKHANDLE composite, uint32_t restart, uint32_t lineWidth,
                                          uint32_t tabSpaces, uint32_t bufferSize, char *buffer,
                                          uint32_t *length);

/* ---- Files ---- */

/* List the import filters (settings "EDITIMP1" to "EDITIMP99") and the export filters
 * ("EDITEXP1" to "EDITEXP99") one per call, by a ZKLIST_ mode; positions without a setting are
 * passed over in the mode's direction. Each session keeps its own position per list.
 * Gives:   the filter's display name and (when `extensions` is not null) its file extensions,
 *          each a text of at most 256 characters and a NUL; both "" after a failure.
 * Fails:   ZKFAIL_NULL_PARAMETER (no display-name buffer), ZKFAIL_END_OF_DATA (past either end),
 *          ZKFAIL_DATA_UNAVAIL (no current filter, or it is gone), ZKFAIL_ILLEGAL_ENUM,
 *          ZKFAIL_INVALID_IMPEXP (a setting whose library names do not fit). */
ZKAPI_EXPORT ZKSTATUS ZKCompositeListImport(uint32_t mode, char *displayName, char *extensions);
ZKAPI_EXPORT ZKSTATUS ZKCompositeListExport(uint32_t mode, char *displayName, char *extensions);

/* Reads a file into a new composite of the document: through the import filter of that display
 * name, else as a record file (a 16-bit type word 1, then records as stored). With an item name
 * the composite is written into the document's items of that name at once (replacing them and
 * any open composite bound to it); a failure leaves the items as they were. `font` (may be null)
 * is the filter's default font. In the UNIX build the call answers ZKFAIL_NOT_SUPPORTED.
 * Gives:   *composite (may be null when an item name is given), a new handle.
 * Fails:   ZKFAIL_NOT_SUPPORTED (UNIX); in the Windows build ZKFAIL_NULL_PARAMETER (no path),
 *          ZKFAIL_NO_ACTION (neither an item nor an out-handle), ZKFAIL_INVALID_DOCUMENT,
 *          ZKFAIL_INVALID_FIELD, ZKFAIL_INVALID_IMPEXP (no such filter, or its library cannot be
 *          loaded), ZKFAIL_PROGRAM (no temporary file), ZKFAIL_BAD_FORMAT (a file that is no
 *          record file), a filter's own status. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeImport(ZKHANDLE document, const char *itemName, const char *path,
                                        const char *filter, const uint32_t *font,
                                        ZKHANDLE *composite);

/* Writes the composite to a file: as a record file, or through the export filter of that display
 * name. In the UNIX build the call answers ZKFAIL_NOT_SUPPORTED.
 * Fails:   ZKFAIL_NOT_SUPPORTED (UNIX); in the Windows build ZKFAIL_NULL_PARAMETER,
 *          ZKFAIL_INVALID_COMPOSITE, ZKFAIL_INVALID_IMPEXP (no such export filter, one without
 *          the export bit 2 in its number, or a library that cannot be loaded), ZKFAIL_PROGRAM
 *          (the file cannot be made or written), a filter's own status. */
ZKAPI_EXPORT ZKSTATUS ZKCompositeExport(ZKHANDLE composite, const char *path, const char *filter);

/* ---- CD records ---- */

/* The number of records; 0 after a failure (ZKFAIL_BAD_FORMAT for a damaged record stream). */
ZKAPI_EXPORT uint32_t ZKCDRecordGetCount(ZKHANDLE composite);

/* Lists records of a type (*type 0: any): mode ZKLIST_FIRST or ZKLIST_REWIND the first,
 * ZKLIST_NEXT the next after the current one (the first without one), ZKLIST_LAST the last,
 * ZKLIST_CURRENT the current one again. The listing goes on correctly after records are
 * inserted, changed or deleted.
 * Gives:   *type, the record's library type; *recordNumber (may be null), its number from 1.
 * Fails:   ZKFAIL_END_OF_DATA (no further record), ZKFAIL_DATA_UNAVAIL (no record of the type,
 *          no current record), ZKFAIL_NO_ACTION (ZKLIST_PREVIOUS), ZKFAIL_ILLEGAL_ENUM. */
ZKAPI_EXPORT ZKSTATUS ZKCDRecordList(ZKHANDLE composite, uint32_t mode, uint32_t *type,
                                     uint32_t *recordNumber);

/* Inserts a record before record `recordNumber` (0 or the count + 1: after the last one).
 * Fails:   ZKFAIL_DATA_UNAVAIL (beyond the end), the checks of the record type. */
ZKAPI_EXPORT ZKSTATUS ZKCDRecordInsert(ZKHANDLE composite, uint32_t recordNumber, uint32_t type,
                                       void *structure);

/* Replaces record `recordNumber` by a new one. */
ZKAPI_EXPORT ZKSTATUS ZKCDRecordUpdate(ZKHANDLE composite, uint32_t recordNumber, uint32_t type,
                                       void *structure);

/* Deletes `count` records from record `recordNumber` on (fewer when the composite ends first).
 * Fails:   ZKFAIL_NO_ACTION (count 0), ZKFAIL_DATA_UNAVAIL. */
ZKAPI_EXPORT ZKSTATUS ZKCDRecordDelete(ZKHANDLE composite, uint32_t recordNumber, uint32_t count);

/* The library type and the length of the variable part (text, comment, formula text or data)
 * of record `recordNumber`; either output may be null. */
ZKAPI_EXPORT ZKSTATUS ZKCDRecordGetInfo(ZKHANDLE composite, uint32_t recordNumber, uint32_t *type,
                                        uint32_t *dataLength);

/* Reads record `recordNumber` into the structure (*type in: the type wanted, 0 any; out: the
 * record's type), copying texts into the buffers the structure names.
 * Fails:   ZKFAIL_INVALID_CONVERT (another type than asked; the structure is not touched),
 *          ZKFAIL_OVERFLOW (no buffer for a text), ZKFAIL_BAD_FORMAT (a damaged record). */
ZKAPI_EXPORT ZKSTATUS ZKCDRecordFetch(ZKHANDLE composite, uint32_t recordNumber, uint32_t *type,
                                      void *structure);

/* As ZKCDRecordFetch, but the structure's texts point into the stored record. */
ZKAPI_EXPORT ZKSTATUS ZKCDRecordGetPointer(ZKHANDLE composite, uint32_t recordNumber,
                                           uint32_t *type, void *structure);

/* Fills a document link (type 6) to the document in the view: ids, kind 1 and the comment
 * "Database '<title>', View '<name>[\<alias>]'[, Document '<window title>']", followed by a NUL
 * and the server name when the database is on another server (comment_length then counts both
 * NULs and the server name). The comment is built in the buffer doclink->comment names, of
 * `commentSize` bytes (0: unbounded); a comment that does not fit is refused. The structure is
 * then inserted with ZKCDRecordInsert.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_VIEW, ZKFAIL_OVERFLOW,
 *          ZKFAIL_PROGRAM (the view's note cannot be read). */
ZKAPI_EXPORT ZKSTATUS ZKCDRecordMakeDoclink(ZKHANDLE document, uint32_t viewNoteId,
                                            uint32_t commentSize, ZKCDDOCLINK *doclink);

#include "zkpackoff.h"

#ifdef __cplusplus
}
#endif

#endif
