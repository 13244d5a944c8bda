/*
 * Zelkon API documents: opening, creating, saving, closing, validating, copying, deleting and
 * locating documents, and the platform note handle.
 *
 * A document handle belongs to the thread that opened it (another thread gets
 * ZKFAIL_INVALID_HANDLE) and to its database: closing the database closes it. Under the
 * database's strict binding (ZKDATABASE_STRICT_BIND) a data document is bound to its form: the
 * form types its items and computes its fields (default values on create, computed and translated
 * fields on save, display-only fields on open and after each save, never stored). Every call
 * reports its failure through ZKError. Plain C, usable from C and C++.
 */
#ifndef ZKDOCUMENT_H
#define ZKDOCUMENT_H

#include <stdint.h>

#include "zkbase.h"   /* ZKSTATUS, ZKHANDLE, ZKAPI_EXPORT */
#include "zkvalues.h" /* ZKDATETIME */

#ifdef __cplusplus
extern "C" {
#endif

#include "zkpackon.h"

/* One item of a document, as ZKItemList gives it. 84 bytes on 32-bit builds (81 in the Windows
 * build, which packs public records). */
typedef struct {
    uint32_t value_type; /* ZKTYPE_ code; 0 for a value the library has no type for */
    char name[65];       /* at most 64 characters and a NUL */
    uint32_t flags;      /* ZKITEMF_ bits */
    uint32_t length;     /* bytes of the stored value; of all its items for rich text */
    const void *value;   /* the value (a text NUL-terminated) when asked for, else null */
} ZKITEM;

/* One file attachment, as ZKAttachmentList gives it (284 bytes). */
typedef struct {
    uint32_t host_kind; /* 1 + the host kind the file came from (16: the local host) */
    uint32_t flags;     /* ZKATTACHF_NO_COMPRESS when stored without compression */
    uint32_t size;      /* bytes of the file */
    ZKDATETIME created;
    ZKDATETIME modified;
    char file_name[256]; /* at most 255 characters and a NUL */
} ZKATTACHMENT;

#include "zkpackoff.h"

/* ---- Documents ---- */

/* Opens the note `noteId` of the database. `flags`: ZKDOCOPENF_ (others are ignored). A sealed
 * data document is decrypted when the user's ID can (else it opens with its items sealed); under
 * strict binding it is bound to its form and its display-only fields computed. A design note
 * opens only under the database's ZKDATABASE_DOCOPEN_DESIGN option and is never bound.
 * Gives:   *document, a new handle (0 after a failure); close it with ZKDocumentClose.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_DOCUMENT (no such
 *          note), ZKFAIL_DESIGN_DOCUMENT, ZKFAIL_INVALID_FORM (its "Form" item names a form the
 *          database lacks), ZKFAIL_FORM_UNAVAIL (strict binding and no form), a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentOpen(ZKHANDLE database, uint32_t noteId, uint32_t flags,
                                     ZKHANDLE *document);

/* Creates a new data document on the form with note id `formId` (0: none): the form's name goes
 * into its "Form" item (or, for a form stored in documents, the form itself into the document),
 * and its default values are computed. Bound to the form under strict binding. Nothing is stored
 * before ZKDocumentSave or ZKDocumentClose.
 * Gives:   *document, a new handle (0 after a failure).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FORM (no such form, or
 *          a subform), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentCreate(ZKHANDLE database, uint32_t formId, ZKHANDLE *document);

/* Writes back the document's modified rich-text fields, computes a bound document and stores it
 * when it has changes (ZKDOCWRITEF_ flags; ZKDOCWRITEF_DISCARD_CHANGES only forgets the changes).
 * An unchanged document stores nothing. When a rich-text write-back or the computation fails,
 * nothing is stored and the document stays modified.
 * Fails:   ZKFAIL_INVALID_DOCUMENT, the first failure of a write-back or the computation, a
 *          platform status (ZKDOCWRITEF_FORCE_OVERWRITE stores over a newer save). */
ZKAPI_EXPORT ZKSTATUS ZKDocumentSave(ZKHANDLE document, uint32_t flags);

/* Closes the handle; a modified document is first written back, computed and stored as by
 * ZKDocumentSave unless `flags` hold ZKDOCWRITEF_DISCARD_CHANGES. The handle is gone afterwards
 * even when a step failed.
 * Fails:   ZKFAIL_INVALID_DOCUMENT, the first failure of the write-back, computation or store. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentClose(ZKHANDLE document, uint32_t flags);

/* Runs the input-validation formulas of the bound form's editable fields. `valid` receives 1, or
 * 0 for the first field whose formula fails the document; then `fieldName` (may be null; at least
 * ZKMAXLEN_FIELD_NAME bytes) receives that field's name and `message` (may be null;
 * `messageSize` bytes) the formula's message. An unbound document is valid.
 * Fails:   ZKFAIL_NULL_PARAMETER (no `valid`), ZKFAIL_INVALID_DOCUMENT, ZKFAIL_OVERFLOW (the
 *          message does not fit), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentValidate(ZKHANDLE document, uint32_t messageSize, uint32_t *valid,
                                         char *message, char *fieldName);

/* Copies the document `noteId` into the destination database as a new document with a new
 * universal id; a response becomes a main document.
 * Gives:   *newNoteId (may be null; 0 after a failure).
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_DOCUMENT, a platform status (nothing is left in
 *          the destination). */
ZKAPI_EXPORT ZKSTATUS ZKDocumentCopy(ZKHANDLE source, uint32_t noteId, ZKHANDLE destination,
                                     uint32_t *newNoteId);

/* Deletes the note `noteId` (`flags` ZKDOCDELETEF_). A document of it open in the caller is not
 * touched. A design note is deleted only under ZKDATABASE_DOCOPEN_DESIGN.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_DESIGN_DOCUMENT, a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentDelete(ZKHANDLE database, uint32_t noteId, uint32_t flags);

/* The note id of the data document with the 16-byte universal id (of any note under
 * ZKDATABASE_DOCOPEN_DESIGN); 0 when there is none, which is no error. Reports only a missing
 * database (ZKFAIL_INVALID_DATABASE). */
ZKAPI_EXPORT uint32_t ZKDocumentLocateByUnid(ZKHANDLE database, const void *unid);

/* The note id of the database's special note of the class bit `noteClass` (4 the default form, 8
 * the default view, 16 the icon note; 2 to 256); 0 when there is none or for another value.
 * Reports only a missing database (ZKFAIL_INVALID_DATABASE). */
ZKAPI_EXPORT uint32_t ZKDocumentLocateByClass(ZKHANDLE database, uint32_t noteClass);

/* The platform's 16-bit note handle. The mode is one of the top two bits of `flags`: 0x40000000
 * lends it (the library keeps owning it); 0x80000000 hands it over: the document handle is closed
 * as ZKDocumentClose does with the ZKDOCWRITEF_ bits of `flags`, except that the note stays open
 * and belongs to the caller (who closes it with the platform's VSFNoteClose).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_NO_ACTION (no mode or both),
 *          and on hand-over the close's failures. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentGetVantraHandle(ZKHANDLE document, uint32_t flags,
                                                uint16_t *vantraHandle);

/* ---- Document properties, formulas and encryption ---- */

/* Reads a document property (ZKDOCUMENT_ codes 1-22; codes above 20 need interface version
 * 0x40106) into `value` (any alignment): a 32-bit number or flag, 16 bytes (UNID, parent UNID),
 * the platform's originator id (code 6), an 8-byte stamp (9-11, 21) or the window title with its
 * NUL (code 14: room for code 13's length + 1). The window title is computed from the bound
 * form's formula once and kept.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_PROPERTY,
 *          ZKFAIL_DATA_UNAVAIL (the note id of a document never saved, the parent of a main
 *          document: the value is 0), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentGetProperty(ZKHANDLE document, uint32_t code, void *value);

/* Changes a document property: ZKDOCUMENT_BOUND (0 sets the form aside, non-zero binds it again
 * or binds the document's form), ZKDOCUMENT_NOTE_CLASS (one class bit, 1 to 0x800),
 * ZKDOCUMENT_PARENT_UNID (16 bytes; all zero makes a main document), ZKDOCUMENT_COMPUTE.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_PROPERTY,
 *          ZKFAIL_READONLY_PROPERTY, ZKFAIL_FORM_UNAVAIL (no form to bind, or a design note),
 *          ZKFAIL_INVALID_FORM, ZKFAIL_ILLEGAL_ENUM (a class that is not one bit), a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentSetProperty(ZKHANDLE document, uint32_t code, const void *value);

/* Evaluates a formula on the document (null or empty: the formula compiled last for the
 * document's database). The result is read as the item "$$ZKDocExecute!" until the next
 * execute or save. `result` (may be null) receives 3 when the formula asks for the document's
 * deletion, else 2 when it changed the document (which is then marked modified), else 1 when the
 * document matches it, else 0.
 * Fails:   ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_FORMULA (the message quotes the formula from
 *          where it fails), ZKFAIL_DATA_UNAVAIL (no formula yet), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKDocumentExecute(ZKHANDLE document, const char *formula, uint32_t *result);

/* Encrypts the document for the ID in use, or with ZKDOCENCRYPTF_PRIVATE_KEY for the named
 * recipients (`keys`: a text, or a text list with ZKDOCENCRYPTF_MULTIPLE_KEYS); items written
 * with ZKITEMF_ENCRYPT are sealed. ZKDOCENCRYPTF_COMPUTE_ITEM computes a bound document first.
 * The next save stores it encrypted.
 * Fails:   ZKFAIL_INVALID_DOCUMENT, ZKFAIL_NO_ACTION (names missing or empty: nothing changes),
 *          a platform status (a recipient without a trusted certificate, no ID). */
ZKAPI_EXPORT ZKSTATUS ZKDocumentEncrypt(ZKHANDLE document, uint32_t flags, const void *keys);

/* ---- Items ----
 * Item names compare without regard to case; "$FILE" (attachments) and "$REF" (the parent link)
 * are left to the attachment calls and ZKDocumentGetProperty. On a bound document every name must
 * be a field of its form (else ZKFAIL_INVALID_FIELD) and takes the field's type. In the read
 * calls `itemType` (may be null) is the type the caller expects the item to have (0: any; it
 * then receives the stored type) and `wantedType` (may be null) the type to deliver (0: the
 * item's own; it receives the type delivered). "$$ZKDocExecute!" reads the result of the
 * document's last ZKDocumentExecute. */

/* The number of items, a rich-text value in several items counted once; 0 after a failure. */
ZKAPI_EXPORT uint32_t ZKItemGetCount(ZKHANDLE document);

/* Steps through the document's items by `mode` (ZKLIST_; ZKLIST_FIRST reads the note afresh)
 * into `item`; with `fetchValues` non-zero `item->value` points at a copy of the value kept by the
 * document (not for rich text).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_ILLEGAL_ENUM,
 *          ZKFAIL_END_OF_DATA, ZKFAIL_DATA_UNAVAIL (ZKLIST_CURRENT before a step, or on an item
 *          that is no field of the bound form). */
ZKAPI_EXPORT ZKSTATUS ZKItemList(ZKHANDLE document, uint32_t mode, uint32_t fetchValues,
                                 ZKITEM *item);

/* The item's type, flags and stored length (4 for rich text: a composite handle); each output may
 * be null and is 0 first.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_FIELD,
 *          ZKFAIL_INVALID_ITEM (no such item). */
ZKAPI_EXPORT ZKSTATUS ZKItemGetInfo(ZKHANDLE document, const char *name, uint32_t *valueType,
                                    uint32_t *flags, uint32_t *length);

/* The length the item has when delivered as `wantedType` (rich text as text: its text).
 * Fails:   as ZKItemFetch. */
ZKAPI_EXPORT ZKSTATUS ZKItemGetLength(ZKHANDLE document, const char *name, uint32_t *itemType,
                                      uint32_t *wantedType, uint32_t *length);

/* Delivers the item into `buffer`: `length` (may be null) holds the buffer's size on entry (0:
 * the caller guarantees room) and the bytes delivered afterwards; a text gets a NUL that the
 * length does not count and is never cut inside a character.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_FIELD,
 *          ZKFAIL_ILLEGAL_ENUM, ZKFAIL_INVALID_ITEM (no such item of a fitting type; the buffer is
 *          then cleared for the wanted type's smallest size), ZKFAIL_OVERFLOW (the buffer is too
 *          small, unless the session truncates texts), a conversion status. */
ZKAPI_EXPORT ZKSTATUS ZKItemFetch(ZKHANDLE document, const char *name, uint32_t *itemType,
                                  uint32_t *length, uint32_t *wantedType, void *buffer);

/* As ZKItemFetch, but `pointer` receives the converted value kept by the document until it closes
 * or the item changes; `length` on entry is a limit (0: none).
 * Fails:   as ZKItemFetch. */
ZKAPI_EXPORT ZKSTATUS ZKItemGetPointer(ZKHANDLE document, const char *name, uint32_t *itemType,
                                       uint32_t *length, uint32_t *wantedType,
                                       const void **pointer);

/* Replaces the items of the name by one made from `buffer` (`bufferLength` bytes of
 * `bufferType`; a text of length 0 runs to its NUL), stored as `itemType` (0: the buffer's type;
 * a bound field's type otherwise). `flags`: ZKITEMF_ bits. A display-only field is not written.
 * Texts are KMBCS: a text (or an entry of a text list) in UTF-8 is refused.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_FIELD,
 *          ZKFAIL_ILLEGAL_ENUM, ZKFAIL_DATA_UNAVAIL (a text that is only a split character),
 *          ZKFAIL_BAD_FORMAT (a text in UTF-8: translate it with ZKTranslate mode 0), a
 *          conversion or platform status (the items stay as they were). */
ZKAPI_EXPORT ZKSTATUS ZKItemPut(ZKHANDLE document, const char *name, uint32_t itemType,
                                uint32_t bufferLength, uint32_t bufferType, const void *buffer,
                                uint32_t flags);

/* Appends `text` (`length` bytes, 0: up to its NUL; not empty) as a new entry of the text-list
 * item, made when missing; without `allowDuplicates` an entry already there is refused.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_FIELD,
 *          ZKFAIL_INVALID_ITEM (the item is of another type), ZKFAIL_OVERFLOW (an entry over 65500
 *          bytes), ZKFAIL_DUPLICATE, ZKFAIL_BAD_FORMAT (the entry is UTF-8, not KMBCS), a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKItemAppendTextList(ZKHANDLE document, const char *name, const char *text,
                                           uint32_t length, uint32_t allowDuplicates);

/* Replaces the destination's items of the name by copies of the source's (all items of a
 * rich-text value, else the first that fits both documents' types).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_FIELD,
 *          ZKFAIL_INVALID_ITEM (nothing to copy; the destination keeps its items), a platform
 *          status. */
ZKAPI_EXPORT ZKSTATUS ZKItemCopy(ZKHANDLE source, const char *name, ZKHANDLE destination);

/* Deletes every item of the name (and drops an open composite of it, unwritten).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_FIELD,
 *          ZKFAIL_INVALID_ITEM (no such item, or an attachment: use ZKAttachmentDelete). */
ZKAPI_EXPORT ZKSTATUS ZKItemDelete(ZKHANDLE document, const char *name);

/* ---- Attachments ----
 * File names compare without regard to case. */

/* Steps through the document's file attachments by `mode` (ZKLIST_) into `attachment`.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_ILLEGAL_ENUM,
 *          ZKFAIL_END_OF_DATA, ZKFAIL_DATA_UNAVAIL (ZKLIST_CURRENT before a step). */
ZKAPI_EXPORT ZKSTATUS ZKAttachmentList(ZKHANDLE document, uint32_t mode, ZKATTACHMENT *attachment);

/* Writes the attachment `name` to exactly `path`; without a path (null or empty) into the working
 * directory under the last part of `name`, so that a name holding a path never places the file
 * elsewhere. A file there is replaced whole or not at all.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_ATTACHMENT (no such
 *          attachment, or no file name to write to), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKAttachmentExtract(ZKHANDLE document, const char *name, const char *path);

/* Attaches the file at `path` as `name` (null or empty: the part of the path after its last '/',
 * '\' or ':'); `hostKind` 0 (this host) to 7; `flags` ZKATTACHF_NO_COMPRESS. Stored with the
 * document's next save.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_ILLEGAL_ENUM, a platform status
 *          (no such file). */
ZKAPI_EXPORT ZKSTATUS ZKAttachmentAttach(ZKHANDLE document, const char *path, const char *name,
                                         uint32_t hostKind, uint32_t flags);

/* Removes the attachment `name`.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_ATTACHMENT, a
 *          platform status. */
ZKAPI_EXPORT ZKSTATUS ZKAttachmentDelete(ZKHANDLE document, const char *name);

/* Copies the attachment `name` (null or empty: every attachment) of the source document into the
 * destination; the source's listing position is kept.
 * Fails:   ZKFAIL_INVALID_DOCUMENT, ZKFAIL_INVALID_ATTACHMENT, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKAttachmentCopy(ZKHANDLE source, const char *name, ZKHANDLE destination);

#ifdef __cplusplus
}
#endif

#endif
