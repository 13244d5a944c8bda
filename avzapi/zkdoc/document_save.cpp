// ZKDocumentSave, ZKDocumentClose and ZKDocumentGetVantraHandle.
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkcomp/document_composites.h"
#include "zkdoc/document.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// kLend and kHandOver are modes of ZKDocumentGetVantraHandle, and exactly one must be set: neither
// or both ends in ZKFAIL_NO_ACTION.
constexpr uint32_t kLend = 0x40000000u;
constexpr uint32_t kHandOver = 0x80000000u;
// The caller's flags that go on to the close in hand-over mode; the two mode bits are not among
// them.
constexpr uint32_t kHandOverCloseFlags = 0x30105u;

uint32_t saveCore(SESSION *session, DOCUMENT *document, uint32_t flags) {
    // Only the modified mark is dropped. Composites are not written back, and items already
    // changed in the note stay as they are in memory.
    if ((flags & ZKDOCWRITEF_DISCARD_CHANGES) != 0) {
        document->comp.modified = 0;
        return ZKSUCCESS;
    }
    // Runs before the modified test, so a failed write-back is reported even when there is nothing
    // to store.
    uint32_t failure = ZKICompositesSave(session, &document->comp);
    // The execute result does not outlive a save.
    if (document->executeResult != 0) OSMemFree(document->executeResult);
    document->executeResult = 0;
    document->executeLength = 0;
    if (document->comp.modified == 0) return ZKError(failure);

    // Must be read before newDocument is cleared below, or a first store would lose
    // VNOTE_UPDATE_NOREVISION.
    const uint16_t updateFlags = ZKIDocumentUpdateFlags(document, flags);
    if (document->boundForm != nullptr) {
        document->newDocument = 0;
        const uint32_t computed = _DocCompute(session, document, ZKI_COMPUTE_SAVE);
        if (failure == ZKSUCCESS) failure = computed;
    }
    // Nothing is stored while a rich-text field or the computation failed: the document stays
    // modified, so that its changes are not lost.
    if (failure != ZKSUCCESS) return ZKError(failure);
    const VSTATUS stored = VSFNoteUpdate(document->comp.note, updateFlags);
    document->comp.modified = 0;
    // A new document has no id until its first store; from then on _ZKIDbFindDocByID can find it
    // by the id read here.
    if (stored == VNOERROR && document->noteId == 0)
        VSFNoteGetInfo(document->comp.note, VNOTE_INFO_ID, &document->noteId);
    // Runs after the store, and its result does not change the status of the save.
    if (document->boundForm != nullptr) _DocCompute(session, document, ZKI_COMPUTE_AFTER_SAVE);
    return ZKError(stored == VNOERROR ? ZKSUCCESS : VERR(stored));
}

}  // namespace

extern "C" {

ZKSTATUS ZKDocumentSave(ZKHANDLE handle, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDocumentCall call(handle);
        DOCUMENT *document = call.find();
        if (document == nullptr) return call.status();
        SESSION *session = call.session();
        return saveCore(session, document, flags);
    });
}

ZKSTATUS ZKDocumentClose(ZKHANDLE handle, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDocumentCall call(handle);
        if (!call) return call.status();
        // The close finds the document itself: a current document of an index is closed too.
        return call.report(_CloseDOCUMENT(call.session(), handle, flags, nullptr));
    });
}

ZKSTATUS ZKDocumentGetVantraHandle(ZKHANDLE handle, uint32_t flags, uint16_t *vantraHandle) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDocumentCall call(handle);
        if (!call) return call.status();
        if (vantraHandle == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        DOCUMENT *document = call.find();
        if (document == nullptr) return call.status();
        SESSION *session = call.session();
        const uint32_t mode = flags & (kLend | kHandOver);
        // The document keeps the lent note and closes it later, so the caller must not close it.
        if (mode == kLend) {
            *vantraHandle = static_cast<uint16_t>(document->comp.note);
            return ZKSUCCESS;
        }
        if (mode != kHandOver) return ZKError(ZKFAIL_NO_ACTION);
        VHANDLE note = 0;
        // This is a full close: changes are stored unless discarded, and the document's handle is
        // used up. The note is handed over even when the close reports a failure, and the caller
        // then has to close it.
        const uint32_t status = _CloseDOCUMENT(session, handle, flags & kHandOverCloseFlags, &note);
        *vantraHandle = static_cast<uint16_t>(note);
        return status;
    });
}

}  // extern "C"
