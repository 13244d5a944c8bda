/* Notes and their items. An open note is held in memory behind a note handle; nothing reaches the
   database until VSFNoteUpdate, which stores the whole note in one transaction.

   Items are kept in append order; a replaced text or list keeps its place. Item names compare
   without regard to ASCII case and are stored as written (1-255 bytes). A value is stored in
   canonical form (least significant byte first) behind its 16-bit type word, and every value
   length counts the type word. An item and its value are named by BLOCKIDs: locking the value's
   pool and adding the offset gives the type word, then the data. The memory of a value never
   moves while its note is open, and the values of deleted or replaced items stay readable until
   the note is closed.
   Rules of every call below:
   Threads: any thread; the calls on one note are taken one at a time.
   Fails:   VERR_INVALID_HANDLE for a handle that names no open note (or database);
            VERR_BAD_PARAM for a required pointer that is NULL or an unknown code;
            VERR_ITEM_NAME for an item name that is empty or longer than VITEM_NAME_MAX bytes;
            VERR_MEMORY when memory runs out, with nothing changed.
   A call that gives a length or count gives 0 after a failure. */
#ifndef VANTRA_VNOTE_H
#define VANTRA_VNOTE_H

#include "vantra/vdb.h"
#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Type words of item values. */
#define VTYPE_NONE 0x0000
#define VTYPE_COMPOSITE 0x0001 /* rich text: a run of compound-document records */
#define VTYPE_COLLATION 0x0002
#define VTYPE_OBJECT 0x0003
#define VTYPE_NOTEREF_LIST 0x0004
#define VTYPE_VIEW_FORMAT 0x0005
#define VTYPE_NOTELINK_LIST 0x0007
#define VTYPE_QUERY 0x000F
#define VTYPE_ACTION 0x0010
#define VTYPE_ASSISTANT_INFO 0x0011
#define VTYPE_NUMBER 0x0300
#define VTYPE_NUMBER_RANGE 0x0301
#define VTYPE_TIME 0x0400
#define VTYPE_TIME_RANGE 0x0401
#define VTYPE_TEXT 0x0500
#define VTYPE_TEXT_LIST 0x0501 /* u16 count n, n x u16 lengths, the entries' bytes */
#define VTYPE_FORMULA 0x0600
#define VTYPE_USERDATA 0x0700

/* Item flags (16-bit); kept as given. */
#define VITEM_SIGN 0x0001
#define VITEM_SEAL 0x0002
#define VITEM_SUMMARY 0x0004
#define VITEM_READWRITERS 0x0020
#define VITEM_NAMES 0x0040
#define VITEM_PLACEHOLDER 0x0100
#define VITEM_PROTECTED 0x0200
#define VITEM_READERS 0x0400

/* The longest item name in bytes. */
#define VITEM_NAME_MAX 255

/* VSFNoteOpen flags. The whole note is always read; the flags are accepted for their callers. */
#define VNOTE_OPEN_SUMMARY 0x0001
#define VNOTE_OPEN_NOVERIFYDEFAULT 0x0002
#define VNOTE_OPEN_EXPAND 0x0004
#define VNOTE_OPEN_NOOBJECTS 0x0008
#define VNOTE_OPEN_ABSTRACT 0x0200

/* VSFNoteUpdate flags. */
#define VNOTE_UPDATE_FORCE 0x0001      /* store even when another save came in since the open */
#define VNOTE_UPDATE_NOCOMMIT 0x0004   /* written at once, made durable with a later commit */
#define VNOTE_UPDATE_NOREVISION 0x0100 /* no revision history (none is kept) */

/* VSFNoteDelete flags. */
#define VNOTE_DELETE_NOCOMMIT 0x0004
#define VNOTE_DELETE_NOSTUB 0x0200 /* leave no deletion stub */

/* VSFNoteGetInfo / VSFNoteSetInfo codes and the type of their value. */
#define VNOTE_INFO_DB 0       /* VHANDLE; set only: moves the note to another database */
#define VNOTE_INFO_ID 1       /* NOTEID; 0 = a new note */
#define VNOTE_INFO_OID 2      /* OID */
#define VNOTE_INFO_CLASS 3    /* uint16_t, default bit included */
#define VNOTE_INFO_MODIFIED 4 /* TIMEDATE: last save in this database */
#define VNOTE_INFO_FLAGS 7    /* uint16_t: VNOTE_FLAG_ bits */
#define VNOTE_INFO_ACCESSED 8 /* TIMEDATE: last save (opening does not write) */
#define VNOTE_INFO_ADDED 13   /* TIMEDATE: first stored in this database */

/* Note flags (VNOTE_INFO_FLAGS). */
#define VNOTE_FLAG_READONLY 0x0001
#define VNOTE_FLAG_ABSTRACTED 0x0002

