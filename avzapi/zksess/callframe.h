// The frame every exported call follows:
//   1. find the session: the calling thread's (ZKIEnterCall) or, for a call on an object, the
//      one the handle names, which must be the calling thread's (ZKIEnterCallWithHandle);
//   2. clear the session's last error, so that only this call's first failure is kept;
//   3. find the object (ZKIFindDatabase and its kin); a missing one is reported through
//      ZKError with the kind's status;
//   4. do the work;
//   5. report each failure through ZKError and return what it returns;
//   6. let no exception leave the call: the whole body runs inside ZKICallBoundary or its value
//      and quiet forms (zksess/call_boundary.h), which report an exception through ZKError.
// A call that returns a count, length or id returns 0 after a failure.
//
// Calls of the library that use other exported calls use their internal cores instead, so
// that no nested frame clears or reports anything.
#pragma once

#include "zksess/call_boundary.h"
#include "zksess/session.h"

extern "C" {

// Steps 1 and 2 for a call without an object handle. A failed lookup (ZKFAIL_NOT_INIT,
// ZKFAIL_THREAD_NOT_INIT) is returned without being recorded anywhere.
uint32_t ZKIEnterCall(SESSION **session);

// Steps 1 and 2 for a call on `handle` (bit 31 does not take part). A handle of another
// thread's session, or naming no session while the caller has one, gives ZKFAIL_INVALID_HANDLE,
// which is recorded in the caller's own session when it has one; other lookup failures are
// returned unrecorded.
uint32_t ZKIEnterCallWithHandle(ZKHANDLE handle, SESSION **session);

// Step 3: the object, from the kind's cache or its table; null when the session has none.
DATABASE *ZKIFindDatabase(SESSION *session, ZKHANDLE handle);
INDEX *ZKIFindIndex(SESSION *session, ZKHANDLE handle);
DOCUMENT *ZKIFindDocument(SESSION *session, ZKHANDLE handle);
COMPOSITE *ZKIFindComposite(SESSION *session, ZKHANDLE handle);

}  // extern "C"

// A whole exported call on an object handle inside the exception boundary: the session found (a
// lookup failure returned as ZKIEnterCallWithHandle gives it), then `work(session)` done and its
// status reported.
template <class Work>
uint32_t ZKIHandleCallBoundary(ZKHANDLE handle, Work &&work) noexcept {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        return ZKError(work(session));
    });
}
