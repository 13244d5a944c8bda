// ZKDocumentOpen and ZKDocumentCreate: a new DOCUMENT over an opened or a new note.
#include <cstdlib>
#include <cstring>

#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "zkdoc/document.h"
#include "zkmeta/design.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// The caller's flags that reach VSFNoteOpen; openCore drops other bits silently.
constexpr uint32_t kOpenFlags =
    ZKDOCOPENF_SUMMARY_ONLY | ZKDOCOPENF_EXPAND_LIST | ZKDOCOPENF_NO_OBJECTS | ZKDOCOPENF_ABSTRACT;

DOCUMENT *newRecord(DATABASE *database, VHANDLE note, NOTEID noteId) {
    // Zeroed memory matters: discard and ZKIDocumentReleaseBuffers take null and 0 to mean that
    // there is nothing to free. If this fails, the note still belongs to the caller, who closes
    // it.
    auto *document = static_cast<DOCUMENT *>(std::calloc(1, sizeof(DOCUMENT)));
    if (document == nullptr) return nullptr;
    document->noteId = noteId;
    document->comp.note = note;
    document->comp.database = database;
    document->compute = database->options.strictBindCompute != 0 ? 1 : 0;
    return document;
}

// Frees a record that was never registered; its note is closed.
void discard(DOCUMENT *document) {
    ZKIDocumentReleaseBuffers(document);
    if (document->comp.note != 0) VSFNoteClose(document->comp.note);
    std::free(document);
}

// The last step of open and create: the record gets its handle, or goes.
uint32_t registerOrDiscard(SESSION *session, DOCUMENT *document, ZKHANDLE *handle) {
    if (const uint32_t status = ZKIDocumentRegister(session, document, handle);
        status != ZKSUCCESS) {
        discard(document);
        return ZKError(status);
    }
    return ZKSUCCESS;
}

// The frame of open and create: the session, the out handle (0 first) and the database record,
// then `work(session, database)`.
template <class Work>
uint32_t onDatabase(ZKHANDLE databaseHandle, ZKHANDLE *document, Work &&work) {
    ZKIDatabaseCall call(databaseHandle);
    if (!call) return call.status();
    // Tested before the database is looked up, so a null pointer together with an unknown database
    // reports the null parameter. Once the handle is cleared, later failures leave ZKNULLHANDLE in
    // it.
    if (document == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
    *document = ZKNULLHANDLE;
    DATABASE *database = call.find();
    if (database == nullptr) return call.status();
    return call.report(work(call.session(), database));
}

uint32_t openCore(SESSION *session, DATABASE *database, NOTEID noteId, uint32_t flags,
                  ZKHANDLE *handle) {
    VHANDLE note = 0;
    const VSTATUS opened = VSFNoteOpen(
        database->vantraHandle, noteId,
        static_cast<uint16_t>(VNOTE_OPEN_NOVERIFYDEFAULT | (flags & kOpenFlags)), &note);
    if (opened != VNOERROR)
        return ZKError(VERR(opened) == VERR_NOTE_NOT_FOUND ? ZKFAIL_INVALID_DOCUMENT
                                                           : VERR(opened));
    DOCUMENT *document = newRecord(database, note, noteId);
    if (document == nullptr) {
        VSFNoteClose(note);
        return ZKError(ZKFAIL_OUT_OF_MEMORY);
    }
    // The class decides the path: data documents are decrypted and perhaps bound to a form, while
    // other notes open only with docOpenDesign on and skip both steps.
    VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &document->noteClass);
    if ((document->noteClass & ~VNOTE_CLASS_DEFAULT) == VNOTE_CLASS_DOCUMENT) {
        // Comes before the form lookup and the computation, so that both work on the decrypted
        // note.
        ZKIDocumentDecryptIfSealed(document);
        if (database->options.strictBind != 0) {
            if (const uint32_t status = _LoadDocumentForm(session, database, document);
                status != ZKSUCCESS) {
                discard(document);
                return status;  // the form lookup reported it
            }
            // The lookup can succeed without finding a form; under strict binding that still ends
            // the open.
            if (document->boundForm == nullptr) {
                discard(document);
                return ZKError(ZKFAIL_FORM_UNAVAIL);
            }
            // The result is not looked at: a failing computation does not prevent the open,
            // whereas on create it does.
            _DocCompute(session, document, ZKI_COMPUTE_OPEN);
        }
    } else if (database->options.docOpenDesign == 0) {
        discard(document);
        return ZKError(ZKFAIL_DESIGN_DOCUMENT);
    }
    return registerOrDiscard(session, document, handle);
}

