// The library's record of an open document (DOCUMENT) and the routines the document, item,
// property and attachment calls share: finding, registering and closing documents, binding them
// to their forms, deciding an item's value type and finding its value, and computing a document's
// fields with its form.
//
// A DOCUMENT lives from its open or create until its close, its database's close, the hand-over
// of its note or the end of its session. Its composite view (`comp`) carries what the rich-text
// engine shares with it: the platform note, the composites opened on it, the modified flag, the
// handle and the database. Nothing here takes a lock: a document is used only by the thread of
// its session.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"
#include "zkcomp/composite.h"
#include "zkdbase/database.h"
#include "zkform/formspec.h"
#include "zksess/session.h"

struct ITEMLIST;

// A converted item value kept in its document so that a pointer to it can be handed out; it
// serves until a lookup finds its stored item changed, or the document closes.
struct DATAFIELD {
    char *name;  // malloc'd
    uint16_t nameLength;
    uint32_t itemType;   // the bound field's type, or the stored type
    uint32_t bound;      // the document had a bound form when the value was cached
    FIELDSPEC *field;    // the bound field, or null
    uint32_t valueType;  // the type the value was converted to
    uint32_t length;     // of the converted value
    void *value;         // malloc'd
    VBLOCKID item;       // the stored item the value came from
    DATAFIELD *next;
};

struct DOCUMENT {
    ZKIOBJLINK link;              // handle and the links of the session's document buckets
    NOTEID noteId;                // 0 for a created document until its first save
    ZKICOMPDOC comp;              // note, composites, modified flag, handle and database
    ITEMLIST *itemList;           // built by the first ZKItemList
    uint32_t itemListPosition;    // 1-based entry last given out by ZKItemList (0: none)
    VBLOCKID attachmentPosition;  // "$FILE" item last given out by ZKAttachmentList
    DATAFIELD *cachedValues;      // converted values handed out by pointer, newest first
    FORMSPEC *boundForm;          // the form the document is typed and computed by, or null
    FORMSPEC *unboundForm;        // a form known for it but not bound, or null
    uint32_t compute;             // 1: computed with its bound form (document property 22)
    uint16_t noteClass;           // read at open; 1 for created documents
    char *windowTitle;            // computed on demand (malloc'd)
    uint32_t newDocument;         // set by create until the first save's computation
    uint32_t encrypted;           // decrypted at open, or encrypted by ZKDocumentEncrypt
    uint32_t formStored;          // the form spec was read from the document's own note
    VHANDLE unencryptedNote;      // the note as it was before ZKDocumentEncrypt
    VHANDLE executeResult;        // result of the last ZKDocumentExecute (type word first)
    uint16_t executeLength;
};

// Compute modes of _DocCompute.
enum ZKICOMPUTEMODE : uint32_t {
    ZKI_COMPUTE_CREATE = 1,
    ZKI_COMPUTE_OPEN = 2,
    ZKI_COMPUTE_AFTER_SAVE = 3,
    ZKI_COMPUTE_PREPARE = 4,
    ZKI_COMPUTE_SAVE = 5,
    ZKI_COMPUTE_CLOSE = 6,
};

// Field kinds by their flags & ZKI_FIELD_KIND_BITS.
inline constexpr uint32_t ZKI_FIELD_KIND_BITS = 0x010A;
inline constexpr uint32_t ZKI_FIELD_COMPUTED_STORED = 0x0108;
inline constexpr uint32_t ZKI_FIELD_COMPUTED_DISPLAY = 0x0100;

// The pseudo-item through which the result of the last ZKDocumentExecute is read.
inline constexpr char ZKI_EXECUTE_ITEM[] = "$$ZKDocExecute!";
inline constexpr uint16_t ZKI_EXECUTE_ITEM_LENGTH = 15;

// Where an item's value was found (GetItemInfo): a stored item's value, or a value the caller
// must release (a computed field's result).
struct ZKIITEMVALUE {
    uint16_t type;     // ZKTYPE_ code of the value
    uint32_t length;   // with the type word
    VBLOCKID block;    // the value, type word first
    uint32_t release;  // 1: block.pool is a memory handle the caller frees
    VBLOCKID item;     // the stored item (pool 0 for a computed value)
};

