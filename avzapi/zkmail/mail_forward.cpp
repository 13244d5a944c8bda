// The body of a forwarded message: the source document rendered through its form, written into
// the message as its close would write it.
#include "zkmail/mail_forward.h"

#include "zkcomp/compconvert.h"
#include "zkcomp/composite_core.h"
#include "zkcomp/composite_records.h"
#include "zkdoc/document_convert.h"
#include "zksess/callframe.h"

extern "C" {

uint32_t ZKIMailForwardBody(SESSION *session, DOCUMENT *source, DOCUMENT *message) {
    if (source->boundForm == nullptr) return ZKFAIL_FORM_UNAVAIL;
    ZKHANDLE handle = ZKNULLHANDLE;
    if (const uint32_t status =
            ZKICompositeConvertDocumentCore(session, source, &message->comp, "Body", &handle);
        status != ZKSUCCESS)
        return status;
    COMPOSITE *composite = ZKIFindComposite(session, handle);
    if (composite == nullptr) return ZKFAIL_PROGRAM;
    ZKICompSynchHotspots(composite);
    // A composite that cannot be written stays with the message, which a failed create discards.
    if (const uint32_t status = ZKICompWriteBack(session, composite); status != ZKSUCCESS)
        return status;
    ZKICompDiscard(session, composite);
    return ZKSUCCESS;
}

}  // extern "C"