/* ---- Notes ---- */

/* Opens a note by id or special id (VNOTEID_ICON, VNOTEID_DESIGN, VNOTEID_SPECIAL | class).
   VERR_NOTE_NOT_FOUND (0x227) for note id 0, an unknown or deleted note, and a special note the
   database lacks, except the icon note: a database without one gives a new icon note (note id 0,
   class VNOTE_CLASS_ICON) that its first update stores.
   Gives:   *note, a new handle (0 after a failure); close it with VSFNoteClose.
   Fails:   VERR_NOTE_NOT_FOUND, VERR_DB_IS_DIRECTORY, VERR_ACL_NO_READ and the other refusals
            of the access check, the store's statuses (VERR_DB_DAMAGED). */
VANTRA_API VSTATUS VSFNoteOpen(VHANDLE db, NOTEID noteId, uint16_t flags, VHANDLE *note);

/* A new, unsaved document (note id 0, a fresh originator id).
   Gives:   *note, a new handle (0 after a failure); close it with VSFNoteClose.
   Fails:   VERR_DB_IS_DIRECTORY. */
VANTRA_API VSTATUS VSFNoteCreate(VHANDLE db, VHANDLE *note);

/* Stores the note in its database in one transaction: a new note (note id 0) gets its note id,
   or, when its universal id is already in the database, replaces that note; the sequence number
   and time advance; "$UpdatedBy" gets the saver as its last entry. Without VNOTE_UPDATE_FORCE a
   note saved by someone else since it was opened is refused with VERR_NOTE_CONFLICT;
   VERR_NOTE_NOT_FOUND when it was deleted meanwhile. A failed update stores nothing and leaves
   the open note as it was.
   Fails:   VERR_NOTE_CONFLICT, VERR_NOTE_NOT_FOUND, VERR_ACL_NO_UPDATE and the other refusals of
            the access check, the store's statuses. */
VANTRA_API VSTATUS VSFNoteUpdate(VHANDLE note, uint16_t flags);

/* Frees the note and every value it holds; stores nothing. The handle is gone afterwards. */
VANTRA_API VSTATUS VSFNoteClose(VHANDLE note);

/* An in-memory copy with every item (same database, note id and originator id).
   Gives:   *copy, a new handle (0 after a failure); close it with VSFNoteClose. */
VANTRA_API VSTATUS VSFNoteCopy(VHANDLE note, VHANDLE *copy);

/* Deletes a note in one transaction, leaving a deletion stub (universal id, sequence, class)
   unless VNOTE_DELETE_NOSTUB. Open notes are not touched. VERR_NOTE_NOT_FOUND (0x227) for an
   unknown or already deleted note.
   Fails:   VERR_NOTE_NOT_FOUND, VERR_ACL_NO_DELETE and the other refusals of the access check,
            the store's statuses. */
VANTRA_API VSTATUS VSFNoteDelete(VHANDLE db, NOTEID noteId, uint16_t flags);

/* Reads one value (VNOTE_INFO_ codes except VNOTE_INFO_DB) into `value`. */
VANTRA_API VSTATUS VSFNoteGetInfo(VHANDLE note, uint16_t code, void *value);

/* Sets VNOTE_INFO_DB (the note becomes a new note of that database: note id 0, its originator id
   kept), VNOTE_INFO_ID, VNOTE_INFO_OID or VNOTE_INFO_CLASS. Other codes give VERR_BAD_PARAM. */
VANTRA_API VSTATUS VSFNoteSetInfo(VHANDLE note, uint16_t code, const void *value);

/* ---- Items ---- */

/* Called once per item in item order with the value (type word first) and its length. A
   non-zero result ends the scan and is returned by VSFItemScan. */
typedef VSTATUS (*VITEMSCANPROC)(uint16_t flags, const char *name, uint16_t nameLength,
                                 const void *value, uint32_t valueLength, void *context);

/* The first item of that name. Outputs may be NULL.
   Gives:   *item, *type, *value, *valueLength of that item.
   Fails:   VERR_ITEM_NOT_FOUND (0x222) when there is none. */
VANTRA_API VSTATUS VSFItemInfo(VHANDLE note, const char *name, uint16_t nameLength, VBLOCKID *item,
                               uint16_t *type, VBLOCKID *value, uint32_t *valueLength);

/* The next item of that name after `previous`, with the outputs of VSFItemInfo.
   Fails:   VERR_ITEM_NOT_FOUND (0x222) at the end. */
VANTRA_API VSTATUS VSFItemInfoNext(VHANDLE note, VBLOCKID previous, const char *name,
                                   uint16_t nameLength, VBLOCKID *item, uint16_t *type,
                                   VBLOCKID *value, uint32_t *valueLength);

