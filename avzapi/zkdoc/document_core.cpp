// Finding and closing document records, and the side of the composite engine's seam that the
// document records answer.
#include <cstdlib>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkcomp/document_composites.h"
#include "zkcomp/document_seam.h"
#include "zkdoc/document.h"
#include "zkdoc/items/item_access.h"
#include "zkdoc/items/item_list.h"
#include "zksess/callframe.h"
#include "zksess/unit_hooks.h"
#include "zksupp/error.h"

namespace {

// Stores a modified document as its close does: computed with its bound form, then stored
// unless the write-back or the computation failed. Returns the first failure, unreported.
uint32_t storeOnClose(SESSION *session, DOCUMENT *document, uint32_t flags, uint32_t failure) {
    // An unmodified document is not stored, but a failure from closing its composites still
    // reaches the caller.
    if (document->comp.modified == 0) return failure;
    // Taken before newDocument is cleared below, because ZKIDocumentUpdateFlags reads that field
    // to add VNOTE_UPDATE_NOREVISION for a first store.
    const uint16_t updateFlags = ZKIDocumentUpdateFlags(document, flags);
    if (document->boundForm != nullptr) {
        document->newDocument = 0;
        const uint32_t computed = _DocCompute(session, document, ZKI_COMPUTE_CLOSE);
        // The computation runs even after a failed write-back, but the earlier failure is the one
        // kept.
        if (failure == ZKSUCCESS) failure = computed;
    }
    if (failure != ZKSUCCESS) return failure;
    const VSTATUS stored = VSFNoteUpdate(document->comp.note, updateFlags);
    return stored == VNOERROR ? ZKSUCCESS : VERR(stored);
}

}  // namespace

