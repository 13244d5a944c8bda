// Thread primitives of the UNIX build, on POSIX threads. The event is a polled flag: waiters
// sleep in steps and look at it without a lock, so the flag is an atomic word.
#if !defined(_WIN32)

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

#include "zkmt/zkmt.h"

struct ZKIOSMUTEX {
    pthread_mutex_t mutex;
};

struct ZKIOSEVENT {
    std::atomic<uint32_t> flag;
};

namespace {

constexpr uint32_t kSignalled = 1;
constexpr uint32_t kReset = 0;
constexpr uint32_t kPollStep = 100;

// Thread ids are handed out in order of first use and never reused, so a session left behind
// by a thread that has gone can never be taken for the session of a new thread.
std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t t_threadId = 0;

}  // namespace

extern "C" {

uint32_t ZKIMutexInit(ZKIMUTEX *mutex) {
    ZKIOSMUTEX *created = new (std::nothrow) ZKIOSMUTEX;
    if (created == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    if (pthread_mutex_init(&created->mutex, nullptr) != 0) {
        delete created;
        return ZKFAIL_PROGRAM;
    }
    *mutex = created;
    return ZKSUCCESS;
}

uint32_t ZKIMutexWait(ZKIMUTEX mutex) {
    if (mutex == nullptr || pthread_mutex_lock(&mutex->mutex) != 0) return ZKFAIL_PROGRAM;
    return ZKSUCCESS;
}

uint32_t ZKIMutexRelease(ZKIMUTEX mutex) {
    if (mutex == nullptr || pthread_mutex_unlock(&mutex->mutex) != 0) return ZKFAIL_PROGRAM;
    return ZKSUCCESS;
}

uint32_t ZKIMutexDestroy(ZKIMUTEX *mutex) {
    if (mutex == nullptr || *mutex == nullptr) return ZKFAIL_PROGRAM;
    // A mutex that cannot be destroyed (still locked) is kept rather than freed under its owner.
    if (pthread_mutex_destroy(&(*mutex)->mutex) != 0) return ZKFAIL_PROGRAM;
    delete *mutex;
    *mutex = nullptr;
    return ZKSUCCESS;
}

uint32_t ZKIEventInit(ZKIEVENT *event) {
    ZKIOSEVENT *created = new (std::nothrow) ZKIOSEVENT;
    if (created == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    created->flag.store(kSignalled);
    *event = created;
    return ZKSUCCESS;
}

uint32_t ZKIEventSignal(ZKIEVENT event) {
    if (event == nullptr) return ZKFAIL_NULL_PARAMETER;
    event->flag.store(kSignalled);
    return ZKSUCCESS;
}

uint32_t ZKIEventReset(ZKIEVENT event) {
    if (event == nullptr) return ZKFAIL_NULL_PARAMETER;
    event->flag.store(kReset);
    return ZKSUCCESS;
}

uint32_t ZKIEventWait(ZKIEVENT event, uint32_t timeout) {
    if (event == nullptr) return ZKFAIL_NULL_PARAMETER;
    const uint32_t step = (timeout == 0 || timeout >= 2 * kPollStep) ? kPollStep : timeout;
    // Only the sleeps count as time waited.
    uint64_t waited = 0;
    while (event->flag.load() != kSignalled && (timeout == 0 || waited < timeout)) {
        ZKISleep(step);
        waited += step;
    }
    return event->flag.load() == kSignalled ? ZKSUCCESS : ZKFAIL_PROGRAM;
}

uint32_t ZKIEventDestroy(ZKIEVENT *event) {
    if (event == nullptr || *event == nullptr) return ZKFAIL_NULL_PARAMETER;
    delete *event;
    *event = nullptr;
    return ZKSUCCESS;
}

uint32_t ZKIThreadGetID(void) {
    if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

void ZKISleep(uint32_t milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void ZKIThreadYield(void) {
    sched_yield();
}

}  // extern "C"

#endif
