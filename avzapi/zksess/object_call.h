// The start every exported call on an object handle shares, one type per object kind: steps 1 to
// 3 of the call frame (callframe.h) in one place, and the one place a call's failure is recorded.
//
//     ZKSTATUS ZKCompositeClose(ZKHANDLE composite, uint32_t flags) {
//         return ZKICallBoundary([&]() -> uint32_t {
//             ZKICompositeCall call(composite);    // the session found, its last error cleared
//             COMPOSITE *c = call.find();          // the composite, or its kind's failure recorded
//             if (c == nullptr) return call.status();
//             return call.report(closeComposite(call.session(), c, flags));
//         });
//     }
//
// or, for a call whose whole body works on the object, ZKICompositeCallBoundary and its kin.
//
// `call.status()` is the failure as it was found, never mapped to another: ZKIEnterCallWithHandle's
// (another thread's handle, recorded; not initialised, unrecorded) or the kind's own status for an
// object the session does not hold, recorded once through ZKError. A call that checks other
// arguments before it looks at the object does so between the constructor and find() with
// fail(), so the order of its checks, and so the status a caller sees, stay its own.
// `call.report(status)` records the work's failure unchanged (the call's first error is kept, so
// a failure the work recorded already is not recorded again) and gives back what ZKError gives.
#pragma once

#include <cstdint>
#include <utility>

#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/session.h"

// What every call's start shares: the session, the first failure as found, and reporting.
class ZKICall {
  public:
    ZKICall(const ZKICall &) = delete;
    ZKICall &operator=(const ZKICall &) = delete;

    // True while nothing has failed: the session is found (and, after find(), the object).
    explicit operator bool() const noexcept { return status_ == ZKSUCCESS; }
    // ZKSUCCESS, or the first failure as found.
    uint32_t status() const noexcept { return status_; }
    SESSION *session() const noexcept { return session_; }

    // Records a failure of the call's own (a bad argument, a refused request) and gives it back.
    uint32_t fail(uint32_t status) noexcept {
        status_ = ZKError(status);
        return status_;
    }
    // The work's status, a failure recorded unchanged: what ZKError gives back.
    uint32_t report(uint32_t status) noexcept {
        if (status == ZKSUCCESS) return ZKSUCCESS;
        return fail(status);
    }

    // A further object of the call, of the kind `Kind` names (ZKICompositeCall, ...), in the
    // session found: null when there is none (the kind's status then recorded) or the session
    // was not found.
    template <class Kind>
    typename Kind::ObjectType *find(ZKHANDLE handle) noexcept {
        if (status_ != ZKSUCCESS) return nullptr;
        typename Kind::ObjectType *object = Kind::lookup(session_, handle);
        if (object == nullptr) fail(Kind::kMissing);
        return object;
    }

  protected:
    explicit ZKICall(uint32_t status) noexcept : status_(status) {}
    SESSION *session_ = nullptr;
    uint32_t status_;
};

// A call without an object handle, or with several objects, in the calling thread's session:
// steps 1 and 2 (a failed lookup, ZKFAIL_NOT_INIT or ZKFAIL_THREAD_NOT_INIT, unrecorded).
class ZKISessionCall : public ZKICall {
  public:
    ZKISessionCall() noexcept : ZKICall(ZKSUCCESS) { status_ = ZKIEnterCall(&session_); }
};

template <class Object, Object *(*Find)(SESSION *, ZKHANDLE), uint32_t Missing>
class ZKIObjectCall : public ZKICall {
  public:
    using ObjectType = Object;
    // The kind's status for an object the session does not hold.
    static constexpr uint32_t kMissing = Missing;
    // The kind's lookup in a session: null when the session holds no such object.
    static Object *lookup(SESSION *session, ZKHANDLE handle) { return Find(session, handle); }

    // Steps 1 and 2: the session of the handle (bit 31 does not take part) found and its last
    // error cleared.
    explicit ZKIObjectCall(ZKHANDLE handle) noexcept : ZKICall(ZKSUCCESS), handle_(handle) {
        status_ = ZKIEnterCallWithHandle(handle, &session_);
    }

    // Step 3: the object of the handle; null when the session was not found or holds no such
    // object (the kind's status then recorded).
    Object *find() noexcept {
        object_ = ZKICall::find<ZKIObjectCall>(handle_);
        return object_;
    }
    using ZKICall::find;

    ZKHANDLE handle() const noexcept { return handle_; }
    Object *object() const noexcept { return object_; }

  private:
    ZKHANDLE handle_;
    Object *object_ = nullptr;
};

using ZKIDatabaseCall = ZKIObjectCall<DATABASE, ZKIFindDatabase, ZKFAIL_INVALID_DATABASE>;
using ZKIIndexCall = ZKIObjectCall<INDEX, ZKIFindIndex, ZKFAIL_INVALID_INDEX>;
using ZKIDocumentCall = ZKIObjectCall<DOCUMENT, ZKIFindDocument, ZKFAIL_INVALID_DOCUMENT>;
using ZKICompositeCall = ZKIObjectCall<COMPOSITE, ZKIFindComposite, ZKFAIL_INVALID_COMPOSITE>;

// A whole exported call that returns a status and works on the object of `handle`: inside the
// exception boundary, the session and the object found (their failure returned as found), then
// `work`(session, object) done and its status reported unchanged.
template <class Call, class Work>
uint32_t ZKIObjectCallBoundary(ZKHANDLE handle, Work &&work) noexcept {
    return ZKICallBoundary([&]() -> uint32_t {
        Call call(handle);
        typename Call::ObjectType *object = call.find();
        if (object == nullptr) return call.status();
        return call.report(work(call.session(), object));
    });
}

// A whole exported call that returns a count, length, id or flag from the object of `handle`:
// 0 when the session or the object is not found (the failure recorded as find() records it),
// else what `work`(session, object) gives; the work records its own failures.
template <class Call, class Work>
uint32_t ZKIObjectValueBoundary(ZKHANDLE handle, Work &&work) noexcept {
    return ZKIValueBoundary([&]() -> uint32_t {
        Call call(handle);
        typename Call::ObjectType *object = call.find();
        if (object == nullptr) return 0;
        return work(call.session(), object);
    });
}

// The whole-call forms of each kind.
template <class Work>
uint32_t ZKIDatabaseCallBoundary(ZKHANDLE handle, Work &&work) noexcept {
    return ZKIObjectCallBoundary<ZKIDatabaseCall>(handle, std::forward<Work>(work));
}
template <class Work>
uint32_t ZKIIndexCallBoundary(ZKHANDLE handle, Work &&work) noexcept {
    return ZKIObjectCallBoundary<ZKIIndexCall>(handle, std::forward<Work>(work));
}
template <class Work>
uint32_t ZKIDocumentCallBoundary(ZKHANDLE handle, Work &&work) noexcept {
    return ZKIObjectCallBoundary<ZKIDocumentCall>(handle, std::forward<Work>(work));
}
template <class Work>
uint32_t ZKICompositeCallBoundary(ZKHANDLE handle, Work &&work) noexcept {
    return ZKIObjectCallBoundary<ZKICompositeCall>(handle, std::forward<Work>(work));
}
