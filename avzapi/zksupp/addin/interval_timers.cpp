// The add-in task's interval timers: each is due every `interval` seconds from its first due
// time until its end, and is handed out, earliest first, by ZKAddinGetInterval.
#include <cstring>
#include <new>

#include "vantra/vtime.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/addin/addin_host.h"
#include "zksupp/addin/addin_state.h"

namespace {

// At most one timer can match, because ZKAddinSetInterval refuses an interval that is already in
// the list.
ZKITIMER *findTimer(SESSION *session, uint32_t interval) {
    for (ZKITIMER *timer = session->intervalTimers; timer != nullptr; timer = timer->next)
        if (timer->interval == interval) return timer;
    return nullptr;
}

// The timer due first; of timers due at once the newest (first in the list).
ZKITIMER *earliestTimer(SESSION *session) {
    ZKITIMER *earliest = session->intervalTimers;
    // The strict comparison keeps the earlier list entry on a tie. An empty list gives null.
    for (ZKITIMER *timer = earliest; timer != nullptr; timer = timer->next)
        if (timer->nextDue < earliest->nextDue) earliest = timer;
    return earliest;
}

void removeTimer(SESSION *session, ZKITIMER *target) {
    // `link` points at the pointer that leads to the timer, be it the list head or a `next`, so
    // the first timer needs no case of its own.
    for (ZKITIMER **link = &session->intervalTimers; *link != nullptr; link = &(*link)->next) {
        if (*link == target) {
            *link = target->next;
            delete target;
            return;
        }
    }
}

// Seconds from now to `when`, by the platform's clock.
int32_t secondsFromNow(const ZKDATETIME *when) {
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    TIMEDATE stamp{};
    static_assert(sizeof stamp == sizeof *when, "a ZKDATETIME is the platform's time stamp");
    std::memcpy(&stamp, when, sizeof stamp);
    return TimeDateDifference(&stamp, &now);
}

}  // namespace

extern "C" {

void ZKIAddinClearTimers(SESSION *session) {
    while (ZKITIMER *timer = session->intervalTimers) {
        // The head moves on before the delete, and the list ends up null, ready for new timers or
        // a second clear.
        session->intervalTimers = timer->next;
        delete timer;
    }
}

uint32_t ZKAddinSetInterval(uint32_t interval, const ZKDATETIME *start, const ZKDATETIME *end) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (interval == 0) return ZKError(ZKFAIL_NO_ACTION);
        if (findTimer(session, interval) != nullptr) return ZKError(ZKFAIL_DUPLICATE);
        // A start equal to now gives 0, like no start at all: the first due time is then one full
        // interval away.
        const int64_t startOffset = start != nullptr ? secondsFromNow(start) : 0;
        const int64_t endOffset = end != nullptr ? secondsFromNow(end) : 0;

        // The offsets come from the platform's clock and are applied to the host's, which is the
        // one ZKAddinGetInterval reads. For interval 10: no start gives now + 10, a start 15
        // seconds ahead now + 15, a past start now.
        const int64_t now = ZKIAddinHost()->now();
        int64_t firstDue = now;
        if (startOffset == 0)
            firstDue = now + interval;
        else if (startOffset > 0)
            firstDue = now + startOffset;
        // A start in the past makes the timer due at once.
        const bool hasEnd = end != nullptr;
        const int64_t endTime = hasEnd ? now + endOffset : 0;
        // An end equal to the first due time is accepted and allows that one event.
        if (hasEnd && endTime < firstDue) return ZKError(ZKFAIL_NO_ACTION);

        auto *timer = new (std::nothrow) ZKITIMER{interval, 1, firstDue, endTime, hasEnd, nullptr};
        if (timer == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
        timer->next = session->intervalTimers;
        session->intervalTimers = timer;
        return ZKSUCCESS;
    });
}

uint32_t ZKAddinGetInterval(uint32_t wait, uint32_t *interval, uint32_t *count) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (interval == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        *interval = 0;
        if (count != nullptr) *count = 0;
        if (session->intervalTimers == nullptr) return ZKError(ZKFAIL_NOT_FOUND);
        ZKITIMER *timer = earliestTimer(session);
        int64_t now = ZKIAddinHost()->now();
        if (timer->nextDue > now) {
            if (wait == 0) return ZKError(ZKFAIL_NOT_FOUND);
            // On a stop request the timer is left as it was, so its event is still there for a
            // later call.
            if (VantraWait(timer->nextDue) != 0) return ZKError(ZKFAIL_ADDIN_TERM);
            now = ZKIAddinHost()->now();
        }
        *interval = timer->interval;
        if (count != nullptr) *count = timer->count;
        ++timer->count;
        // Counted from now and not from the old due time, so late pickups do not pile up: with
        // interval 10, due at 100 and fetched at 125, the next is due at 135.
        timer->nextDue = now + timer->interval;
        // Last, since removeTimer frees the timer and its values are already handed out.
        if (timer->hasEnd && timer->end < timer->nextDue) removeTimer(session, timer);
        return ZKSUCCESS;
    });
}

uint32_t ZKAddinClearInterval(uint32_t interval) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (interval == 0) {
            ZKIAddinClearTimers(session);
            return ZKSUCCESS;
        }
        ZKITIMER *timer = findTimer(session, interval);
        if (timer == nullptr) return ZKError(ZKFAIL_NOT_FOUND);
        removeTimer(session, timer);
        return ZKSUCCESS;
    });
}

}  // extern "C"