extern "C" {

// ---- Records ----

// The record behind a document handle of the session (bit 31: an index's current document).
DOCUMENT *ZKIDocumentFind(SESSION *session, ZKHANDLE handle);
// The document whose composite view this is, or null for a view of no open document.
DOCUMENT *ZKIDocumentOfCompDoc(ZKICOMPDOC *view);
// Registers a new record in the session's document table; its handle, or ZKFAIL_OUT_OF_MEMORY
// when the session has none left.
uint32_t ZKIDocumentRegister(SESSION *session, DOCUMENT *document, ZKHANDLE *handle);
// Computes the window title from the bound form's formula once and keeps it in the document;
// special codes in it are filled in for the current entry of `index` (the index whose current
// document this is; null: they are dropped). Returns 0 or the reported failure.
uint32_t ZKIDocumentComputeTitle(SESSION *session, INDEX *index, DOCUMENT *document);
// The open document of that database record with that note id: the session's last document
// first, then the buckets in order. ZKFAIL_NOT_FOUND (not reported) when there is none.
uint32_t _ZKIDbFindDocByID(SESSION *session, const DATABASE *database, NOTEID noteId,
                           DOCUMENT **document);
// The platform's update flags for a store of the document with these write flags.
uint16_t ZKIDocumentUpdateFlags(const DOCUMENT *document, uint32_t flags);
// Frees what the document holds besides its composites and its note: item list, cached values,
// window title, execute result and a form it owns.
void ZKIDocumentReleaseBuffers(DOCUMENT *document);
// Closes the document (its composites written back and a modified document stored unless the
// flags discard changes); with `handOver` the note is not closed but stored there. Reports its
// failures and returns the first.
uint32_t _CloseDOCUMENT(SESSION *session, ZKHANDLE handle, uint32_t flags, VHANDLE *handOver);

// Decrypts a sealed data document when the user's ID can; one it cannot stays sealed.
void ZKIDocumentDecryptIfSealed(DOCUMENT *document);
// A new document of the database, of form `formId` when it is not 0, registered in the session.
// Reports its failures.
uint32_t _ZKIDocumentCreate(SESSION *session, DATABASE *database, NOTEID formId, ZKHANDLE *handle);

// Closes every document of the session opened on the database record, each with the flags;
// each close reports its own failure. Returns the first.
uint32_t ZKIDocumentsCloseOf(SESSION *session, const DATABASE *database, uint32_t flags);

// ---- Copies and the parent link ----

// The "$REF" value of a response: a note-reference list of one UNID (after the type word).
inline constexpr uint32_t ZKI_REF_VALUE_LENGTH = 18;
void ZKIMakeRefValue(const UNID *unid, unsigned char *value);
// Appends "$REF" naming the parent (a summary item). Returns 0 or the platform's status.
uint32_t ZKIWriteParent(VHANDLE note, const UNID *parent);

// Copies one note of the source database into the destination as a new note with a fresh
// identity, a response of `parent` when one is given. A missing source note gives
// ZKFAIL_INVALID_DOCUMENT, not reported; later failures are reported.
uint32_t CopyDocument(VHANDLE source, VHANDLE destination, NOTEID noteId, NOTEID *newId,
                      UNID *newUnid, const UNID *parent);
// Copies every response below the collection entry at `position`, depth first, each a response
// of the copy made for its parent (`parentUnid` for the first level). `copied` (may be null)
// counts the responses copied. Reports its failures.
uint32_t CopyHierarchy(VHANDLE source, VHANDLE destination, VHANDLE collection,
                       const void *position, const UNID *parentUnid, uint32_t *copied);

// ---- Form binding and values ----

// Binds the document to its form: the "Form" item's form, else the form stored in the document,
// else the database's default form. Returns 0, or the form lookup's failure (already reported)
// when the "Form" item names a form the database lacks; the document stays unbound then.
uint32_t _LoadDocumentForm(SESSION *session, DATABASE *database, DOCUMENT *document);
// The cached spec of that form name (equal length, letter case aside). ZKFAIL_NOT_FOUND when
// none is cached.
uint32_t ZKIDbGetFormspecByFormName(const DATABASE *database, const char *name, uint16_t length,
                                    FORMSPEC **spec);
// The form's field of that name (through inserted subforms while their fields are read), or null.
FIELDSPEC *GetFieldspec(const FORMSPEC *form, const char *name, uint16_t length);
// The value type of an item for a read or write: with a bound form the field's type (a cached
// value's binding counts first), else the expected type. `expected` may be null; `field` and
// `format` (may be null) receive the field and its packed format. 0, ZKFAIL_INVALID_FIELD or
// ZKFAIL_ILLEGAL_ENUM; the outputs are 0 first.
uint32_t GetItemType(const FORMSPEC *form, const char *name, const uint32_t *expected,
                     uint32_t *itemType, const DATAFIELD *cached, const ZKIVALUEFORMAT **format,
                     FIELDSPEC **field);
// Finds the value of an item: a computed field's result when the note has no such item, the
// first stored item whose type reads as `wanted` (0: any), or the execute result. 0,
// ZKFAIL_INVALID_ITEM (not reported) or a platform status (reported).
uint32_t GetItemInfo(DOCUMENT *document, const char *name, uint16_t length, uint32_t wanted,
                     const FIELDSPEC *field, ZKIITEMVALUE *value);
// Frees a computed value found by GetItemInfo.
void ZKIReleaseItemValue(ZKIITEMVALUE *value);
// The value's bytes (type word first), locking its block; unlock with ZKIItemValueUnlock.
const unsigned char *ZKIItemValueLock(const ZKIITEMVALUE &value);
void ZKIItemValueUnlock(const ZKIITEMVALUE &value);
// The value's data (after its type word) turned from its canonical order into the conversion
// engine's host order, in a new buffer with a NUL after it (free it with std::free); *length
// receives the data's length. Null when memory runs out.
unsigned char *ZKIItemValueHostCopy(const ZKIITEMVALUE &value, uint32_t *length);

// ---- Computation ----

// Computes the document's fields with its bound form in the mode. Returns 0, or the platform
// status of a failed write of "$Anonymous" or "$ConflictAction".
uint32_t _DocCompute(SESSION *session, DOCUMENT *document, uint32_t mode);
// Evaluates the compiled formula on the document and writes the result as the field's items.
uint32_t _ItemCompute(SESSION *session, DOCUMENT *document, const FIELDSPEC *field,
                      const void *formula);
// Evaluates a compiled formula of the document's form (confined to the note: no variable, no
// mail) on the note: the result (a memory handle, type word first, that
// the caller frees) and its length; `matches`, `shouldDelete` and `modified` may be null.
uint32_t ZKIEvaluate(const void *formula, VHANDLE note, VHANDLE *result, uint16_t *length,
                     uint32_t *matches, uint32_t *shouldDelete, uint32_t *modified);

}  // extern "C"
