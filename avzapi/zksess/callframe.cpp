// The steps of the call frame that find a call's session and its objects.
#include "zksess/callframe.h"

extern "C" {

uint32_t ZKIEnterCall(SESSION **session) {
    const uint32_t status = ZKISessPoolGetCurrentSess(pgSessPool, session);
    if (status != ZKSUCCESS) return status;
    (*session)->lastError = 0;
    return ZKSUCCESS;
}

uint32_t ZKIEnterCallWithHandle(ZKHANDLE handle, SESSION **session) {
    const uint32_t status =
        ZKISessPoolGetSessByHandle(pgSessPool, handle & ~ZKI_HANDLE_CURRENT_DOC, 1, session);
    if (status == ZKSUCCESS) {
        (*session)->lastError = 0;
        return ZKSUCCESS;
    }
    // A handle the caller may not use is this call's failure: the caller reads it back from its
    // own session like any other.
    if (status == ZKFAIL_INVALID_HANDLE) {
        SESSION *own = nullptr;
        if (ZKIEnterCall(&own) == ZKSUCCESS) return ZKError(status);
    }
    return status;
}

DATABASE *ZKIFindDatabase(SESSION *session, ZKHANDLE handle) {
    return reinterpret_cast<DATABASE *>(session->databases.lookup(handle));
}

INDEX *ZKIFindIndex(SESSION *session, ZKHANDLE handle) {
    return reinterpret_cast<INDEX *>(session->indexes.lookup(handle));
}

DOCUMENT *ZKIFindDocument(SESSION *session, ZKHANDLE handle) {
    // The current document of an index is looked up afresh each time: the index may have moved.
    if ((handle & ZKI_HANDLE_CURRENT_DOC) != 0) return _GetDocument(session, handle);
    return reinterpret_cast<DOCUMENT *>(session->documents.lookup(handle));
}

COMPOSITE *ZKIFindComposite(SESSION *session, ZKHANDLE handle) {
    return reinterpret_cast<COMPOSITE *>(session->composites.lookup(handle));
}

}  // extern "C"