/* Name, flags and value of an item. The name goes to `name` (`nameSize` bytes: at most
   nameSize - 1 bytes and a NUL); `nameLength` receives its whole length. Outputs may be NULL.
   Fails:   VERR_ITEM_NOT_FOUND for an item the note does not hold. */
VANTRA_API VSTATUS VSFItemQuery(VHANDLE note, VBLOCKID item, char *name, uint16_t nameSize,
                                uint16_t *nameLength, uint16_t *flags, uint16_t *type,
                                VBLOCKID *value, uint32_t *valueLength);

/* Calls `routine` for every item; the routine must not throw.
   Fails:   VERR_BAD_PARAM without a routine, else the routine's first non-zero result. */
VANTRA_API VSTATUS VSFItemScan(VHANDLE note, VITEMSCANPROC routine, void *context);

/* Appends a new item (also when items of that name exist). `value` is the canonical data after
   the type word (`valueLength` bytes, may be 0).
   Fails:   VERR_ITEM_TOO_BIG for a value the note cannot hold. */
VANTRA_API VSTATUS VSFItemAppend(VHANDLE note, uint16_t flags, const char *name,
                                 uint16_t nameLength, uint16_t type, const void *value,
                                 uint32_t valueLength);

/* Appends an item whose value is the memory block `value` (type word first, `valueLength` bytes
   with it). On success the note owns the block: it stays at its address and is freed when the
   note closes. On failure the caller still owns it.
   Gives:   *item (may be NULL), the new item. */
VANTRA_API VSTATUS VSFItemAppendByBLOCKID(VHANDLE note, uint16_t flags, const char *name,
                                          uint16_t nameLength, VBLOCKID value, uint32_t valueLength,
                                          VBLOCKID *item);

/* Replaces every item of that name with one text item (summary) at the end of the note. `length`
   65535 takes the text up to its NUL; an empty text is an item, distinct from none.
   Fails:   VERR_BAD_PARAM for a NULL text of a length other than 0, or a text over 65533 bytes. */
VANTRA_API VSTATUS VSFItemSetText(VHANDLE note, const char *name, const char *text,
                                  uint16_t length);

/* Copies the first item of that name into `buffer` (at most size - 1 bytes and a NUL) and gives
   the length copied; a text list gives its entries joined with ';'. 0 when the item is absent or
   holds neither text nor a text list. */
VANTRA_API uint16_t VSFItemGetText(VHANDLE note, const char *name, char *buffer, uint16_t size);

/* Appends one entry to the first item of that name: a text list, or a text (an empty text is an
   empty list, any other text its one entry), which becomes a text list in place. Creates a
   summary text-list item when there is none. Without `allowDuplicates` an entry already present
   (same bytes) adds nothing and leaves the value as it was. VERR_ITEM_TYPE for another type,
   VERR_LIST_TOO_BIG when the value would pass 65535 bytes.
   Fails:   VERR_ITEM_TYPE, VERR_LIST_TOO_BIG, VERR_BAD_PARAM for a NULL text of a length other
            than 0. */
VANTRA_API VSTATUS VSFItemAppendTextList(VHANDLE note, const char *name, const char *text,
                                         uint16_t length, VBOOL allowDuplicates);

/* The number of entries of the first item of that name: a text list's count, 1 for a text (0 for
   the empty text, which is the empty list), 0 when absent or of another type. */
VANTRA_API uint16_t VSFItemGetTextListEntries(VHANDLE note, const char *name);

/* Copies at most `size` bytes of entry `index` (0-based; a non-empty text is entry 0), no
   terminator, and gives the length copied; 0 when there is no such entry. */
VANTRA_API uint16_t VSFItemGetTextListEntry(VHANDLE note, const char *name, uint16_t index,
                                            char *buffer, uint16_t size);

/* Appends a copy (name, flags, type, value) of an item of any open note, of any database.
   Fails:   VERR_INVALID_HANDLE or VERR_ITEM_NOT_FOUND for an item of no open note. */
VANTRA_API VSTATUS VSFItemCopy(VHANDLE note, VBLOCKID item);

/* Deletes the first item of that name; VERR_ITEM_NOT_FOUND (0x222) when none is left. */
VANTRA_API VSTATUS VSFItemDelete(VHANDLE note, const char *name, uint16_t nameLength);

/* Deletes that one item.
   Fails:   VERR_ITEM_NOT_FOUND for an item the note does not hold (or no longer holds). */
VANTRA_API VSTATUS VSFItemDeleteByBLOCKID(VHANDLE note, VBLOCKID item);

VANTRA_EXTERN_C_END

#endif
