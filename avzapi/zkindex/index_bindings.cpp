// The document of an index's current entry, and the caller's buffers bound to item names and view
// columns: filled from the current entry on load, written into a new document on store and into
// the current document on update.
#include "zkindex/index_bindings.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/document.h"
#include "zkdoc/items/item_access.h"
#include "zkform/form_create.h"
#include "zkprox/proxy.h"
#include "zksess/call_boundary.h"
#include "zksess/unit_hooks.h"

namespace {

// The current document has no handle of its own: it is the index's handle with one marker bit
// added, so handle 5 gives 0x80000005. It therefore stays the same from entry to entry, whichever
// document is loaded.
ZKHANDLE currentHandle(const INDEX *index) {
    return index->link.handle | ZKI_HANDLE_CURRENT_DOC;
}

// The open note is the only sign of a loaded document. Closing must therefore reset the whole
// record, or the next entry would be taken as loaded already.
bool isLoaded(const INDEX *index) {
    return index->currentDocument.comp.note != 0;
}

// The lengths are compared first, so memcmp never runs past a shorter name. The match is
// case-sensitive.
bool isExecuteItem(const char *name, uint16_t length) {
    return length == ZKI_EXECUTE_ITEM_LENGTH && std::memcmp(name, ZKI_EXECUTE_ITEM, length) == 0;
}

// The binding's buffer written as its item of the document (the items of that name replaced),
// typed as the binding was when bound.
uint32_t putBindField(SESSION *session, DOCUMENT *document, const BINDFIELD *binding) {
    // A binding without a length variable passes 0; otherwise the length is read now, at store
    // time, so the caller may change it between calls without binding again.
    const uint32_t length = binding->length != nullptr ? *binding->length : 0;
    const ZKIITEMTYPING typing{binding->itemType, binding->format, binding->field};
    return ZKIPutItemTyped(session, document, binding->name, typing, length, binding->bufferType,
                           binding->buffer, 0);
}

// The value type of an item binding (with the field and format of a bound form).
uint32_t itemTypeOf(const INDEX *index, const BINDFIELD *existing, const char *name,
                    uint16_t length, uint32_t given, uint32_t *type, const ZKIVALUEFORMAT **format,
                    FIELDSPEC **field) {
    *type = given;
    *format = nullptr;
    *field = nullptr;
    // With a bound form the form decides the type and the caller's type is only a request. The
    // execute item is exempt and keeps the given type, with neither field nor format.
    if (index->boundForm != nullptr) {
        if (isExecuteItem(name, length)) return ZKSUCCESS;
        // A binding already resolved against a form keeps its result, whatever type is asked for
        // this time. One made before the index had a form has formBound 0 and goes through the
        // lookup below.
        if (existing != nullptr && existing->formBound != 0) {
            *type = existing->itemType;
            *format = existing->format;
            *field = existing->field;
            return ZKSUCCESS;
        }
        // The name arrives with a length, while GetItemType takes a terminated string, hence the
        // copy.
        const std::string text(name, length);
        return GetItemType(index->boundForm, text.c_str(), &given, type, nullptr, format, field);
    }
    // A form still to be created has no fields to take a type from; the bindings will define them,
    // so each must state its type. With no form at all, the type need only lie in the known range.
    if (index->newFormName != nullptr) return given == 0 ? ZKFAIL_INVALID_FIELD : ZKSUCCESS;
    return given >= ZKI_TYPE_COUNT ? ZKFAIL_ILLEGAL_ENUM : ZKSUCCESS;
}

// Binds a caller's buffer to an item name, or rebinds it: a second call with the same name
// overwrites the existing record instead of adding another. The pointers are kept, not their
// contents, so buffer, length, skip and changed must stay valid until the binding is removed or
// replaced.
uint32_t bindItem(INDEX *index, const char *name, uint32_t type, uint32_t size, uint32_t bufferType,
                  void *buffer, uint32_t *length, uint32_t *skip, uint32_t *changed) {
    if (name == nullptr || name[0] == '\0' || buffer == nullptr) return ZKFAIL_NULL_PARAMETER;
    const size_t nameLength = std::strlen(name);
    if (nameLength > VITEM_NAME_MAX) return ZKFAIL_OVERFLOW;
    const auto shortLength = static_cast<uint16_t>(nameLength);
    BINDFIELD *binding = GetBindfield(index, name, shortLength);
    uint32_t itemType = 0;
    const ZKIVALUEFORMAT *format = nullptr;
    FIELDSPEC *field = nullptr;
    // The type is settled before anything is allocated or changed, so a refused call leaves the
    // list, and an earlier binding of that name, as they were.
    if (const uint32_t status =
            itemTypeOf(index, binding, name, shortLength, type, &itemType, &format, &field);
        status != ZKSUCCESS)
        return status;
    if (binding == nullptr) {
        binding = static_cast<BINDFIELD *>(std::calloc(1, sizeof(BINDFIELD)));
        if (binding == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        binding->name = static_cast<char *>(std::malloc(nameLength + 1));
        if (binding->name == nullptr) {
            std::free(binding);
            return ZKFAIL_OUT_OF_MEMORY;
        }
        std::memcpy(binding->name, name, nameLength + 1);
        // For an item binding this holds the name's length, for a view column its number; a null
        // name tells the two apart.
        binding->lengthOrColumn = shortLength;
        // Linked in only when its name is in place, so an allocation failure never leaves a
        // half-made record in the list.
        binding->next = index->bindings;
        index->bindings = binding;
    }
    binding->itemType = itemType;
    binding->formBound = index->boundForm != nullptr ? 1 : 0;
    binding->format = format;
    binding->field = field;
    // A buffer type of 0 means the item's own resolved type, so the value then keeps its type on
    // load and store.
    binding->bufferType = bufferType != 0 ? bufferType : itemType;
    binding->buffer = buffer;
    binding->bufferSize = size;
    binding->length = length;
    binding->skip = skip;
    binding->changed = changed;
    return ZKSUCCESS;
}

// Fills one item binding from the current document.
uint32_t loadItem(SESSION *session, DOCUMENT *document, const BINDFIELD *binding) {
    ZKIITEMVALUE value{};
    const uint32_t found = GetItemInfo(document, binding->name, binding->lengthOrColumn,
                                       binding->itemType, binding->field, &value);
    // An item the document lacks is no failure: the buffer keeps its old content and skip tells
    // the caller so. Since a store leaves out bindings whose skip is 1, loading and then storing
    // does not invent the missing item.
    if (found == ZKFAIL_INVALID_ITEM) {
        if (binding->skip != nullptr) *binding->skip = 1;
        return ZKSUCCESS;
    }
    if (found != ZKSUCCESS) return found;
    if (binding->skip != nullptr) *binding->skip = 0;
    // The type is taken out before the value is released, because the conversion below runs after
    // that, on the private copy.
    const uint16_t type = value.type;
    uint32_t dataLength = 0;
    unsigned char *data = ZKIItemValueHostCopy(value, &dataLength);
    ZKIReleaseItemValue(&value);
    if (data == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    const uint32_t status =
        _DataConvert(session, nullptr, type, dataLength, data, CONVF_FETCH, binding->name,
                     binding->format, static_cast<uint16_t>(binding->bufferType),
                     binding->bufferSize, binding->buffer, binding->length);
    std::free(data);
    return status;
}

// Fills every binding from the current entry and stops at the first failure, so buffers handled
// earlier may already hold new values. The note is opened only when an item binding needs it; view
// columns come from the entry alone. With only columns bound, loaded stays false and the caller
// gets no document handle.
uint32_t loadDocument(SESSION *session, INDEX *index, uint32_t flags, bool *loaded) {
    *loaded = false;
    if (!ZKIIndexHasContents(index)) return ZKFAIL_DATA_UNAVAIL;
    NOTEID noteId = 0;
    if (const uint32_t status =
            ZKIIndexNavigate(session, index, ZKNAV_CURRENT, 0, &noteId, nullptr);
        status != ZKSUCCESS)
        return status;
    for (BINDFIELD *binding = index->bindings; binding != nullptr; binding = binding->next) {
        uint32_t status = ZKSUCCESS;
        if (binding->name != nullptr) {
            // Rows whose id carries a special bit have no document behind them, so items cannot be
            // read there, though column bindings still can.
            if ((noteId & ZKINDEXDOCID_SPECIAL_MASK) != 0) return ZKFAIL_DATA_UNAVAIL;
            // Only the first item binding opens the note. With bindings Amount, Subject and a
            // column, Amount opens it, Subject reuses it and the column does not touch it. The
            // open flags have no effect when the document was loaded before.
            if (!isLoaded(index))
                status = _LoadCurrentDoc(session, index->database, index, noteId, flags);
            *loaded = true;
            if (status == ZKSUCCESS) status = loadItem(session, &index->currentDocument, binding);
        } else {
            status = _GetViewField(session, index, binding->lengthOrColumn, &binding->bufferType,
                                   binding->bufferSize, binding->buffer, binding->length, false);
        }
        if (status != ZKSUCCESS) return status;
        // The buffer now matches the entry, so a following update writes only what the caller
        // marks as changed from here on.
        if (binding->changed != nullptr) *binding->changed = 0;
    }
    return ZKSUCCESS;
}

// The new form of the index made from its item bindings; it becomes the bound form.
uint32_t createNewForm(SESSION *session, INDEX *index) {
    std::vector<ZKINEWFORMFIELD> fields;
    // Only item bindings become fields, since columns belong to the view. The list is newest
    // first, so the fields are passed in the reverse order of binding; their names are borrowed
    // from the bindings for the duration of the call.
    for (const BINDFIELD *binding = index->bindings; binding != nullptr; binding = binding->next)
        if (binding->name != nullptr)
            fields.push_back(
                {binding->name, binding->lengthOrColumn, static_cast<uint16_t>(binding->itemType)});
    FORMSPEC *form = nullptr;
    if (const uint32_t status =
            _CreateForm(session, index->database, index->newFormName, fields.data(),
                        static_cast<uint32_t>(fields.size()), &form);
        status != ZKSUCCESS)
        return status;
    // Dropping the name is what makes the form a one-time creation: later stores see the bound
    // form. After a failure the name stays, and the next store tries again.
    std::free(index->newFormName);
    index->newFormName = nullptr;
    index->boundForm = form;
    return ZKSUCCESS;
}

// Creates a separate document from the item bindings and leaves the index's current document
// alone. A pending form comes first, because the new document needs its note id.
uint32_t storeDocument(SESSION *session, INDEX *index, ZKHANDLE *handle) {
    if (index->newFormName != nullptr) {
        if (const uint32_t status = createNewForm(session, index); status != ZKSUCCESS)
            return status;
    }
    const NOTEID formId = index->boundForm != nullptr ? index->boundForm->head.noteId : 0;
    ZKHANDLE made = ZKNULLHANDLE;
    if (const uint32_t status = _ZKIDocumentCreate(session, index->database, formId, &made);
        status != ZKSUCCESS)
        return status;
    DOCUMENT *document = ZKIDocumentFind(session, made);
    uint32_t status = ZKSUCCESS;
    for (const BINDFIELD *binding = index->bindings; binding != nullptr && status == ZKSUCCESS;
         binding = binding->next)
        if (binding->name != nullptr && (binding->skip == nullptr || *binding->skip != 1))
            status = putBindField(session, document, binding);
    if (status == ZKSUCCESS) {
        document->comp.modified = 1;
        if (index->boundForm != nullptr) {
            // The new-document mark is lowered just for this computation and raised again
            // afterwards, so the caller still receives the document as a new one.
            document->newDocument = 0;
            _DocCompute(session, document, ZKI_COMPUTE_PREPARE);
            document->newDocument = 1;
        }
        *handle = made;
        return ZKSUCCESS;
    }
    // A half-filled document is discarded, and the caller's handle stays null because it is set
    // only on success.
    _CloseDOCUMENT(session, made, ZKDOCWRITEF_DISCARD_CHANGES, nullptr);
    return status;
}

// Writes marked buffers into the loaded document and saves it. A document must have been loaded
// since the last move; this does not load one.
uint32_t updateDocument(SESSION *session, INDEX *index, uint32_t flags) {
    if (!ZKIIndexHasContents(index) || !isLoaded(index)) return ZKFAIL_DATA_UNAVAIL;
    DOCUMENT *document = &index->currentDocument;
    // Discarding only clears the modified mark: no buffer is written, nothing is saved and the
    // document stays loaded.
    if ((flags & ZKDOCWRITEF_DISCARD_CHANGES) != 0) {
        document->comp.modified = 0;
        return ZKSUCCESS;
    }
    for (const BINDFIELD *binding = index->bindings; binding != nullptr; binding = binding->next) {
        // An update is opt-in: a binding without a changed variable is never written, unlike in a
        // store, where it is.
        if (binding->name == nullptr || binding->changed == nullptr || *binding->changed == 0)
            continue;
        if (const uint32_t status = putBindField(session, document, binding); status != ZKSUCCESS)
            return status;
    }
    // Computation runs after the buffers are in and before the note is written, so formulas see
    // the new values and their results are saved with them. Its failure does not stop the write;
    // the status is returned at the end, and a failed write takes precedence over it.
    const uint32_t computed = document->boundForm != nullptr
                                  ? _DocCompute(session, document, ZKI_COMPUTE_SAVE)
                                  : ZKSUCCESS;
    const VSTATUS updated =
        VSFNoteUpdate(document->comp.note, ZKIDocumentUpdateFlags(document, flags));
    document->comp.modified = 0;
    if (updated != VNOERROR) return VERR(updated);
    if (document->noteId == 0)
        VSFNoteGetInfo(document->comp.note, VNOTE_INFO_ID, &document->noteId);
    return computed;
}

}  // namespace

extern "C" {

// The pointer leads into the index's own record: it is not the caller's to free, and its content
// is gone once the index moves or closes the document.
DOCUMENT *ZKIHookIndexCurrentDocument(INDEX *index) {
    return isLoaded(index) ? &index->currentDocument : nullptr;
}

void ZKIIndexCloseCurrentDocument(SESSION *session, INDEX *index) {
    // Every move closes the document; without one loaded the record is clear already.
    if (!isLoaded(index)) return;
    _CloseDOCUMENT(session, currentHandle(index), 0, nullptr);
    // Clears the note handle, and with it the loaded state, along with whatever the last document
    // left in the record.
    index->currentDocument = DOCUMENT{};
}

uint32_t _LoadCurrentDoc(SESSION *session, DATABASE *database, INDEX *index, NOTEID noteId,
                         uint32_t flags) {
    // Of the caller's flags only these reach the note open; others are dropped silently.
    constexpr uint32_t kKept = ZKDOCOPENF_SUMMARY_ONLY | ZKDOCOPENF_EXPAND_LIST |
                               ZKDOCOPENF_NO_OBJECTS | ZKDOCOPENF_ABSTRACT;
    VHANDLE note = 0;
    // The new note is opened before the old document is closed, so an open that fails leaves the
    // current document loaded and usable.
    const VSTATUS opened =
        VSFNoteOpen(database->vantraHandle, noteId,
                    static_cast<uint16_t>(VNOTE_OPEN_NOVERIFYDEFAULT | (flags & kKept)), &note);
    if (opened != VNOERROR) return VERR(opened);
    // Must come before the record is filled, as closing resets all of it and would wipe the new
    // note's handle.
    ZKIIndexCloseCurrentDocument(session, index);
    DOCUMENT *document = &index->currentDocument;
    document->link.handle = currentHandle(index);
    document->noteId = noteId;
    document->comp.note = note;
    document->comp.database = database;
    document->comp.handle = document->link.handle;
    document->compute = database->options.strictBindCompute != 0 ? 1 : 0;
    ZKIDocumentDecryptIfSealed(document);
    document->noteClass = VNOTE_CLASS_DOCUMENT;
    // A pure document index needs no question about the class. For any other index class the note
    // is asked, because design notes are exempt from the form binding below.
    if (index->noteClass != VNOTE_CLASS_DOCUMENT)
        VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &document->noteClass);
    // Bound as an opened document is: to its form under strict binding, where a document whose
    // form the database lacks is not loaded (the form lookup reported it).
    if ((document->noteClass & ~VNOTE_CLASS_DEFAULT) != VNOTE_CLASS_DOCUMENT ||
        database->options.strictBind == 0)
        return ZKSUCCESS;
    const uint32_t bound = _LoadDocumentForm(session, database, document);
    // The note is open by now, so a failed binding has to close it; otherwise the index would
    // count as loaded with an unbound document.
    if (bound != ZKSUCCESS) ZKIIndexCloseCurrentDocument(session, index);
    return bound;
}

// Frees the records and their names, but not the buffers, which belong to the caller. Each record
// is unlinked before it is freed, so the list ends empty and a second call does nothing.
void ZKIIndexFreeBindings(INDEX *index) {
    while (BINDFIELD *binding = index->bindings) {
        index->bindings = binding->next;
        std::free(binding->name);
        std::free(binding);
    }
}

bool ZKIIndexHasBindings(const INDEX *index) {
    return index->bindings != nullptr;
}

// Finds an item binding by name and length, or a column binding by null name and column number.
BINDFIELD *GetBindfield(const INDEX *index, const char *name, uint16_t lengthOrColumn) {
    for (BINDFIELD *binding = index->bindings; binding != nullptr; binding = binding->next) {
        // Kind is compared before number because both share one field: item "Total" has length 5
        // and would otherwise match column 5.
        if ((name == nullptr) != (binding->name == nullptr)) continue;
        if (binding->lengthOrColumn != lengthOrColumn) continue;
        // The lengths are equal here, so comparing that many bytes stays inside both names.
        if (name == nullptr || std::memcmp(binding->name, name, lengthOrColumn) == 0)
            return binding;
    }
    return nullptr;
}

// Gives the window title of the current document as text, or its length in bytes as a number:
// "Order 12" gives 8, a missing title gives an empty text or 0. The result is cleared first, so it
// also holds that empty value after a failure.
uint32_t ZKIIndexGetTitle(SESSION *session, INDEX *index, bool text, void *value) {
    if (text)
        static_cast<char *>(value)[0] = '\0';
    else
        _ZKI_AssignAs(value, 0, 4);
    if (!isLoaded(index)) {
        NOTEID noteId = 0;
        if (const uint32_t status =
                ZKIIndexNavigate(session, index, ZKNAV_CURRENT, 0, &noteId, nullptr);
            status != ZKSUCCESS)
            return status;
        if ((noteId & ZKINDEXDOCID_SPECIAL_MASK) != 0) return ZKFAIL_INVALID_DOCUMENT;
        // A document loaded just for its title stays loaded, so later calls on this entry find it
        // open.
        if (const uint32_t status = _LoadCurrentDoc(session, index->database, index, noteId, 0);
            status != ZKSUCCESS)
            return status;
    }
    DOCUMENT *document = &index->currentDocument;
    if (const uint32_t status = ZKIDocumentComputeTitle(session, index, document);
        status != ZKSUCCESS)
        return status;
    const char *title = document->windowTitle != nullptr ? document->windowTitle : "";
    if (text)
        std::strcpy(static_cast<char *>(value), title);
    else
        _ZKI_AssignAs(value, static_cast<double>(std::strlen(title)), 4);
    return ZKSUCCESS;
}

ZKSTATUS ZKIndexBindItem(ZKHANDLE handle, const char *name, uint32_t type, uint32_t size,
                         uint32_t bufferType, void *buffer, uint32_t *length, uint32_t *skip,
                         uint32_t *changed) {
    return ZKIIndexCallBoundary(handle, [&](SESSION * /*session*/, INDEX *index) -> uint32_t {
        return ZKError(
            bindItem(index, name, type, size, bufferType, buffer, length, skip, changed));
    });
}

ZKSTATUS ZKIndexUnbindItem(ZKHANDLE handle, const char *name) {
    return ZKIIndexCallBoundary(handle, [&](SESSION * /*session*/, INDEX *index) -> uint32_t {
        if (name == nullptr || name[0] == '\0') return ZKError(ZKFAIL_NULL_PARAMETER);
        const size_t length = std::strlen(name);
        // Walking the links instead of the records lets the first binding be removed like any
        // other. Column bindings are passed over.
        for (BINDFIELD **link = &index->bindings; *link != nullptr; link = &(*link)->next) {
            BINDFIELD *binding = *link;
            // The full length is compared, not a 16-bit cut of it, so an overlong name cannot
            // match by wrapping round.
            if (binding->name == nullptr || binding->lengthOrColumn != length ||
                std::memcmp(binding->name, name, length) != 0)
                continue;
            *link = binding->next;
            std::free(binding->name);
            std::free(binding);
            return ZKSUCCESS;
        }
        return ZKError(ZKFAIL_INVALID_ITEM);
    });
}

ZKSTATUS ZKIndexLoadDocument(ZKHANDLE handle, uint32_t flags, ZKHANDLE *document) {
    return ZKICallBoundary([&]() -> uint32_t {
        // Cleared before the index is looked up, so even an invalid handle leaves the caller with
        // a null document.
        if (document != nullptr) *document = ZKNULLHANDLE;
        ZKIIndexCall call(handle);
        INDEX *index = call.find();
        if (index == nullptr) return call.status();
        SESSION *session = call.session();
        bool loaded = false;
        const uint32_t status = loadDocument(session, index, flags, &loaded);
        if (status != ZKSUCCESS) {
            // The failure may come after the note was opened, so the document is closed here; a
            // failed load leaves none current, not even one loaded earlier.
            ZKIIndexCloseCurrentDocument(session, index);
            return ZKError(status);
        }
        if (document != nullptr && loaded) *document = currentHandle(index);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKIndexStoreDocument(ZKHANDLE handle, ZKHANDLE *document) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        // Refused before anything is created, since the new document could not be reached without
        // its handle.
        if (document == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        *document = ZKNULLHANDLE;
        return ZKError(storeDocument(session, index, document));
    });
}

ZKSTATUS ZKIndexUpdateDocument(ZKHANDLE handle, uint32_t flags) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        return ZKError(updateDocument(session, index, flags));
    });
}

}  // extern "C"