extern "C" {

DOCUMENT *ZKIDocumentFind(SESSION *session, ZKHANDLE handle) {
    return ZKIFindDocument(session, handle);
}

DOCUMENT *ZKIDocumentOfCompDoc(ZKICOMPDOC *view) {
    // Composite views are also made over bare notes; only one inside a registered record is a
    // document's.
    SESSION *session = nullptr;
    if (view == nullptr || ZKISessPoolGetCurrentSess(pgSessPool, &session) != ZKSUCCESS)
        return nullptr;
    // The cast holds only while the link is the first member of DOCUMENT; the other walks over
    // session->documents depend on the same layout.
    auto *document = reinterpret_cast<DOCUMENT *>(session->documents.find(view->handle));
    if (document == nullptr && (view->handle & ZKI_HANDLE_CURRENT_DOC) != 0)
        document = _GetDocument(session, view->handle);
    // Comparing addresses is what proves the match: a view that merely carries a document's handle
    // is not the view inside that record and gives null.
    return document != nullptr && &document->comp == view ? document : nullptr;
}

uint32_t ZKIDocumentRegister(SESSION *session, DOCUMENT *document, ZKHANDLE *handle) {
    // On failure the record stays with the caller, who has to free it.
    const ZKHANDLE made = ZKISessionAddObject(session, session->documents, &document->link);
    if (made == ZKNULLHANDLE) return ZKFAIL_OUT_OF_MEMORY;
    // The view keeps the handle too, since ZKIDocumentOfCompDoc finds the way back from a view to
    // its record through it.
    document->comp.handle = made;
    *handle = made;
    return ZKSUCCESS;
}

uint32_t _ZKIDbFindDocByID(SESSION *session, const DATABASE *database, NOTEID noteId,
                           DOCUMENT **document) {
    *document = nullptr;
    // The record cached by the list is tried before the full walk. It must match in both note id
    // and database, as two databases can use the same note id.
    auto *cached = reinterpret_cast<DOCUMENT *>(session->documents.cacheRecord);
    if (cached != nullptr && cached->noteId == noteId && cached->comp.database == database) {
        *document = cached;
        return ZKSUCCESS;
    }
    // The list finds records by handle, so a search by note id has to go through the buckets one
    // by one.
    for (ZKIOBJLINK *head : session->documents.buckets)
        for (ZKIOBJLINK *link = head; link != nullptr; link = link->next) {
            auto *candidate = reinterpret_cast<DOCUMENT *>(link);
            if (candidate->noteId == noteId && candidate->comp.database == database) {
                *document = candidate;
                return ZKSUCCESS;
            }
        }
    return ZKFAIL_NOT_FOUND;
}

uint16_t ZKIDocumentUpdateFlags(const DOCUMENT *document, uint32_t flags) {
    // Just these two bits pass straight through, which requires the caller's write flags to use
    // the same values for them.
    uint32_t update = flags & (VNOTE_UPDATE_FORCE | VNOTE_UPDATE_NOREVISION);
    const bool delay = document->comp.database->options.delayCommit != 0 ||
                       (flags & ZKDOCWRITEF_DELAY_COMMIT) != 0;
    // The force flag beats both sources of delay: with delayCommit set in the database and
    // ZKDOCWRITEF_FORCE_COMMIT in the flags, VNOTE_UPDATE_NOCOMMIT stays off.
    if (delay && (flags & ZKDOCWRITEF_FORCE_COMMIT) == 0) update |= VNOTE_UPDATE_NOCOMMIT;
    if (document->newDocument != 0) update |= VNOTE_UPDATE_NOREVISION;
    return static_cast<uint16_t>(update);
}

// Frees what the record owns besides its note. Pointers and lengths are reset along the way, so a
// record that stays in use, like an index's current document, can be released again later.
void ZKIDocumentReleaseBuffers(DOCUMENT *document) {
    ZKIItemListDestroy(&document->itemList);
    document->itemListPosition = 0;
    while (DATAFIELD *cached = document->cachedValues) {
        document->cachedValues = cached->next;
        std::free(cached->name);
        std::free(cached->value);
        std::free(cached);
    }
    std::free(document->windowTitle);
    document->windowTitle = nullptr;
    if (document->executeResult != 0) OSMemFree(document->executeResult);
    document->executeResult = 0;
    document->executeLength = 0;
    // The form hangs on one of the two pointers, depending on whether the database binds strictly.
    // A form that was not read from the note is left alone here, and so are the pointers to it.
    if (document->formStored != 0) {
        // A form read from the document's own note belongs to the document.
        ClearForm(document->boundForm != nullptr ? document->boundForm : document->unboundForm);
        document->boundForm = document->unboundForm = nullptr;
        document->formStored = 0;
    }
}

// Composites are closed first, because their write-back decides whether the note may be stored;
// buffers and note follow. A failed store does not keep the document open: the record is released
// all the same and the status only reports the failure.
uint32_t _CloseDOCUMENT(SESSION *session, ZKHANDLE handle, uint32_t flags, VHANDLE *handOver) {
    DOCUMENT *document = ZKIFindDocument(session, handle);
    if (document == nullptr) return ZKError(ZKFAIL_INVALID_DOCUMENT);
    if (handOver != nullptr) *handOver = 0;

    const uint32_t discard = (flags & ZKDOCWRITEF_DISCARD_CHANGES) != 0 ? 1 : 0;
    uint32_t status = ZKICompositesClose(session, &document->comp, discard);
    // With changes discarded nothing is computed or stored, and the status is that of closing the
    // composites.
    if (discard == 0) status = storeOnClose(session, document, flags, status);
    ZKIDocumentReleaseBuffers(document);
    if (document->unencryptedNote != 0) VSFNoteClose(document->unencryptedNote);
    document->unencryptedNote = 0;
    // A caller that passes handOver receives the note still open and has to close it.
    if (handOver != nullptr)
        *handOver = document->comp.note;
    else if (document->comp.note != 0)
        VSFNoteClose(document->comp.note);
    document->comp.note = 0;
    if ((handle & ZKI_HANDLE_CURRENT_DOC) == 0) {
        // An index's current document stays in its index; any other record goes.
        session->documents.remove(&document->link);
        std::free(document);
    }
    return ZKError(status);
}

uint32_t ZKIDocumentsCloseOf(SESSION *session, const DATABASE *database, uint32_t flags) {
    uint32_t first = ZKSUCCESS;
    for (ZKIOBJLINK *head : session->documents.buckets) {
        for (ZKIOBJLINK *link = head; link != nullptr;) {
            // Read before the close, which frees the record that contains this link.
            ZKIOBJLINK *next = link->next;
            const auto *document = reinterpret_cast<const DOCUMENT *>(link);
            if (document->comp.database == database) {
                const uint32_t status = _CloseDOCUMENT(session, link->handle, flags, nullptr);
                // Later documents are closed even after a failure; the first failure is the one
                // returned.
                if (first == ZKSUCCESS) first = status;
            }
            link = next;
        }
    }
    return first;
}

// ---- The composite engine's side ----

ZKICOMPDOC *ZKIDocumentCompDoc(DOCUMENT *document) {
    return document != nullptr ? &document->comp : nullptr;
}

uint32_t ZKIDocumentFieldType(ZKICOMPDOC *view, const char *name, uint16_t requested,
                              uint16_t *type) {
    *type = 0;
    DOCUMENT *document = ZKIDocumentOfCompDoc(view);
    // A view that belongs to no document is looked up without a form, so the type then rests on
    // the name and the requested type.
    const FORMSPEC *form = document != nullptr ? ZKIDocumentForm(document) : nullptr;
    const uint32_t expected = requested;
    uint32_t itemType = 0;
    const uint32_t status =
        GetItemType(form, name, &expected, &itemType, nullptr, nullptr, nullptr);
    // The type stays 0 on failure, as set at the start.
    if (status != ZKSUCCESS) return status;
    *type = static_cast<uint16_t>(itemType);
    return ZKSUCCESS;
}

// Returns an empty string, not null, when there is no document, session or title. The text belongs
// to the document and ZKIDocumentReleaseBuffers frees it, so a caller that needs it longer copies
// it.
const char *ZKIDocumentWindowTitle(ZKICOMPDOC *view) {
    DOCUMENT *document = ZKIDocumentOfCompDoc(view);
    if (document == nullptr) return "";
    SESSION *session = nullptr;
    if (ZKISessPoolGetCurrentSess(pgSessPool, &session) != ZKSUCCESS) return "";
    ZKIDocumentComputeTitle(session, nullptr, document);
    return document->windowTitle != nullptr ? document->windowTitle : "";
}

}  // extern "C"