// Names the form in the new note: the form itself when it is stored in documents, else its
// name in "Form".
uint32_t writeForm(const DATABASE *database, VHANDLE note, const FORMSPEC *form) {
    if ((form->platformFlags & ZKFORMF_STORE_IN_DOC) != 0)
        return EmbedForm(database, note, form->name);
    const VSTATUS status = VSFItemSetText(note, "Form", form->name, form->nameLength);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

}  // namespace

extern "C" {

void ZKIDocumentDecryptIfSealed(DOCUMENT *document) {
    VBOOL sealed = VFALSE;
    if (VSFNoteIsSignedOrSealed(document->comp.note, nullptr, &sealed) != VNOERROR ||
        sealed == VFALSE)
        return;
    // A failed decryption is no error: the document opens with its items still sealed and
    // encrypted stays 0.
    if (VSFNoteDecrypt(document->comp.note, 0, nullptr) == VNOERROR) document->encrypted = 1;
}

// A formId of 0 creates a document without a form. Until newRecord succeeds each failure closes
// the note directly; afterwards the record owns the note and discard releases both.
uint32_t _ZKIDocumentCreate(SESSION *session, DATABASE *database, NOTEID formId, ZKHANDLE *handle) {
    FORMSPEC *form = nullptr;
    if (formId != 0) {
        const uint32_t read = _ZKIFormGetSpec(session, database, formId, nullptr, &form);
        // Running out of memory keeps its own code; other read failures, and a design note that is
        // not a form, become ZKFAIL_INVALID_FORM. The kind is read only after a successful read,
        // when the form is set.
        if (ZKIRanOutOfMemory(read)) return ZKError(read);
        if (read != ZKSUCCESS || form->kind != ZKIDESIGN_FORM) return ZKError(ZKFAIL_INVALID_FORM);
    }
    VHANDLE note = 0;
    if (const VSTATUS status = VSFNoteCreate(database->vantraHandle, &note); status != VNOERROR)
        return ZKError(VERR(status));
    if (form != nullptr)
        if (const uint32_t status = writeForm(database, note, form); status != ZKSUCCESS) {
            VSFNoteClose(note);
            return ZKError(status);
        }
    // The note id is 0 because nothing is stored yet; saveCore fills it in after the first
    // successful store.
    DOCUMENT *document = newRecord(database, note, 0);
    if (document == nullptr) {
        VSFNoteClose(note);
        return ZKError(ZKFAIL_OUT_OF_MEMORY);
    }
    document->noteClass = VNOTE_CLASS_DOCUMENT;
    document->newDocument = 1;
    // Counts as modified from the start, so a close without any edit still stores the new
    // document.
    document->comp.modified = 1;
    // Only a bound form is computed again on save and close, which both test boundForm.
    if (database->options.strictBind != 0)
        document->boundForm = form;
    else
        document->unboundForm = form;
    // Unlike on open, a failure here abandons the new document before it gets a handle.
    if (const uint32_t status = _DocCompute(session, document, ZKI_COMPUTE_CREATE);
        status != ZKSUCCESS) {
        discard(document);
        return ZKError(status);
    }
    return registerOrDiscard(session, document, handle);
}

}  // extern "C"

extern "C" {

ZKSTATUS ZKDocumentOpen(ZKHANDLE databaseHandle, uint32_t noteId, uint32_t flags,
                        ZKHANDLE *document) {
    return ZKICallBoundary([&]() -> uint32_t {
        // The lambda runs only after onDatabase has checked the out pointer and found the
        // database, so neither is tested again in openCore.
        return onDatabase(databaseHandle, document, [&](SESSION *session, DATABASE *database) {
            return openCore(session, database, noteId, flags, document);
        });
    });
}

ZKSTATUS ZKDocumentCreate(ZKHANDLE databaseHandle, uint32_t formId, ZKHANDLE *document) {
    return ZKICallBoundary([&]() -> uint32_t {
        return onDatabase(databaseHandle, document, [&](SESSION *session, DATABASE *database) {
            return _ZKIDocumentCreate(session, database, formId, document);
        });
    });
}

}  // extern "C"
