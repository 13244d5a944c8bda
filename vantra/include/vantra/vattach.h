/* File attachments and database objects.

   An object is a run of bytes stored in a database and named by a 32-bit object id. An item of
   type VTYPE_OBJECT refers to one: its value starts with an object descriptor (object type, object
   id). A file attachment is a "$FILE" item whose value is a file object record (a descriptor of
   object type VOBJECT_FILE, then the file's name, size, times, host type and compression) and
   whose object holds the file's data.

   An object an item of a saved note refers to belongs to that note: it stays while the note refers
   to it, goes when a save no longer refers to it or the note is deleted, and travels with the note
   into other databases (VSFItemCopy, VSFNoteCopy, VSFNoteSetInfo with VNOTE_INFO_DB, VSFDbCopy).
   Data attached to an open note is kept with the note and stored by its next VSFNoteUpdate; a
   note closed without an update discards it. The storage rules are described in
   docs/platform.md ("Attachments and objects"). Every call is thread-safe. */
#ifndef VANTRA_VATTACH_H
#define VANTRA_VATTACH_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Canonical structure types (ODSReadMemory / ODSWriteMemory / ODSLength). */
#define ODS_OBJECTDESCRIPTOR 27 /* VOBJECTDESCRIPTOR: 6 bytes */
#define ODS_FILEOBJECT 28       /* VFILEOBJECT: 36 bytes, the file name follows */

/* Object types (VOBJECTDESCRIPTOR.objectType). */
#define VOBJECT_FILE 0     /* file attachment data */
#define VOBJECT_LEFTTODO 3 /* an agent's documents left to do */
#define VOBJECT_RUNINFO 8  /* an agent's run information */

/* Host types of a file object: the high byte is the host kind - 1; VFILE_HOST_LOCAL is the local
   host. VSFNoteAttachFile takes the host type in the high byte of its encoding. */
#define VFILE_HOST_MASK 0xFF00
#define VFILE_HOST_LOCAL 0x0F00

/* VSFNoteAttachFile encoding bit: store the data compressed. */
#define VATTACH_COMPRESS 0x0001

/* Compression of a file object (VFILEOBJECT.compression). */
#define VFILE_COMPRESS_NONE 0
#define VFILE_COMPRESS_ZLIB 1 /* a zlib stream (deflate with header and checksum) */

/* VSFDbReadObject length: everything from the offset to the object's end. */
#define VOBJECT_READ_ALL 0xFFFFFFFFu

/* The start of every object item's value (after the type word): 6 bytes canonical. */
typedef struct {
    uint16_t objectType; /* VOBJECT_ value */
    uint32_t objectId;
} VOBJECTDESCRIPTOR;

/* A "$FILE" item's value after the type word: this record (ODSLength(ODS_FILEOBJECT) bytes
   canonical), then fileNameLength bytes of the file name, no terminator. The name is only a
   description: nothing the platform writes is placed by it. */
typedef struct {
    VOBJECTDESCRIPTOR header; /* object type VOBJECT_FILE and the id of the data */
    uint16_t fileNameLength;
    uint16_t hostType;       /* VFILE_HOST_ value */
    uint16_t compression;    /* VFILE_COMPRESS_ value */
    uint16_t fileAttributes; /* 0: no attributes are recorded */
    uint16_t flags;          /* 0 */
    uint32_t fileSize;       /* bytes of the file (before compression) */
    TIMEDATE created;        /* the file's birth time where the host keeps one, else modified */
    TIMEDATE modified;
} VFILEOBJECT;

VANTRA_CHECK_SIZE(VOBJECTDESCRIPTOR, 8);
VANTRA_CHECK_SIZE(VFILEOBJECT, 40);

/* ---- Attachments ---- */

/* Attaches the file at `sourcePath`: appends an item `itemName` ("$FILE", `itemNameLength` bytes)
   of type VTYPE_OBJECT, flags VITEM_SUMMARY, holding a file object record, and keeps the file's
   data with the note until its next update stores both. `attachmentName` (NULL or "" takes the
   part of the path after its last '/' or '\') is recorded as given, at most 65535 bytes.
   `encoding` is the host type (high byte) | VATTACH_COMPRESS; any other low bit gives
   VERR_BAD_PARAM. VERR_NOEXIST when the file is missing, VERR_ATTACH_NOT_FILE when it is not a
   regular file, VERR_OBJECT_TOO_BIG when it cannot be stored. */
VANTRA_API VSTATUS VSFNoteAttachFile(VHANDLE note, const char *itemName, uint16_t itemNameLength,
                                     const char *sourcePath, const char *attachmentName,
                                     uint16_t encoding);

/* Writes the data of the file attachment `item` to exactly `destinationPath`: into a new file
   beside it, synced, then renamed over it, so a reader never sees a partial file and a failure
   leaves what was there. A symbolic link at the destination is replaced, never written through.
   The stored file name plays no part. The data is decompressed and must come to the recorded size
   (VERR_ATTACH_DAMAGED otherwise). The data of an encrypted document's attachment is encrypted
   and opens only with `key`, the attachment key VSFNoteDecrypt gives (VSEC_ATTACHMENT_KEY_SIZE
   bytes): without it, or with another document's, VERR_ATTACH_NO_KEY and nothing is written.
   `key` is not used for other attachments (NULL is fine). VERR_ITEM_TYPE for an item that is
   not a file attachment, VERR_OBJECT_NOT_FOUND when its data is missing. */
VANTRA_API VSTATUS VSFNoteExtractFile(VHANDLE note, VBLOCKID item, const char *destinationPath,
                                      const void *key);

/* Removes the object item `item` (a file attachment) and, with the note's next update, its data.
   VERR_ITEM_TYPE for an item that is not an object item. */
VANTRA_API VSTATUS VSFNoteDetachFile(VHANDLE note, VBLOCKID item);

/* ---- Database objects ---- */

/* Allocates a zero-filled object of `size` bytes owned by the database (no note yet), stored at
   once. `noteClass` is recorded with it. The first note saved with an item referring to it takes
   it over. */
VANTRA_API VSTATUS VSFDbAllocObject(VHANDLE db, uint32_t size, uint16_t noteClass,
                                    uint32_t *objectId);

/* Writes the first `length` bytes of memory block `block` into the object at `offset`, stored at
   once. VERR_OBJECT_RANGE when the block is shorter than `length` or the bytes would pass the
   object's end (objects grow only by VSFDbReallocObject). */
VANTRA_API VSTATUS VSFDbWriteObject(VHANDLE db, uint32_t objectId, VHANDLE block, uint32_t offset,
                                    uint32_t length);

/* Reads `length` bytes (VOBJECT_READ_ALL: up to the end) from `offset` into a new memory block,
   which the caller unlocks and frees. VERR_OBJECT_RANGE outside the object. */
VANTRA_API VSTATUS VSFDbReadObject(VHANDLE db, uint32_t objectId, uint32_t offset, uint32_t length,
                                   VHANDLE *block);

/* Gives the object a new size: bytes up to the smaller size are kept, new bytes are zero. */
VANTRA_API VSTATUS VSFDbReallocObject(VHANDLE db, uint32_t objectId, uint32_t size);

/* Frees an object no saved note refers to; VERR_OBJECT_IN_USE for one that belongs to a note. */
VANTRA_API VSTATUS VSFDbFreeObject(VHANDLE db, uint32_t objectId);

/* Appends an object item whose value is the memory block at `value`: the type word VTYPE_OBJECT,
   then a canonical object descriptor naming an object of the note's database (`valueLength`
   bytes, type word included). On success the note owns the block (as VSFItemAppendByBLOCKID); on
   failure the caller still owns it. VERR_OBJECT_BAD for a value that is no object descriptor,
   VERR_OBJECT_NOT_FOUND for an object the database does not hold. */
VANTRA_API VSTATUS VSFItemAppendObject(VHANDLE note, uint16_t flags, const char *name,
                                       uint16_t nameLength, VBLOCKID value, uint32_t valueLength,
                                       VBLOCKID *item);

VANTRA_EXTERN_C_END

#endif
